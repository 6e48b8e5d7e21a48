// Job reports as their readers meet them: every report quenlo-cli writes
// passes the published schema under a validator that is not ours
// (python3-jsonschema); by default it names no path, with --report-names
// it does; its certificate reads back from the PDF (pdftotext); the
// summary over many reports totals them per host and lists every failure.

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo::cli {
namespace {

namespace fs = std::filesystem;

// Each test gets fresh home and work folders; Environment points HOME, the XDG folders and the
// registry into home, so runs of the command line tool see only state the test made.
class JobReports : public ::testing::Test {
protected:
    // Builds the child's whole environment; QUENLO_DRIVES is added only for a non-empty argument,
    // e.g. "E=" plus a mount root maps drive E to that folder.
    std::map<std::string, std::string> Environment(const std::string& drives = "") const {
        std::map<std::string, std::string> environment = {
            {"HOME", home.path().string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"QUENLO_REGISTRY", (home / "store.sqlite3").string()}};
        if (!drives.empty()) {
            environment["QUENLO_DRIVES"] = drives;
        }
        return environment;
    }
    test::Finished QuenloCli(const std::vector<std::string>& arguments,
                             const std::string& drives = "") const {
        // Runs the built executable to the end with that environment, so status, output and errors
        // can all be checked afterwards.
        return test::RunToEnd(QUENLO_CLI_EXECUTABLE, arguments, Environment(drives));
    }
    // The validator's verdict: empty when every report is valid.
    static std::string SchemaErrors(const std::vector<fs::path>& reports) {
        // The script takes the schema first, then every report to check, so one run validates a
        // whole batch.
        std::vector<std::string> arguments = {QUENLO_SOURCE_DIR "/tests/reports/validate_report.py",
                                              QUENLO_SOURCE_DIR "/docs/report.schema.json"};
        for (const fs::path& report : reports) {
            arguments.push_back(report.string());
        }
        const auto run = test::RunToEnd("/usr/bin/python3", arguments);
        // The result is compared against "", so on failure the assertion prints the exit status
        // and the validator's stderr.
        return run.status == 0 ? "" : "status " + std::to_string(run.status) + ": " + run.errors;
    }
    static nlohmann::json Read(const fs::path& file) {
        // nlohmann::json::parse throws on malformed text, so a report that is not JSON fails the
        // test here.
        return nlohmann::json::parse(test::ReadAll(file));
    }

    test::TempDir home;
    test::TempDir work;
    // The process id makes the marker unique to this run, so finding it in a report's raw text can
    // only mean a path leaked.
    const std::string marker = "qnreport" + std::to_string(::getpid());
};

TEST_F(JobReports, ShredReportsEachEntryByHashOrByNameAndPassesTheSchema) {
    // The folder holds one 5000 byte file and the file holds 5 bytes, so the expected bytesWritten
    // are 5000, 5 and a total of 5005.
    fs::create_directories(work / (marker + "-folder") / "sub");
    test::WriteAll(work / (marker + "-folder") / "sub" / "f", std::string(5000, 'x'));
    test::WriteAll(work / (marker + "-file"), "12345");
    const fs::path fifo = work / (marker + "-fifo");
    ASSERT_TRUE(test::MakeFifo(fifo));
    const fs::path report = work / "shred.json";
    const auto run = QuenloCli({"shred", "--yes", "--method", "one-pass", "--report",
                                report.string(), (work / (marker + "-folder")).string(),
                                (work / (marker + "-file")).string(), fifo.string()});
    // One failed entry (the FIFO) makes the job end with 1, yet the report must still be written.
    EXPECT_EQ(run.status, 1) << "the FIFO stays";
    EXPECT_EQ(SchemaErrors({report}), "");
    const std::string text = test::ReadAll(report);
    // Searching the raw text rather than chosen fields catches a path in any field of the report.
    EXPECT_EQ(text.find(marker), std::string::npos) << "no path without --report-names";
    const nlohmann::json json = Read(report);
    EXPECT_EQ(json["job"], "shred");
    EXPECT_EQ(json["startedBy"], "user");
    EXPECT_EQ(json["method"]["id"], "one-pass");
    EXPECT_EQ(json["exitStatus"], 1);
    // Entries keep the order of the arguments: folder, file, FIFO.
    ASSERT_EQ(json["entries"].size(), 3u);
    EXPECT_EQ(json["entries"][0]["kind"], "folder");
    EXPECT_EQ(json["entries"][0]["outcome"], "shredded");
    EXPECT_EQ(json["entries"][0]["bytesWritten"], 5000);
    EXPECT_EQ(json["entries"][1]["bytesWritten"], 5);
    EXPECT_EQ(json["entries"][2]["outcome"], "failed");
    EXPECT_EQ(json["entries"][2]["reason"], "not-a-regular-file");
    // Two shredded (folder and file) and one failed (the FIFO), matching the three entries above.
    EXPECT_EQ(json["totals"]["shredded"], 2);
    EXPECT_EQ(json["totals"]["failed"], 1);
    EXPECT_EQ(json["totals"]["bytesWritten"], 5005);
    EXPECT_FALSE(json["drives"].empty());

    // With names: the paths, as given; a path is found by its hash too.
    const fs::path named = work / "named.json";
    test::WriteAll(work / (marker + "-again"), "z");
    // The "--report=" spelling is used here while the first run passed the path as a separate
    // argument, so both forms are covered.
    EXPECT_EQ(QuenloCli({"shred", "--yes", "--report-names", "--report=" + named.string(),
                         (work / (marker + "-again")).string()})
                  .status,
              0);
    EXPECT_EQ(SchemaErrors({named}), "");
    // The path is compared exactly as it was passed on the command line.
    EXPECT_EQ(Read(named)["entries"][0]["path"], (work / (marker + "-again")).string());

    // A report folder is made at first use, folders above it too; a report
    // that cannot be written says why, and the job then ends incomplete.
    test::WriteAll(work / "once", "o");
    EXPECT_EQ(QuenloCli({"shred", "--yes", "--report-dir", (work / "new" / "reports").string(),
                         (work / "once").string()})
                  .status,
              0);
    // Neither "new" nor "reports" existed before; exactly one report inside proves both were
    // created.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(work / "new" / "reports"), fs::directory_iterator()),
        1);
    test::WriteAll(work / "a file", "not a folder");
    test::WriteAll(work / "twice", "t");
    // "a file" is a regular file, so no report can be created beneath it.
    const auto blocked =
        QuenloCli({"shred", "--yes", "--report", (work / "a file" / "r.json").string(),
                   (work / "twice").string()});
    // The shredding succeeded, so status 1 here comes from the unwritten report alone.
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.errors.find("the report was not written: cannot write " +
                                  (work / "a file" / "r.json").string() + ": "),
              std::string::npos)
        << blocked.errors;
    // The shredded file is gone, so the report failure did not stop the job.
    EXPECT_FALSE(fs::exists(work / "twice")) << "the job itself was done";
}

TEST_F(JobReports, WipeFreeAndTrashReportsACertificateAndASummary) {
    // Without root the test is skipped rather than failed.
    if (!test::IsRoot()) {
        GTEST_SKIP() << "mounting an image needs root";
    }
    test::LoopMount drive("ext4", 16);
    ASSERT_TRUE(drive.mounted()) << drive.whyNot();
    const fs::path reports = work / "reports";
    fs::create_directories(reports);
    // Drive E is mapped to the loop mount's root through QUENLO_DRIVES; both jobs write into the
    // same reports folder.
    const auto wipe = QuenloCli({"wipe-free", "--yes", "--quiet", "--method", "one-pass",
                                 "--report-dir", reports.string(), "E"},
                                "E=" + drive.root().string());
    EXPECT_EQ(wipe.status, 0) << wipe.errors;
    // The trash: one item, shredded.
    fs::create_directories(home / "data/Trash/files");
    fs::create_directories(home / "data/Trash/info");
    test::WriteAll(home / "data/Trash/files/x", "x");
    test::WriteAll(home / "data/Trash/info/x.trashinfo", "[Trash Info]\nPath=/x\n");
    const auto trash =
        QuenloCli({"shred-trash", "--yes", "--quiet", "--report-dir", reports.string()});
    EXPECT_EQ(trash.status, 0) << trash.errors;
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(reports)) {
        written.push_back(entry.path());
    }
    // Sorting makes the order fixed, but either report may sort first, so the wipe report is
    // chosen by its name.
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(SchemaErrors(written), "");
    const fs::path wipeReport =
        written[1].string().find("wipe-free") != std::string::npos ? written[1] : written[0];
    const nlohmann::json wiped = Read(wipeReport);
    EXPECT_EQ(wiped["job"], "wipe-free");
    ASSERT_EQ(wiped["entries"].size(), 1u);
    EXPECT_EQ(wiped["entries"][0]["kind"], "free-space");
    EXPECT_EQ(wiped["entries"][0]["outcome"], "shredded");
    // 8u << 20 is 8388608 bytes, so the wipe must have written more than that into free space.
    EXPECT_GT(wiped["entries"][0]["bytesWritten"].get<std::uint64_t>(), 8u << 20);
    EXPECT_EQ(wiped["drives"][0]["fileSystem"], "ext4");

    // The certificate, read back from the PDF.
    const fs::path pdf = work / "certificate.pdf";
    const auto certificate = QuenloCli({"report", wipeReport.string(), "--pdf", pdf.string()});
    ASSERT_EQ(certificate.status, 0) << certificate.errors;
    // With "-" as the output, pdftotext writes the text to stdout, where the test reads it.
    const auto text = test::RunToEnd("/usr/bin/pdftotext", {pdf.string(), "-"});
    ASSERT_EQ(text.status, 0) << text.errors;
    // Besides fixed wording, the certificate must show the report's own host and the report file's
    // name.
    for (const std::string& expected :
         {std::string("Certificate of Data Sanitization"), std::string("Performed by"),
          std::string("Verified by"), std::string("signature"), std::string("Completed."),
          std::string("Free-space wipe"), wiped["host"].get<std::string>(),
          std::string("Simple One Pass (1 pass)"), wipeReport.filename().string()}) {
        EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
    }

    // The summary over both and a report with a failure.
    nlohmann::json failed = Read(written[0]);
    failed["host"] = "other-host";
    failed["exitStatus"] = 1;
    failed["entries"][0]["outcome"] = "failed";
    failed["entries"][0]["reason"] = "in-use";
    failed["entries"][0]["reasonText"] = "in use";
    failed["totals"]["shredded"] = failed["totals"]["shredded"].get<int>() - 1;
    failed["totals"]["failed"] = 1;
    test::WriteAll(work / "failed.json", failed.dump());
    // A lone "{" is not JSON, so the summary must reject this file yet still summarize the others.
    test::WriteAll(work / "broken.json", "{");
    std::vector<std::string> arguments = {"report", "summary", (work / "failed.json").string(),
                                          (work / "broken.json").string()};
    for (const fs::path& file : written) {
        arguments.push_back(file.string());
    }
    const auto summary = QuenloCli(arguments);
    // A single unreadable input is enough to make the exit status 1.
    EXPECT_EQ(summary.status, 1) << "one file is no report";
    EXPECT_NE(summary.errors.find("broken.json is not a Quenlo report"), std::string::npos)
        << summary.errors;
    EXPECT_NE(summary.output.find("other-host"), std::string::npos) << summary.output;
    EXPECT_NE(summary.output.find("Not destroyed (1):"), std::string::npos) << summary.output;
    // A failure line gives the reason, its text in parentheses, two spaces, then the source file
    // name in brackets.
    EXPECT_NE(summary.output.find("in-use (in use)  [failed.json]"), std::string::npos)
        << summary.output;
    // The search for the count starts at the "All" row, so a per-host count cannot match; three
    // jobs are failed.json plus the two written reports, with broken.json left out.
    const auto all = summary.output.find("\nAll ");
    ASSERT_NE(all, std::string::npos) << summary.output;
    EXPECT_NE(summary.output.find("   3  ", all), std::string::npos) << "three jobs in all\n"
                                                                     << summary.output;
}

}  // namespace
}  // namespace quenlo::cli
