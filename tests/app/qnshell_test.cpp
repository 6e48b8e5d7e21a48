// The file-manager helper and the process launcher, run for real.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "app/ScriptSelection.h"
#include "app/ShellRegistration.h"
#include "common/ShellContract.h"
#include "common/XmlSpans.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "shredlist/DesktopTraces.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo::app {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (!it->is_directory() || it->is_symlink()) {
            files[it->path().lexically_relative(root).string()] =
                it->is_symlink() ? "link" : test::ReadAll(it->path());
        }
    }
    return files;
}

// A copy of qnshell in a folder of its own, beside a stand-in "quenlo" that
// writes down how it was started, with HOME and the store pointed there.
class Helper : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        fs::copy_file(QNSHELL_EXECUTABLE, dir / "qnshell");
        test::WriteAll(dir / "quenlo", "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/started\"\n");
        fs::permissions(dir / "quenlo", fs::perms::owner_all);
        savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        test::SetEnvironment("HOME", home);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        test::SetEnvironment("QUENLO_REGISTRY", dir / "registry.sqlite3");
    }
    void TearDown() override {
        test::SetEnvironment("HOME", savedHome);
        ::unsetenv("QUENLO_REGISTRY");
    }
    void RunHelper(const std::vector<std::string>& arguments) {
        platform::ProcessLauncher launcher;
        launcher.start(dir / "qnshell", arguments);
        launcher.wait();
    }

    test::TempDir dir;
    fs::path home = dir / "home";
    std::string savedHome;
};

// What Thunar writes on its first start.
constexpr const char* kThunarFirstStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
    "\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
    "\t<submenu></submenu>\n\t<unique-id>1702387233123456-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Example for a custom action</description>\n\t<range></range>\n"
    "\t<patterns>*</patterns>\n\t<startup-notify/>\n\t<directories/>\n</action>\n"
    "</actions>\n";

TEST_F(Helper, RegisterThenUnregisterLeavesExactlyTheUsersFiles) {
    for (const bool thunarFile : {true, false}) {
        SCOPED_TRACE(thunarFile ? "uca.xml from Thunar's first start" : "no uca.xml");
        fs::remove_all(home);
        test::WriteAll(home / "keep-me", "mine");
        if (thunarFile) {
            fs::create_directories(home / ".config" / "Thunar");
            test::WriteAll(home / ".config" / "Thunar" / "uca.xml", kThunarFirstStart);
        }
        fs::create_directories(home / ".local" / "share" / "kio" / "servicemenus");
        test::WriteAll(home / ".local" / "share" / "kio" / "servicemenus" / "other.desktop",
                       "other");
        const auto before = Snapshot(home);

        RunHelper({"--register", "--quiet"});
        const auto installed = Snapshot(home);
        RunHelper({"--register", "--quiet"});
        EXPECT_EQ(Snapshot(home), installed) << "registering again changes nothing";
        for (const char* file : {".local/share/kio/servicemenus/quenlo.desktop",
                                 ".local/share/kio/servicemenus/quenlo-trash.desktop",
                                 ".local/share/nautilus/scripts/Shred with Quenlo",
                                 ".config/caja/scripts/Add to Quenlo Shred list",
                                 ".local/share/nemo/actions/quenlo-shred.nemo_action",
                                 ".local/share/file-manager/actions/quenlo-list.desktop"}) {
            EXPECT_TRUE(installed.count(file)) << file;
        }
        // Dolphin runs only an executable service menu.
        EXPECT_EQ(::access((home / ".local/share/kio/servicemenus/quenlo.desktop").c_str(), X_OK),
                  0);
        const std::string actions = installed.at(".config/Thunar/uca.xml");
        EXPECT_NE(actions.find("<unique-id>quenlo-shred</unique-id>"), std::string::npos);
        EXPECT_NE(actions.find("<unique-id>quenlo-list</unique-id>"), std::string::npos);
        if (thunarFile) {
            const std::string users(kThunarFirstStart);
            EXPECT_EQ(actions.substr(0, users.size() - 11), users.substr(0, users.size() - 11))
                << "the user's action is kept as it was";
        }

        RunHelper({"--unregister", "--quiet"});
        EXPECT_EQ(Snapshot(home), before);
    }
    // An action list Thunar could not read either is left alone, with the reason.
    test::WriteAll(home / ".config" / "Thunar" / "uca.xml", "<actions><action>");
    const auto run = test::RunToEnd(dir / "qnshell", {"--register"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("left alone (line 1: "), std::string::npos) << run.output;
    EXPECT_EQ(test::ReadAll(home / ".config" / "Thunar" / "uca.xml"), "<actions><action>");
}

// The entries for all users that a package installs: a user's registration
// leaves those file managers out, and --status tells both apart.
TEST_F(Helper, EntriesForAllUsersAreNotInstalledTwice) {
    const fs::path system = dir / "usr-share";
    ASSERT_EQ(test::RunToEnd(dir / "qnshell",
                             {"--system-entries", system.string(), "/usr/libexec/quenlo/qnshell"})
                  .status,
              0);
    EXPECT_TRUE(fs::exists(system / "kio" / "servicemenus" / "quenlo.desktop"));
    EXPECT_TRUE(fs::exists(system / "nemo" / "actions" / "quenlo-shred.nemo_action"));
    test::SetEnvironment("XDG_DATA_DIRS", system);
    RunHelper({"--register", "--quiet"});
    EXPECT_FALSE(fs::exists(home / ".local/share/kio/servicemenus/quenlo.desktop"));
    EXPECT_FALSE(fs::exists(home / ".local/share/nemo/actions/quenlo-shred.nemo_action"));
    EXPECT_TRUE(fs::exists(home / ".local/share/file-manager/actions/quenlo-shred.desktop"));
    const auto status = test::RunToEnd(dir / "qnshell", {"--status"});
    ::unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(status.output,
              "Installed for all users: Dolphin, Nemo. Installed for you: Nautilus, Caja, "
              "PCManFM-Qt, Thunar.\n");
}

// The expansion rules each format documents, written here from the
// documents, not from the code that writes the entries.

// A key file's string value as the desktops (and GLib's GKeyFile) read it.
std::string KeyFileUnescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 's'   ? ' '
               : next == 'n' ? '\n'
               : next == 't' ? '\t'
               : next == 'r' ? '\r'
                             : next;
    }
    return out;
}

// The value of `key` in the group `group` of a key file.
std::string KeyOf(const std::string& file, const std::string& group, const std::string& key) {
    std::istringstream lines(file);
    std::string line, current;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') {
            current = line;
        } else if (current == "[" + group + "]" && line.rfind(key + "=", 0) == 0) {
            return KeyFileUnescape(line.substr(key.size() + 1));
        }
    }
    ADD_FAILURE() << "no " << key << " in [" << group << "]";
    return {};
}

// A desktop entry's Exec key as the desktops split it: arguments separated by
// blanks, double quotes with `"` `` ` `` `$` `\` escaped inside, %% for a
// percent sign, and %F alone as an argument becoming one argument a file.
std::vector<std::string> ExpandDesktopExec(const std::string& exec,
                                           const std::vector<std::string>& files) {
    std::vector<std::string> argv;
    std::size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        bool quoted = false;
        if (exec[i] == '"') {
            quoted = true;
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size()) {
                    ++i;
                }
                word += exec[i];
            }
            ++i;
        } else {
            for (; i < exec.size() && exec[i] != ' '; ++i) {
                word += exec[i];
            }
        }
        if (!quoted && word == "%F") {
            argv.insert(argv.end(), files.begin(), files.end());
            continue;
        }
        std::string unescaped;
        for (std::size_t j = 0; j < word.size(); ++j) {
            unescaped += word[j];
            j += word[j] == '%' && j + 1 < word.size() && word[j + 1] == '%' ? 1u : 0u;
        }
        argv.push_back(unescaped);
    }
    return argv;
}

// GLib's g_shell_quote.
std::string GShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// GLib's g_shell_parse_argv: blanks, tabs and newlines separate words; single
// quotes take everything literally; in double quotes a backslash escapes
// `"` `\` `` ` `` `$` and a newline only; outside quotes it escapes any
// character.
std::vector<std::string> GShellParseArgv(const std::string& line) {
    std::vector<std::string> argv;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                argv.push_back(word);
            }
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            inWord = true;
            for (++i; i < line.size() && line[i] != '\''; ++i) {
                word += line[i];
            }
        } else if (c == '"') {
            inWord = true;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string("\"\\`$\n").find(line[i + 1]) != std::string::npos) {
                    ++i;
                }
                word += line[i];
            }
        } else if (c == '\\' && i + 1 < line.size()) {
            inWord = true;
            word += line[++i];
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord) {
        argv.push_back(word);
    }
    return argv;
}

// Thunar, Nemo (with Quote=single) and libfm-qt: %F becomes the paths, each
// put in single quotes, separated by blanks; %% a percent sign; then the
// line is split by g_shell_parse_argv.
std::vector<std::string> ExpandGShellCommand(const std::string& command,
                                             const std::vector<std::string>& files) {
    std::string line;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '%' && i + 1 < command.size()) {
            const char code = command[++i];
            if (code == '%') {
                line += '%';
            } else if (code == 'F') {
                for (std::size_t f = 0; f < files.size(); ++f) {
                    line += (f == 0 ? "" : " ") + GShellQuote(files[f]);
                }
            }
        } else {
            line += command[i];
        }
    }
    return GShellParseArgv(line);
}

// Thunar keeps the user's own actions: the helper says it put its two in
// and took them out again, not that it installed or removed the file; and a
// running Thunar, which reads the file only when it starts, is told to be
// restarted.
TEST_F(Helper, TheHelperSaysWhatItDidToThunarsActionsAndThatThunarWaits) {
    fs::create_directories(home / ".config" / "Thunar");
    test::WriteAll(home / ".config" / "Thunar" / "uca.xml", kThunarFirstStart);
    const fs::path helper = dir / "qnshell";
    const std::string uca = (home / ".config" / "Thunar" / "uca.xml").string();
    const std::string waits = "Thunar is running: its menu shows the change once it is restarted";
    auto run = test::RunToEnd(helper, {"--register"});
    EXPECT_NE(run.output.find("added Quenlo's two actions to " + uca + " (Thunar actions)"),
              std::string::npos)
        << run.output;
    if (!platform::ProgramRunning("thunar")) {  // this machine's own Thunar would wait too
        EXPECT_EQ(run.output.find(waits), std::string::npos) << run.output;
    }

    fs::copy_file("/bin/sleep", dir / "thunar");
    // A Thunar that starts the helper itself (an action of its menu) shows
    // the change it made: no restart is asked of it.
    fs::create_directory(dir / "launcher");
    test::WriteAll(dir / "launcher" / "thunar", "#!/bin/sh\n\"$@\"\n");
    fs::permissions(dir / "launcher" / "thunar", fs::perms::owner_all);
    {
        test::ChildProcess thunar(dir / "thunar", {"30"}, {});  // killed when the block ends
        ASSERT_TRUE(test::WaitUntilRunning("thunar"));
        const auto fromThunar =
            test::RunToEnd(dir / "launcher" / "thunar", {helper.string(), "--unregister"});
        EXPECT_NE(fromThunar.output.find("took Quenlo's two actions out"), std::string::npos)
            << fromThunar.output;
        EXPECT_EQ(fromThunar.output.find(waits), std::string::npos) << fromThunar.output;
        test::RunToEnd(helper, {"--register"});
        run = test::RunToEnd(helper, {"--unregister"});
    }
    EXPECT_NE(run.output.find("took Quenlo's two actions out of " + uca +
                              " (Thunar actions; the file and the other actions stay)"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("removed " + uca), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(waits + " (thunar -q, then open it again)."), std::string::npos)
        << run.output;
    EXPECT_EQ(test::ReadAll(uca), kThunarFirstStart);
}

#ifdef QUENLO_NOTIFICATION_RECORDER
// The helper with a private session bus, on which a recorder stands in for
// the desktop's notification service.
class HelperOnABus : public Helper {
protected:
    void SetUp() override {
        Helper::SetUp();
        if (!fs::exists("/usr/bin/dbus-daemon")) {
            GTEST_SKIP() << "no dbus-daemon to make a session bus with";
        }
        test::WriteAll(dir / "bus.conf",
                       "<busconfig><type>session</type><listen>unix:dir=" + dir.path().string() +
                           "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                           "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>");
        bus = std::make_unique<test::ChildProcess>(
            "/usr/bin/dbus-daemon",
            std::vector<std::string>{"--config-file=" + (dir / "bus.conf").string(), "--nofork",
                                     "--print-address"});
        ASSERT_TRUE(bus->waitForOutput("unix:", std::chrono::seconds(10)));
        const std::string address = bus->output();
        session["DBUS_SESSION_BUS_ADDRESS"] = address.substr(0, address.find('\n'));
    }

    // Runs `program` on the bus with a recorder serving; the notice it
    // showed ("summary\tbody\n"), empty when none.
    std::string NoticeOf(const fs::path& program, const std::vector<std::string>& arguments,
                         std::map<std::string, std::string> environment = {}) {
        fs::remove(dir / "notices");
        test::ChildProcess recorder(QUENLO_NOTIFICATION_RECORDER, {(dir / "notices").string()},
                                    session);
        EXPECT_TRUE(recorder.waitForOutput("ready", std::chrono::seconds(10)));
        environment.insert(session.begin(), session.end());
        last = test::RunToEnd(program, arguments, environment);
        recorder.signal(SIGTERM);
        recorder.wait(std::chrono::seconds(20));
        return fs::exists(dir / "notices") ? test::ReadAll(dir / "notices") : std::string();
    }

    std::unique_ptr<test::ChildProcess> bus;
    std::map<std::string, std::string> session;
    test::Finished last{};
};

// Caja's script run on a folder's empty space hands over nothing: the user
// is told on the desktop; without a notification service the helper says
// it on standard error only, and does not wait.
TEST_F(HelperOnABus, NothingHandedOverIsToldOnTheDesktop) {
    fs::create_symlink(dir / "qnshell", dir / shell::kShredLabel);
    auto run = test::RunToEnd(dir / shell::kShredLabel, {}, session);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("qnshell: no paths given"), std::string::npos);

    EXPECT_EQ(NoticeOf(dir / shell::kShredLabel, {}),
              "Nothing was handed to Quenlo\tNo file or folder was selected. Select what to "
              "shred, then choose \"Shred with Quenlo\" again.\n");
    EXPECT_EQ(last.status, 2);
    EXPECT_FALSE(fs::exists(dir / "started")) << "quenlo is not started for nothing";
}

// Every name the helper does not take is named on the desktop with its
// reason, escaped for a service that reads markup; the others go on.
TEST_F(HelperOnABus, NamesNotTakenAreToldOnTheDesktop) {
    fs::create_directories(dir / "work");
    const fs::path kept = dir / "work" / "here.txt";
    test::WriteAll(kept, "x");
    const std::string missing = (dir / "work" / "gone <b>&amp;").string();
    EXPECT_EQ(NoticeOf(dir / "qnshell", {"list", kept.string(), missing, ""}),
              "2 of 3 names were not handed to Quenlo\tQuenlo took the others. Not taken:\n'" +
                  (dir / "work").string() +
                  "/gone &lt;b&gt;&amp;amp;': no such file or folder\n'': an empty name (the "
                  "file manager's launcher left nothing of it)\n");
    EXPECT_EQ(last.status, 0) << last.errors;
    auto store = platform::openRegistryStore(dir / "registry.sqlite3");
    EXPECT_EQ(store->openKey(shell::kShredListKey)->valueNames(),
              std::vector<std::string>{kept.string()});

    store->deleteKeyTree(shell::kHandOffKey);
    EXPECT_EQ(NoticeOf(dir / "qnshell", {"shred", missing}),
              "Nothing was handed to Quenlo\tNot one of the names the file manager gave can be "
              "taken:\n'" +
                  (dir / "work").string() + "/gone &lt;b&gt;&amp;amp;': no such file or folder\n");
    EXPECT_EQ(last.status, 2);
    EXPECT_TRUE(store->openKey(shell::kHandOffKey)->valueNames().empty());
}
#endif

// Whether Nemo shows an action with this Extensions line on an entry:
// "any" alone is everything, folders included; otherwise "dir" is a folder,
// "nodirs" a file, and any other item an ending of the name, in any case.
bool NemoShows(const std::string& extensions, const std::string& name, bool folder) {
    std::vector<std::string> items;
    std::istringstream list(extensions);
    for (std::string item; std::getline(list, item, ';');) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    if (items == std::vector<std::string>{"any"}) {
        return true;
    }
    const auto lower = [](std::string text) {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    };
    for (const std::string& item : items) {
        const bool ending = name.size() >= item.size() &&
                            lower(name.substr(name.size() - item.size())) == lower(item);
        if ((item == "dir" && folder) || (item == "nodirs" && !folder) || ending) {
            return true;
        }
    }
    return false;
}

// Nemo shows both actions on files and folders alike, the user's and the
// package's for all users.
TEST_F(Helper, NemoShowsTheEntriesOnEveryFileAndFolder) {
    const fs::path helper = dir / "qnshell";
    ASSERT_EQ(test::RunToEnd(helper, {"--register", "--quiet"}).status, 0);
    ASSERT_EQ(
        test::RunToEnd(helper, {"--system-entries", (dir / "system").string(), helper.string()})
            .status,
        0);
    EXPECT_FALSE(NemoShows("any;dir;", "report.pdf", false)) << "the line Nemo ignored on files";
    for (const fs::path& actions :
         {home / ".local/share/nemo/actions", dir / "system" / "nemo" / "actions"}) {
        for (const char* file : {"quenlo-shred.nemo_action", "quenlo-list.nemo_action"}) {
            SCOPED_TRACE((actions / file).string());
            const std::string extensions =
                KeyOf(test::ReadAll(actions / file), "Nemo Action", "Extensions");
            EXPECT_TRUE(NemoShows(extensions, "report.pdf", false));
            EXPECT_TRUE(NemoShows(extensions, "no extension", false));
            EXPECT_TRUE(NemoShows(extensions, "Documents", true));
        }
    }
}

// Every format's entry, expanded by its own rules for awkward names, gives
// qnshell (itself in an awkward folder) the command and every name as one
// intact argument; run, it hands over exactly those names.
TEST_F(Helper, EveryFormatHandsOverAwkwardNamesIntact) {
    const fs::path bin = dir / "it's $HOME \"%F\" `x`";
    fs::create_directories(bin);
    fs::copy_file(dir / "qnshell", bin / "qnshell");
    fs::copy_file(dir / "quenlo", bin / "quenlo");
    const fs::path helper = bin / "qnshell";
    platform::ProcessLauncher launcher;
    launcher.start(helper, {"--register", "--quiet"});
    launcher.wait();

    const fs::path work = dir / "work";
    fs::create_directories(work);
    std::vector<std::string> files;
    for (const char* name :
         {"with space", "quo\"te's", "$(touch pwned)", "back`tick`", "new\nline", "bad\xff\xfe",
          "100%F %% done", "tab\there", "back\\slash", " lead", "--"}) {
        files.push_back((work / name).string());
        test::WriteAll(work / name, "");
    }
    const fs::path data = home / ".local" / "share";
    const std::string dolphin = test::ReadAll(data / "kio/servicemenus/quenlo.desktop");
    std::string error;
    const std::string thunarFile = test::ReadAll(home / ".config/Thunar/uca.xml");
    const auto thunar = common::ParseXmlSpans(thunarFile, error);
    ASSERT_TRUE(thunar.has_value()) << error;
    std::string thunarCommand;
    for (std::size_t i = 0; i < thunar->size(); ++i) {
        if (common::ChildText(*thunar, i, "unique-id") == "quenlo-shred") {
            thunarCommand = common::ChildText(*thunar, i, "command");
        }
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> formats = {
        {"Dolphin", ExpandDesktopExec(KeyOf(dolphin, "Desktop Action quenloShred", "Exec"), files)},
        {"Nemo",
         ExpandGShellCommand(KeyOf(test::ReadAll(data / "nemo/actions/quenlo-shred.nemo_action"),
                                   "Nemo Action", "Exec"),
                             files)},
        {"PCManFM-Qt", ExpandGShellCommand(
                           KeyOf(test::ReadAll(data / "file-manager/actions/quenlo-shred.desktop"),
                                 "X-Action-Profile shred", "Exec"),
                           files)},
        {"Thunar", ExpandGShellCommand(thunarCommand, files)},
    };
    EXPECT_EQ(KeyOf(test::ReadAll(data / "nemo/actions/quenlo-shred.nemo_action"), "Nemo Action",
                    "Quote"),
              "single");
    std::vector<std::string> expected = {helper.string(), "shred"};
    expected.insert(expected.end(), files.begin(), files.end());
    auto store = platform::openRegistryStore(dir / "registry.sqlite3");
    auto key = store->openKey(shell::kHandOffKey);
    for (const auto& [format, argv] : formats) {
        SCOPED_TRACE(format);
        ASSERT_EQ(argv, expected);
        store->deleteKeyTree(shell::kHandOffKey);
        const auto run = test::RunToEnd(argv[0], {argv.begin() + 1, argv.end()});
        EXPECT_EQ(run.status, 0) << run.errors;
        const auto values = key->valueNames();
        EXPECT_EQ(std::set<std::string>(values.begin(), values.end()),
                  std::set<std::string>(files.begin(), files.end()));
    }
    // The scripts of GNOME Files and Caja are the helper itself.
    for (const fs::path& script : {data / "nautilus/scripts/Shred with Quenlo",
                                   home / ".config/caja/scripts/Shred with Quenlo"}) {
        SCOPED_TRACE(script.string());
        EXPECT_EQ(fs::read_symlink(script), helper);
        store->deleteKeyTree(shell::kHandOffKey);
        const auto run = test::RunToEnd(script, files, {}, "", work);
        EXPECT_EQ(run.status, 0) << run.errors;
        const auto values = key->valueNames();
        EXPECT_EQ(std::set<std::string>(values.begin(), values.end()),
                  std::set<std::string>(files.begin(), files.end()));
    }
    EXPECT_FALSE(fs::exists(work / "pwned"));
}

// What the launcher of GNOME Files and Caja does to a script's arguments,
// as GLib's command-line application info does to a command line: "%%"
// becomes "%", every other '%' code is replaced by nothing (no files are
// given to it; the deprecated codes are dropped).
std::string ExpandedByScriptLauncher(const std::string& argument) {
    std::string out;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '%' && i + 1 < argument.size()) {
            if (argument[++i] == '%') {
                out += '%';
            }
            continue;
        }
        out += argument[i];
    }
    return out;
}

// GNOME Files and Caja start a script with arguments their launcher has
// expanded ("a%fb.txt" becomes "ab.txt", another file of the folder); the
// script takes the selection from the URIs they set in its environment,
// never the arguments, so exactly the selected names are handed over. A
// selected entry that is no local file is named and left out.
TEST_F(Helper, GnomeFilesAndCajaScriptsHandOverOnlyTheSelection) {
    RunHelper({"--register", "--quiet"});
    const fs::path work = dir / "work";
    fs::create_directories(work);
    const std::vector<std::string> names = {"100%%.txt",
                                            "a%fb.txt",
                                            "%f",
                                            "%U name",
                                            "new\nline",
                                            "quo\"te's",
                                            "J\xC3\xB6rg \xE6\x9B\xB8.txt",
                                            "bad\xff"};
    // The names the expansion makes of the selected ones, there to be hit.
    for (const char* decoy : {"100%.txt", "ab.txt", " name", "new\nline"}) {
        test::WriteAll(work / decoy, "not selected");
    }
    std::vector<std::string> selected, expanded;
    std::string uris, paths;
    for (const std::string& name : names) {
        test::WriteAll(work / name, "selected");
        selected.push_back((work / name).string());
        expanded.push_back(ExpandedByScriptLauncher((work / name).string()));
        uris += shredlist::FileUri(work / name) + "\n";
        paths += (work / name).string() + "\n";
    }
    ASSERT_NE(expanded, selected) << "the stand-in launcher changes names as the real one does";
    auto store = platform::openRegistryStore(dir / "registry.sqlite3");
    auto key = store->openKey(shell::kHandOffKey);
    for (const auto& [prefix, script] :
         {std::pair<std::string, fs::path>{
              "NAUTILUS", home / ".local/share/nautilus/scripts/Shred with Quenlo"},
          {"CAJA", home / ".config/caja/scripts/Shred with Quenlo"}}) {
        SCOPED_TRACE(prefix);
        store->deleteKeyTree(shell::kHandOffKey);
        auto run =
            test::RunToEnd(script, expanded,
                           {{prefix + "_SCRIPT_SELECTED_URIS", uris + "sftp://host/remote.txt\n"},
                            {prefix + "_SCRIPT_SELECTED_FILE_PATHS", paths},
                            {prefix + "_SCRIPT_CURRENT_URI", shredlist::FileUri(work)}},
                           "", work);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find("refusing 'sftp://host/remote.txt': not a file of this computer"),
                  std::string::npos)
            << run.errors;
        auto values = key->valueNames();
        EXPECT_EQ(std::set<std::string>(values.begin(), values.end()),
                  std::set<std::string>(selected.begin(), selected.end()));

        // Only the paths set (an older file manager): taken line by line.
        store->deleteKeyTree(shell::kHandOffKey);
        run = test::RunToEnd(script, expanded,
                             {{prefix + "_SCRIPT_SELECTED_FILE_PATHS",
                               (work / "100%%.txt").string() + "\n" + (work / "%f").string()}},
                             "", work);
        EXPECT_EQ(run.status, 0) << run.errors;
        values = key->valueNames();
        EXPECT_EQ(std::set<std::string>(values.begin(), values.end()),
                  (std::set<std::string>{(work / "100%%.txt").string(), (work / "%f").string()}));
    }
}

TEST(ScriptSelection, FileUrisDecodeToTheirBytesAndOthersAreRefused) {
    using shredlist::LocalPathOfFileUri;
    EXPECT_EQ(LocalPathOfFileUri("file:///tmp/100%25%25.txt"), "/tmp/100%%.txt");
    EXPECT_EQ(LocalPathOfFileUri("file:///a%0Ab%ff%C3%B6"), "/a\nb\xff\xC3\xB6");
    EXPECT_EQ(LocalPathOfFileUri("file://localhost/x"), "/x");
    for (const char* refused : {"sftp://host/x", "file://other/x", "file:///cut%2",
                                "file:///nul%00", "trash:///x", "file:"}) {
        EXPECT_EQ(LocalPathOfFileUri(refused), std::nullopt) << refused;
    }
}

TEST_F(Helper, ShredHandsOverExactlyTheNamesAndExecutesNothing) {
    const std::vector<std::string> names = {"with space", "quo\"te's",   "$(touch pwned)",
                                            "new\nline",  "bad\xff\xfe", "a;b"};
    fs::create_directory(dir / "work");
    std::vector<std::string> arguments{"shred"};
    std::set<std::string> expected;
    for (const auto& name : names) {
        test::WriteAll(dir / "work" / name, "");
        arguments.push_back((dir / "work" / name).string());
        expected.insert((dir / "work" / name).string());
    }
    auto store = platform::openRegistryStore(dir / "registry.sqlite3");
    store->openKey(shell::kHandOffKey)->writeString("/stale/entry", "");

    RunHelper(arguments);

    const auto values = store->openKey(shell::kHandOffKey)->valueNames();
    EXPECT_EQ(std::set<std::string>(values.begin(), values.end()), expected);
    EXPECT_FALSE(fs::exists(dir / "work" / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    for (int i = 0; i < 50 && !fs::exists(dir / "started"); ++i) {
        test::Run("sleep 0.1");
    }
    EXPECT_EQ(test::ReadAll(dir / "started"), "-shell\n");
}

// Dolphin's Trash view: its entry, run as Dolphin runs it (the Exec line
// split as a desktop entry's is), hands over every entry of the trash and
// starts the program's shred, which asks before anything goes.
TEST_F(Helper, TheTrashViewsEntryHandsOverTheWholeTrash) {
    RunHelper({"--register", "--quiet"});
    const std::string menu =
        test::ReadAll(home / ".local/share/kio/servicemenus/quenlo-trash.desktop");
    EXPECT_NE(menu.find("\nX-KDE-Protocols=trash\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("\nName=Shred Trash\n"), std::string::npos) << menu;
    const auto execAt = menu.find("\nExec=");
    ASSERT_NE(execAt, std::string::npos);
    const std::string exec = menu.substr(execAt + 6, menu.find('\n', execAt + 6) - execAt - 6);
    // In double quotes, as DesktopExecArgument writes it.
    ASSERT_EQ(exec, "\"" + (dir / "qnshell").string() + "\" shred-trash");

    const fs::path trash = home / ".local/share/Trash";
    fs::create_directories(trash / "files" / "folder");
    fs::create_directories(trash / "info");
    test::WriteAll(trash / "files" / "a b", "x");
    test::WriteAll(trash / "info" / "a b.trashinfo", "[Trash Info]\nPath=/a%20b\n");
    test::WriteAll(trash / "info" / "folder.trashinfo", "[Trash Info]\nPath=/folder\n");
    RunHelper({"shred-trash"});
    auto store = platform::openRegistryStore(dir / "registry.sqlite3");
    const auto values = store->openKey(shell::kHandOffKey)->valueNames();
    EXPECT_EQ(
        std::set<std::string>(values.begin(), values.end()),
        (std::set<std::string>{(trash / "files/a b").string(), (trash / "files/folder").string(),
                               (trash / "info/a b.trashinfo").string(),
                               (trash / "info/folder.trashinfo").string()}));
    for (int i = 0; i < 50 && !fs::exists(dir / "started"); ++i) {
        test::Run("sleep 0.1");
    }
    EXPECT_EQ(test::ReadAll(dir / "started"), "-shell\n");
}

// A hand-off replaces the one before and marks its values as its own; names
// that are "." or ".." on the way, or empty, are refused and named; a file
// manager's script gets only paths, even one called "--", as names in the
// folder it runs in.
TEST_F(Helper, HandOffsAreWholeMarkedAndTakeOnlyPaths) {
    fs::create_directories(dir / "work" / "child");
    for (const char* name : {"a", "--", "other"}) {
        test::WriteAll(dir / "work" / name, "");
    }
    auto store = platform::openRegistryStore(dir / "registry.sqlite3");
    auto key = store->openKey(shell::kHandOffKey);
    key->writeString("/stale/entry", "");

    auto run = test::RunToEnd(dir / "qnshell", {"shred", (dir / "work" / "child" / "..").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("refusing '" + (dir / "work" / "child" / "..").string() + "'"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(key->valueNames(), std::vector<std::string>{"/stale/entry"}) << "nothing replaced";

    run =
        test::RunToEnd(dir / "qnshell", {"shred", "--", (dir / "work" / "a").string(), "./b", ""});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("refusing './b'"), std::string::npos) << run.errors;
    EXPECT_EQ(key->valueNames(), std::vector<std::string>{(dir / "work" / "a").string()});
    const std::string mark = key->readString((dir / "work" / "a").string()).value_or("");
    EXPECT_EQ(mark.rfind(shell::kHandOffIdPrefix, 0), 0u) << mark;

    fs::create_symlink(dir / "qnshell", dir / "Shred with Quenlo");
    run = test::RunToEnd(dir / "Shred with Quenlo", {"--", "other"}, {}, "", dir / "work");
    EXPECT_EQ(run.status, 0) << run.errors;
    const auto names = key->valueNames();
    EXPECT_EQ(
        std::set<std::string>(names.begin(), names.end()),
        (std::set<std::string>{(dir / "work" / "--").string(), (dir / "work" / "other").string()}));
    EXPECT_NE(key->readString((dir / "work" / "--").string()), mark) << "a new hand-off";
}

TEST_F(Helper, ListAddsToTheShredListKey) {
    auto store = platform::openRegistryStore(dir / "registry.sqlite3");
    store->openKey(shell::kShredListKey)->writeString("/already/listed", "");
    test::WriteAll(dir / "x", "");
    RunHelper({"list", (dir / "x").string()});
    EXPECT_EQ(store->openKey(shell::kShredListKey)->valueNames(),
              (std::vector<std::string>{"/already/listed", (dir / "x").string()}));
}

TEST(ProcessLauncher, OneCommandAtATime) {
    platform::ProcessLauncher launcher;
    bool ended = false;
    launcher.start("sleep", {"0.3"}, [&] { ended = true; });
    EXPECT_TRUE(launcher.running());
    try {
        launcher.start("true", {});
        ADD_FAILURE() << "a second command started";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot perform this operation when process is running");
    }
    launcher.wait();
    EXPECT_FALSE(launcher.running());
    EXPECT_TRUE(ended);
    EXPECT_THROW(launcher.start("/no/such/program", {}), std::system_error);
    EXPECT_FALSE(launcher.running());
}

TEST(ShellRegistration, CommandLines) {
    EXPECT_EQ(RegistrationCommandLine("C:\\Program Files\\Quenlo", true),
              "regsvr32.exe \"C:\\Program Files\\Quenlo\\qnshell.dll\" /s");
    EXPECT_EQ(RegistrationCommandLine("C:\\Program Files\\Quenlo\\", false),
              "regsvr32.exe \"C:\\Program Files\\Quenlo\\qnshell.dll\" /u /s");
    const Command command = RegistrationCommand("/opt/quenlo", false);
    EXPECT_EQ(command.program, "/opt/quenlo/qnshell");
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"--unregister", "--quiet"}));
}

}  // namespace
}  // namespace quenlo::app
