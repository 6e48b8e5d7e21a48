// The settings dialog's account of the Linux file managers' entries.

#include <cstdlib>

#include "app/FileManagerEntries.h"
#include "tests/app/SettingsDialogFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PosixFixtures.h"

namespace quenlo::gui {
namespace {

namespace fs = std::filesystem;

// The dialog says which file managers have the entries: a package's for
// all users and the user's own, read at every show.
TEST_F(SettingsDialog, ShowsWhereTheIntegrationIsInstalled) {
    const fs::path home = dir / "home";
    const std::string savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string savedConfig =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    test::SetEnvironment("XDG_DATA_HOME", home / "data");
    test::SetEnvironment("XDG_CONFIG_HOME", home / "config");
    test::SetEnvironment("XDG_DATA_DIRS", dir / "system");
    StartPlain();
    QString shown;
    WithDialog([&](TfrmSettings& dialog) {
        shown = dialog.labShellInstalled->text();
        dialog.btnCancel->click();
    });
    EXPECT_EQ(shown, "Not installed in any file manager.");
    ASSERT_TRUE(app::WriteSystemEntries(dir / "system", "/usr/libexec/quenlo/qnshell"));
    fs::create_directories(home / "data" / "nautilus" / "scripts");
    fs::create_symlink("/usr/libexec/quenlo/qnshell",
                       home / "data" / "nautilus" / "scripts" / app::kShredLabel);
    WithDialog([&](TfrmSettings& dialog) {
        shown = dialog.labShellInstalled->text();
        dialog.btnCancel->click();
    });
    ::unsetenv("XDG_DATA_DIRS");
    ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    EXPECT_EQ(shown, "Installed for all users: Dolphin, Nemo. Installed for you: Nautilus.");
}

// A change of the box while Thunar runs: Thunar reads its menu only when
// it starts, and the dialog's status line says how to restart it.
TEST_F(SettingsDialog, AChangeWhileThunarRunsSaysToRestartIt) {
    StartPlain();
    fs::copy_file("/bin/sleep", dir / "thunar");
    test::ChildProcess thunar(dir / "thunar", {"30"}, {});  // ended with the test
    ASSERT_TRUE(test::WaitUntilRunning("thunar"));
    QString shown;
    WithDialog([&](TfrmSettings& dialog) {
        dialog.WindowsShell->click();
        shown = dialog.labShellInstalled->text();
        dialog.btnCancel->click();
    });
    EXPECT_TRUE(
        shown.startsWith("Thunar is running: its menu shows the change once it is "
                         "restarted (thunar -q, then open it again)."))
        << shown.toStdString();
}

}  // namespace
}  // namespace quenlo::gui
