#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "app/FileVersion.h"
#include "app/ProgramRegistry.h"
#include "app/gui/Application.h"
#include "app/gui/Forms.h"
#include "app/gui/MessageBox.h"
#include "app/gui/Skin.h"
#include "app/gui/TfrmAbout.h"
#include "app/gui/TfrmMain.h"
#include "app/gui/TfrmSettings.h"
#include "common/ActiveSettings.h"
#include "common/ShellContract.h"
#include "freespace/TfrmDiskSpace.h"
#include "platform/Process.h"
#include "shredlist/TfrmFiles.h"
#include "tests/support/FakeShell.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace quenlo::gui {
namespace {

namespace fs = std::filesystem;

// The plain-mode windows over a registry, a shell and prompts of the test's own.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        app::SetProgramRegistry(registry.get());
        TfrmFiles::setShellForTests(&shell);
        common::SetCurrentPrompts(&prompts);
        common::ActiveSettings = {};
    }
    void TearDown() override {
        DestroyForms();
        TfrmMain::setVersionSource(nullptr);
        TfrmFiles::setShellForTests(nullptr);
        app::SetProgramRegistry(nullptr);
        common::SetCurrentPrompts(nullptr);
    }
    void Start(app::StartupMode mode = app::StartupMode::Plain) {
        CreateFormsForMode(mode);
        frmMain->show();
        QApplication::processEvents();  // the posted restore runs
    }
    std::vector<std::string> ShownNames() {
        std::vector<std::string> names;
        auto& model = frmFiles->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            names.push_back(model.index(row, 0).data().toString().toStdString());
        }
        return names;
    }
    std::unique_ptr<platform::RegistryKey> Key(std::string_view path) {
        return registry->openKey(path);
    }
    // A file "b.txt", a folder "A folder" and a path that is gone in the key.
    void FillListKey() {
        test::WriteAll(dir / "b.txt", "b");
        fs::create_directory(dir / "A folder");
        auto key = Key(shell::kShredListKey);
        for (const char* name : {"b.txt", "gone", "A folder"}) {
            key->writeString((dir / name).string(), "");
        }
    }

    test::TempDir dir;
    std::unique_ptr<platform::Registry> registry = platform::openRegistryStore(dir / "r.sqlite3");
    test::FakeShell shell;
    test::ScriptedPrompts prompts;
};

TEST_F(MainWindow, LayoutCaptionsAndGroupBar) {
    Start();
    EXPECT_EQ(frmMain->windowTitle(), "Quenlo v2.5");
    for (const char* name : {"panMain", "panTop", "Image1", "Panel1", "bExit", "Bevel1", "MenuR",
                             "pan", "panContainer", "RzStatusBar1", "pStatus", "RzStatusPane2"}) {
        EXPECT_NE(frmMain->findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_EQ(frmMain->bExit->text(), "Exit");
    EXPECT_EQ(frmMain->panTop->height(), 61);
    EXPECT_GE(frmMain->MenuR->width(), 160);
    // One line high, or as many as the notice needs within the window.
    EXPECT_EQ(frmMain->RzStatusBar1->height(),
              std::max(19, frmMain->labNotice->heightForWidth(frmMain->labNotice->width()) + 2))
        << frmMain->labNotice->text().toStdString();
    EXPECT_EQ(frmMain->pStatus->width(), 260);
    EXPECT_EQ(frmMain->pStatus->text(), "Visit Quenlo Online   https://www.quenlo.app/");
    // Every caption on one line ("Shred Free Disk Space" included), and
    // the colours from the desktop's palette, light or dark.
    for (QAbstractButton* item : frmMain->MenuR->findChildren<QAbstractButton*>()) {
        EXPECT_EQ(item->height(), item->heightForWidth(10'000)) << item->text().toStdString();
    }
    for (const bool dark : {false, true}) {
        QPalette colours = frmMain->MenuR->palette();
        colours.setColor(QPalette::Window, dark ? QColor(40, 40, 44) : QColor(239, 239, 239));
        colours.setColor(QPalette::Link, dark ? QColor(140, 180, 255) : QColor(0, 80, 200));
        frmMain->MenuR->setPalette(colours);
        EXPECT_EQ(frmMain->MenuR->gradientTop(), colours.color(QPalette::Window));
        EXPECT_EQ(frmMain->MenuR->gradientBottom().lightness() >
                      colours.color(QPalette::Window).lightness(),
                  dark);
        EXPECT_EQ(frmMain->MenuR->findChild<QAbstractButton*>("gActionsItems1")
                      ->palette()
                      .color(QPalette::WindowText),
                  colours.color(QPalette::Link));
    }
    EXPECT_FALSE(frmMain->Image1->pixmap().isNull());  // the pictures are compiled in

    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>>
        groups = {
            {"gFiles",
             {{"gFilesItems0", "Add File(s)"},
              {"gFilesItems1", "Add Folder"},
              {"gFilesItems2", "Remove Selected"},
              {"gFilesItems3", "Remove All"}}},
            {"gActions", {{"gActionsItems1", "Shred Free Disk Space"}}},
            {"gOptions", {{"gOptionsItems0", "Quenlo Settings"}, {"gOptionsItems1", "Updates"}}},
            {"gHelp",
             {{"gHelpItems0", "Online Help"},
              {"gHelpItems2", "Related Software"},
              {"gHelpItems3", "About"}}},
        };
    int lastTop = -1;
    for (const auto& [group, items] : groups) {
        auto* frame = frmMain->MenuR->findChild<QFrame*>(group);
        ASSERT_NE(frame, nullptr) << group;
        EXPECT_TRUE(frame->isVisible());  // every group open
        EXPECT_GT(frame->y(), lastTop);
        lastTop = frame->y();
        for (const auto& [name, caption] : items) {
            auto* item = frame->findChild<QAbstractButton*>(name);
            ASSERT_NE(item, nullptr) << name;
            EXPECT_EQ(item->text(), caption);
            EXPECT_FALSE(item->icon().isNull()) << name;
        }
    }
}

TEST_F(MainWindow, FirstShowDocksTheListFromTheKeyAndWritesTheLocation) {
    FillListKey();
    Start();
    QApplication::processEvents();  // the list fits its columns to its width
    EXPECT_EQ(frmFiles->parentWidget(), frmMain->panContainer);
    EXPECT_EQ(frmFiles->size(), frmMain->panContainer->size());
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"A folder", "b.txt"}));
    EXPECT_EQ(Key(shell::kShredListKey)->valueNames().size(), 3u);  // "gone" stays
    EXPECT_EQ(Key(shell::kProgramKey)->readString(shell::kLocationValue),
              platform::executablePath().string());
}

// A store that cannot be read leaves the settings at their defaults: the
// start says so once, in a box, with the method that will be used.
TEST_F(MainWindow, UnreadableSettingsAreSaidOnceAtTheStart) {
    Start();
    const auto aboutSettings = [&] {
        return std::count_if(prompts.asked.begin(), prompts.asked.end(),
                             [](const std::string& text) {
                                 return text.find("stored settings") != std::string::npos;
                             });
    };
    EXPECT_EQ(aboutSettings(), 0);
    DestroyForms();
    test::TempDir damaged;
    test::WriteAll(damaged / "r.sqlite3", "not a store at all");
    auto unreadable = platform::openRegistryStore(damaged / "r.sqlite3");
    if (unreadable->unusableBecause().empty()) {
        GTEST_SKIP() << "a store of this registry is no file a test can damage (Wine keeps "
                        "private stores as keys: it has no RegLoadAppKey)";
    }
    app::SetProgramRegistry(unreadable.get());
    prompts.asked.clear();
    Start();
    EXPECT_EQ(prompts.asked,
              std::vector<std::string>{"warning:The stored settings cannot be read (file is not a "
                                       "database); the default settings are used, and the Wipe "
                                       "method DoD 5220-22.M (3 passes)."});
    DestroyForms();
    app::SetProgramRegistry(registry.get());
}

TEST_F(MainWindow, TwoStartsInARowShowTheSameEntries) {
    FillListKey();
    Start();
    DestroyForms();
    Start(app::StartupMode::List);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"A folder", "b.txt"}));
}

// At a job's end the list window asks for the wizard by its signal; the
// main window opens it with those drives.
TEST_F(MainWindow, TheListWindowsWishForTheWizardOpensIt) {
    Start();
    bool wizardShown = false;
    QTimer::singleShot(0, [&] {
        wizardShown = frmDiskSpace != nullptr && frmDiskSpace->isVisible();
        if (frmDiskSpace != nullptr) {
            frmDiskSpace->close();
        }
    });
    emit frmFiles->wipeFreeWanted("C");
    EXPECT_TRUE(wizardShown);
    EXPECT_EQ(frmDiskSpace, nullptr);
    EXPECT_TRUE(frmMain->isVisible());
}

TEST_F(MainWindow, WizardRoundTripBringsTheWindowBackWithoutReloading) {
    FillListKey();
    Start();
    Key(shell::kProgramKey)->writeString(shell::kLocationValue, "elsewhere");
    Key(shell::kSettingsKey)->writeString("ConfirmAddRemoveFiles_Checked", "FALSE");
    bool mainHidden = false;
    bool wizardShown = false;
    QTimer::singleShot(0, [&] {
        mainHidden = !frmMain->isVisible();
        wizardShown = frmDiskSpace != nullptr && frmDiskSpace->isVisible();
        if (frmDiskSpace != nullptr) {
            EXPECT_EQ(frmDiskSpace->cmbAlg->currentIndex(), 2);
            frmDiskSpace->close();
        }
    });
    frmMain->gActionsItems1Click();
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(wizardShown);
    EXPECT_EQ(frmDiskSpace, nullptr);
    EXPECT_TRUE(frmMain->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"A folder", "b.txt"}));  // not loaded again
    EXPECT_EQ(Key(shell::kProgramKey)->readString(shell::kLocationValue),
              platform::executablePath().string());
    EXPECT_FALSE(
        common::ActiveSettings.ConfirmAddRemoveFiles);  // the stored settings applied again
}

TEST_F(MainWindow, RemoveAllOnAnEmptyListStillClearsTheKey) {
    Key(shell::kShredListKey)->writeString("/gone/long/ago", "");
    Start();
    ASSERT_EQ(frmFiles->list().topLevelCount(), 0u);
    prompts.answers = {false};
    frmMain->gFilesItems3Click();
    EXPECT_EQ(Key(shell::kShredListKey)->valueNames().size(), 1u);
    prompts.answers = {true};
    frmMain->gFilesItems3Click();
    EXPECT_EQ(prompts.asked, std::vector<std::string>(2, "yes?Are you sure to remove all?"));
    EXPECT_TRUE(Key(shell::kShredListKey)->valueNames().empty());
}

std::string NoVersion() {
    // A file without a version record, read the way the program reads itself.
    return app::FileVersionText(platform::ReadFixedFileVersion("/dev/null"));
}

TEST_F(MainWindow, WebPagesOfTheCommandsAndTheLinks) {
    Start();
    frmMain->gOptionsItems1Click();
    TfrmMain::setVersionSource(&NoVersion);
    frmMain->gOptionsItems1Click();
    frmMain->gHelpItems0Click();
    frmMain->gHelpItems2Click();
    frmMain->pStatusClick();
    EXPECT_EQ(shell.opened, (std::vector<std::string>{
                                "https://www.quenlo.app/quenlo_update.php?sversion=2.5.5.57",
                                "https://www.quenlo.app/quenlo_update.php?sversion=",
                                "https://www.quenlo.app/quenlo-help.php",
                                "https://www.quenlo.app/privacyprotection.php",
                                "https://www.quenlo.app/",
                            }));
}

TEST_F(MainWindow, LinkPaneTurnsYellowAndBlinksWhileHovered) {
    Start();
    LinkPane* pane = frmMain->pStatus;
    const QColor plain = pane->fill();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(pane, &enter);
    EXPECT_EQ(pane->fill(), QColor(255, 255, 0));
    EXPECT_EQ(pane->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_TRUE(pane->blinking());
    pane->setBlinking(false);  // the text shown, in navy on the yellow
    EXPECT_EQ(pane->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    pane->setBlinking(true);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pane, &leave);
    EXPECT_EQ(pane->fill(), plain);
    EXPECT_FALSE(pane->blinking());
    // On the bar, the desktop's link colour, light theme or dark.
    EXPECT_EQ(pane->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::Link));
}

// Presses OK on the about box once it is shown; returns it.
QPointer<TfrmAbout> AboutAndOk(TfrmMain& main) {
    QPointer<TfrmAbout> shown;
    QTimer::singleShot(0, [&] {
        shown = frmAbout;
        ASSERT_NE(frmAbout, nullptr);
        // One version everywhere: the program's own, as the installer has it.
        EXPECT_EQ(frmAbout->Label1->text().toStdString(),
                  "Version " + app::RunningFileVersionText());
        EXPECT_TRUE(frmAbout->Label1->text().startsWith("Version 2.5."));
        EXPECT_TRUE(frmAbout->labQt->text().contains("LGPL 3.0"));
        EXPECT_EQ(frmAbout->Label5->text(), "https://www.quenlo.app/");
        // Centred on the main window, the one made at start-up too, where
        // the main window lies on the screen (the offscreen screen is 800 x
        // 600, and Wine's fonts make the main window wider than that).
        if (main.screen()->availableGeometry().contains(main.frameGeometry())) {
            EXPECT_LE((frmAbout->geometry().center() - main.geometry().center()).manhattanLength(),
                      8)
                << "about at " << frmAbout->geometry().center().x() << ","
                << frmAbout->geometry().center().y();
        }
        frmAbout->btnOk->click();
    });
    main.gHelpItems3Click();
    EXPECT_EQ(frmAbout, nullptr);
    return shown;
}

// Where the dialog font is missing (a fresh Wine prefix has no Tahoma) the
// windows' text falls back to a sans-serif font of the list, never to the
// serif font a bare family name would get.
TEST_F(MainWindow, TextIsDrawnInADialogFontOrASansSerifFallback) {
    Start();
    if (QFontDatabase::families().isEmpty()) {
        GTEST_SKIP() << "this platform plugin lists no fonts (the offscreen one on Windows)";
    }
    const QString family = QFontInfo(DialogFont()).family();
    EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
    EXPECT_FALSE(family.contains("Serif") && !family.contains("Sans")) << family.toStdString();
    // Every window's text, the group bar's (under its style sheet) too.
    for (QWidget* widget : {static_cast<QWidget*>(frmMain), static_cast<QWidget*>(frmFiles->bShred),
                            frmMain->findChild<QWidget*>("gFilesItems0"),
                            frmMain->findChild<QWidget*>("gFilesCaption")}) {
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(QFontInfo(widget->font()).family(), family) << widget->objectName().toStdString();
    }
    // A question box draws a name in the font the list draws it in (it had
    // the system's own, which drew "\u66f8\u985e.txt" with a box for the dot).
    const auto question =
        MessageBox::build({QMessageBox::Question, "Quenlo ", QString::fromUtf8("\u66f8\u985e.txt"),
                           QMessageBox::Ok | QMessageBox::Cancel});
    EXPECT_EQ(QFontInfo(question->font()).family(), QFontInfo(frmFiles->VST->font()).family());
}

// With the Fusion style and a dark palette (as a desktop's theme tool sets
// them) the group bar's links keep the height their text needs and the
// list needs no horizontal scroll bar.
TEST_F(MainWindow, FusionAndADarkPaletteCutNoLinkAndNeedNoScrollBar) {
    const QString styleBefore = QApplication::style()->name();
    const QPalette paletteBefore = QApplication::palette();
    QApplication::setStyle("Fusion");
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 33));
    QApplication::setPalette(dark);
    FillListKey();
    Start();
    for (QAbstractButton* item : frmMain->MenuR->findChildren<QAbstractButton*>()) {
        EXPECT_GE(item->height(), item->heightForWidth(item->width()))
            << item->text().toStdString();
    }
    QApplication::processEvents();  // the view takes in its columns' new widths
    EXPECT_LE(frmFiles->VST->header()->length(), frmFiles->VST->viewport()->width());
    EXPECT_FALSE(frmFiles->VST->horizontalScrollBar()->isVisible())
        << "bar " << frmMain->MenuR->width() << ", list " << frmFiles->VST->viewport()->width()
        << ", columns " << frmFiles->VST->header()->length() << " of "
        << frmFiles->VST->header()->sectionSize(0) << "+" << frmFiles->VST->header()->sectionSize(1)
        << "+" << frmFiles->VST->header()->sectionSize(2) << "+"
        << frmFiles->VST->header()->sectionSize(3) << ", window " << frmMain->width();
    DestroyForms();
    QApplication::setPalette(paletteBefore);
    QApplication::setStyle(styleBefore);
}

TEST_F(MainWindow, AboutTwiceGivesTwoFreshBoxes) {
    Start(app::StartupMode::List);
    QPointer<TfrmAbout> fromStartUp = frmAbout;
    ASSERT_FALSE(fromStartUp.isNull());
    QPointer<TfrmAbout> first = AboutAndOk(*frmMain);
    EXPECT_EQ(first, fromStartUp);  // list mode shows the one made at start-up first
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    QPointer<TfrmAbout> second = AboutAndOk(*frmMain);
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(second->parent(), frmMain);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

TEST_F(MainWindow, HidingTheTopTitleGivesItsSpaceToTheBarAndTheList) {
    Start();
    QApplication::processEvents();  // the first start's notice is in place
    const int listHeight = frmMain->pan->height();
    const int statusHeight = frmMain->RzStatusBar1->height();
    frmSettings->TopTitle->setChecked(false);
    frmMain->ApplySettings();
    QApplication::processEvents();
    EXPECT_FALSE(frmMain->panTop->isVisible());
    EXPECT_EQ(frmMain->MenuR->y(), 0);
    EXPECT_EQ(frmMain->pan->height() + frmMain->RzStatusBar1->height(),
              listHeight + statusHeight + 61);
}

}  // namespace
}  // namespace quenlo::gui
