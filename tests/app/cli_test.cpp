// quenlo-cli and qnreg end to end: the real executables in a temporary HOME
// with a store of their own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <sstream>
#include <thread>

#include "app/cli/CliOptions.h"
#include "app/cli/Commands.h"
#include "app/cli/StepQueue.h"
#include "common/ShellContract.h"
#include "freespace/DiskWiper.h"
#include "platform/Registry.h"
#include "platform/Storage.h"
#include "shredlist/DesktopTraces.h"
#include "shredlist/ShredJob.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"
#include "wipe/WipeMethods.h"

namespace quenlo::cli {
namespace {

namespace fs = std::filesystem;

// Splits text at each newline; a final newline adds no empty line, so "a\nb\n" gives two lines and
// "" gives none. Tests use the count to require exactly one error line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Each test gets fresh temporary HOME and work folders, with the XDG folders and the store file
// under HOME. The same store path reaches the children through QUENLO_REGISTRY and the test
// through Store(), so settings written here are the ones the executables read.
class Cli : public ::testing::Test {
protected:
    std::map<std::string, std::string> Environment() const {
        return {{"HOME", home.path().string()},
                {"XDG_CONFIG_HOME", (home / "config").string()},
                {"XDG_DATA_HOME", (home / "data").string()},
                {"XDG_CACHE_HOME", (home / "cache").string()},
                {"QUENLO_REGISTRY", store.string()}};
    }
    // input is fed to the child's standard input, and folder, when given, becomes its working
    // folder, which lets relative operands be tested.
    test::Finished QuenloCli(const std::vector<std::string>& arguments,
                             const std::string& input = "", const fs::path& folder = {}) {
        return test::RunToEnd(QUENLO_CLI_EXECUTABLE, arguments, Environment(), input, folder);
    }
    test::Finished Qnreg(const std::vector<std::string>& arguments, const std::string& input = "") {
        return test::RunToEnd(QNREG_EXECUTABLE, arguments, Environment(), input);
    }
    std::unique_ptr<platform::Registry> Store() const { return platform::openRegistryStore(store); }

    // A tree with nested folders, hidden and awkwardly named files, and a
    // link to a file outside it that must survive.
    fs::path MakeTree(const std::string& name) {
        // a.txt holds 70,000 bytes; the other names carry a quote, a backslash, a newline, a
        // leading dot and bytes outside ASCII. The link points at outside, which must keep its
        // content after the tree is shredded.
        const fs::path tree = work / name;
        fs::create_directories(tree / "sub" / ".hidden dir");
        test::WriteAll(tree / "a.txt", std::string(70'000, 'a'));
        test::WriteAll(tree / "sub" / "b \"quoted\" \\ name", "b");
        test::WriteAll(tree / "sub" / ".hidden dir" / "new\nline", "c");
        test::WriteAll(tree / "sub" / std::string("\xff\xfe bytes"), "d");
        fs::create_symlink(outside, tree / "sub" / "link");
        return tree;
    }

    test::TempDir home;
    test::TempDir work;
    fs::path store = home / "registry.sqlite3";
    // outside is made by a lambda during member initialization; it uses home, which is declared
    // above and so is already built.
    fs::path outside = [this] {
        test::WriteAll(home / "outside.txt", "keep me");
        return home / "outside.txt";
    }();
};

TEST_F(Cli, ShredsATreeAndAFileWithEveryMethod) {
    // One fresh tree and file per method, so a leftover from one method cannot pass for another's
    // result.
    for (std::size_t method = 0; method < kMethodNames.size(); ++method) {
        SCOPED_TRACE(kMethodNames[method]);
        const fs::path tree = MakeTree("tree" + std::to_string(method));
        // The file's name begins with "-" and is given relative to work after "--", so it can only
        // be read as an operand.
        const fs::path file = work / ("-file" + std::to_string(method));
        test::WriteAll(file, std::string(5000, 'f'));
        const auto run = QuenloCli({"shred", "--yes", "--method", std::string(kMethodNames[method]),
                                    "--", tree.string(), file.filename().string()},
                                   "", work.path());
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        // symlink_status checks the entry itself, so a leftover link, even a dangling one, still
        // counts as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        EXPECT_EQ(test::ReadAll(outside), "keep me");
        // The method line must show the list text of the wipe method at this index, tying each
        // name in kMethodNames to its index.
        EXPECT_NE(
            run.output.find("Wipe method: " +
                            std::string(wipe::FindWipeMethod(static_cast<int>(method))->listText)),
            std::string::npos)
            << run.output;
    }
    // After every method has run, the work folder must be empty: no tree, file or renamed leftover
    // of either.
    EXPECT_TRUE(fs::is_empty(work.path())) << "nothing left behind, no renamed leftovers";
}

TEST_F(Cli, MethodComesFromTheStoreUnlessGiven) {
    // A stored DefaultAlgorithm_ItemIndex picks the method when no --method is given: index 1
    // gives Simple Two Pass.
    Store()->openKey(shell::kSettingsKey)->writeDword("DefaultAlgorithm_ItemIndex", 1);
    test::WriteAll(work / "one", "1");
    auto run = QuenloCli({"shred", "-y", (work / "one").string()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("Wipe method: Simple Two Pass"), std::string::npos) << run.output;
    // A stored index that names no method means the default one.
    Store()->openKey(shell::kSettingsKey)->writeDword("DefaultAlgorithm_ItemIndex", 9);
    test::WriteAll(work / "two", "2");
    run = QuenloCli({"shred", "-y", (work / "two").string()});
    EXPECT_NE(run.output.find("Wipe method: DoD 5220-22.M"), std::string::npos) << run.output;
    test::WriteAll(work / "three", "3");
    // An explicit --method overrides the store, which still holds index 9.
    run = QuenloCli({"shred", "-y", "--method=0", (work / "three").string()});
    EXPECT_NE(run.output.find("Wipe method: Simple One Pass"), std::string::npos) << run.output;
}

TEST_F(Cli, PartlyUnshreddableWorkEndsWithTheWarningAndTheRestDone) {
    const fs::path tree = MakeTree("tree");
    const fs::path fifo = work / "pipe";
    ASSERT_TRUE(test::MakeFifo(fifo));
    // A shreddable tree, a FIFO and a path that does not exist in one job: status 1, each failure
    // named on standard error, and the tree still goes.
    const auto run =
        QuenloCli({"shred", "--yes", tree.string(), fifo.string(), (work / "missing").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("no such file or folder: '" + (work / "missing").string() + "'"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("warning: Some files can't be shredded because it's in use\n or you "
                              "don't have required privileges."),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("not shredded: '" + fifo.string() + "'"), std::string::npos);
    EXPECT_FALSE(fs::exists(tree)) << "the shreddable part is done";
    // The FIFO is left where it was.
    EXPECT_TRUE(fs::exists(fs::symlink_status(fifo)));
}

TEST_F(Cli, BadUsageEndsWithStatusTwoAndNamesTheArgument) {
    test::WriteAll(work / "kept", "kept");
    // Each case pairs an argument list with text its single error line must contain: unknown
    // commands, a method index past the last, options missing a value or given to the wrong
    // command, "." and "..", --report with --report-dir, and schedule lines missing or mistyping
    // --every, --at or the operand.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no command given"},
        {{"frobnicate"}, "'frobnicate'"},
        {{"shred"}, "no path given"},
        {{"shred", "--method", "7", (work / "kept").string()}, "'7'"},
        {{"shred", "--method"}, "'--method'"},
        {{"shred", "--force", (work / "kept").string()}, "'--force'"},
        {{"shred", "-y", "."}, "'.' or '..'"},
        {{"methods", "extra"}, "'extra'"},
        {{"drives", "--yes"}, "'--yes'"},
        {{"wipe-free", "-y", "Q"}, "Q:"},
        {{"shred-trash", "x"}, "takes no operand"},
        {{"shred", "--report", "a", "--report-dir", "b", (work / "kept").string()}, "not both"},
        {{"shred", "--report", (work / "kept").string()}, "no path given"},
        {{"report"}, "report needs"},
        {{"report", "a.json"}, "--pdf"},
        {{"report", "summary"}, "report files"},
        {{"schedule"}, "add, list or remove"},
        {{"schedule", "add", "wipe-free", "E"}, "--every"},
        {{"schedule", "add", "--every", "hourly", "wipe-free", "E"}, "'hourly'"},
        {{"schedule", "add", "--every", "daily", "--at", "25:00", "wipe-free", "E"}, "'25:00'"},
        {{"schedule", "add", "--every", "daily", "shred", "x"}, "wipe-free DRIVE"},
        {{"schedule", "remove"}, "one schedule id"},
    };
    // Every bad line must end with status 2 and exactly one error line naming the offending piece;
    // none of these runs may touch kept.
    for (const auto& [arguments, named] : cases) {
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.front());
        const auto run = QuenloCli(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(Lines(run.errors).size(), 1u) << run.errors;
        EXPECT_NE(run.errors.find(named), std::string::npos) << run.errors;
    }
    EXPECT_EQ(test::ReadAll(work / "kept"), "kept");
    // --help is not a usage error: status 0.
    EXPECT_EQ(QuenloCli({"--help"}).status, 0);
}

TEST_F(Cli, WithoutATerminalNothingIsShreddedUnlessAskedNotToAsk) {
    test::WriteAll(work / "kept", "kept");
    // Standard input is a pipe carrying "y\n", not a terminal, so without --yes the command
    // refuses with status 2 and names --yes instead of reading the answer.
    const auto run = QuenloCli({"shred", (work / "kept").string()}, "y\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("--yes"), std::string::npos) << run.errors;
    EXPECT_EQ(test::ReadAll(work / "kept"), "kept") << "refused, nothing touched";

    // Settings that switch the question off are a decision made beforehand.
    Store()->openKey(shell::kSettingsKey)->writeString("ConfirmShreddFiles_Checked", "FALSE");
    // With ConfirmShreddFiles_Checked set to FALSE in the store, the same kind of run goes ahead
    // without --yes.
    EXPECT_EQ(QuenloCli({"shred", "--quiet", (work / "kept").string()}).status, 0);
    EXPECT_FALSE(fs::exists(work / "kept"));
}

TEST_F(Cli, QuietPrintsNothingButErrors) {
    test::WriteAll(work / "file", std::string(100'000, 'q'));
    auto run = QuenloCli({"shred", "-q", "-y", (work / "file").string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    // The first run removed the file, so the same command now fails with status 1; the error still
    // reaches standard error while standard output stays empty.
    run = QuenloCli({"shred", "-q", "-y", (work / "file").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors, "");
}

// The question on a terminal, answered both ways (in process: a test has no
// terminal to give a child).
TEST_F(Cli, TerminalQuestionIsAskedAndHonoured) {
    // RunCommandLine runs inside this process, so the store path goes into this process's own
    // environment and is removed again at the end.
    test::SetEnvironment("QUENLO_REGISTRY", store);
    test::WriteAll(work / "file", "file");
    // false comes first, so the declined run leaves the file for the accepted one.
    for (const bool yes : {false, true}) {
        std::istringstream answers(yes ? "y\n" : "no\n");
        std::ostringstream out, error;
        Console console{answers, out, error};
        // Marked as a terminal, the console asks instead of refusing.
        console.inputIsTerminal = true;
        // The question goes to the error stream with the totals of what would be destroyed; the
        // file holds the 4 characters "file", hence "4 bytes in all".
        const int status = RunCommandLine({"shred", (work / "file").string()}, console);
        // The question, what it would destroy, then the answer's choices.
        EXPECT_NE(error.str().find(std::string(shredlist::kShredQuestion) +
                                   "\n1 file and 0 folders, 4 bytes in all:\n" +
                                   (work / "file").string() + " [y/N] "),
                  std::string::npos)
            << error.str();
        // Declining ends with status 1 and keeps the file; "y" ends with 0 and removes it.
        EXPECT_EQ(status, yes ? 0 : 1);
        EXPECT_EQ(fs::exists(work / "file"), !yes);
    }
    ::unsetenv("QUENLO_REGISTRY");
}

TEST_F(Cli, CtrlCStopsAShredAndSaysWhatIsLeft) {
    const fs::path big = work / "big";
    // 96 << 20 = 100,663,296 bytes under Gutmann's 35 passes keeps the job on the first file long
    // enough for the signal to land there.
    test::WriteAll(big, std::string(std::size_t{96} << 20, 'B'));
    test::WriteAll(work / "later", "later");
    test::ChildProcess run(
        QUENLO_CLI_EXECUTABLE,
        {"shred", "--yes", "-m", "gutmann", big.string(), (work / "later").string()},
        Environment());
    // The method line comes once Ctrl-C is caught, before the first pass.
    ASSERT_TRUE(run.waitForOutput("Wipe method: "));
    // SIGINT is what Ctrl-C sends.
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(), 1);
    EXPECT_NE(run.errors().find("cancelled by the user"), std::string::npos) << run.errors();
    // The second file was never reached: it is listed as not shredded and keeps its content.
    EXPECT_NE(run.errors().find("not shredded: '" + (work / "later").string() + "'"),
              std::string::npos)
        << "the job ends at the cancel, and says so";
    EXPECT_EQ(test::ReadAll(work / "later"), "later");
}

TEST_F(Cli, TreeDeeperThanTheLongestPathGoesWhole) {
    const fs::path tree = work / "deep";
    const std::string name(40, 'n');
    fs::create_directories(tree);
    // 300 nested folders of 40-character names make paths of over 12,000 characters (300 × 41),
    // far beyond Linux's PATH_MAX of 4096, so no full path to the bottom can be handed to the
    // kernel at once.
    ASSERT_TRUE(test::MakeDeepTree(tree, name, 300, "bottom"));
    const auto run = QuenloCli({"shred", "--yes", "--method", "dod", tree.string()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(fs::exists(tree));
    // Nothing of the tree may remain in work, not even renamed folders.
    EXPECT_TRUE(fs::is_empty(work.path()));
}

// A second process that may write into the folder being shredded swaps it,
// or a subfolder not yet entered, for a link to a folder outside while the
// job runs: nothing outside changes, and the job says it did not finish.
TEST_F(Cli, ASecondProcessSwappingFoldersMidJobCannotRedirectIt) {
    // Run once with the listed folder itself swapped and once with a subfolder swapped.
    for (const bool wholeTree : {false, true}) {
        SCOPED_TRACE(wholeTree ? "the folder itself" : "a subfolder");
        const fs::path base = work / (wholeTree ? "whole" : "sub");
        const fs::path tree = base / "T";
        const fs::path away = base / "OUT";
        fs::create_directories(tree / "sub");
        fs::create_directories(away / "deep");
        // Twenty 1 MiB files under Gutmann keep the job busy long enough for the swap to happen
        // mid-run.
        for (int i = 0; i < 20; ++i) {
            test::WriteAll(tree / ("f" + std::to_string(i)),
                           std::string(std::size_t{1} << 20, 'm'));
            test::WriteAll(tree / "sub" / ("s" + std::to_string(i)), "mine");
            // The same names as inside the tree, so a redirected step would hit them.
            test::WriteAll(away / ("f" + std::to_string(i)), "away " + std::to_string(i));
            test::WriteAll(away / ("s" + std::to_string(i)), "away " + std::to_string(i));
        }
        test::WriteAll(away / "deep" / "od", "away deep");

        test::ChildProcess run(QUENLO_CLI_EXECUTABLE,
                               {"shred", "--yes", "--method", "gutmann", tree.string()},
                               Environment());
        // The first file's line comes once the folder was searched.
        ASSERT_TRUE(run.waitForOutput("shredding 1 of "));
        // The real folder keeps its data under a new name while its old name becomes a link into
        // OUT.
        if (wholeTree) {
            fs::rename(tree, base / "T.old");
            fs::create_directory_symlink(away, tree);
        } else {
            fs::rename(tree / "sub", base / "sub.old");
            fs::create_directory_symlink(away, tree / "sub");
        }
        // Status 1: the job cannot finish what was moved away.
        EXPECT_EQ(run.wait(), 1) << run.errors();
        for (int i = 0; i < 20; ++i) {
            for (const char* prefix : {"f", "s"}) {
                EXPECT_EQ(test::ReadAll(away / (prefix + std::to_string(i))),
                          "away " + std::to_string(i));
            }
        }
        EXPECT_EQ(test::ReadAll(away / "deep" / "od"), "away deep");
        // OUT must still hold exactly its 41 entries, 20 f files, 20 s files and deep; a removed
        // or added name would change the count.
        EXPECT_EQ(std::distance(fs::directory_iterator(away), fs::directory_iterator()), 41);
        EXPECT_NE(run.errors().find("not shredded: "), std::string::npos) << run.errors();
    }
}

// A file with another name outside what is shredded keeps its data and its
// name (its other name shows the same data); one whose names all lie inside
// the job is shredded with every name.
TEST_F(Cli, AFileWithANameOutsideTheJobIsKeptWhole) {
    // a gets a second name in OUT, while inside gets both its names inside the tree.
    const fs::path tree = work / "T";
    fs::create_directories(tree / "sub");
    fs::create_directories(work / "OUT");
    test::WriteAll(tree / "a", "shared with OUT");
    fs::create_hard_link(tree / "a", work / "OUT" / "b");
    test::WriteAll(tree / "inside", "two names, both listed");
    fs::create_hard_link(tree / "inside", tree / "sub" / "inside too");
    // Listing a alone and listing the whole tree both keep a, name its one other name, and print
    // no Shredded summary.
    for (const fs::path& listed : {tree / "a", tree}) {
        SCOPED_TRACE(listed.string());
        const auto run = QuenloCli({"shred", "--yes", listed.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("not shredded: '" + (tree / "a").string() +
                                  "' (has 1 other names (hard links))"),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(test::ReadAll(work / "OUT" / "b"), "shared with OUT");
        EXPECT_EQ(test::ReadAll(tree / "a"), "shared with OUT");
        EXPECT_EQ(run.output.find("Shredded"), std::string::npos) << run.output;
    }
    // After the tree run, inside is gone with both its names, and so is sub, which held the second
    // one.
    EXPECT_FALSE(fs::exists(tree / "inside"));
    EXPECT_FALSE(fs::exists(tree / "sub"));
}

// What is refused for what it is goes before any search, the same file
// named three ways is one item, and the total counts every byte written.
TEST_F(Cli, RefusalsComeFirstAndEachItemAndByteIsCountedOnce) {
    // "/" is refused before any search: one error line and nothing else.
    const auto root = QuenloCli({"shred", "--yes", "/"});
    EXPECT_EQ(root.status, 1);
    EXPECT_EQ(Lines(root.errors), std::vector<std::string>{
                                      "quenlo-cli: not shredded: '/' (the root of a file system)"});

    test::WriteAll(work / "x", std::string(500, 'x'));
    // x, x and ./x from the working folder name one file, so one item. DoD's three passes over 500
    // bytes write 1,500 bytes, which the output gives as 1.4 KB; counting the file three times
    // would triple the total.
    const auto run =
        QuenloCli({"shred", "--yes", "--method", "dod", "x", "x", "./x"}, "", work.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("Shredded 1 item, 1.4 KB written."), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(work / "x"));
}

// A path that cannot be made absolute, or an empty drive, is bad usage said
// in the program's own words.
TEST_F(Cli, PathsThatNameNothingAreUsageErrors) {
    // An empty drive operand is a usage error with status 2.
    const auto empty = QuenloCli({"wipe-free", "--yes", ""});
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.errors.find("an empty drive name"), std::string::npos) << empty.errors;
    for (const char* command : {"shred", "wipe-free"}) {
        SCOPED_TRACE(command);
        // The shell makes a folder, enters it and removes it, then execs quenlo-cli ($0) with the
        // command ($1) and a relative operand; the working folder no longer exists, so the operand
        // cannot be made absolute.
        const auto run = test::RunToEnd(
            "/bin/sh",
            {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" \"$1\" --yes relative",
             QUENLO_CLI_EXECUTABLE, command},
            Environment(), "", work.path());
        EXPECT_EQ(run.status, 2) << run.errors;
        EXPECT_NE(run.errors.find("the working folder cannot be found"), std::string::npos)
            << run.errors;
        // The error must be the program's own sentence, not the text of a std::filesystem
        // exception.
        EXPECT_EQ(run.errors.find("filesystem error"), std::string::npos) << run.errors;
    }
}

// A program reading a file through a memory map dies when the file is cut
// under it: such a file is in use and kept.
TEST_F(Cli, AFileMappedByAnotherProgramIsKeptAsInUse) {
    const fs::path file = work / "mapped";
    test::WriteAll(file, std::string(8192, 'm'));
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A mapping stays valid after its descriptor is closed, so this process keeps the file mapped
    // while the child runs.
    void* map = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    const auto run = QuenloCli({"shred", "--yes", file.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("(in use (mapped into the memory of another program))"),
              std::string::npos)
        << run.errors;
    // Reading the last byte would raise SIGBUS had the file been truncated under the mapping.
    EXPECT_EQ(static_cast<const char*>(map)[8191], 'm');  // still readable: not cut
    ::munmap(map, 8192);
    EXPECT_EQ(test::ReadAll(file), std::string(8192, 'm'));
}

// Two runs over one tree on ext4: each finds files cut and removed by the
// other while it wrote them, which says nothing of where its passes went.
TEST_F(Cli, TwoRunsOverOneTreeReportNoCopyOnWrite) {
    test::LoopMount drive("ext4", 64);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    const fs::path tree = drive.root() / "tree";
    // 10 folders of 60 files of 8,192 bytes: 600 files, 4,915,200 bytes, for two runs started at
    // once.
    for (int folder = 0; folder < 10; ++folder) {
        fs::create_directories(tree / std::to_string(folder));
        for (int i = 0; i < 60; ++i) {
            test::WriteAll(tree / std::to_string(folder) / std::to_string(i),
                           std::string(8192, 'r'));
        }
    }
    const std::vector<std::string> arguments = {"shred", "--yes", "--method", "dod", tree.string()};
    test::ChildProcess first(QUENLO_CLI_EXECUTABLE, arguments, Environment());
    test::ChildProcess second(QUENLO_CLI_EXECUTABLE, arguments, Environment());
    first.wait();
    second.wait();
    // Files the other run removed mid-write must not be blamed on copy-on-write, and no wipe-free
    // hint may follow.
    for (const std::string& errors : {first.errors(), second.errors()}) {
        EXPECT_EQ(errors.find("overwritten elsewhere"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("wipe-free"), std::string::npos) << errors;
    }
    // Whatever the two left in each other's way, one more run finishes it.
    if (fs::exists(tree)) {
        EXPECT_EQ(QuenloCli(arguments).status, 0);
    }
    EXPECT_FALSE(fs::exists(tree));
}

// Settings that cannot be read are the defaults: a Gutmann stored in a store
// that is damaged, or in a folder the user may no longer write (as an
// ordinary user: the administrator writes anywhere), is said, with the
// method used, and qnreg says why the store cannot be read.
TEST_F(Cli, UnreadableSettingsAreSaidWithTheMethodUsed) {
    // base lets others enter and read, so uid 65534 can reach what is placed in it.
    test::TempDir base;
    fs::permissions(base.path(),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    // The damaged store runs for any user; the read-only folder needs root to hand the folder to
    // uid 65534.
    for (const bool readOnlyFolder : {false, true}) {
        SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "damaged store");
        if (readOnlyFolder && !test::IsRoot()) {
            continue;  // needs an ordinary user made by the administrator
        }
        const fs::path user = base / (readOnlyFolder ? "readonly" : "damaged");
        const fs::path storeFile = user / "store" / "registry.sqlite3";
        const std::map<std::string, std::string> environment = {
            {"HOME", user.string()}, {"QUENLO_REGISTRY", storeFile.string()}};
        // qnreg first stores index 4, which ParseMethod gives for Gutmann, as the default method.
        ASSERT_EQ(test::RunToEnd(QNREG_EXECUTABLE,
                                 {"add", "HKCU\\Software\\Quenlo\\Settings", "/v",
                                  "DefaultAlgorithm_ItemIndex", "/t", "REG_DWORD", "/d", "4", "/f"},
                                 environment)
                      .status,
                  0);
        test::WriteAll(user / "file", "file");
        fs::path cli = QUENLO_CLI_EXECUTABLE;
        fs::path qnreg = QNREG_EXECUTABLE;
        std::vector<std::string> prefix;
        if (readOnlyFolder) {
            // The executables are copied into base, which 65534 can reach; the user's folder is
            // handed to 65534 and the store folder made 0500, readable but not writable.
            fs::copy_file(cli, base / "quenlo-cli", fs::copy_options::overwrite_existing);
            fs::copy_file(qnreg, base / "qnreg", fs::copy_options::overwrite_existing);
            ASSERT_TRUE(test::Run("chown -R 65534:65534 " + test::Quote(user) + " && chmod 0500 " +
                                  test::Quote(user / "store")));
            // setpriv switches to uid and gid 65534 and clears supplementary groups before running
            // the program.
            prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", "--"};
            cli = base / "quenlo-cli";
            qnreg = base / "qnreg";
        } else {
            // The store file is replaced by plain text, and the SQLite -wal and -shm files beside
            // it are removed so nothing of the old store is left to read.
            test::WriteAll(storeFile, "not a store at all");
            fs::remove(storeFile.string() + "-wal");
            fs::remove(storeFile.string() + "-shm");
        }
        // With a prefix, run puts setpriv's options first and the program after them; without one
        // it runs the program directly.
        const auto run = [&](const fs::path& program, std::vector<std::string> arguments) {
            if (prefix.empty()) {
                return test::RunToEnd(program, arguments, environment);
            }
            arguments.insert(arguments.begin(), program.string());
            arguments.insert(arguments.begin(), prefix.begin(), prefix.end());
            return test::RunToEnd("/usr/bin/setpriv", arguments, environment);
        };
        const auto shred = run(cli, {"shred", "--yes", (user / "file").string()});
        // Exactly one error line: the warning, which names the method actually used, DoD with 3
        // passes, not the stored Gutmann.
        EXPECT_EQ(Lines(shred.errors).size(), 1u) << shred.errors;
        EXPECT_NE(shred.errors.find("quenlo-cli: warning: The stored settings cannot be read ("),
                  std::string::npos)
            << shred.errors;
        EXPECT_NE(shred.errors.find("the Wipe method DoD 5220-22.M (3 passes)."), std::string::npos)
            << shred.errors;
        const auto query = run(qnreg, {"query", "HKCU\\Software\\Quenlo\\Settings"});
        // qnreg fails with status 1 and says why the store cannot be read.
        EXPECT_EQ(query.status, 1);
        EXPECT_NE(query.errors.find("ERROR: The registry store cannot be read: "),
                  std::string::npos)
            << query.errors;
        if (readOnlyFolder) {
            ASSERT_TRUE(test::Run("chmod 0700 " + test::Quote(user / "store")));
        }
    }
}

// btrfs writes every pass to new blocks: the old data stays in the free
// space. quenlo-cli says so for the drive and exits 1; with
// --then-wipe-free it wipes that drive's free space and the raw image holds
// no marker of either file afterwards.
TEST_F(Cli, CopyOnWriteDriveIsNamedAndItsFreeSpaceWipedOnRequest) {
    test::LoopMount drive("btrfs", 128);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    auto environment = Environment();
    environment["QUENLO_DRIVES"] = "E=" + drive.root().string();
    // markerFile writes 20,000 numbered lines carrying the marker and returns the file's path.
    const auto markerFile = [&](const std::string& name, const std::string& marker) {
        std::string content;
        for (int i = 0; i < 20'000; ++i) {
            content += marker + std::to_string(i) + "\n";
        }
        test::WriteAll(drive.root() / name, content);
        return (drive.root() / name).string();
    };
    const std::string first = markerFile("first", "<<cow-first-5d1>>");
    // sync pushes the file's blocks into the image before the shred, so they are on the device to
    // be found later.
    ASSERT_TRUE(test::Run("sync"));
    auto run =
        test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"shred", "--yes", "-m", "dod", first}, environment);
    // On btrfs the overwrite lands in new blocks: status 1, a note naming the drive by its folder,
    // and a warning that counts the file and points to wipe-free E.
    EXPECT_EQ(run.status, 1);
    // A drive is named by its folder on Linux.
    EXPECT_NE(run.output.find("note: " + drive.root().string() + " (btrfs, "), std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("warning: 1 file on drive " + drive.root().string() +
                              " (btrfs) was overwritten elsewhere"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("quenlo-cli wipe-free E"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(first));
    // Unmounted, the raw image can be searched; the marker is still there after the shred.
    ASSERT_TRUE(drive.unmount());
    EXPECT_GT(test::CountInFile(drive.image(), "<<cow-first-5d1>>"), 0u) << "the old data stayed";
    ASSERT_TRUE(drive.remount());

    const std::string second = markerFile("second", "<<cow-second-5d1>>");
    ASSERT_TRUE(test::Run("sync"));
    // With --then-wipe-free the drive's free space is wiped after the shred: status 0, and neither
    // the first file's old blocks nor the second's keep a marker.
    run = test::RunToEnd(QUENLO_CLI_EXECUTABLE,
                         {"shred", "--yes", "-m", "dod", "--then-wipe-free", second}, environment);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("Wipe finshed."), std::string::npos) << run.output;
    ASSERT_TRUE(drive.unmount());
    EXPECT_EQ(test::CountInFile(drive.image(), "<<cow-first-5d1>>"), 0u);
    EXPECT_EQ(test::CountInFile(drive.image(), "<<cow-second-5d1>>"), 0u);
}

// A quota stops the fill long before the drive is full (a btrfs quota
// group here, which binds root too): the data deleted earlier stays in the
// free space the fill never reached, so the drive is not called wiped; the
// log says how much was left and why, and the exit status is 1.
TEST_F(Cli, AQuotaThatStopsTheFillIsNeverCalledAWipedDrive) {
    test::LoopMount drive("btrfs", 160);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    const std::string root = test::Quote(drive.root());
    // A 24M limit on the quota group stops the fill far short of the free space; the test is
    // skipped where quotas cannot be set.
    if (!test::Run("btrfs quota enable " + root + " >/dev/null 2>&1") ||
        !test::Run("btrfs qgroup limit 24M " + root + " >/dev/null 2>&1")) {
        GTEST_SKIP() << "this kernel or btrfs-progs makes no quota groups";
    }
    auto environment = Environment();
    environment["QUENLO_DRIVES"] = "E=" + drive.root().string();
    const auto run =
        test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"wipe-free", "--yes", "-m", "0", "E"}, environment);
    // Status 1, a warning that part of the free space was not reached because of the quota, no
    // "Disk wiped" or finish line, and the fill folder removed.
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("warning: Free space not wiped completely on E:\\: "),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(" of free space was not reached: a disk quota refused more data"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Disk wiped E:\\"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Wipe finshed."), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(drive.root() / "$clean_tmp")) << "the fill's files went";
}

// A file system on a loop device whose image lies on btrfs: every overwrite
// of the image goes to new blocks of btrfs, so shredding in place leaves
// the old data in the image's file system. drives says so, the shred ends
// with a warning and exit 1, and the outer raw image proves it true.
TEST_F(Cli, OldCopiesBelowALoopDeviceAreSaidBeforeAndAfter) {
    // The outer btrfs holds the image of the inner ext4; inner is optional so it can be destroyed
    // before the outer is unmounted.
    test::LoopMount outer("btrfs", 160);
    if (!outer.mounted()) {
        GTEST_SKIP() << outer.whyNot();
    }
    std::optional<test::LoopMount> inner;
    // The last argument places the inner image inside outer's root.
    inner.emplace("ext4", 32, "", "", outer.root());
    if (!inner->mounted()) {
        GTEST_SKIP() << inner->whyNot();
    }
    auto environment = Environment();
    environment["QUENLO_DRIVES"] = "E=" + inner->root().string();
    const std::string below =
        "its device is a loop device whose image lies on btrfs, which "
        "writes every overwrite of the image to new blocks";
    // drives reports the inner drive as overwriting in place with copies kept below, and gives the
    // full reason on the E line.
    auto run = test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"drives"}, environment);
    EXPECT_NE(run.output.find("overwrites in place, copies kept below"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("E: " + below + ": old data stays there."), std::string::npos)
        << run.output;

    std::string content;
    for (int i = 0; i < 20'000; ++i) {
        content += "<<below-loop-7c2>>" + std::to_string(i) + "\n";
    }
    const fs::path file = inner->root() / "secret";
    test::WriteAll(file, content);
    ASSERT_TRUE(test::Run("sync"));
    // The shred ends with status 1: the output repeats the reason, and the warning names the inner
    // drive as ext4 overwritten in place.
    run = test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"shred", "--yes", "-m", "0", file.string()},
                         environment);
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find(below + ", so the old data stays there"), std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("1 file on drive " + inner->root().string() +
                              " (ext4) was overwritten in place, but " + below +
                              ": the old data stays there"),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(file));
    // reset ends the inner LoopMount before outer.unmount(), after which the outer image is
    // searched for the marker.
    inner.reset();
    ASSERT_TRUE(outer.unmount());
    EXPECT_GT(test::CountInFile(outer.image(), "<<below-loop-7c2>>"), 0u)
        << "the old data stayed below, as said";
}

// What an ordinary user cannot read inside a listed folder is not shredded,
// and must not be reported shredded, renamed or deleted either: the job
// warns, names it, exits 1, and it keeps its name and its data. As root the
// program runs as the user nobody (root could read everything).
TEST_F(Cli, WhatTheUserCannotReadIsNamedAndKept) {
    test::TempDir base;
    // base lets group and others enter and read, so uid 65534 can reach the tree and the copy of
    // the program.
    fs::permissions(base.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const fs::path tree = base / "T";
    fs::create_directories(tree / "locked");
    test::WriteAll(tree / "plain", "plain");
    test::WriteAll(tree / "locked" / "secret", "locked secret");
    fs::path program = QUENLO_CLI_EXECUTABLE;
    std::vector<std::string> arguments = {"shred", "--yes", tree.string()};
    const bool asRoot = test::IsRoot();
    // As root, the tree goes to 65534 except theirs, which stays root's with mode 0600, and the
    // program runs as 65534 through setpriv from a copy in base.
    if (asRoot) {
        // A file of another user in the tree, which nobody may not open.
        test::WriteAll(tree / "theirs", "theirs");
        fs::permissions(tree / "theirs", fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(test::Run("chown -R 65534:65534 " + test::Quote(tree) + " && chown 0:0 " +
                              test::Quote(tree / "theirs")));
        fs::copy_file(program, base / "quenlo-cli");
        arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                             "--", (base / "quenlo-cli").string()});
        program = "/usr/bin/setpriv";
    }
    // locked has no permissions only for the run and gets them back right after, so the checks
    // below can read secret.
    fs::permissions(tree / "locked", fs::perms::none);
    const auto run = test::RunToEnd(program, arguments,
                                    {{"HOME", (base / "home").string()},
                                     {"QUENLO_REGISTRY", (base / "home" / "store").string()}});
    fs::permissions(tree / "locked", fs::perms::owner_all);

    // Status 1, the general warning, and locked named with the reason "cannot be read"; secret
    // keeps its data while plain is gone.
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("warning: Some files can't be shredded"), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("not shredded: '" + (tree / "locked").string() + "'"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(test::ReadAll(tree / "locked" / "secret"), "locked secret");
    EXPECT_FALSE(fs::exists(tree / "plain"));
    EXPECT_NE(run.errors.find("not shredded: '" + (tree / "locked").string() + "' (cannot be read"),
              std::string::npos)
        << "with the reason: " << run.errors;
    // Run as 65534, the root-owned file is named with "no permission" and kept.
    if (asRoot) {
        EXPECT_NE(
            run.errors.find("not shredded: '" + (tree / "theirs").string() + "' (no permission)"),
            std::string::npos)
            << run.errors;
        EXPECT_EQ(test::ReadAll(tree / "theirs"), "theirs");
    }
    EXPECT_TRUE(fs::is_directory(tree)) << "a folder that was not emptied keeps its name";
}

TEST_F(Cli, RootsOfFileSystemsAndWhatIsMountedInsideAFolderAreLeftAlone) {
    test::LoopMount drive("tmpfs", 4);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    test::WriteAll(drive.root() / "on the drive", "kept");
    // The tmpfs root given with a trailing slash is refused with status 1, named without the
    // slash, and its file kept.
    auto run = QuenloCli({"shred", "--yes", drive.root().string() + "/"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("not shredded: '" + drive.root().string() + "'"), std::string::npos)
        << run.errors;
    EXPECT_EQ(test::ReadAll(drive.root() / "on the drive"), "kept");

    // A folder with another file system mounted inside it: its own files
    // go, the other file system and the folders above it stay.
    fs::create_directories(work / "folder" / "mounted");
    test::WriteAll(work / "folder" / "own", "own");
    // A bind mount puts the drive inside folder; shredding folder removes own but stops at the
    // mount, so the status is 1 and the drive's file remains.
    ASSERT_TRUE(test::Run("mount --bind " + test::Quote(drive.root()) + " " +
                          test::Quote(work / "folder" / "mounted")));
    run = QuenloCli({"shred", "--yes", (work / "folder").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(work / "folder" / "own"));
    EXPECT_EQ(test::ReadAll(work / "folder" / "mounted" / "on the drive"), "kept");
    // The bind mount is undone at the end; the result is not checked.
    test::Run("umount " + test::Quote(work / "folder" / "mounted"));
}

TEST_F(Cli, MethodsAndDrives) {
    auto run = QuenloCli({"methods"});
    ASSERT_EQ(run.status, 0);
    const auto methods = Lines(run.output);
    ASSERT_EQ(methods.size(), 5u);
    EXPECT_EQ(methods[2].rfind("2  dod", 0), 0u) << methods[2];
    EXPECT_NE(methods[2].find("DoD 5220-22.M"), std::string::npos);
    EXPECT_NE(methods[4].find("35 passes"), std::string::npos);

    fs::create_directories(work / "disk");
    fs::create_directories(work / "stick");
    auto environment = Environment();
    // QUENLO_DRIVES is a ";"-separated list of LETTER=folder with an optional ":type"; D is a
    // cdrom whose folder is never created.
    environment["QUENLO_DRIVES"] = "C=" + (work / "disk").string() +
                                   ";D=" + (work / "cd").string() +
                                   ":cdrom;E=" + (work / "stick").string() + ":removable";
    run = test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"drives"}, environment);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto drives = Lines(run.output);
    // Only C and E are listed: C, given no type, shows as fixed, and E as removable.
    ASSERT_EQ(drives.size(), 2u) << run.output;
    EXPECT_EQ(drives[0].rfind("C:  " + (work / "disk").string(), 0), 0u) << drives[0];
    EXPECT_NE(drives[0].find("fixed"), std::string::npos);
    EXPECT_NE(drives[0].find("LOCAL DISK"), std::string::npos);
    EXPECT_EQ(drives[1].rfind("E:  " + (work / "stick").string(), 0), 0u) << drives[1];
    EXPECT_NE(drives[1].find("removable"), std::string::npos);
    EXPECT_NE(drives[1].find("Removable Disk"), std::string::npos);
}

// Killed in the middle of a fill on ext4 as root, a wipe leaves the file
// system's reserve released and its temporary files filling the drive; the
// next command of any kind puts both right and says so.
TEST_F(Cli, AKilledWipeIsPutRightByTheNextCommand) {
    test::LoopMount drive("ext4", 160);  // room for a fill that is still running when killed
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    // The ext4 reserve is read before the wipe, for comparison after recovery; it must start above
    // zero.
    const auto reserve = platform::FileSystemReserveOf(drive.root());
    ASSERT_TRUE(reserve.has_value());
    ASSERT_GT(reserve->clusters, 0u);
    auto environment = Environment();
    environment["QUENLO_DRIVES"] = "E=" + drive.root().string();
    test::ChildProcess run(QUENLO_CLI_EXECUTABLE, {"wipe-free", "--yes", "-m", "gutmann", "E"},
                           environment);
    // After the start line, the loop polls up to 2,000 × 5 ms = 10 s for the first fill file.
    ASSERT_TRUE(run.waitForOutput("Start Wiping disk E:\\"));
    for (int i = 0; i < 2000 && !fs::exists(drive.root() / "$clean_tmp" / "tmp0001"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // During the fill the reserve is zero.
    EXPECT_EQ(platform::FileSystemReserveOf(drive.root())->clusters, 0u) << "released for the fill";
    // Another command meanwhile leaves the running wipe alone.
    auto meanwhile = test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"methods"}, environment);
    EXPECT_EQ(meanwhile.errors, "");
    EXPECT_TRUE(fs::exists(drive.root() / "$clean_tmp" / "tmp0001"));
    // SIGKILL gives the wipe no chance to clean up, so $clean_tmp stays.
    run.signal(SIGKILL);
    run.wait();
    ASSERT_TRUE(fs::exists(drive.root() / "$clean_tmp"));

    // drives runs the recovery: status 0, two messages on standard error, the reserve back at its
    // first count, and the fill folder gone.
    const auto next = test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"drives"}, environment);
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_NE(next.errors.find("restored the file system reserve"), std::string::npos)
        << next.errors;
    EXPECT_NE(
        next.errors.find("removed the temporary files an interrupted Free-space wipe left in '" +
                         (drive.root() / "$clean_tmp").string() + "'"),
        std::string::npos)
        << next.errors;
    EXPECT_EQ(platform::FileSystemReserveOf(drive.root())->clusters, reserve->clusters);
    // left lists what the folder still holds, for the failure message; the error_code overload
    // makes a missing folder an empty loop instead of an exception.
    std::string left;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(drive.root() / "$clean_tmp", error)) {
        left += entry.path().filename().string() + " (" +
                std::to_string(entry.is_regular_file() ? entry.file_size() : 0) + " bytes) ";
    }
    EXPECT_FALSE(fs::exists(drive.root() / "$clean_tmp")) << left << next.errors;
    EXPECT_EQ(test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"drives"}, environment).errors, "")
        << "said once";
}

// As an ordinary user, the blocks ext4 reserves for the administrator stay
// out of reach; the wipe says how much and why, and exits 1.
TEST_F(Cli, WhatAWipeCannotReachAsAnOrdinaryUserIsSaid) {
    test::LoopMount drive("ext4", 32);  // mkfs.ext4 reserves 5 % for root
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    test::TempDir base;
    fs::permissions(base.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::create_directories(base / "home");
    // Others get execute on the mount point's parent so 65534 can reach the drive root, which is
    // handed to 65534 with the home folder.
    fs::permissions(drive.root().parent_path(), fs::perms::others_exec, fs::perm_options::add);
    ASSERT_TRUE(test::Run("chown 65534:65534 " + test::Quote(drive.root()) + " " +
                          test::Quote(base / "home")));
    fs::copy_file(QUENLO_CLI_EXECUTABLE, base / "quenlo-cli");
    const auto run = test::RunToEnd(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", "--", (base / "quenlo-cli").string(),
         "wipe-free", "--yes", "-m", "one-pass", "E"},
        {{"HOME", (base / "home").string()},
         {"QUENLO_REGISTRY", (base / "home" / "store").string()},
         {"QUENLO_DRIVES", "E=" + drive.root().string()}});
    // Status 1; the output names the administrator's reserve before the start and, in the final
    // warning, both it and the file system's own reserve.
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.output.find("reserved for the administrator stays out of reach"),
              std::string::npos)
        << "said before the start: " << run.output;
    EXPECT_NE(run.output.find("warning: Free space not wiped completely on E:\\: "),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("reserved for the administrator"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("reserved by the file system"), std::string::npos)
        << "not root: the file system's own reserve stays too";
}

// A drive root the user may not write into: nothing can be filled, so the
// drive is named with the reason and never called wiped; exit status 1.
TEST_F(Cli, AWipeThatCannotStartAsAnOrdinaryUserSaysWhy) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs the administrator to run as an ordinary user";
    }
    test::LoopMount drive("tmpfs", 4);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    test::TempDir base;
    fs::permissions(base.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(base / "user");
    // The user's home goes to 65534 while the drive root stays root's with 0755, so 65534 can
    // enter it but create nothing there.
    ASSERT_TRUE(test::Run("chown 65534:65534 " + test::Quote(base / "user") + " && chmod 0755 " +
                          test::Quote(drive.root())));
    fs::permissions(drive.root().parent_path(), fs::perms::others_exec, fs::perm_options::add);
    fs::copy_file(QUENLO_CLI_EXECUTABLE, base / "quenlo-cli");
    const auto run = test::RunToEnd(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", "--", (base / "quenlo-cli").string(),
         "wipe-free", "--yes", "-m", "one-pass", "E"},
        {{"HOME", (base / "user").string()},
         {"QUENLO_REGISTRY", (base / "user" / "store").string()},
         {"QUENLO_DRIVES", "E=" + drive.root().string()}});
    // Status 1, the reason $clean_tmp could not be made, no "Disk wiped" or finish line, and "No
    // drive was wiped." at the end.
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.output.find("Free space not wiped on E:\\: the temporary folder $clean_tmp "
                              "cannot be made: permission denied"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Disk wiped"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Wipe finshed."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("No drive was wiped."), std::string::npos) << run.output;
}

// --trim: after the fill and its clean-up the device is asked to discard the
// free blocks; a loop device gives them back to its image file as holes.
TEST_F(Cli, WipeFreeWithTrimDiscardsTheFreeBlocks) {
    test::LoopMount drive("ext4", 32);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    auto environment = Environment();
    environment["QUENLO_DRIVES"] = "E=" + drive.root().string();
    // --trim runs after the fill and its clean-up, and the output reports what was trimmed.
    const auto run =
        test::RunToEnd(QUENLO_CLI_EXECUTABLE,
                       {"wipe-free", "--yes", "--trim", "-m", "one-pass", "E"}, environment);
    EXPECT_EQ(run.status, 0) << run.errors << run.output;
    EXPECT_NE(run.output.find("Trimmed "), std::string::npos) << run.output;
    ASSERT_TRUE(drive.unmount());
    // st_blocks counts 512-byte units, so st_blocks × 512 is the space the image really holds; an
    // image whose st_size is 32 MiB must hold under 16 MiB.
    struct stat image {};
    ASSERT_EQ(::stat(drive.image().c_str(), &image), 0);
    EXPECT_LT(image.st_blocks * 512, image.st_size / 2)
        << "the filled blocks were discarded, not kept in the image";
}

// --verify reads each file back past the cache (and, as root, the blocks it
// lay in from the device itself) before it is cut.
TEST_F(Cli, VerifiedShreddingSaysHowManyFilesWereReadBack) {
    test::LoopMount drive("ext4", 32);
    // The loop drive is used when it mounted, the work folder otherwise, so the test runs either
    // way.
    const fs::path folder = drive.mounted() ? drive.root() : work.path();
    test::WriteAll(folder / "a", std::string(300'000, 'a'));
    test::WriteAll(folder / "b", std::string(5'000, 'b'));
    // Both files are read back after DoD's last pass, and the output counts the 2 verified files.
    const auto run = test::RunToEnd(QUENLO_CLI_EXECUTABLE,
                                    {"shred", "--yes", "--verify", "-m", "dod",
                                     (folder / "a").string(), (folder / "b").string()},
                                    Environment());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("2 files were read back after the last pass and found holding it."),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(folder / "a"));
}

// A shredded file's thumbnail is shredded with it unless --keep-traces.
TEST_F(Cli, ThumbnailsGoWithTheFileUnlessKept) {
    // Thumbnails are sought under XDG_CACHE_HOME, which the fixture sets to home/cache.
    const fs::path thumbnails = home / "cache" / "thumbnails" / "normal";
    // keep runs first; photo and thumbnail are written afresh each time.
    for (const bool keep : {true, false}) {
        const fs::path photo = work / "photo.jpg";
        test::WriteAll(photo, "JPEG");
        fs::create_directories(thumbnails);
        // ThumbnailName gives the file name photo's thumbnail has in that folder.
        const fs::path thumbnail = thumbnails / shredlist::ThumbnailName(photo);
        test::WriteAll(thumbnail, "PNG");
        std::vector<std::string> arguments = {"shred", "--yes", photo.string()};
        if (keep) {
            arguments.insert(arguments.begin() + 1, "--keep-traces");
        }
        const auto run = QuenloCli(arguments);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_FALSE(fs::exists(photo));
        // With --keep-traces the thumbnail stays and no traces line is printed; without it both
        // thumbnail and line change.
        EXPECT_EQ(fs::exists(thumbnail), keep);
        EXPECT_EQ(run.output.find("Desktop traces: 1 thumbnails shredded") != std::string::npos,
                  !keep)
            << run.output;
    }
}

TEST_F(Cli, WipeFreeWithCtrlCStopsCleansUpAndFinishes) {
    test::LoopMount drive("tmpfs", 256);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    auto environment = Environment();
    // ":fixed" marks E as a fixed drive.
    environment["QUENLO_DRIVES"] = "E=" + drive.root().string() + ":fixed";

    // A whole run first, given by its mount point.
    auto whole = test::RunToEnd(QUENLO_CLI_EXECUTABLE,
                                {"wipe-free", "--yes", "-m", "one-pass", drive.root().string()},
                                environment);
    // The mount point names drive E; a full run ends with the finish line last and prints no
    // warning.
    EXPECT_EQ(whole.status, 0) << whole.errors;
    const auto lines = Lines(whole.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Wipe finshed.");
    EXPECT_NE(whole.output.find("Start Wiping disk E:\\\n"), std::string::npos);
    EXPECT_NE(whole.output.find("Disk wiped E:\\\n"), std::string::npos);
    EXPECT_EQ(whole.output.find("warning:"), std::string::npos);

    // Output into a pipe that is closed at once ends nothing early.
    test::ChildProcess unread(QUENLO_CLI_EXECUTABLE, {"wipe-free", "E", "-y", "-m", "two-pass"},
                              environment, "", {}, true);
    // Options may follow the operand E; the run still ends with 0 and leaves no fill folder.
    EXPECT_EQ(unread.wait(), 0) << unread.errors();
    EXPECT_FALSE(fs::exists(drive.root() / "$clean_tmp"));

    // Then Ctrl-C in the middle of a 35-pass fill.
    test::ChildProcess run(QUENLO_CLI_EXECUTABLE,
                           {"wipe-free", "--yes", "--method", "gutmann", "e"}, environment);
    // Lowercase "e" names drive E as well.
    ASSERT_TRUE(run.waitForOutput("Start Wiping disk E:\\"));
    for (int i = 0; i < 2000 && !fs::exists(drive.root() / "$clean_tmp" / "tmp0001"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Cancelled: status 1, the finish line still last, a cancel warning on standard output,
    // "stopping" on standard error, no fill folder and no policy value left in the store.
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(), 1) << run.errors();
    const auto stopped = Lines(run.output());
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.back(), "Wipe finshed.");
    EXPECT_NE(run.output().find("warning: Wipe cancelled by user\n"), std::string::npos)
        << run.output();
    EXPECT_NE(run.errors().find("stopping"), std::string::npos);
    EXPECT_FALSE(fs::exists(drive.root() / "$clean_tmp")) << "no temporary files left";
    EXPECT_FALSE(
        Store()->openKey(freespace::kPolicyKey)->readDword(freespace::kPolicyValue).has_value());
}

// Value names and data as a script might write them.
TEST_F(Cli, QnregRoundTripsBothTypesAndAwkwardNames) {
    const std::string key = "HKCU\\Software\\Quenlo\\Settings";
    const std::vector<std::string> names = {"plain",         "with spaces", "with \"quotes\"",
                                            "back\\slash\\", "new\nline",   ""};
    // Each name, the empty one included, is written by qnreg as REG_SZ, read back through the
    // store and queried; the query prints a blank line, the full key name, the value indented by
    // four spaces, and a blank line.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        auto run =
            Qnreg({"add", key, "/v", names[i], "/t", "REG_SZ", "/d", "data " + names[i], "/f"});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output, "The operation completed successfully.\n");
        EXPECT_EQ(Store()->openKey("Software\\Quenlo\\Settings")->readString(names[i]),
                  "data " + names[i]);
        run = Qnreg({"query", "HKEY_CURRENT_USER\\Software\\Quenlo\\Settings", "/v", names[i]});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "\nHKEY_CURRENT_USER\\Software\\Quenlo\\Settings\n    " + names[i] +
                                  "    REG_SZ    data " + names[i] + "\n\n");
    }
    // "0x1F" is read as hexadecimal, 31; the type name is accepted in lower case; 4294967295 is
    // the largest 32-bit value, 0xFFFFFFFF.
    EXPECT_EQ(Qnreg({"add", key, "/v", "DefaultAlgorithm_ItemIndex", "/t", "REG_DWORD", "/d",
                     "0x1F", "/f"})
                  .status,
              0);
    EXPECT_EQ(
        Store()->openKey("Software\\Quenlo\\Settings")->readDword("DefaultAlgorithm_ItemIndex"),
        31u);
    EXPECT_EQ(
        Qnreg({"add", key, "/v", "count", "/t", "reg_dword", "/d", "4294967295", "/f"}).status, 0);
    EXPECT_EQ(Store()->openKey("Software\\Quenlo\\Settings")->readDword("count"), 0xFFFFFFFFu);

    // The whole key, in reg's layout, values in the order they were made.
    Store()->openKey("Software\\Quenlo\\Settings\\Sub");
    // A lower-case root is accepted; the query lists values in creation order, DWORDs in
    // lower-case hex, then the subkey Sub, which openKey made with no values.
    auto run = Qnreg({"query", "hkcu\\Software\\Quenlo\\Settings"});
    std::string expected = "\nHKEY_CURRENT_USER\\Software\\Quenlo\\Settings\n";
    for (const std::string& name : names) {
        expected += "    " + name + "    REG_SZ    data " + name + "\n";
    }
    expected +=
        "    DefaultAlgorithm_ItemIndex    REG_DWORD    0x1f\n"
        "    count    REG_DWORD    0xffffffff\n\n"
        "HKEY_CURRENT_USER\\Software\\Quenlo\\Settings\\Sub\n";
    EXPECT_EQ(run.output, expected);

    // Overwriting asks; "n" keeps the value.
    run = Qnreg({"add", key, "/v", "count", "/t", "REG_DWORD", "/d", "1"}, "n\n");
    EXPECT_NE(run.output.find("Value count exists, overwrite(Yes/No)?"), std::string::npos);
    EXPECT_EQ(Store()->openKey("Software\\Quenlo\\Settings")->readDword("count"), 0xFFFFFFFFu);
}

TEST_F(Cli, QnregDeletesAndReportsWhatIsMissing) {
    const auto registry = Store();  // outlives the keys opened in it
    auto settings = registry->openKey("Software\\Quenlo\\Settings");
    settings->writeString("a", "1");
    settings->writeString("b", "2");
    // A value directly in Software\Quenlo, so the key deleted later holds a value as well as the
    // Settings subkey.
    Store()->openKey("Software\\Quenlo")->writeDword("FormVersion", 0);

    EXPECT_EQ(Qnreg({"delete", "HKCU\\Software\\Quenlo\\Settings", "/v", "a", "/f"}).status, 0);
    EXPECT_EQ(settings->valueNames(), std::vector<std::string>{"b"});
    // Deleting a value already gone fails with status 1 and reg's wording.
    auto run = Qnreg({"delete", "HKCU\\Software\\Quenlo\\Settings", "/v", "a", "/f"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "ERROR: The system was unable to find the specified registry key or value.\n");
    // /va deletes every value of the key after a "y" answer.
    run = Qnreg({"delete", "HKCU\\Software\\Quenlo\\Settings", "/va"}, "y\n");
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(settings->valueNames().empty()) << "seen by a key held open meanwhile";

    // Without /f, deleting a key asks and "n" keeps it; with /f the key goes together with its
    // subkey.
    run = Qnreg({"delete", "HKCU\\Software\\Quenlo"}, "n\n");
    EXPECT_NE(Store()->openExistingKey("Software\\Quenlo\\Settings"), nullptr) << "declined";
    EXPECT_EQ(Qnreg({"delete", "HKCU\\Software\\Quenlo", "/f"}).status, 0);
    EXPECT_EQ(Store()->openExistingKey("Software\\Quenlo"), nullptr);
    EXPECT_EQ(Store()->openExistingKey("Software\\Quenlo\\Settings"), nullptr);
    // Querying a missing key fails with status 1.
    EXPECT_EQ(Qnreg({"query", "HKCU\\Software\\Quenlo"}).status, 1);
    EXPECT_EQ(Store()->openExistingKey("Software\\Quenlo"), nullptr) << "a query creates nothing";

    // An unsupported root, a key with nothing after the root, non-numeric DWORD data, an
    // unsupported type, an unknown command and a query without a key each end with status 1 and an
    // error beginning "ERROR: "; none creates key x.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"add", "HKLM\\Software\\x"},
          {"add", "HKCU\\"},
          {"query", "HKCU"},
          {"add", "HKCU\\x", "/v", "n", "/t", "REG_DWORD", "/d", "twelve"},
          {"add", "HKCU\\x", "/v", "n", "/t", "REG_BINARY"},
          {"frob"},
          {"query"}}) {
        run = Qnreg(bad);
        EXPECT_EQ(run.status, 1) << bad.front();
        EXPECT_EQ(run.errors.rfind("ERROR: ", 0), 0u) << run.errors;
    }
    EXPECT_EQ(Store()->openExistingKey("x"), nullptr);
}

// The console's window thread: a worker's steps run on the thread that owns
// the queue, in order, and an error of a step reaches the worker.
TEST(StepQueue, RunsAWorkersStepsInOrderOnItsOwnThreadAndHandsBackErrors) {
    StepQueue queue;
    std::vector<std::thread::id> ranOn;
    std::vector<int> order;
    bool rethrown = false;
    std::atomic<bool> finished{false};
    // The worker posts three steps, then one that throws; runAndWait blocks until its step has
    // run, so order and ranOn are touched only by the thread in runUntil while the worker waits.
    std::thread worker([&] {
        for (int step = 1; step <= 3; ++step) {
            queue.runAndWait([&, step] {
                order.push_back(step);
                ranOn.push_back(std::this_thread::get_id());
            });
        }
        try {
            // The exception thrown inside the step comes back out of runAndWait on the worker.
            queue.runAndWait([] { throw std::runtime_error("step failed"); });
        } catch (const std::runtime_error&) {
            rethrown = true;
        }
        // finished is atomic because runUntil's predicate reads it on the other thread.
        finished = true;
    });
    int idles = 0;
    // runUntil runs posted steps on this thread until the predicate holds, with the idle callback
    // and a 5 ms interval.
    queue.runUntil([&] { return finished.load(); }, [&] { ++idles; }, std::chrono::milliseconds(5));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // All three steps ran on this test's thread, not the worker's, and the idle callback ran at
    // least once.
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
    EXPECT_TRUE(rethrown);
    EXPECT_GT(idles, 0);
}

TEST(CliOptions, MethodsByIndexAndNameOptionsAnywhereAndTheEndOfOptions) {
    // Methods are taken by index 0 to 4 or by name in any case; index 5 and an unknown name give
    // nullopt.
    EXPECT_EQ(ParseMethod("3"), 3);
    EXPECT_EQ(ParseMethod("Gutmann"), 4);
    EXPECT_EQ(ParseMethod("5"), std::nullopt);
    EXPECT_EQ(ParseMethod("dod5220"), std::nullopt);
    // Options may follow operands, and after "--" everything is an operand, so yes stays false
    // while -y and --quiet become operands; two-pass is method 1.
    const Options options =
        ParseArguments({"shred", "a", "-m", "two-pass", "-q", "--", "-y", "--quiet"});
    EXPECT_EQ(options.command, Command::Shred);
    EXPECT_EQ(options.method, 1);
    EXPECT_TRUE(options.quiet);
    EXPECT_FALSE(options.yes);
    EXPECT_EQ(options.operands, (std::vector<std::string>{"a", "-y", "--quiet"}));
    // A lone "-" is an operand, not an option.
    EXPECT_EQ(ParseArguments({"wipe-free", "-", "E"}).operands,
              (std::vector<std::string>{"-", "E"}));
    // --help anywhere on the line makes the command Help.
    EXPECT_EQ(ParseArguments({"shred", "x", "--help"}).command, Command::Help);
    // Each switch where it means something, and refused where it does not.
    struct Switch {
        const char* name;
        const char* takenBy;
        const char* refusedBy;
        // setting points at the bool member of Options the switch must set.
        bool Options::*setting;
    };
    for (const Switch& s :
         {Switch{"-y", "wipe-free", "drives", &Options::yes},
          Switch{"--then-wipe-free", "shred", "wipe-free", &Options::thenWipeFree},
          Switch{"--verify", "shred-trash", "wipe-free", &Options::verify},
          Switch{"--keep-traces", "shred", "shred-trash", &Options::keepTraces},
          Switch{"--cluster-tips", "wipe-free", "shred", &Options::clusterTips},
          Switch{"--clear-change-journal", "shred", "shred-trash", &Options::clearChangeJournal}}) {
        // shred and wipe-free get the operand E so the switch is the only thing that can be wrong.
        const auto line = [&](const std::string& command) {
            const bool operand = command == "shred" || command == "wipe-free";
            return operand ? std::vector<std::string>{command, s.name, "E"}
                           : std::vector<std::string>{command, s.name};
        };
        // The switch must set its member under takenBy and raise UsageError under refusedBy.
        EXPECT_TRUE(ParseArguments(line(s.takenBy)).*s.setting) << s.name;
        EXPECT_THROW(ParseArguments(line(s.refusedBy)), UsageError) << s.name;
    }
    try {
        // An option containing a newline is refused, and its message must still be one line.
        ParseArguments({"shred", "--\n-bad"});
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << "one line";
    }
}

}  // namespace
}  // namespace quenlo::cli
