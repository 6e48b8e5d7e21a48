#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTimer>

#include "app/ShellRegistration.h"
#include "app/gui/FileChooser.h"
#include "app/gui/TfrmAbout.h"
#include "platform/Storage.h"
#include "tests/app/SettingsDialogFixture.h"

namespace quenlo::gui {
namespace {

namespace fs = std::filesystem;

TEST_F(SettingsDialog, LayoutCaptionsAndFirstRunDefaults) {
    StartPlain();
    TfrmSettings& dialog = *frmSettings;
    EXPECT_EQ(dialog.windowTitle(), "Settings");
    ASSERT_EQ(dialog.PageControl1->count(), 4);
    EXPECT_EQ(dialog.PageControl1->tabText(0), "Program Settings");
    EXPECT_EQ(dialog.PageControl1->tabText(1), "Algorithms");
    EXPECT_EQ(dialog.PageControl1->tabText(2), "Visual Options");
    EXPECT_EQ(dialog.PageControl1->tabText(3), "Reports");
    // Every caption shows whole: no tab lies beyond the tab bar's end.
    dialog.show();
    QApplication::processEvents();
    const QTabBar* tabs = dialog.PageControl1->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_LE(tabs->tabRect(i).right(), tabs->width() - 1) << tabs->tabText(i).toStdString();
    }
    EXPECT_GE(dialog.width(), 377);
    EXPECT_EQ(dialog.height(), 267);
    dialog.hide();
    QStringList groups;
    for (const QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
        groups << group->title();
    }
    EXPECT_TRUE(groups.contains(" Windows Shell Integration "));
    EXPECT_TRUE(groups.contains(" Confirmations "));
    EXPECT_TRUE(groups.contains(" Default secure algorithm "));
    EXPECT_TRUE(groups.contains(" Show Top Title "));
    EXPECT_TRUE(groups.contains(" Program start "));
    EXPECT_EQ(dialog.ConfirmShreddFiles->text(), " When Shred Files");
    EXPECT_EQ(dialog.WindowsShell->text(), "Enable Shell Integration (Right Click)");
    EXPECT_TRUE(dialog.AskAlgorithm->isHidden());
    EXPECT_EQ(dialog.DefaultAlgorithm->count(), 5);
    EXPECT_EQ(dialog.DefaultAlgorithm->itemText(3), "Secure earsing algorithm with 7 passes");
    EXPECT_EQ(dialog.DefaultAlgorithm->currentIndex(), 2);
    EXPECT_TRUE(dialog.WindowsShell->isChecked());
    EXPECT_FALSE(dialog.Maximized->isChecked());
    EXPECT_TRUE(groups.contains(" Thoroughness "));
    EXPECT_FALSE(dialog.VerifyShredding->isChecked());
    EXPECT_FALSE(dialog.TrimFreeSpace->isChecked());
    EXPECT_TRUE(dialog.ShredTraces->isChecked());
    // Reports: off, their folder in Documents, chosen only with the box on.
    EXPECT_EQ(dialog.KeepReports->text(), "Keep a report of each job");
    EXPECT_FALSE(dialog.KeepReports->isChecked());
    EXPECT_TRUE(dialog.ReportFolder->text().endsWith("Quenlo Reports"));
    EXPECT_FALSE(dialog.ReportFolder->isEnabledTo(&dialog));
    dialog.KeepReports->setChecked(true);
    EXPECT_TRUE(dialog.ReportFolder->isEnabledTo(&dialog));
    dialog.KeepReports->setChecked(false);
    // Registration is the user's own: no shield asks for the administrator.
    EXPECT_FALSE(dialog.findChild<QLabel*>("imgShield")->isVisibleTo(&dialog));
    // Trimming is offered where this build can do it, else shown off with why.
    const std::string whyNoTrim = platform::TrimFreeSpaceUnavailable();
    EXPECT_EQ(dialog.TrimFreeSpace->isEnabled(), whyNoTrim.empty());
    EXPECT_EQ(dialog.TrimFreeSpace->toolTip().isEmpty(), whyNoTrim.empty());
    // Nothing stored: the first start installs the file-manager entries, as
    // an installer does, so that the checked box tells the truth, and says so
    // once the helper ended well. (On Windows the installer has done it.)
    const std::vector<bool> expected =
        app::RegistersOnFirstStart() ? std::vector<bool>{true} : std::vector<bool>{};
    EXPECT_EQ(registrations, expected);
    QApplication::processEvents();  // the end is told on the window's thread
    if (app::RegistersOnFirstStart()) {
        EXPECT_EQ(Settings()->readString("WindowsShell_Checked"), "TRUE");
        EXPECT_EQ(frmMain->labNotice->text().toStdString().rfind(
                      "Quenlo was added to the file manager's menu (Settings can take it out).", 0),
                  0u)
            << frmMain->labNotice->text().toStdString();
    }
    // A long notice (a running file manager's restart) wraps in the status
    // bar, whole, and leaves the window as wide as it was.
    const int width = frmMain->width();
    frmMain->ShowNotice(
        "Quenlo was added to the file manager's menu (Settings can take it out). Thunar is "
        "running: its menu shows the change once it is restarted (thunar -q, then open it "
        "again).\nPCManFM-Qt is running: its menu shows the change once it is restarted "
        "(close all its windows; a desktop it draws restarts with pcmanfm-qt --desktop-off, "
        "then pcmanfm-qt --desktop).");
    QApplication::processEvents();
    frmMain->layout()->activate();
    EXPECT_EQ(frmMain->width(), width);
    EXPECT_GE(frmMain->labNotice->height(),
              frmMain->labNotice->heightForWidth(frmMain->labNotice->width()));
    DestroyForms();
    StartPlain();
    EXPECT_EQ(registrations, expected) << "only at the first start";
    EXPECT_TRUE(frmMain->labNotice->text().isEmpty());
}

TEST_F(SettingsDialog, AFirstStartThatCannotRegisterLeavesTheBoxUnchecked) {
    if (!app::RegistersOnFirstStart()) {
        GTEST_SKIP() << "the installer registers the extension here";
    }
    // The helper cannot be started, or it starts and fails: the notice says
    // so (with what it reported), never that Quenlo was added.
    for (const bool starts : {false, true}) {
        SCOPED_TRACE(starts ? "fails" : "cannot start");
        failRegistration = !starts;
        registrationStatus = 1;
        registrationReport =
            "failed: /home/u/.config/caja/scripts/Shred with Quenlo: Permission denied\n";
        StartPlain();
        QApplication::processEvents();  // the end is told on the window's thread
        EXPECT_EQ(Settings()->readString("WindowsShell_Checked"), "FALSE");
        EXPECT_FALSE(frmSettings->WindowsShell->isChecked());
        EXPECT_TRUE(frmMain->labNotice->text().startsWith("Quenlo could not be added"))
            << frmMain->labNotice->text().toStdString();
        if (starts) {
            EXPECT_TRUE(frmMain->labNotice->text().contains("Permission denied"));
        }
        EXPECT_EQ(registrations.size(), 1u) << "never unregistered";
        DestroyForms();
        Settings()->deleteValue("WindowsShell_Checked");
        registrations.clear();
    }
}

TEST_F(SettingsDialog, CancelWritesNothingOkWritesEverything) {
    StartPlain();
    WithDialog([](TfrmSettings& dialog) { dialog.btnCancel->click(); });
    // Only what the first start stored of the shell integration (nothing on
    // Windows, where the installer registered it).
    EXPECT_EQ(Settings()->valueNames(), app::RegistersOnFirstStart()
                                            ? std::vector<std::string>{"WindowsShell_Checked"}
                                            : std::vector<std::string>{});
    WithDialog([](TfrmSettings& dialog) {
        dialog.DefaultAlgorithm->setCurrentIndex(4);
        dialog.btnOk->click();
    });
    EXPECT_EQ(Settings()->valueNames().size(), 13u);
    EXPECT_EQ(Settings()->readDword("DefaultAlgorithm_ItemIndex"), 4u);
    EXPECT_EQ(registry->openKey(shell::kProgramKey)->readDword("FormVersion"), 0u);
    EXPECT_EQ(common::ActiveSettings.DefaultAlgorithm, 4);
}

TEST_F(SettingsDialog, CancelledChangesAreInForceUntilTheNextRestore) {
    StartPlain();
    WithDialog([](TfrmSettings& dialog) { dialog.btnOk->click(); });  // the defaults stored
    WithDialog([](TfrmSettings& dialog) {
        dialog.TopTitle->setChecked(false);
        dialog.ConfirmAddRemoveFiles->setChecked(false);
        dialog.btnCancel->click();
    });
    EXPECT_FALSE(frmMain->panTop->isVisibleTo(frmMain));
    EXPECT_FALSE(common::ActiveSettings.ConfirmAddRemoveFiles);
    frmMain->WMRestoreSettings();  // the next show of the main window
    EXPECT_TRUE(frmMain->panTop->isVisibleTo(frmMain));
    EXPECT_TRUE(common::ActiveSettings.ConfirmAddRemoveFiles);
}

TEST_F(SettingsDialog, StoredStatesComeIntoForceAtTheFirstShow) {
    Settings()->writeString("Maximized_Checked", "1");
    Settings()->writeString("ConfirmShreddFiles_Checked", "no");
    Settings()->writeString("WindowsShell_Checked", "FALSE");
    Settings()->writeDword("DefaultAlgorithm_ItemIndex", 0);
    StartPlain();
    EXPECT_TRUE(frmMain->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(common::ActiveSettings.ConfirmShreddFiles);
    EXPECT_EQ(common::ActiveSettings.DefaultAlgorithm, 0);
    EXPECT_EQ(registrations, std::vector<bool>{false});  // unregistered exactly once
    // Unchecking "Run Maximized" does not restore the window.
    WithDialog([](TfrmSettings& dialog) {
        dialog.Maximized->setChecked(false);
        dialog.btnOk->click();
    });
    EXPECT_TRUE(frmMain->windowState() & Qt::WindowMaximized);
}

TEST_F(SettingsDialog, ShellIntegrationBoxRunsTheCommandAtOnce) {
    StartPlain();
    frmSettings->WindowsShell->click();
    frmSettings->WindowsShell->click();
    // The first start's (where it registers), then two clicks.
    const std::vector<bool> expected = app::RegistersOnFirstStart()
                                           ? std::vector<bool>{true, false, true}
                                           : std::vector<bool>{false, true};
    EXPECT_EQ(registrations, expected);
    failRegistration = true;
    frmSettings->WindowsShell->click();
    EXPECT_FALSE(frmSettings->WindowsShell->isChecked());  // keeps its new state
    EXPECT_EQ(prompts.asked, std::vector<std::string>{"error:No such file or directory"});
}

TEST_F(SettingsDialog, ShellModeNeverTouchesTheMainWindow) {
    app::SetFirstArgument("-shell");
    CreateFormsForMode(app::StartupMode::Shell);
    EXPECT_EQ(frmMain, nullptr);
    QTimer::singleShot(0, frmSettings, [] { frmSettings->btnOk->click(); });
    frmSettings->exec();  // closing runs no ApplySettings on a missing window
    app::SetFirstArgument("");
    EXPECT_EQ(Settings()->valueNames().size(), 13u);
}

}  // namespace
TEST_F(SettingsDialog, TheReportFolderIsChosenStoredAndInForce) {
    StartPlain();
    test::TempDir chosen;
    FileChooser::setAnswers(nullptr, [&] {
        return QDir::fromNativeSeparators(QString::fromStdString(chosen.path().string()));
    });
    WithDialog([](TfrmSettings& dialog) {
        dialog.KeepReports->setChecked(true);
        dialog.bReportFolder->click();
        dialog.btnOk->click();
    });
    FileChooser::setAnswers(nullptr, nullptr);
    // Shown and stored as the system writes paths.
    EXPECT_EQ(frmSettings->ReportFolder->text().toStdString(), chosen.path().string());
    EXPECT_EQ(Settings()->readString("ReportFolder_Text"), chosen.path().string());
    EXPECT_EQ(Settings()->readString("KeepReports_Checked"), "TRUE");
    EXPECT_TRUE(common::ActiveSettings.KeepReports);
    EXPECT_EQ(common::ActiveSettings.ReportFolder, chosen.path().string());
}

}  // namespace quenlo::gui
