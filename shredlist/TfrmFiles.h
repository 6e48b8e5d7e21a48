#pragma once

// The Shred list window: the list control VST and the "Shred Files Now.."
// button, docked into the main window.

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QWidget>
#include <memory>

#include "shredlist/ShredList.h"
#include "shredlist/ShredListModel.h"

namespace quenlo::gui {

// What the empty Shred list shows.
inline constexpr const char* kEmptyListHint =
    "The Shred list is empty.\nAdd files or folders with Add File(s) and Add Folder, or drop "
    "them here from a file manager.";

class TfrmFiles : public QWidget {
    Q_OBJECT
public:
    TfrmFiles();
    ~TfrmFiles() override;
    void FormCreate();

    QTreeView* VST;
    QLabel* labEmptyList;  // over the list while it is empty
    QFrame* panBottom;
    QPushButton* bShred;
    QMenu* PopupMenu1;
    QAction* AddFile1;
    QAction* AddFolder1;
    QAction* RemoveSelected1;
    QAction* RemoveAll1;
    QAction* LocateinExplorer1;

    shredlist::ShredList& list() { return *list_; }

    // In "-shell" mode: the paths read from the Shell hand-off key.
    std::vector<std::filesystem::path> PendingPaths;
    ShredListModel& model() { return *model_; }

    void AddEntries(const std::vector<std::filesystem::path>& paths);
    // The selected entry, or null.
    shredlist::ShredListEntry* SelectedEntry() const;
    void RemoveSelectedEntries();
    void RemoveAllEntries();
    void RemoveSelectedFromListKey();
    void RemoveFromListKey(const std::filesystem::path& path);

    void PopupMenu1Popup();
    void LocateinExplorer1Click();
    void VSTHeaderClick(int column);
    void bShredClick();
    // Shreds everything in the user's trash folders, after the question
    // that names what goes.
    void ShredTrash();
    // Drops of files from a file manager: every dropped name, in the drop's
    // order, in one AddEntries.
    void HandleDroppedFiles(const QList<QUrl>& urls);

    // Tests: the shell for windows made from now on (null: the program's
    // own). The registry is the program's (app::SetProgramRegistry).
    static void setShellForTests(platform::Shell* shell);

signals:
    // The user asked, at a job's end, to wipe the free space of these drives
    // (their letters); the main window opens the wizard.
    void wipeFreeWanted(const QString& drives);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RunShellHandOff();
    bool ListWndProc(QEvent* event);
    void FormResize();

    std::unique_ptr<shredlist::ShredList> list_;
    ShredListModel* model_;
    QPixmap background_;
    // Where the rows end in the list's viewport (0 with none).
    int RowsBottom() const;
    // Narrows Type and Name so the columns fit the list's width, and widens
    // them again by as much once there is room.
    void FitColumns();
    int narrowedBy_[2] = {0, 0};  // Name, Type
};

}  // namespace quenlo::gui
