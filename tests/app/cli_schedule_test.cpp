// Repeated free-space wipes as the system keeps them: systemd user units
// that systemd's own tools accept, whose command runs the wipe unattended
// and writes its report; listed, and removed without a trace.

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo::cli {
namespace {

namespace fs = std::filesystem;

// The value of `key` in a unit file.
std::string UnitValue(const fs::path& unit, const std::string& key) {
    const std::string text = test::ReadAll(unit);
    // Searching for a newline before the key matches only a key that starts a line, and only its
    // first occurrence, so a key on the file's very first line is not found. With text
    // "...\nPersistent=true\n", at is that newline, start skips the newline, the key and "="
    // (key.size() + 2 = 12 characters), and the value runs to the next newline: "true".
    const auto at = text.find("\n" + key + "=");
    // A missing key gives an empty string rather than an error.
    if (at == std::string::npos) {
        return "";
    }
    const auto start = at + key.size() + 2;
    // When the value sits on the last line with no newline after it, find returns npos and substr
    // takes the rest of the text.
    return text.substr(start, text.find('\n', start) - start);
}

// ExecStart='s words as systemd reads them: double quotes, backslash
// escapes, "%%" and "$$" for "%" and "$".
std::vector<std::string> CommandWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // quoted flips at each double quote, so spaces between a pair stay inside the word. any
    // records that a word has begun, so a pair of quotes with nothing between them still yields an
    // empty word, while runs of spaces yield none.
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            // A backslash takes the next character literally, even a quote or a space; a backslash
            // as the very last character falls through and is kept as itself.
            word += line[++i];
        } else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
            // A doubled "%" or "$" becomes one, and a single one is kept as it stands: `/bin/x "a
            // b" 100%%` gives /bin/x, a b and 100%.
            word += line[++i];
        } else if (c == ' ' && !quoted) {
            if (any) {
                words.push_back(word);
            }
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) {
        words.push_back(word);
    }
    return words;
}

// Every test drives the real quenlo-cli against a loop-mounted ext4 drive, so SetUp skips without
// root or systemd-analyze. The runtime folder exists but no user manager listens there, which is
// why each add below must print that none runs.
class Schedules : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::IsRoot()) {
            GTEST_SKIP() << "mounting the drive to wipe needs root";
        }
        if (!test::Run("command -v systemd-analyze >/dev/null")) {
            GTEST_SKIP() << "systemd-analyze is not installed";
        }
        fs::create_directories(home / "runtime");  // no user manager listens there
    }
    // Each child gets the temporary HOME as its home and config root, so units land under
    // home/config/systemd/user, and drive letter E maps to the loop mount's root.
    std::map<std::string, std::string> Environment() const {
        return {{"HOME", home.path().string()},
                {"XDG_CONFIG_HOME", (home / "config").string()},
                {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                {"QUENLO_REGISTRY", (home / "store.sqlite3").string()},
                {"QUENLO_DRIVES", "E=" + drive.root().string()}};
    }
    test::Finished QuenloCli(const std::vector<std::string>& arguments) const {
        return test::RunToEnd(QUENLO_CLI_EXECUTABLE, arguments, Environment());
    }
    fs::path Units() const { return home / "config/systemd/user"; }

    // home is declared before drive, so it is built first and destroyed last.
    test::TempDir home;
    test::LoopMount drive{"ext4", 16};
};

TEST_F(Schedules, UnitsPassSystemdsChecksRunTheWipeAndGoWithoutATrace) {
    ASSERT_TRUE(drive.mounted()) << drive.whyNot();
    const fs::path reports = home / "reports";
    fs::create_directories(reports);
    const struct {
        const char* every;
        const char* calendar;
    } cases[] = {{"daily", "*-*-* 04:30:00"},
                 {"weekly", "Mon *-*-* 04:30:00"},
                 {"monthly", "*-*-01 04:30:00"}};
    std::vector<std::string> ids;
    // Each cadence is added at the same time on the same drive; the timer's OnCalendar must
    // normalize, as systemd-analyze reads it, to the expression listed beside the cadence.
    for (const auto& [every, calendar] : cases) {
        SCOPED_TRACE(every);
        const auto added =
            QuenloCli({"schedule", "add", "--every", every, "--at", "04:30", "--method", "one-pass",
                       "--report-dir", reports.string(), "wipe-free", "E"});
        ASSERT_EQ(added.status, 0) << added.errors;
        // The id is the output from offset 10 up to the first colon; with the colon at offset 30
        // the id is 20 characters. It must carry the cadence and the time, e.g. "-daily-0430".
        const std::string id = added.output.substr(10, added.output.find(':') - 10);
        ids.push_back(id);
        EXPECT_NE(id.find(std::string("-") + every + "-0430"), std::string::npos) << id;
        EXPECT_NE(added.output.find("note: no systemd user manager runs for this user now"),
                  std::string::npos)
            << added.output;
        const fs::path timer = Units() / ("quenlo-" + id + ".timer");
        const fs::path service = Units() / ("quenlo-" + id + ".service");
        // A link in timers.target.wants is what enables the timer; Persistent=true makes systemd
        // run a start that was missed while the machine was off.
        EXPECT_TRUE(fs::is_symlink(Units() / "timers.target.wants" / timer.filename()));
        EXPECT_EQ(UnitValue(timer, "Persistent"), "true");
        // verify with --man=no checks both unit files without looking up the manual pages they
        // name.
        const auto verified = test::RunToEnd(
            "/usr/bin/systemd-analyze", {"verify", "--man=no", service.string(), timer.string()});
        EXPECT_EQ(verified.status, 0) << verified.output << verified.errors;
        const auto normal = test::RunToEnd("/usr/bin/systemd-analyze",
                                           {"calendar", UnitValue(timer, "OnCalendar")});
        EXPECT_NE(normal.output.find(std::string("Normalized form: ") + calendar),
                  std::string::npos)
            << normal.output;
    }
    // Daily at 04:30 on E exists already from the loop, so this add is refused with status 1
    // instead of writing a second unit.
    const auto again =
        QuenloCli({"schedule", "add", "--every", "daily", "--at", "04:30", "--method", "one-pass",
                   "--report-dir", reports.string(), "wipe-free", "E"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.errors.find("exists already"), std::string::npos) << again.errors;
    const auto listed = QuenloCli({"schedule", "list"});
    for (const std::string& id : ids) {
        EXPECT_NE(
            listed.output.find(id + "  Quenlo: wipe the free space of " + drive.root().string()),
            std::string::npos)
            << listed.output;
    }

    // What the timer starts: the wipe, unattended, with its report.
    const std::string command = UnitValue(Units() / ("quenlo-" + ids[1] + ".service"), "ExecStart");
    // ids[1] is the weekly schedule; its ExecStart is split the way systemd splits it and run
    // directly with the test environment, as the timer would start it.
    std::vector<std::string> words = CommandWords(command);
    ASSERT_GE(words.size(), 2u) << command;
    // RunToEnd takes the program apart from its arguments, so the first word is moved out of the
    // list.
    const std::string program = words.front();
    words.erase(words.begin());
    const auto run = test::RunToEnd(program, words, Environment());
    EXPECT_EQ(run.status, 0) << run.errors;
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(reports)) {
        written.push_back(entry.path());
    }
    // The report folder was empty before, so exactly one file means this run wrote one report.
    ASSERT_EQ(written.size(), 1u);
    const auto report = nlohmann::json::parse(test::ReadAll(written[0]));
    EXPECT_EQ(report["startedBy"], "schedule");
    EXPECT_EQ(report["method"]["id"], "one-pass");
    EXPECT_EQ(report["entries"][0]["outcome"], "shredded");

    // After every schedule is removed, list prints nothing and Units(), timers.target.wants
    // included, holds no entry; recursive_directory_iterator throws when Units() itself is
    // missing, so the folder has to remain.
    for (const std::string& id : ids) {
        const auto removed = QuenloCli({"schedule", "remove", id});
        EXPECT_EQ(removed.status, 0) << removed.errors;
    }
    EXPECT_EQ(QuenloCli({"schedule", "list"}).output, "");
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(Units())) {
        left.push_back(entry.path().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();
    // A second remove of an id already gone fails with status 1.
    const auto gone = QuenloCli({"schedule", "remove", ids[0]});
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.errors.find("there is none"), std::string::npos) << gone.errors;
}

}  // namespace
}  // namespace quenlo::cli
