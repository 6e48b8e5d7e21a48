#include "shredlist/TfrmFiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ProgramRegistry.h"
#include "app/SettingsStore.h"
#include "app/StartupMode.h"
#include "app/gui/Forms.h"
#include "app/gui/Pictures.h"
#include "app/gui/ProgramShell.h"
#include "app/gui/Skin.h"
#include "app/gui/TfrmMain.h"
#include "app/report/JobRecorder.h"
#include "common/ActiveSettings.h"
#include "common/ShellContract.h"
#include "freespace/WipeEstimate.h"
#include "platform/PathText.h"
#include "platform/Trash.h"
#include "platform/qt/QtShell.h"
#include "shredlist/PathInfo.h"
#include "shredlist/ShredJob.h"
#include "shredlist/Trash.h"
#include "wipe/ShredState.h"
#include "wipe/TfrmShred.h"

namespace quenlo::gui {
namespace {

// The least width of each column: Name, Type, Path, Size.
constexpr int kMinimumWidths[] = {155, 80, 60, 80};
// The width Path keeps before Name and Type get back what they gave up.
constexpr int kPathWidth = 100;

}  // namespace

void TfrmFiles::setShellForTests(platform::Shell* shell) {
    SetProgramShell(shell);
}

TfrmFiles::TfrmFiles()
    : list_(std::make_unique<shredlist::ShredList>(platform::systemFileSystem(), ProgramShell(),
                                                   app::ProgramRegistry())),
      background_(Picture("list-background")) {
    setObjectName("frmFiles");
    resize(496, 362);

    VST = new QTreeView(this);
    VST->setObjectName("VST");
    model_ = new ShredListModel(*list_, this);
    VST->setModel(model_);
    VST->setUniformRowHeights(true);
    VST->setSelectionBehavior(QAbstractItemView::SelectRows);
    VST->setSelectionMode(QAbstractItemView::SingleSelection);
    VST->setRootIsDecorated(true);
    VST->setExpandsOnDoubleClick(true);
    VST->setAcceptDrops(true);
    VST->viewport()->setAcceptDrops(true);
    VST->setDropIndicatorShown(false);
    VST->setContextMenuPolicy(Qt::CustomContextMenu);
    VST->viewport()->installEventFilter(this);
    QHeaderView* header = VST->header();
    // At least the height of the original's header, never less than the
    // font needs: a fixed one cut the letters' descenders off.
    header->setMinimumHeight(17);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    // The Path column takes whatever width the window gives beyond the
    // others (it is the one that needs it); long texts lose their middle,
    // so a path's file name stays visible, and tooltips hold them whole.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    VST->setTextElideMode(Qt::ElideMiddle);
    header->setMinimumSectionSize(60);
    const int widths[] = {200, 100, 100, 90};
    for (int column = 0; column < 4; ++column) {
        header->resizeSection(column, widths[column]);
    }
    connect(header, &QHeaderView::sectionResized, this, [header](int column, int, int size) {
        if (column >= 0 && column < 4 && size < kMinimumWidths[column]) {
            header->resizeSection(column, kMinimumWidths[column]);
        }
    });
    connect(header, &QHeaderView::sectionClicked, this, &TfrmFiles::VSTHeaderClick);
    connect(VST, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { model_->setExpanded(index, true); });
    connect(VST, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { model_->setExpanded(index, false); });
    connect(VST, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1Popup();
        PopupMenu1->popup(VST->viewport()->mapToGlobal(at));
    });

    // An empty list says how it fills; drops pass through to the list.
    labEmptyList = new QLabel(kEmptyListHint, VST->viewport());
    labEmptyList->setObjectName("labEmptyList");
    labEmptyList->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    labEmptyList->setWordWrap(true);
    labEmptyList->setAttribute(Qt::WA_TransparentForMouseEvents);
    labEmptyList->setForegroundRole(QPalette::PlaceholderText);
    const auto showHintWhenEmpty = [this] { labEmptyList->setVisible(model_->rowCount() == 0); };
    connect(model_, &QAbstractItemModel::rowsInserted, this, showHintWhenEmpty);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, showHintWhenEmpty);
    connect(model_, &QAbstractItemModel::modelReset, this, showHintWhenEmpty);
    showHintWhenEmpty();

    panBottom = new QFrame(this);
    panBottom->setObjectName("panBottom");
    panBottom->setFixedHeight(51);
    bShred = new QPushButton("Shred Files Now..", panBottom);
    bShred->setObjectName("bShred");
    QFont bold = DialogFont();
    bold.setBold(true);
    bShred->setFont(bold);
    bShred->setGeometry(5, 5, 486, 41);
    connect(bShred, &QPushButton::clicked, this, &TfrmFiles::bShredClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(VST);
    layout->addWidget(panBottom);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // The main window's image list supplies the pictures.
    auto addItem = [this](const char* name, const char* caption, const QIcon& icon) {
        QAction* action = PopupMenu1->addAction(icon, caption);
        action->setObjectName(name);
        return action;
    };
    AddFile1 = addItem("AddFile1", "Add File", MenuIcon(0));
    AddFolder1 = addItem("AddFolder1", "Add Folder", MenuIcon(0));
    PopupMenu1->addSeparator();
    RemoveSelected1 = addItem("RemoveSelected1", "Remove Selected", MenuIcon(1));
    RemoveAll1 = addItem("RemoveAll1", "Remove All", MenuIcon(9));
    PopupMenu1->addSeparator();
    LocateinExplorer1 =
        addItem("LocateinExplorer1", "Locate in Explorer", QIcon::fromTheme("system-file-manager"));
    auto main = [](void (TfrmMain::*command)()) {
        return [command] {
            if (frmMain != nullptr) {
                (frmMain->*command)();
            }
        };
    };
    connect(AddFile1, &QAction::triggered, this, main(&TfrmMain::gFilesItems0Click));
    connect(AddFolder1, &QAction::triggered, this, main(&TfrmMain::gFilesItems1Click));
    connect(RemoveSelected1, &QAction::triggered, this, main(&TfrmMain::gFilesItems2Click));
    connect(RemoveAll1, &QAction::triggered, this, main(&TfrmMain::gFilesItems3Click));
    connect(LocateinExplorer1, &QAction::triggered, this, &TfrmFiles::LocateinExplorer1Click);
}

TfrmFiles::~TfrmFiles() {
    VST->setModel(nullptr);
    // The model watches the list, which goes with the members, before the
    // children would: the model goes first.
    delete model_;
    model_ = nullptr;
}

void TfrmFiles::FormCreate() {
    if (app::IsShellMode()) {
        RunShellHandOff();
    }
}

namespace {

// What the windows' jobs shred with: the settings' options, each file's
// passes shown in the progress window.
wipe::ShredOptions WindowJobOptions(wipe::ShredProgress& window) {
    wipe::ShredOptions options = shredlist::JobShredOptions(common::ActiveSettings);
    options.progress = &window;
    return options;
}

// The method and read-back a job of the windows runs with.
report::RecorderSetup JobReportSetup(const std::string& job) {
    const wipe::ShredOptions options = shredlist::JobShredOptions(common::ActiveSettings);
    return report::SettingsSetup(job, options.MethodIndex(), options.verify);
}

// The job's report, where the settings keep one; one that cannot be
// written is said.
void FinishJobReport(report::JobRecorder& recorder, const shredlist::ShredJob& job,
                     common::Prompts& prompts, const std::string& kind = "") {
    if (!recorder.wanted()) {
        return;
    }
    const bool cancelled = wipe::ShredCancelled.load();
    const shredlist::JobSurvey& survey = job.LastSurvey();
    recorder.AddDrivesUnder(survey.paths());
    recorder.AddShredJob(job, kind);
    const bool refused = std::any_of(survey.entries().begin(), survey.entries().end(),
                                     [](const auto& entry) { return !entry.refusal.empty(); });
    const bool left = cancelled || refused || !job.WhatStayed().empty();
    if (const std::string error = recorder.Finish(left ? 1 : 0); !error.empty()) {
        prompts.warning("The job's report was not written: " + error);
    }
}

// A name of the hand-off key as one line of a box ('?' for a NUL).
std::string ShownName(const std::string& name) {
    std::string shown;
    for (const char c : name) {
        shown += c == '\0' || c == '\n' || c == '\r' ? '?' : c;
    }
    return shown;
}

// What the hand-off key held that is not shredded, and why; empty when
// everything in it was taken.
std::string HandOffNotice(const std::vector<std::string>& refused,
                          const std::vector<std::string>& unmarked, std::size_t alreadyTaken,
                          bool nothingNew) {
    std::string text;
    if (!refused.empty()) {
        text +=
            "These handed-over names are not full paths of their own and are "
            "not shredded:";
        for (const std::string& name : refused) {
            text += "\n" + ShownName(name);
        }
    }
    if (!unmarked.empty()) {
        text += std::string(text.empty() ? "" : "\n\n") +
                "These values of the hand-off key were not written by the file-manager "
                "helper (they carry no hand-off mark) and are not shredded:";
        for (const std::string& name : unmarked) {
            text += "\n" + ShownName(name);
        }
    }
    if (nothingNew && alreadyTaken > 0) {
        text += std::string(text.empty() ? "" : "\n\n") +
                "The paths in the hand-off key were handed over before and already taken by "
                "an earlier start; they are not shredded again.";
    } else if (alreadyTaken > 0) {
        text += std::string(text.empty() ? "" : "\n\n") + std::to_string(alreadyTaken) +
                (alreadyTaken == 1 ? " path" : " paths") +
                " of an earlier hand-off in the hand-off key " +
                (alreadyTaken == 1 ? "is" : "are") + " not shredded; only the newest is.";
    }
    return text;
}

// The hand-off's values name what the user shredded: once an item is gone
// its value goes too, so the store keeps no list of what was destroyed. An
// item still there keeps its value; the mark of the hand-off taken stays
// under the program key, so nothing is taken twice.
void ForgetItemsGone(platform::Registry& registry, const std::string& handOff) {
    auto key = registry.openKey(shell::kHandOffKey);
    if (handOff.empty() || !key) {
        return;
    }
    platform::FileSystem& files = platform::systemFileSystem();
    for (const std::string& name : key->valueNames()) {
        if (key->readString(name).value_or("") == handOff &&
            files.getAttributes(platform::nativeTextToPath(name)) ==
                platform::InvalidFileAttributes) {
            key->deleteValue(name);
        }
    }
}

// What the hand-off key holds for this start: only the newest hand-off, and
// only once (see kHandOffIdPrefix). The key is the file-manager side's to
// replace, and loses here the values of what this start shredded.
struct HandOff {
    std::string mark;  // the newest hand-off's; empty when it was taken before
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> refused;   // not a full path of its own
    std::vector<std::string> unmarked;  // not written by the hand-off
    std::size_t alreadyTaken = 0;       // of an earlier hand-off, or taken before
};

HandOff ReadHandOff(platform::Registry& registry, platform::RegistryKey* program) {
    HandOff read;
    auto key = registry.openKey(shell::kHandOffKey);
    if (!key) {
        return read;
    }
    const std::string last =
        program ? program->readString(shell::kLastHandOffValue).value_or("") : "";
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& name : key->valueNames()) {
        const std::string mark = key->readString(name).value_or("");
        if (mark.rfind(shell::kHandOffIdPrefix, 0) != 0) {
            read.unmarked.push_back(name);  // never taken
        } else {
            values.emplace_back(name, mark);
            read.mark = std::max(read.mark, mark);
        }
    }
    if (read.mark == last) {
        read.mark.clear();  // the newest hand-off was taken before
    }
    for (const auto& [name, mark] : values) {
        if (mark != read.mark) {
            ++read.alreadyTaken;
            continue;
        }
        const std::filesystem::path path = platform::nativeTextToPath(name);
        if (!shell::IsHandOffPath(path)) {
            read.refused.push_back(name);  // never resolved
            continue;
        }
        read.paths.push_back(shredlist::WithoutTrailingSeparators(path));
    }
    return read;
}

}  // namespace

void TfrmFiles::RunShellHandOff() {
    if (frmShred == nullptr) {
        return;
    }
    platform::Registry& registry = app::ProgramRegistry();
    app::ReadShellSettings(registry);
    auto program = registry.openKey(shell::kProgramKey);
    const HandOff handOff = ReadHandOff(registry, program.get());
    PendingPaths = handOff.paths;
    common::Prompts* prompts = common::CurrentPrompts();
    if (prompts == nullptr) {
        frmShred->close();
        return;
    }
    if (const std::string notice = HandOffNotice(handOff.refused, handOff.unmarked,
                                                 handOff.alreadyTaken, handOff.mark.empty());
        !notice.empty()) {
        prompts->warning(notice);
    }
    if (const std::string notice =
            app::UnreadableSettingsNotice(registry, common::ActiveSettings.DefaultAlgorithm);
        !notice.empty()) {
        prompts->warning(notice);
    }
    if (PendingPaths.empty()) {
        prompts->information(shredlist::kNothingHandedOver);
        frmShred->close();
        return;
    }
    shredlist::ShredJob job(*frmShred, *prompts, WindowJobOptions(*frmShred));
    const shredlist::JobSurvey& survey = job.Survey(PendingPaths);
    if (common::ActiveSettings.ConfirmShreddFiles &&
        !prompts->confirmOkCancel(job.Question(shredlist::kHandOffQuestion), survey.anyFolder())) {
        frmShred->close();  // ends the program; nothing is shredded, the hand-off stays
        return;
    }
    // Taken only now: a hand-off declined at the question is offered again.
    if (!handOff.mark.empty() && program) {
        program->writeString(shell::kLastHandOffValue, handOff.mark);
    }
    report::JobRecorder recorder(JobReportSetup("shred"));
    frmShred->showWindow();
    job.RunHandOffJob(PendingPaths);
    FinishJobReport(recorder, job, *prompts);
    ForgetItemsGone(registry, handOff.mark);
    // The window closes by itself: what went is told on the desktop, without
    // a box to click away. What stayed was said in the job's warning.
    if (job.WhatStayed().empty() && !wipe::ShredCancelled.load() && survey.items() > 0) {
        ProgramShell().notify("Shredding finished",
                              "Shredded " + survey.ItemsText() +
                                  shredlist::NamedDataText(job.NamedData()) + ", " +
                                  freespace::SizeText(job.BytesWritten()) + " written.");
    }
}

void TfrmFiles::ShredTrash() {
    common::Prompts* prompts = common::CurrentPrompts();
    if (frmShred == nullptr || prompts == nullptr || shredlist::ShredJob::Running()) {
        return;
    }
    const shredlist::TrashContents trash(platform::UserTrashFolders(),
                                         platform::systemFileSystem());
    std::string said;
    for (const auto* lines : {&trash.problems(), &trash.notes()}) {
        for (const std::string& line : *lines) {
            said += (said.empty() ? "" : "\n") + line + ".";
        }
    }
    if (!said.empty()) {
        prompts->warning(said);
    }
    if (trash.empty()) {
        prompts->information(shredlist::kTrashIsEmpty);
        return;
    }
    shredlist::ShredJob job(*frmShred, *prompts, WindowJobOptions(*frmShred));
    const shredlist::JobSurvey& survey = job.Survey(trash.entries());
    if (common::ActiveSettings.ConfirmShreddFiles &&
        !prompts->confirmOkCancel(
            std::string(shredlist::kShredTrashQuestion) + "\n" + trash.Text(survey.bytes()),
            survey.anyFolder())) {
        return;
    }
    report::JobRecorder recorder(JobReportSetup("shred-trash"));
    frmShred->showWindow();
    job.RunHandOffJob(trash.entries());
    platform::TrashChanged(trash.folders());
    FinishJobReport(recorder, job, *prompts, "trash");
    if (job.WhatStayed().empty() && !wipe::ShredCancelled.load()) {
        ProgramShell().notify("Shredding finished",
                              "Shredded the Trash: " + std::to_string(trash.items()) +
                                  (trash.items() == 1 ? " item, " : " items, ") +
                                  freespace::SizeText(job.BytesWritten()) + " written.");
    }
}

void TfrmFiles::AddEntries(const std::vector<std::filesystem::path>& paths) {
    VST->setUpdatesEnabled(false);
    list_->AddEntries(paths);
    VST->setUpdatesEnabled(true);
    // What was just added is shown, however long the list already was.
    if (!paths.empty() && model_->rowCount() > 0) {
        VST->scrollTo(model_->index(model_->rowCount() - 1, 0));
    }
}

shredlist::ShredListEntry* TfrmFiles::SelectedEntry() const {
    const QModelIndexList selected = VST->selectionModel()->selectedRows();
    return selected.isEmpty() ? nullptr : model_->entryAt(selected.first());
}

void TfrmFiles::RemoveSelectedFromListKey() {
    if (shredlist::ShredListEntry* entry = SelectedEntry()) {
        list_->Fill(*entry);
        list_->RemoveFromListKey(entry->data().FullPath);
    }
}

void TfrmFiles::RemoveFromListKey(const std::filesystem::path& path) {
    list_->RemoveFromListKey(path);
}

void TfrmFiles::RemoveSelectedEntries() {
    if (shredlist::ShredJob::Running()) {
        return;  // the running job's walk must not be disturbed
    }
    VST->setEnabled(false);
    RemoveSelectedFromListKey();
    if (shredlist::ShredListEntry* entry = SelectedEntry()) {
        list_->Remove(*entry);
    }
    VST->setEnabled(true);
}

void TfrmFiles::RemoveAllEntries() {
    if (shredlist::ShredJob::Running()) {
        return;  // the running job still points at the entries
    }
    list_->RemoveAllEntries();
}

void TfrmFiles::PopupMenu1Popup() {
    const bool any = list_->topLevelCount() > 0;
    AddFile1->setEnabled(true);
    AddFolder1->setEnabled(true);
    RemoveAll1->setEnabled(any);
    LocateinExplorer1->setEnabled(any);
    RemoveSelected1->setEnabled(any && SelectedEntry() != nullptr);
}

void TfrmFiles::LocateinExplorer1Click() {
    shredlist::ShredListEntry* entry = SelectedEntry();
    if (entry == nullptr) {
        return;
    }
    list_->Fill(*entry);
    const std::filesystem::path& path = entry->data().FullPath;
    if (path.empty() || !list_->files().findEntry(path)) {
        return;
    }
    list_->shell().showInFileManager(path);  // a failure is not reported
}

void TfrmFiles::VSTHeaderClick(int column) {
    list_->HeaderClick(static_cast<shredlist::SortColumn>(column));
    VST->header()->setSortIndicator(column,
                                    list_->sortDirection() == shredlist::SortDirection::Ascending
                                        ? Qt::AscendingOrder
                                        : Qt::DescendingOrder);
}

void TfrmFiles::bShredClick() {
    common::Prompts* prompts = common::CurrentPrompts();
    if (frmShred == nullptr || prompts == nullptr || shredlist::ShredJob::Running()) {
        return;
    }
    bShred->setEnabled(false);
    report::JobRecorder recorder(JobReportSetup("shred"));
    shredlist::ShredJob job(*frmShred, *prompts, WindowJobOptions(*frmShred));
    job.SetRelocationNotice(shredlist::RelocationNotice::Ask);
    try {
        job.RunListJob(*list_);
    } catch (...) {
        bShred->setEnabled(true);
        throw;
    }
    bShred->setEnabled(true);
    if (job.LastSurvey().items() > 0) {
        FinishJobReport(recorder, job, *prompts);
    }
    if (const std::string drives = job.WipeFreeWanted(); !drives.empty()) {
        // After this handler returns, so the wizard's own loop does not run
        // inside it.
        QTimer::singleShot(0, this,
                           [this, drives] { emit wipeFreeWanted(QString::fromStdString(drives)); });
    }
}

void TfrmFiles::HandleDroppedFiles(const QList<QUrl>& urls) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            paths.push_back(platform::pathFromText(url.toLocalFile()));
        }
    }
    AddEntries(paths);
}

bool TfrmFiles::ListWndProc(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
            return false;
        }
        case QEvent::Resize:
            labEmptyList->setGeometry(VST->viewport()->rect().adjusted(16, 24, -16, -16));
            // Once the header has laid out its stretching column anew.
            QMetaObject::invokeMethod(this, &TfrmFiles::FitColumns, Qt::QueuedConnection);
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasUrls()) {
                return false;
            }
            HandleDroppedFiles(drop->mimeData()->urls());
            drop->acceptProposedAction();
            return true;
        }
        case QEvent::Paint: {
            // The picture stays near the bottom-right corner, below the last
            // entry only: the entries never lie over it.
            QPainter painter(VST->viewport());
            painter.setClipRect(
                QRect(0, RowsBottom(), VST->viewport()->width(), VST->viewport()->height()));
            painter.drawPixmap(width() - 300, height() - 120 - VST->header()->height(),
                               background_);
            return false;
        }
        default:
            return false;
    }
}

void TfrmFiles::FitColumns() {
    // A list narrower than its columns (a wide group bar beside it, large
    // fonts) gives up the width of Type, then of Name, down to their
    // least, before it would need a horizontal scroll bar; once it is wider
    // again, what they gave up goes back to them while Path keeps its own
    // width.
    QHeaderView* header = VST->header();
    int excess = header->length() - VST->viewport()->width();
    for (const int column : {1, 0}) {
        const int give = std::min(excess, header->sectionSize(column) - kMinimumWidths[column]);
        if (give > 0) {
            header->resizeSection(column, header->sectionSize(column) - give);
            narrowedBy_[column] += give;
            excess -= give;
        }
    }
    int room = header->sectionSize(2) - kPathWidth;
    for (const int column : {0, 1}) {
        const int back = std::min(room, narrowedBy_[column]);
        if (back > 0) {
            header->resizeSection(column, header->sectionSize(column) + back);
            narrowedBy_[column] -= back;
            room -= back;
        }
    }
}

int TfrmFiles::RowsBottom() const {
    // The last row shown: the last top-level entry, and below it the last
    // child of each expanded level.
    const QAbstractItemModel& model = *VST->model();
    QModelIndex last = model.index(model.rowCount() - 1, 0);
    while (last.isValid() && VST->isExpanded(last) && model.rowCount(last) > 0) {
        last = model.index(model.rowCount(last) - 1, 0, last);
    }
    return last.isValid() ? std::max(0, VST->visualRect(last).bottom() + 1) : 0;
}

bool TfrmFiles::eventFilter(QObject* watched, QEvent* event) {
    if (watched == VST->viewport() && ListWndProc(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmFiles::FormResize() {
    bShred->setFixedWidth(panBottom->width() - 10);
}

void TfrmFiles::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

}  // namespace quenlo::gui
