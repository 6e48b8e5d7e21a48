// The installed program, as a user or a package gets it: installed from the
// build into a prefix of the test's own, moved to another prefix, checked by
// the desktop's validators, and packed as a Debian package.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "common/ShellContract.h"
#include "platform/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo {
namespace {

namespace fs = std::filesystem;

// Every file an installation holds, relative to its prefix.
std::vector<std::string> ExpectedFiles() {
    // The files of every build, including one without the windows.
    std::vector<std::string> files = {
        "bin/quenlo-cli",
        "bin/qnreg",
        "libexec/quenlo/qnshell",
        "share/man/man1/quenlo-cli.1.gz",
        "share/man/man1/qnreg.1.gz",
        "share/doc/quenlo/copyright",
        "share/doc/quenlo/changelog.gz",
    };
    // Files added only when the build includes the windows.
    if (QUENLO_WITH_GUI) {
        for (const char* file : {"bin/quenlo", "share/man/man1/quenlo.1.gz",
                                 "share/applications/app.quenlo.Quenlo.desktop",
                                 "share/metainfo/app.quenlo.Quenlo.metainfo.xml",
                                 "share/icons/hicolor/scalable/apps/app.quenlo.Quenlo.svg",
                                 "share/kio/servicemenus/quenlo.desktop",
                                 "share/kio/servicemenus/quenlo-trash.desktop",
                                 "share/nemo/actions/quenlo-shred.nemo_action",
                                 "share/nemo/actions/quenlo-list.nemo_action"}) {
            files.emplace_back(file);
        }
        // One PNG icon per size, e.g. 16 gives
        // "share/icons/hicolor/16x16/apps/app.quenlo.Quenlo.png".
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const std::string square = std::to_string(size) + "x" + std::to_string(size);
            files.push_back("share/icons/hicolor/" + square + "/apps/app.quenlo.Quenlo.png");
        }
    }
    return files;
}

// The full path of a tool on the PATH; empty when there is none.
std::string Tool(const std::string& name) {
    // The name is passed to the shell as $0, not pasted into the script text; command -v prints
    // the tool's path and fails when there is none.
    const auto found = test::RunToEnd("/bin/sh", {"-c", "command -v \"$0\"", name});
    std::string path = found.output;
    // Drops the trailing newline of the shell's output.
    while (!path.empty() && path.back() == '\n') {
        path.pop_back();
    }
    return found.status == 0 ? path : std::string();
}

class Installed : public ::testing::Test {
protected:
    // Installs once for the whole suite into "first". A failure is recorded instead of asserted,
    // so each test reports it with the installer's errors.
    static void SetUpTestSuite() {
        folder = new test::TempDir;
        const auto run = test::RunToEnd(QUENLO_CMAKE, {"--install", QUENLO_BUILD_DIR, "--prefix",
                                                       (*folder / "first").string()});
        installOutput = run.errors;
        installed = run.status == 0;
    }
    static void TearDownTestSuite() { delete folder; }

    static inline test::TempDir* folder = nullptr;
    static inline bool installed = false;
    static inline std::string installOutput;
};

TEST_F(Installed, EveryFileAndProgramsThatFindEachOtherAfterAMove) {
    ASSERT_TRUE(installed) << installOutput;
    for (const std::string& file : ExpectedFiles()) {
        EXPECT_TRUE(fs::is_regular_file(*folder / "first" / file)) << file;
    }
    // Moved as a whole to another prefix, the programs still find each other.
    const fs::path prefix = *folder / "moved elsewhere";
    // The copy goes to a prefix whose name has a space, so the programs must find each other
    // relative to where they are, not where they were installed.
    fs::copy(*folder / "first", prefix, fs::copy_options::recursive);
    const auto methods = test::RunToEnd(prefix / "bin" / "quenlo-cli", {"methods"});
    EXPECT_EQ(methods.status, 0) << methods.errors;
    EXPECT_NE(methods.output.find("gutmann"), std::string::npos) << methods.output;

    // quenlo-cli runs the helper from libexec/quenlo ...
    const fs::path home = *folder / "home";
    // Keeps the menus inside the test: home, data and config point into the temporary folder,
    // XDG_DATA_DIRS at the moved share folder and QUENLO_REGISTRY at a store of the test's own.
    const std::map<std::string, std::string> environment = {
        {"HOME", home.string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_DIRS", (prefix / "share").string()},
        {"QUENLO_REGISTRY", (*folder / "registry.sqlite3").string()}};
    const auto on = test::RunToEnd(prefix / "bin" / "quenlo-cli", {"menus", "on"}, environment);
    EXPECT_EQ(on.status, 0) << on.output << on.errors;
    EXPECT_EQ(fs::read_symlink(home / "data" / "nautilus" / "scripts" / "Shred with Quenlo"),
              prefix / "libexec" / "quenlo" / "qnshell");
    const auto status = test::RunToEnd(prefix / "bin" / "quenlo-cli", {"menus"}, environment);
    // With the windows built, the output begins with the entries installed under the prefix for
    // all users; without them, it must not.
    EXPECT_EQ(status.output.find("Installed for all users: Dolphin, Nemo.") == 0,
              QUENLO_WITH_GUI != 0)
        << status.output;
    const auto forYou = status.output.find("Installed for you: ");
    EXPECT_NE(forYou, std::string::npos) << status.output;
    EXPECT_NE(status.output.find("Nautilus", forYou), std::string::npos) << status.output;

    // ... and the helper starts the program in bin/ (a stand-in here, which
    // writes down how it was started).
    fs::remove(prefix / "bin" / "quenlo");
    // The program is replaced by a script that appends the arguments it was started with to a file
    // next to it.
    test::WriteAll(prefix / "bin" / "quenlo",
                   "#!/bin/sh\necho \"started $*\" >> \"$(dirname \"$0\")/started\"\n");
    fs::permissions(prefix / "bin" / "quenlo", fs::perms::owner_all);
    const fs::path dropped = *folder / "dropped file";
    test::WriteAll(dropped, "");
    const fs::path helper = prefix / "libexec" / "quenlo" / "qnshell";
    // The helper is run once with a file and once without; the script is expected to record
    // "-list" for the first and no argument for the second.
    EXPECT_EQ(test::RunToEnd(helper, {"open", dropped.string()}, environment).status, 0);
    EXPECT_EQ(test::RunToEnd(helper, {"open"}, environment).status, 0);
    // The script's lines may appear after the helper has returned, so the file is polled up to 50
    // times, 0.1 s apart, until it is as long as both expected lines together.
    for (int i = 0; i < 50; ++i) {
        if (test::ReadAll(prefix / "bin" / "started").size() >=
            std::string("started -list\nstarted \n").size()) {
            break;
        }
        test::Run("sleep 0.1");
    }
    const std::string started = test::ReadAll(prefix / "bin" / "started");
    EXPECT_NE(started.find("started -list\n"), std::string::npos) << started;
    EXPECT_NE(started.find("started \n"), std::string::npos) << started;
    // The dropped file is expected in the shred-list key of the store named by QUENLO_REGISTRY.
    auto store = platform::openRegistryStore(*folder / "registry.sqlite3");
    EXPECT_EQ(store->openKey(shell::kShredListKey)->valueNames(),
              std::vector<std::string>{dropped.string()});
    EXPECT_EQ(test::RunToEnd(prefix / "bin" / "quenlo-cli", {"menus", "off"}, environment).status,
              0);
    EXPECT_FALSE(fs::exists(home / "data" / "nautilus" / "scripts" / "Shred with Quenlo"));
}

TEST_F(Installed, DesktopFilesPassTheirValidators) {
    if (!QUENLO_WITH_GUI) {
        GTEST_SKIP() << "built without the windows: no desktop entry";
    }
    ASSERT_TRUE(installed) << installOutput;
    const fs::path share = *folder / "first" / "share";
    std::string missing;
    // Each validator is optional: a missing one is noted and reported as a skip at the end, after
    // the remaining checks have run.
    if (const std::string validate = Tool("desktop-file-validate"); !validate.empty()) {
        const auto run =
            test::RunToEnd(validate, {(share / "applications/app.quenlo.Quenlo.desktop").string()});
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
    } else {
        missing += " desktop-file-validate (Debian: desktop-file-utils)";
    }
    if (const std::string appstream = Tool("appstreamcli"); !appstream.empty()) {
        const auto run = test::RunToEnd(
            appstream,
            {"validate", "--no-net", (share / "metainfo/app.quenlo.Quenlo.metainfo.xml").string()});
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
    } else {
        missing += " appstreamcli (Debian: appstream)";
    }
    const std::string entry = test::ReadAll(share / "applications/app.quenlo.Quenlo.desktop");
    // Exec names the helper under QUENLO_INSTALL_PREFIX, the prefix the build was made for, not
    // the test's own prefix.
    EXPECT_NE(entry.find("\nExec=" QUENLO_INSTALL_PREFIX "/libexec/quenlo/qnshell open %F\n"),
              std::string::npos)
        << entry;
    // The window's class on X11 is the executable's name.
    EXPECT_NE(entry.find("\nStartupWMClass=quenlo\n"), std::string::npos);
    if (!missing.empty()) {
        GTEST_SKIP() << "not validated, missing:" << missing;
    }
}

// The package holds every installed file, under the build's prefix, and
// lintian finds no error in it.
TEST(Package, DebHoldsEveryFileAndLintianFindsNoError) {
    const std::string dpkgDeb = Tool("dpkg-deb");
    // dpkg-shlibdeps is needed to fill in the package's dependencies, which are checked further
    // down.
    if (dpkgDeb.empty() || Tool("dpkg-shlibdeps").empty()) {
        GTEST_SKIP() << "dpkg-deb and dpkg-shlibdeps (Debian: dpkg-dev) are missing";
    }
    test::TempDir out;
    const auto pack =
        test::RunToEnd(QUENLO_CPACK, {"-G", "DEB", "-B", out.path().string(), "--config",
                                      QUENLO_BUILD_DIR "/CPackConfig.cmake"});
    ASSERT_EQ(pack.status, 0) << pack.output << pack.errors;
    fs::path deb;
    // The package is looked for by its ".deb" extension in the output folder.
    for (const auto& entry : fs::directory_iterator(out.path())) {
        if (entry.path().extension() == ".deb") {
            deb = entry.path();
        }
    }
    ASSERT_FALSE(deb.empty());
    const auto contents = test::RunToEnd(dpkgDeb, {"--contents", deb.string()});
    ASSERT_EQ(contents.status, 0) << contents.errors;
    // Drops the leading slash, e.g. "/usr" gives "usr", to match dpkg-deb's listing of "
    // ./usr/bin/quenlo-cli".
    const std::string prefix = fs::path(QUENLO_INSTALL_PREFIX).relative_path().string();
    for (const std::string& file : ExpectedFiles()) {
        EXPECT_NE(contents.output.find(" ./" + prefix + "/" + file + "\n"), std::string::npos)
            << file;
    }
    const auto depends = test::RunToEnd(dpkgDeb, {"--field", deb.string(), "Depends"});
    EXPECT_NE(depends.output.find("libc6"), std::string::npos) << "dependencies from shlibdeps";
    // lintian is run only for a package built for /usr.
    if (std::string(QUENLO_INSTALL_PREFIX) != "/usr") {
        GTEST_SKIP() << "built for " QUENLO_INSTALL_PREFIX ", not /usr: lintian would object";
    }
    const std::string lintianTool = Tool("lintian");
    if (lintianTool.empty()) {
        GTEST_SKIP() << "lintian is missing";
    }
    // With --fail-on error, lintian's status is non-zero only when it finds an error.
    const auto lintian = test::RunToEnd(lintianTool, {"--fail-on", "error", deb.string()});
    EXPECT_EQ(lintian.status, 0) << lintian.output << lintian.errors;
}

}  // namespace
}  // namespace quenlo
