/*
 * Checks which windows each startup mode creates and how "-shell" takes a hand-off from the
 * program registry, asks, shreds and ends by itself. GuiStartup's TearDown destroys every window
 * and clears the first argument, so each test starts with no windows. The shell-mode tests open a
 * registry store in a temporary folder, write hand-off values into it, install scripted prompts
 * and set "-shell" before CreateFormsForMode, because that call already reads the hand-off and
 * asks its questions. Each of those tests clears the prompts and the registry at its end, since
 * both point at objects that live only as long as the test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/ProgramRegistry.h"
#include "app/gui/Application.h"
#include "app/gui/Forms.h"
#include "app/gui/TfrmAbout.h"
#include "app/gui/TfrmMain.h"
#include "app/gui/TfrmSettings.h"
#include "common/ShellContract.h"
#include "shredlist/ShredJob.h"
#include "shredlist/TfrmFiles.h"
#include "tests/support/FakeShell.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"
#include "wipe/TfrmShred.h"

namespace quenlo::gui {
namespace {

class GuiStartup : public ::testing::Test {
protected:
    // Resets the global window references and the first argument; tests that also set a registry
    // or prompts clear those themselves before their locals go.
    void TearDown() override {
        DestroyForms();
        app::SetFirstArgument("");
    }
};

TEST_F(GuiStartup, PlainModeCreatesTheMainWindowFirst) {
    app::SetFirstArgument("");
    // CreateFormsForMode returns the window that acts as the main one; in plain mode that is
    // expected to be frmMain.
    QWidget* mainForm = CreateFormsForMode(app::StartupMode::Plain);
    ASSERT_NE(frmMain, nullptr);
    EXPECT_EQ(mainForm, frmMain);
    EXPECT_EQ(frmMain->windowTitle(), "Quenlo v2.5");
    EXPECT_NE(frmSettings, nullptr);
    EXPECT_NE(frmShred, nullptr);
    EXPECT_NE(frmFiles, nullptr);
    EXPECT_EQ(frmAbout, nullptr);  // made on demand in plain mode
}

TEST_F(GuiStartup, ListModeAlsoCreatesTheAboutBox) {
    app::SetFirstArgument("-list");
    CreateFormsForMode(app::StartupMode::List);
    EXPECT_NE(frmMain, nullptr);
    EXPECT_NE(frmAbout, nullptr);
}

TEST_F(GuiStartup, ShellModeHasTheProgressWindowAsMainAndNeverShowsIt) {
    test::TempDir dir;
    // A store of the test's own, in a file under the temporary folder, so the hand-off key holds
    // only what this test writes.
    auto registry = platform::openRegistryStore(dir / "r.sqlite3");
    app::SetProgramRegistry(registry.get());
    test::WriteAll(dir / "handed-over", "keep");
    // Each hand-off value is named by a file's path and holds a hand-off mark; values without a
    // mark are refused, as a later test shows.
    registry->openKey(shell::kHandOffKey)
        ->writeString((dir / "handed-over").string(), "handoff:7-1");
    test::ScriptedPrompts prompts;
    prompts.answers = {false};  // the hand-off's question declined
    common::SetCurrentPrompts(&prompts);
    app::SetFirstArgument("-shell");
    // The question is asked inside CreateFormsForMode, so prompts.asked is already filled when it
    // returns, before any event loop runs.
    QWidget* mainForm = CreateFormsForMode(app::StartupMode::Shell);
    EXPECT_EQ(frmMain, nullptr);
    ASSERT_NE(frmShred, nullptr);
    EXPECT_EQ(mainForm, frmShred);
    EXPECT_FALSE(frmShred->isVisible());
    // Declining the question closes the progress window, which ends the loop.
    EXPECT_EQ(prompts.asked, std::vector<std::string>{
                                 "ok?Are you sure to shred selected file(s)?\n1 file and 0 "
                                 "folders, 4 bytes in all:\n" +
                                 (dir / "handed-over").string() + test::QuestionTracesLine()});
    QObject watchdog;
    // If the loop has not ended after five seconds, exit(1) makes exec return 1 and the
    // expectation fails instead of the test hanging; the watchdog object ends the timer with the
    // test.
    QTimer::singleShot(5000, &watchdog, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(frmShred->isVisible());
    EXPECT_EQ(test::ReadAll(dir / "handed-over"), "keep");  // nothing changed on disk
    // The prompts and the registry are locals of this test, so the global pointers are cleared
    // before they are destroyed.
    common::SetCurrentPrompts(nullptr);
    app::SetProgramRegistry(nullptr);
}

// "-shell" with nothing handed over says so, asks nothing and ends.
TEST_F(GuiStartup, ShellModeWithNothingHandedOverSaysSoAndEnds) {
    test::TempDir dir;
    auto registry = platform::openRegistryStore(dir / "r.sqlite3");
    app::SetProgramRegistry(registry.get());
    test::ScriptedPrompts prompts;
    common::SetCurrentPrompts(&prompts);
    app::SetFirstArgument("-shell");
    CreateFormsForMode(app::StartupMode::Shell);
    ASSERT_NE(frmShred, nullptr);
    // Nothing is handed over, so the only prompt is an information box; no answers are scripted
    // because no question is asked.
    EXPECT_EQ(prompts.asked,
              std::vector<std::string>{std::string("info:") + shredlist::kNothingHandedOver});
    QObject watchdog;
    QTimer::singleShot(5000, &watchdog, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    common::SetCurrentPrompts(nullptr);
    app::SetProgramRegistry(nullptr);
}

TEST_F(GuiStartup, ReferencesAreClearedWhenAWindowGoes) {
    CreateFormsForMode(app::StartupMode::List);
    // The global reference is expected to go back to null when its window is deleted, so no
    // dangling pointer is left.
    delete frmAbout;
    EXPECT_EQ(frmAbout, nullptr);
}

// A window that looks at its own reference while it is being created.
class ProbeForm : public QWidget {
public:
    // reference is the slot handed to CreateForm; sawItself records whether it already pointed at
    // the new form when FormCreate ran; fail makes FormCreate throw.
    static inline ProbeForm* reference = nullptr;
    static inline bool sawItself = false;
    static inline bool fail = false;
    void FormCreate() {
        sawItself = reference == this;
        if (fail) {
            throw std::runtime_error("creation failed");
        }
    }
};

TEST_F(GuiStartup, ReferenceIsSetBeforeTheCreationHandlerRuns) {
    ProbeForm::fail = false;
    // CreateForm is given the slot itself, so the form can see its own reference; the unique_ptr
    // owns the window from here.
    std::unique_ptr<ProbeForm> form(CreateForm(ProbeForm::reference));
    EXPECT_TRUE(ProbeForm::sawItself);
    form.reset();
    // Deleting the window sets the slot back to null.
    EXPECT_EQ(ProbeForm::reference, nullptr);
}

TEST_F(GuiStartup, ErrorInCreationHandlerIsShownAndTheWindowStillExists) {
    std::vector<QString> shown;
    // Replaces the message box with a recorder that answers Ok at once, so the error does not wait
    // for a user.
    MessageBox::setHandler([&](const MessageBox::Request& request) {
        shown.push_back(request.text);
        return QMessageBox::Ok;
    });
    ProbeForm::fail = true;
    std::unique_ptr<ProbeForm> form(CreateForm(ProbeForm::reference));
    MessageBox::setHandler({});
    ProbeForm::fail = false;
    // The window exists even though its creation handler threw; the unique_ptr still deletes it at
    // the end.
    EXPECT_NE(ProbeForm::reference, nullptr);
    EXPECT_EQ(shown, std::vector<QString>{"creation failed"});
}

// "-shell" ends by itself: when everything went, the desktop is told what
// was shredded (a notice, no box); when something stayed, the job's warning
// said so and no notice claims otherwise.
TEST_F(GuiStartup, ShellModeEndsWithANoticeOfWhatWent) {
    for (const bool everything : {true, false}) {
        SCOPED_TRACE(everything ? "everything" : "something stays");
        test::TempDir dir;
        auto registry = platform::openRegistryStore(dir / "r.sqlite3");
        app::SetProgramRegistry(registry.get());
        // Confirmation is off, so the job runs without a question and needs no scripted answers.
        registry->openKey(shell::kSettingsKey)->writeString("ConfirmShreddFiles_Checked", "FALSE");
        test::WriteAll(dir / "secret", std::string(1000, 's'));
        auto key = registry->openKey(shell::kHandOffKey);
        key->writeString((dir / "secret").string(), "handoff:9-1");
        if (!everything) {
            // The root of a file system is refused, and named in the warning.
            key->writeString(dir.path().root_path().string(), "handoff:9-1");
        }
        test::FakeShell desktop;
        // The fake desktop records the notices that would otherwise go to the real desktop.
        TfrmFiles::setShellForTests(&desktop);
        test::ScriptedPrompts prompts;
        common::SetCurrentPrompts(&prompts);
        app::SetFirstArgument("-shell");
        CreateFormsForMode(app::StartupMode::Shell);
        DestroyForms();
        TfrmFiles::setShellForTests(nullptr);
        EXPECT_FALSE(std::filesystem::exists(dir / "secret"));
        // The notice counts the bytes written by the job, more than the file's 1000, and is sent
        // only when every handed-over item went.
        EXPECT_EQ(desktop.notices,
                  everything ? std::vector<std::string>{"Shredding finished: Shredded 1 item, "
                                                        "2.9 KB written."}
                             : std::vector<std::string>{});
        app::SetFirstArgument("");
        common::SetCurrentPrompts(nullptr);
        app::SetProgramRegistry(nullptr);
    }
}

TEST_F(GuiStartup, UnrecognisedModeCreatesNothing) {
    // An unknown mode returns null and leaves both the main and the progress window unset.
    EXPECT_EQ(CreateFormsForMode(app::StartupMode::None), nullptr);
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(frmShred, nullptr);
}

}  // namespace
}  // namespace quenlo::gui

namespace quenlo::gui {
namespace {

// "-shell" takes the newest hand-off only, and only once: a file made later
// at a handed-over path is not shredded by a later start; a name that is not
// a full path of its own is refused and named, never resolved.
TEST_F(GuiStartup, ShellModeTakesOneHandOffOnceAndOnlyFullPaths) {
    test::TempDir dir;
    auto registry = platform::openRegistryStore(dir / "r.sqlite3");
    app::SetProgramRegistry(registry.get());
    registry->openKey(shell::kSettingsKey)->writeString("ConfirmShreddFiles_Checked", "FALSE");
    test::WriteAll(dir / "handed-over", "secret");
    test::WriteAll(dir / "older", "older");
    auto key = registry->openKey(shell::kHandOffKey);
    // The two values marked "handoff:5-1" form the hand-off taken; the value marked "handoff:4-1"
    // is expected to stay, counted in the warning as an earlier hand-off.
    key->writeString((dir / "handed-over").string(), "handoff:5-1");
    // ".." is not a full path: it is refused and named, never resolved against the current folder.
    key->writeString("..", "handoff:5-1");
    key->writeString((dir / "older").string(), "handoff:4-1");
    test::ScriptedPrompts prompts;
    common::SetCurrentPrompts(&prompts);
    app::SetFirstArgument("-shell");

    CreateFormsForMode(app::StartupMode::Shell);
    DestroyForms();
    EXPECT_FALSE(std::filesystem::exists(dir / "handed-over"));
    EXPECT_EQ(test::ReadAll(dir / "older"), "older") << "an older hand-off is not taken";
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.front(),
              "warning:These handed-over names are not full paths of their own and are not "
              "shredded:\n..\n\n1 path of an earlier hand-off in the hand-off key is not "
              "shredded; only the newest is.");

    // A new file at the same path; a later start must not shred it, because that hand-off was
    // already taken.
    test::WriteAll(dir / "handed-over", "made later");
    prompts.asked.clear();
    CreateFormsForMode(app::StartupMode::Shell);
    DestroyForms();
    EXPECT_EQ(test::ReadAll(dir / "handed-over"), "made later");
    EXPECT_EQ(test::ReadAll(dir / "older"), "older") << "nor by a later start";
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_NE(prompts.asked.front().find("already taken by an earlier start"), std::string::npos);
    // Lets queued events run before the first argument, the prompts and the registry are cleared.
    QApplication::processEvents();
    app::SetFirstArgument("");
    common::SetCurrentPrompts(nullptr);
    app::SetProgramRegistry(nullptr);
}

// A hand-off declined at the question is still there for the next start;
// values the helper did not write (no hand-off mark) are named, not dropped.
TEST_F(GuiStartup, DeclinedHandOffIsOfferedAgainAndUnmarkedValuesAreNamed) {
    test::TempDir dir;
    auto registry = platform::openRegistryStore(dir / "r.sqlite3");
    app::SetProgramRegistry(registry.get());
    test::WriteAll(dir / "handed-over", "secret");
    test::WriteAll(dir / "unmarked", "mine");
    auto key = registry->openKey(shell::kHandOffKey);
    key->writeString((dir / "handed-over").string(), "handoff:9-1");
    // Empty data: the value carries no hand-off mark.
    key->writeString((dir / "unmarked").string(), "");
    test::ScriptedPrompts prompts;
    common::SetCurrentPrompts(&prompts);
    app::SetFirstArgument("-shell");

    prompts.answers = {false};
    CreateFormsForMode(app::StartupMode::Shell);
    DestroyForms();
    EXPECT_EQ(test::ReadAll(dir / "handed-over"), "secret");
    // The warning about the unmarked value comes first, then the shred question that was declined.
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0],
              "warning:These values of the hand-off key were not written by the file-manager "
              "helper (they carry no hand-off mark) and are not shredded:\n" +
                  (dir / "unmarked").string());

    prompts.asked.clear();
    prompts.answers = {true};
    CreateFormsForMode(app::StartupMode::Shell);
    DestroyForms();
    EXPECT_FALSE(std::filesystem::exists(dir / "handed-over")) << "offered again after Cancel";
    // The unmarked value is left alone by both starts, declined or accepted.
    EXPECT_EQ(test::ReadAll(dir / "unmarked"), "mine");
    QApplication::processEvents();
    app::SetFirstArgument("");
    common::SetCurrentPrompts(nullptr);
    app::SetProgramRegistry(nullptr);
}

}  // namespace
}  // namespace quenlo::gui
