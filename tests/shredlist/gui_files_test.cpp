/*
 * Drives the Shred list window and the shred progress window through Qt in plain mode. The
 * FilesWindow fixture installs a registry store kept in the test's temporary folder, a fake shell
 * and scripted prompts before the forms are built, and removes them only after the forms are
 * destroyed. Its helpers read the model the tree view shows, count entries already filled, and
 * open the registry key that mirrors the list. Tests add entries, click headers, menus and
 * buttons, and send drag and drop events and chooser answers. They then check the model, the key,
 * the prompts asked and the files left on disk, while the ProgressWindow tests run shreds against
 * a real TfrmShred and read its two bars.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "app/ProgramRegistry.h"
#include "app/gui/Application.h"
#include "app/gui/FileChooser.h"
#include "app/gui/Forms.h"
#include "app/gui/TfrmAbout.h"
#include "app/gui/TfrmMain.h"
#include "common/ActiveSettings.h"
#include "common/ShellContract.h"
#include "platform/qt/QtShell.h"
#include "shredlist/ShredJob.h"
#include "shredlist/TfrmFiles.h"
#include "tests/support/FakeShell.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"
#include "wipe/ShredFile.h"
#include "wipe/ShredState.h"
#include "wipe/TfrmShred.h"

namespace quenlo::gui {
namespace {

using test::WriteAll;

// The plain-mode windows with the Shred list over a registry and a shell of
// the test's own.
class FilesWindow : public ::testing::Test {
protected:
    // Installs the registry, fake shell and scripted prompts and resets ActiveSettings before
    // CreateFormsForMode, so the forms see the test's objects from the moment they are built.
    void SetUp() override {
        app::SetProgramRegistry(registry.get());
        TfrmFiles::setShellForTests(&shell);
        common::SetCurrentPrompts(&prompts);
        common::ActiveSettings = {};
        CreateFormsForMode(app::StartupMode::Plain);
        // Shown at a fixed size with events processed, so layouts have settled before any test
        // reads widths or visible rows.
        frmMain->resize(706, 458);
        frmMain->show();
        QApplication::processEvents();
        files = frmFiles;
    }
    void TearDown() override {
        // Destroys the forms first, while the objects they were given are still installed; the
        // chooser's scripted answers are cleared so they cannot reach the next test.
        DestroyForms();
        TfrmFiles::setShellForTests(nullptr);
        app::SetProgramRegistry(nullptr);
        common::SetCurrentPrompts(nullptr);
        FileChooser::setAnswers({}, {});
    }

    template <typename T>
    T* child(const char* name) {
        return frmMain->findChild<T*>(name);
    }
    std::size_t FilledCount() {
        std::size_t filled = 0;
        for (std::size_t i = 0; i < files->list().topLevelCount(); ++i) {
            // An entry's data is filled only once it is needed for drawing or reading; this counts
            // the top-level entries that have been filled so far.
            filled += files->list().topLevelUnfilled(i).filled() ? 1u : 0u;
        }
        return filled;
    }
    // Reading each row's Name through the model is also how tests force every row to be filled
    // before they sort, expand or locate.
    std::vector<std::string> ShownNames() {
        std::vector<std::string> names;
        auto& model = files->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            names.push_back(model.index(row, 0).data().toString().toStdString());
        }
        return names;
    }
    void Select(int row) { files->VST->setCurrentIndex(files->model().index(row, 0)); }
    std::unique_ptr<platform::RegistryKey> ListKey() {
        return registry->openKey(shell::kShredListKey);
    }

    test::TempDir dir;
    // Declared after dir, so the store's file lives in the temporary folder and the store is
    // destroyed before that folder is.
    std::unique_ptr<platform::Registry> registry = platform::openRegistryStore(dir / "reg.sqlite3");
    test::FakeShell shell;
    test::ScriptedPrompts prompts;
    TfrmFiles* files = nullptr;
};

TEST_F(FilesWindow, IsDockedWithItsControlsAndColumns) {
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->parentWidget(), frmMain->panContainer);
    ASSERT_NE(child<QTreeView>("VST"), nullptr);
    ASSERT_NE(child<QPushButton>("bShred"), nullptr);
    EXPECT_EQ(child<QPushButton>("bShred")->text(), "Shred Files Now..");
    EXPECT_TRUE(child<QPushButton>("bShred")->font().bold());
    // The Shred button spans the bottom panel's width less 10 pixels.
    EXPECT_EQ(child<QPushButton>("bShred")->width(), child<QFrame>("panBottom")->width() - 10);
    const QStringList headers = {"Name", "Type", "Path", "Size"};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(files->model().headerData(column, Qt::Horizontal, Qt::DisplayRole),
                  headers[column]);
    }
    // Name keeps its 200 pixels wherever the list has room for them.
    frmMain->resize(1000, frmMain->height());
    QApplication::processEvents();
    EXPECT_EQ(files->VST->header()->sectionSize(0), 200);
    files->VST->header()->resizeSection(0, 10);
    // A drag of Name down to 10 pixels is held at 155.
    EXPECT_EQ(files->VST->header()->sectionSize(0), 155);
    // The Path column takes whatever width the window gives beyond the
    // others; the header is as tall as its letters need.
    QHeaderView* header = files->VST->header();
    std::vector<int> pathWidths;
    for (const int width : {1000, 1400}) {
        frmMain->resize(width, frmMain->height());
        QApplication::processEvents();
        int sum = 0;
        for (int column = 0; column < 4; ++column) {
            sum += header->sectionSize(column);
        }
        // Section widths always add up to the header's width, at 1000 and at 1400 pixels alike.
        EXPECT_EQ(sum, header->width()) << width;
        EXPECT_EQ(header->sectionSize(3), 90) << "Size keeps its width at " << width;
        pathWidths.push_back(header->sectionSize(2));
    }
    // With Size fixed at 90 and the other columns unchanged, all 400 extra pixels of the wider
    // window go to Path.
    EXPECT_EQ(pathWidths[1] - pathWidths[0], 400);
    EXPECT_GE(header->height(), header->fontMetrics().height() + 2);
    EXPECT_EQ(files->VST->textElideMode(), Qt::ElideMiddle) << "the file name stays visible";
}

// The empty list says how it fills, and only while it is empty; a line
// break or a bidirectional control in a name shows escaped, so an entry
// stays one line and reads as its own name.
TEST_F(FilesWindow, AnEmptyListSaysHowItFillsAndNamesStayOnOneLine) {
    QLabel* hint = child<QLabel>("labEmptyList");
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isHidden());
    EXPECT_TRUE(hint->text().contains("drop them here"));
    const std::filesystem::path file =
        dir / std::filesystem::path(u8"new\nline\ttab \u202Etxt.exe");
    WriteAll(file, "x");
    files->AddEntries({file});
    EXPECT_TRUE(hint->isHidden());
    // The line break and tab show as \x0A and \x09 and the U+202E control as its code point, so
    // the row stays on one line and the rest of the name keeps its order.
    EXPECT_EQ(files->model().index(0, 0).data().toString(),
              QString("new\\x0Aline\\x09tab <U+202E>txt.exe"));
    files->RemoveAllEntries();
    EXPECT_FALSE(hint->isHidden());
}

// A name with letters beyond ASCII is shown as it is, and a path the window
// gives back (a drop, the chooser) names the same file.
TEST_F(FilesWindow, NamesBeyondAsciiAreShownAndTakenBackExactly) {
    const std::u8string name = u8"J\u00f6rg \u00fc \u66f8\u985e.txt";
    const std::filesystem::path file = dir / std::filesystem::path(name);
    WriteAll(file, "x");
    files->AddEntries({file});
    // The char8_t string is reinterpreted as UTF-8 bytes for QString, giving the exact text
    // expected in the Name column.
    const QString shown = QString::fromUtf8(reinterpret_cast<const char*>(name.c_str()));
    EXPECT_EQ(files->model().index(0, 0).data().toString(), shown);
    EXPECT_TRUE(platform::displayText(file).endsWith(shown));
    // Round trip: the text shown for the path converts back to the same std::filesystem::path.
    EXPECT_EQ(platform::pathFromText(platform::displayText(file)), file);
}

TEST_F(FilesWindow, LinksShowTheShortcutOverlay) {
    WriteAll(dir / "target", "t");
    std::error_code error;
    std::filesystem::create_symlink(dir / "target", dir / "link", error);
    if (error) {
        GTEST_SKIP() << "this system makes no symbolic links (Wine has no CreateSymbolicLinkW): "
                     << error.message();
    }
    // Only this window is built with the real shell, which draws the link overlay; the fake is put
    // back at once for the fixture's own window.
    TfrmFiles::setShellForTests(nullptr);  // the real shell
    TfrmFiles window;
    TfrmFiles::setShellForTests(&shell);
    window.AddEntries({dir / "target", dir / "link"});
    auto& model = window.model();
    const auto plain = model.index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    const auto link = model.index(1, 0).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(link.isNull());
    // The link's icon differs from the plain file's icon pixel by pixel at 16×16.
    EXPECT_NE(plain.pixmap(16, 16).toImage(), link.pixmap(16, 16).toImage());
}

TEST_F(FilesWindow, AddingFillsOnlyWhatIsDrawn) {
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 5000; ++i) {
        paths.push_back(dir / ("file-" + std::to_string(i)));
    }
    files->AddEntries(paths);
    EXPECT_EQ(files->list().topLevelCount(), 5000u);
    files->VST->repaint();
    QApplication::processEvents();
    const std::size_t filled = FilledCount();
    EXPECT_GT(filled, 0u);
    // Of 5000 entries, only those on one screen are filled: more than none, fewer than 100.
    EXPECT_LT(filled, 100u);  // one screen, not the list
    // Whatever order they are drawn in, each entry holds its own path.
    files->VST->scrollToBottom();
    QApplication::processEvents();
    // After scrolling to the bottom, entries filled in a different order each still hold their own
    // path.
    EXPECT_EQ(files->list().topLevel(4999).data().FullPath, dir / "file-4999");
    EXPECT_EQ(files->list().topLevel(17).data().FullPath, dir / "file-17");
}

TEST_F(FilesWindow, ExpandingShowsHiddenFilesAndSubfolders) {
    std::filesystem::create_directory(dir / "hidden-only");
    WriteAll(dir / "hidden-only" / ".dot", "x");
    std::filesystem::create_directories(dir / "subs-only" / "inner");
    std::filesystem::create_directory(dir / "empty");
    files->AddEntries({dir / "hidden-only", dir / "subs-only", dir / "empty"});
    // ShownNames reads every row, so each entry is filled before hasChildren is asked.
    ShownNames();  // drawn, so filled
    auto& model = files->model();
    EXPECT_TRUE(model.hasChildren(model.index(0, 0)));
    EXPECT_TRUE(model.hasChildren(model.index(1, 0)));
    // A folder holding only a hidden file, or only a subfolder, offers to expand; the empty folder
    // does not.
    EXPECT_FALSE(model.hasChildren(model.index(2, 0)));
    files->VST->expand(model.index(0, 0));
    files->VST->expand(model.index(1, 0));
    QApplication::processEvents();
    ASSERT_EQ(model.rowCount(model.index(0, 0)), 1);
    EXPECT_EQ(model.index(0, 0, model.index(0, 0)).data().toString(), ".dot");
    ASSERT_EQ(model.rowCount(model.index(1, 0)), 1);
    EXPECT_EQ(model.index(0, 0, model.index(1, 0)).data().toString(), "inner");
}

TEST_F(FilesWindow, HeaderClicksSortFirstDescendingThenFlip) {
    WriteAll(dir / "small", std::string(10, 's'));
    WriteAll(dir / "large", std::string(5000, 'l'));
    std::filesystem::create_directory(dir / "folder");
    files->AddEntries({dir / "small", dir / "folder", dir / "large"});
    ShownNames();  // drawn, so filled
    // The first click on Size orders large (5000 bytes) before small (10 bytes), with the folder
    // last.
    files->VST->header()->sectionClicked(3);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"large", "small", "folder"}));
    EXPECT_EQ(files->VST->header()->sortIndicatorSection(), 3);
    EXPECT_EQ(files->VST->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    files->VST->header()->sectionClicked(0);
    // A click on Name orders by name ascending: folder, large, small.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"folder", "large", "small"}));
    // Row 1 is now large: 5000 / 1024 = 4.8828, shown as 4.88 KB.
    EXPECT_EQ(files->model().index(1, 3).data().toString(), "4.88 KB");
}

TEST_F(FilesWindow, ContextMenuEnabling) {
    files->PopupMenu1Popup();
    EXPECT_TRUE(files->AddFile1->isEnabled());
    EXPECT_TRUE(files->AddFolder1->isEnabled());
    // On an empty list, only the two Add commands are enabled.
    EXPECT_FALSE(files->RemoveSelected1->isEnabled());
    EXPECT_FALSE(files->RemoveAll1->isEnabled());
    EXPECT_FALSE(files->LocateinExplorer1->isEnabled());

    files->AddEntries({dir / "a"});
    files->PopupMenu1Popup();
    // Any entry enables Remove All and Locate; Remove Selected also needs a current row.
    EXPECT_FALSE(files->RemoveSelected1->isEnabled());
    EXPECT_TRUE(files->RemoveAll1->isEnabled());
    EXPECT_TRUE(files->LocateinExplorer1->isEnabled());
    Select(0);
    files->PopupMenu1Popup();
    EXPECT_TRUE(files->RemoveSelected1->isEnabled());
}

TEST_F(FilesWindow, LocateShowsExistingEntriesOnly) {
    WriteAll(dir / "here", "h");
    WriteAll(dir / "deleted", "d");
    files->AddEntries({dir / "here", dir / "deleted"});
    ShownNames();
    std::filesystem::remove(dir / "deleted");
    // Three calls follow: with nothing selected, on the deleted file, and on the existing file;
    // only the last reaches the shell.
    files->LocateinExplorer1Click();  // nothing selected: nothing happens
    Select(1);
    files->LocateinExplorer1Click();
    Select(0);
    files->LocateinExplorer1Click();
    EXPECT_EQ(shell.shown, std::vector<std::filesystem::path>{dir / "here"});
}

TEST_F(FilesWindow, DropsAreAddedInDropOrderAtTheEnd) {
    WriteAll(dir / "z", "");
    WriteAll(dir / "a", "");
    std::filesystem::create_directory(dir / "m");
    files->AddEntries({dir / "first"});
    // The list is sorted by name before the drop, yet the dropped entries still land after first,
    // in drop order z, a, m.
    files->VST->header()->sectionClicked(0);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(platform::displayText(dir / "z")),
                  QUrl::fromLocalFile(platform::displayText(dir / "a")),
                  QUrl::fromLocalFile(platform::displayText(dir / "m"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(files->VST->viewport(), &enter);
    // The enter event must be accepted, or the view would not take the drop that follows.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(files->VST->viewport(), &drop);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"first", "z", "a", "m"}));
}

TEST_F(FilesWindow, RemoveCommandsAskAndKeepTheKeyInStep) {
    auto key = ListKey();
    key->writeString((dir / "one").string(), "");
    key->writeString((dir / "two").string(), "");
    // A value with no matching entry, used to show what each remove command does to the rest of
    // the key.
    key->writeString("/gone/long/ago", "");
    files->AddEntries({dir / "one", dir / "two"});

    Select(0);
    prompts.answers = {false};
    frmMain->gFilesItems2Click();
    EXPECT_EQ(files->list().topLevelCount(), 2u);
    // Answering no leaves both entries in place.
    EXPECT_EQ(prompts.asked.back(), "yes?Are you sure to remove selected file(s)?");

    prompts.answers = {true};
    frmMain->gFilesItems2Click();
    EXPECT_EQ(ShownNames(), std::vector<std::string>{"two"});
    // In the store's order, which is the registry's own on Windows.
    auto left = key->valueNames();
    std::sort(left.begin(), left.end());
    // Remove Selected deletes only the removed entry's value; the unrelated /gone/long/ago stays.
    EXPECT_EQ(left, (std::vector<std::string>{"/gone/long/ago", (dir / "two").string()}));

    common::ActiveSettings.ConfirmAddRemoveFiles = false;
    prompts.asked.clear();
    // With ConfirmAddRemoveFiles off, Remove All asks nothing and clears the whole key, the
    // unrelated value included.
    frmMain->gFilesItems3Click();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(files->list().topLevelCount(), 0u);
    EXPECT_TRUE(key->valueNames().empty());
}

TEST_F(FilesWindow, RemoveCommandsAreRefusedWhileAJobRuns) {
    common::ActiveSettings.ConfirmShreddFiles = false;
    common::ActiveSettings.ConfirmAddRemoveFiles = false;
    common::ActiveSettings.DefaultAlgorithm = wipe::wmSimpleOnePass;
    WriteAll(dir / "one", std::string(std::size_t{4} << 20, 'o'));
    WriteAll(dir / "two", "t");
    files->AddEntries({dir / "one", dir / "two"});
    std::size_t duringJob = 0;
    bool ran = false;
    // Runs inside the job, when it lets pending window messages through.
    bool shredEnabled = true;
    // Selects row 1, tries both remove commands and a second shred, and records the Shred button's
    // state and the entry count as the running job leaves them.
    QTimer::singleShot(0, frmMain, [&] {
        ran = true;
        Select(1);
        frmMain->gFilesItems2Click();  // Remove Selected
        frmMain->gFilesItems3Click();  // Remove All
        shredEnabled = files->bShred->isEnabled();
        files->bShredClick();  // a second job
        duringJob = files->list().topLevelCount();
    });

    // Starts the job the queued lambda runs inside; ConfirmShreddFiles is off, so no question
    // comes first.
    files->bShredClick();

    ASSERT_TRUE(ran);
    // Inside the job, both remove commands and the second Shred left the two entries, and the
    // Shred button was disabled.
    EXPECT_EQ(duringJob, 2u);
    EXPECT_FALSE(shredEnabled);
    // Once the job ends, the list is empty and both files are gone.
    EXPECT_EQ(files->list().topLevelCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "one"));
    EXPECT_FALSE(std::filesystem::exists(dir / "two"));
}

TEST_F(FilesWindow, AFileNeverOffersToExpandAndAFolderKeepsNoTrailingSeparator) {
    WriteAll(dir / "plain.txt", "p");
    std::filesystem::create_directories(dir / "folder" / "inner");
    // The folder is added with a trailing "//"; the entry still keeps dir/folder as FullPath and
    // folder as Name.
    files->AddEntries({dir / "plain.txt", (dir / "folder").string() + "//"});
    auto& model = files->model();
    // Asked before anything was drawn or filled.
    EXPECT_FALSE(model.hasChildren(model.index(0, 0)));
    EXPECT_TRUE(model.hasChildren(model.index(1, 0)));
    EXPECT_EQ(files->list().topLevel(1).data().FullPath, dir / "folder");
    EXPECT_EQ(files->list().topLevel(1).data().Name, "folder");
}

TEST_F(FilesWindow, ShredFilesNowShredsTheListedTreeAndEmptiesTheKey) {
    common::ActiveSettings.DefaultAlgorithm = wipe::wmDoD;
    const auto tree = dir / "tree";
    std::filesystem::create_directories(tree / "sub");
    WriteAll(tree / "sub" / "deep.txt", "deep");
    WriteAll(tree / "top.txt", "top");
    WriteAll(dir / "single.txt", "single");
    auto key = ListKey();
    key->writeString(tree.string(), "");
    key->writeString((dir / "single.txt").string(), "");
    files->AddEntries({tree, dir / "single.txt"});
    prompts.answers = {true};

    child<QPushButton>("bShred")->click();

    // Worked totals: deep.txt 4 + top.txt 3 = 7 bytes under tree, plus single.txt 6 = 13. The
    // files are deep.txt, top.txt and single.txt, and the folders are tree and sub.
    EXPECT_EQ(prompts.asked, std::vector<std::string>{
                                 "ok?Are you sure to shred file(s)?\n3 files and 2 folders, "
                                 "13 bytes in all:\n" +
                                 tree.string() + " (folder with 2 files and 1 folder, 7 bytes)\n" +
                                 (dir / "single.txt").string() + test::QuestionTracesLine()});
    // The shred question defaults to Cancel.
    EXPECT_EQ(prompts.cancelByDefault, std::vector<bool>{true});
    EXPECT_FALSE(std::filesystem::exists(tree));
    EXPECT_FALSE(std::filesystem::exists(dir / "single.txt"));
    EXPECT_EQ(files->list().topLevelCount(), 0u);
    EXPECT_EQ(files->model().rowCount(), 0);
    // What was shredded leaves the key, folders too.
    EXPECT_EQ(key->valueNames(), std::vector<std::string>{});
    // The progress window is hidden again once the job ends.
    EXPECT_FALSE(frmShred->isVisible());
}

// The choosers answer as Qt's dialogs do, with forward slashes on every
// system: what the list and the question show uses the system's own
// separator, and the next dialog opens where the last choice was made
// (first in the user's Documents, never the program's folder).
TEST_F(FilesWindow, AddCommandsUseTheChooser) {
    const auto dialogText = [](const std::filesystem::path& path) {
        // Turns a path into its generic form with forward slashes, the form Qt's dialogs answer
        // in.
        return QString::fromStdWString(path.generic_wstring());
    };
    EXPECT_EQ(FileChooser::startFolder(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    std::filesystem::create_directories(dir / "sub" / "f");
    WriteAll(dir / "sub" / "b", "bb");
    WriteAll(dir / "sub" / "a", "a");
    FileChooser::setAnswers(
        [&] {
            return QStringList{dialogText(dir / "sub" / "b"), dialogText(dir / "sub" / "a")};
        },
        [&] { return dialogText(dir / "sub" / "f"); });
    frmMain->gFilesItems0Click();
    // After Add File, the next dialog opens in the chosen files' folder.
    EXPECT_EQ(FileChooser::startFolder(), platform::displayText(dir / "sub"));
    frmMain->gFilesItems1Click();
    // Files come in chooser order, b before a, followed by the folder from Add Folder.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"b", "a", "f"}));
    const QString separator = QDir::separator();
    const QString other = separator == "/" ? "\\" : "/";
    const std::filesystem::path chosen[] = {dir / "sub" / "b", dir / "sub" / "a",
                                            dir / "sub" / "f"};
    for (int row = 0; row < files->model().rowCount(); ++row) {
        const QString shown = files->model().index(row, 2).data().toString();
        EXPECT_TRUE(shown.startsWith(platform::displayText(dir.path()))) << shown.toStdString();
        // The Path column uses only QDir::separator(), never the other slash.
        EXPECT_FALSE(shown.contains(other)) << shown.toStdString();
        // The whole path in the tooltips of the name and the path.
        for (const int column : {0, 2}) {
            EXPECT_EQ(files->model().index(row, column).data(Qt::ToolTipRole).toString(),
                      platform::displayText(chosen[row]));
        }
    }
    // A folder's type is the desktop's name for folders, not a file type.
    EXPECT_EQ(files->model().index(2, 1).data().toString(), "Folder");
    EXPECT_EQ(files->model().index(0, 1).data().toString(), "File");
    prompts.answers = {false};
    child<QPushButton>("bShred")->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    // The shred question is declined, and it too shows only the system separator.
    EXPECT_FALSE(QString::fromStdString(prompts.asked[0]).contains(other)) << prompts.asked[0];
    // Empty answers act as a cancelled dialog: both Add commands add nothing, leaving three
    // entries.
    FileChooser::setAnswers([] { return QStringList{}; }, [] { return QString(); });
    frmMain->gFilesItems0Click();
    frmMain->gFilesItems1Click();
    EXPECT_EQ(files->list().topLevelCount(), 3u);
}

// Entries added to a list longer than the window are scrolled into view.
TEST_F(FilesWindow, AddedEntriesAreScrolledIntoView) {
    std::vector<std::filesystem::path> many;
    for (int i = 0; i < 60; ++i) {
        many.push_back(dir / ("early" + std::to_string(i)));
    }
    files->AddEntries(many);
    QApplication::processEvents();
    const auto& model = files->model();
    files->VST->scrollToTop();
    QApplication::processEvents();
    // Precondition: with 60 entries and the view at the top, the last row is off screen.
    ASSERT_FALSE(files->VST->viewport()->rect().intersects(
        files->VST->visualRect(model.index(model.rowCount() - 1, 0))))
        << "the list is longer than the window";
    // Only the file chooser is scripted here; the folder chooser is not used.
    FileChooser::setAnswers([&] { return QStringList{platform::displayText(dir / "late")}; }, {});
    frmMain->gFilesItems0Click();
    QApplication::processEvents();
    const QModelIndex added = model.index(model.rowCount() - 1, 0);
    EXPECT_EQ(added.data().toString(), "late");
    // The entry added through Add File has been scrolled into the viewport.
    EXPECT_TRUE(files->VST->viewport()->rect().contains(files->VST->visualRect(added)));
}

TEST(ProgressWindow, CancelWhileALargeFileIsShredded) {
    test::TempDir dir;
    const auto file = dir / "large.bin";
    // 64 MiB is 64 << 20 bytes; the pass bar counts it in KB, 65536 of them.
    WriteAll(file, std::string(std::size_t{64} << 20, 'L'));
    TfrmShred window;
    window.show();
    ASSERT_EQ(wipe::CurrentShredServices().progress, &window);
    EXPECT_EQ(window.windowTitle(), "Quenlo");
    // The progress window has no close button, so cancelling goes through btnCancel.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    std::vector<QString> textsSeen;
    int barMaximum = 0;
    // Cancel at the first message processing after pass 1 has set up its
    // bar, which comes after its first block: the cancel lands in pass 1
    // however fast the disk is.
    QObject::connect(window.ProgressBar1, &QProgressBar::valueChanged, &window, [&] {
        if (!textsSeen.empty()) {
            return;
        }
        textsSeen.push_back(window.labMetod->text());
        barMaximum = window.ProgressBar1->maximum();
        QTimer::singleShot(0, &window, [&] {
            window.btnCancel->click();
            window.btnCancel->click();  // a second click changes nothing
        });
    });
    wipe::ShredMethod = wipe::wmMilitary;
    wipe::ShredRepeatCount = 1;
    wipe::ShredCancelled = false;

    // ShredFile returns false once it is cancelled.
    EXPECT_FALSE(wipe::ShredFile(file));

    EXPECT_TRUE(wipe::ShredCancelled.load());
    ASSERT_EQ(textsSeen.size(), 1u);
    EXPECT_EQ(textsSeen[0], "Wiping Method: Millitary Standard  (pass 1)");
    EXPECT_EQ(barMaximum, 65536);
    // After the cancel the label reads pass 8, yet the file keeps all 64 MiB, and the window stays
    // shown with Cancel enabled.
    EXPECT_EQ(window.labMetod->text(), "Wiping Method: Millitary Standard  (pass 8)");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.btnCancel->isEnabled());
    EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t{64} << 20) << "kept whole";
    // ShredCancelled is a global, so it is reset here and later tests start uncancelled.
    wipe::ShredCancelled = false;
}

// One folder of many small files is one listed entry, and small files go
// in groups that name each file again before every pass: the job bar moves
// with the bytes of every pass, from empty to full, and never runs ahead.
TEST(ProgressWindow, TheJobBarFollowsTheBytesOfAFolderOfSmallFiles) {
    test::TempDir dir;
    const auto folder = dir / "many";
    std::filesystem::create_directory(folder);
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        WriteAll(folder / ("f" + std::to_string(i)), std::string(4096, 'x'));
    }
    // The real window, told of each file as it begins.
    struct WatchedWindow : TfrmShred {
        std::vector<double> atEachFile;  // the job bar's share when a file begins
        void fileBegun() override {
            TfrmShred::fileBegun();
            atEachFile.push_back(static_cast<double>(ProgressBar2->value()) /
                                 ProgressBar2->maximum());
        }
    } window;
    const std::vector<double>& atEachFile = window.atEachFile;
    test::ScriptedPrompts prompts;
    wipe::ShredOptions options = shredlist::JobShredOptions(common::ActiveSettings);
    options.method = wipe::FindWipeMethod(wipe::wmDoD);
    options.progress = &window;
    shredlist::ShredJob job(window, prompts, options);
    // Survey is called on the same list before RunHandOffJob.
    job.Survey({folder});
    job.RunHandOffJob({folder});

    EXPECT_FALSE(std::filesystem::exists(folder));
    // With 300 files of 4096 bytes, fileBegun fires once per file, even though each file is named
    // again before every pass.
    ASSERT_EQ(atEachFile.size(), static_cast<std::size_t>(kFiles)) << "each file counted once";
    EXPECT_LT(atEachFile.front(), 0.01);
    EXPECT_TRUE(std::is_sorted(atEachFile.begin(), atEachFile.end()));
    // The fraction begins under 1%, never goes back, is below 90% at file 150, and ends exactly
    // full.
    EXPECT_LT(atEachFile[kFiles / 2], 0.9) << "not full half-way through";
    EXPECT_EQ(window.ProgressBar2->value(), window.ProgressBar2->maximum());
}

TEST(ProgressWindow, BarBeyondItsRangeIsScaled) {
    TfrmShred window;
    // 3 << 31 = 6442450944 KB, above the 2147483647 an int holds, so the bar's range has to be
    // scaled.
    const std::int64_t kb = 3LL << 31;  // a 6 TiB file in KB
    window.startPassBar(kb);
    window.setPassPosition(kb / 2);
    EXPECT_GT(window.ProgressBar1->maximum(), 0);
    EXPECT_NEAR(static_cast<double>(window.ProgressBar1->value()) / window.ProgressBar1->maximum(),
                0.5, 0.01);
    window.setPassPosition(kb);
    // At the full position, the bar reaches its maximum exactly.
    EXPECT_EQ(window.ProgressBar1->value(), window.ProgressBar1->maximum());
}

}  // namespace
}  // namespace quenlo::gui
