// "Shred Trash" in the main window's Disks group, over a trash of the
// test's own: the question names what goes, an answer of Cancel leaves it,
// OK empties it (the trash's own folders stay), the report is kept where
// the settings say, and an empty trash is said without a question.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include "app/ProgramRegistry.h"
#include "app/gui/Application.h"
#include "app/gui/Forms.h"
#include "app/gui/GroupBar.h"
#include "app/gui/TfrmMain.h"
#include "common/ActiveSettings.h"
#include "shredlist/TfrmFiles.h"
#include "tests/support/Environment.h"
#include "tests/support/FakeShell.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace quenlo::gui {
namespace {

namespace fs = std::filesystem;

// Gives each test an environment of its own: XDG_DATA_HOME puts the trash under the temporary
// folder, and QUENLO_DRIVES maps drive C to a folder there. Every global is set before the main
// window is created.
class ShredTrashCommand : public ::testing::Test {
protected:
    void SetUp() override {
        test::SetVariable("XDG_DATA_HOME", (dir / "data").string());
        test::SetVariable("QUENLO_DRIVES", "C=" + (dir / "volume").string());
        fs::create_directories(dir / "volume");
        app::SetProgramRegistry(registry.get());
        TfrmFiles::setShellForTests(&shell);
        common::SetCurrentPrompts(&prompts);
        // Clears settings such as KeepReports so a value set by an earlier test does not reach
        // this one.
        common::ActiveSettings = {};
        CreateFormsForMode(app::StartupMode::Plain);
        frmMain->show();
        QApplication::processEvents();
    }
    // Windows are destroyed before the shell, registry and prompts they use are unset.
    void TearDown() override {
        DestroyForms();
        TfrmFiles::setShellForTests(nullptr);
        app::SetProgramRegistry(nullptr);
        common::SetCurrentPrompts(nullptr);
        common::ActiveSettings = {};
        test::ClearVariable("XDG_DATA_HOME");
        test::ClearVariable("QUENLO_DRIVES");
    }
    fs::path Trash() const { return dir / "data/Trash"; }
    // Builds a trash entry: the content under files/, and a .trashinfo under info/ holding the
    // original path, which may be percent-encoded ("b%20c.txt" is shown as "b c.txt").
    void Throw(const std::string& name, const std::string& original) {
        fs::create_directories(Trash() / "files");
        fs::create_directories(Trash() / "info");
        test::WriteAll(Trash() / "files" / name, "0123456789");
        test::WriteAll(Trash() / "info" / (name + ".trashinfo"),
                       "[Trash Info]\nPath=" + original + "\nDeletionDate=2026-12-01T10:00:00\n");
    }

    // Members are initialised in declaration order, so dir exists before registry opens its file
    // inside it, and registry is destroyed before the folder is removed.
    test::TempDir dir;
    std::unique_ptr<platform::Registry> registry = platform::openRegistryStore(dir / "r.sqlite3");
    test::FakeShell shell;
    test::ScriptedPrompts prompts;
};

TEST_F(ShredTrashCommand, TheQuestionNamesWhatGoesAndOkEmptiesTheTrash) {
    // The entry in the Disks group, clicked as the user clicks it.
    auto* item = frmMain->findChild<QAbstractButton*>("gActionsItems2");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Shred Trash");
    EXPECT_EQ(item->parentWidget()->objectName(), "gActions");
    // The trash does not exist yet, so the click only says that it is empty.
    item->click();
    EXPECT_EQ(prompts.asked,
              std::vector<std::string>{"info:The Trash is empty: there is nothing to shred."});

    Throw("a.txt", "/home/u/a.txt");
    Throw("b.txt", "/home/u/b%20c.txt");
    prompts.asked.clear();
    // The question is answered Cancel, so the trash must stay as it is.
    prompts.answers = {false};
    item->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].rfind("ok?Shred everything in the Trash?\n2 items, ", 0), 0u)
        << prompts.asked[0];
    EXPECT_NE(prompts.asked[0].find("\n  /home/u/a.txt\n  /home/u/b c.txt"), std::string::npos)
        << prompts.asked[0];
    EXPECT_TRUE(fs::exists(Trash() / "files/a.txt")) << "Cancel leaves the trash as it was";

    // Reports are kept for the third click, in a folder that does not exist yet.
    common::ActiveSettings.KeepReports = true;
    common::ActiveSettings.ReportFolder = (dir / "reports").string();
    prompts.asked.clear();
    item->click();
    EXPECT_TRUE(fs::is_empty(Trash() / "files"));
    EXPECT_TRUE(fs::is_empty(Trash() / "info"));
    ASSERT_TRUE(fs::is_directory(dir / "reports"));
    // The folder is expected to hold one report, the first entry found.
    const auto report = fs::directory_iterator(dir / "reports")->path();
    const std::string text = test::ReadAll(report);
    EXPECT_NE(text.find("\"job\": \"shred-trash\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"shredded\": 4"), std::string::npos) << text;
    EXPECT_EQ(text.find("a.txt"), std::string::npos) << "no path without names";
}

}  // namespace
}  // namespace quenlo::gui
