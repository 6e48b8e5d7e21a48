/*
 * A two-page wizard dialog for shredding the free space of drives: the first page lists the drives
 * LogicalDrives offers as check boxes beside a method list and a repeat choice, and the second
 * shows an estimate, the current drive, a progress bar and a log of the run. ShowWizard rebuilds
 * the drive rows and ticks the requested letters before the dialog runs modally; Next checks that
 * a drive is ticked and fills the estimate, and Start schedules any repeat, opens a report
 * recorder and hands the letters, method index, this window and windowThread_ to
 * TDiskWiper::Start. The run's state is shared through stopRequested_, runAlive_, warnings_ and
 * recorder_: runAlive_ is set before the run starts and cleared only in WipeThreadEnded. While it
 * is set, a second start is refused, closing is blocked and the destructor keeps processing
 * events.
 */
#include "freespace/TfrmDiskSpace.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "app/ProgramRegistry.h"
#include "app/RepeatedWipe.h"
#include "app/gui/Forms.h"
#include "app/gui/Pictures.h"
#include "app/gui/Skin.h"
#include "app/gui/TfrmMain.h"
#include "common/ActiveSettings.h"
#include "common/Prompts.h"
#include "freespace/FreeSpaceFill.h"
#include "freespace/OfferedDrives.h"
#include "freespace/WipeEstimate.h"
#include "platform/Drives.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "wipe/WipeMethods.h"

namespace quenlo::gui {
namespace {

// Set only through setSchedulerForTests; while it is null, ScheduleRepeat adds tasks to the
// system's own scheduler.
platform::TaskScheduler* testScheduler = nullptr;

// When LogicalDrives reports more letters than this, UcitajDrajvove returns after clearing the
// rows, so the first page offers no drive at all.
constexpr int kMaximumDriveLetters = 19;

// The wipe log shows whole rows: its rows' area is kept a whole number of
// rows high (what is left over becomes a margin below it), so scrolled to
// its end no cut row shows through under the header.
class WholeRowsLog : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    // The leftover is taken from the viewport height plus the bottom margin already set, which is
    // the full height available for rows. Example: 100 pixels with no margin and 18-pixel rows
    // leave 10, so the margin becomes 10 and the viewport holds exactly 5 rows. A row height of 0
    // skips the modulo.
    void updateGeometries() override {
        QTableWidget::updateGeometries();  // sets the header margins, none below
        const int row = verticalHeader()->defaultSectionSize();
        const QMargins margins = viewportMargins();
        const int rest = row > 0 ? (viewport()->height() + margins.bottom()) % row : 0;
        // The margins are reset only when the leftover changed, so a call with the same result
        // changes nothing.
        if (rest != margins.bottom()) {
            setViewportMargins(margins.left(), margins.top(), margins.right(), rest);
        }
    }
};

// The explicit length means the view need not end in a null character.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QProgressBar takes int, so larger byte counts are pinned to its limits: 3,000,000,000 becomes
// 2,147,483,647.
int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// The button is parented at once, so Qt deletes it with the page; the geometry is absolute, not a
// layout's.
QPushButton* Button(const char* name, const char* caption, QWidget* parent, QRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    return button;
}

QLabel* Label(const char* name, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

// Wraps any count of seconds into one day, negatives included. For example, 90061 gives 3661,
// which shows as 01:01:01, and -1 gives 86399, which shows as 23:59:59.
QString ElapsedTimeText(std::int64_t seconds) {
    const std::int64_t inDay = ((seconds % 86400) + 86400) % 86400;
    return QString("%1:%2:%3")
        .arg(inDay / 3600, 2, 10, QChar('0'))
        .arg(inDay / 60 % 60, 2, 10, QChar('0'))
        .arg(inDay % 60, 2, 10, QChar('0'));
}

// The window size is fixed. Timer1 is only created here; it starts counting in StartElapsedTime.
TfrmDiskSpace::TfrmDiskSpace() {
    setObjectName("frmDiskSpace");
    setWindowTitle("Shred free disk space");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(349, 300);
    ApplyDialogSkin(this);
    setStyleSheet(styleSheet() +
                  "QDialog#frmDiskSpace, QWidget#Default, QWidget#Wipe, QWidget#ScrollBox1Drives"
                  " { background: palette(base); }"
                  "QProgressBar#pbWipe { border: 1px solid palette(mid); background: palette(base);"
                  "  color: palette(text); text-align: center; }"
                  "QProgressBar#pbWipe::chunk { background: palette(highlight); }"
                  "QLabel#panDisk { font-size: 13px; }"
                  "QLabel#labEstimate { color: palette(link); }");
    setFont(DialogFont());

    // An 11-pixel margin runs down both sides.
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    // 349 - 22 = 327 pixels wide, which leaves the 11-pixel margin on each side.
    Notebook1->setGeometry(11, 0, 349 - 22, 300);

    // Page index 0 is the drives page and index 1 is the run page; every setCurrentIndex call
    // relies on this order.
    Notebook1->addWidget(MakeDrivesPage());
    Notebook1->addWidget(MakeWipePage());
    connect(Notebook1, &QStackedWidget::currentChanged, this, &TfrmDiskSpace::Notebook1PageChanged);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmDiskSpace::Timer1Timer);
}

// The first page: the drives and the method.
QWidget* TfrmDiskSpace::MakeDrivesPage() {
    // Every widget here sits at a fixed position. The drive rows are not made here: UcitajDrajvove
    // places them into ScrollBox1's inner widget later.
    auto* defaultPage = new QWidget;
    defaultPage->setObjectName("Default");
    Label2 = Label("Label2", "Select Disk(s) to wipe", defaultPage);
    Label2->move(15, 20);
    ScrollBox1 = new QScrollArea(defaultPage);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setGeometry(5, 35, 181, 161);
    auto* drives = new QWidget;
    drives->setObjectName("ScrollBox1Drives");
    drives->resize(181, 161);
    ScrollBox1->setWidget(drives);
    Image1 = Label("Image1", {}, defaultPage);
    Image1->setGeometry(195, 30, 128, 128);
    Image1->setPixmap(Picture("disks", QSize(128, 128)));
    Label1 = Label("Label1", "Select Secure Algorithm", defaultPage);
    Label1->move(40, 215);
    cmbAlg = new QComboBox(defaultPage);
    cmbAlg->setObjectName("cmbAlg");
    cmbAlg->setGeometry(40, 230, 251, 21);
    for (const wipe::WipeMethodInfo& method : wipe::WipeMethods()) {
        cmbAlg->addItem(Text(method.listText));
    }
    cmbAlg->setCurrentIndex(wipe::kDefaultWipeMethod);
    labRepeat = Label("labRepeat", "Repeat:", defaultPage);
    labRepeat->move(195, 165);
    cbRepeat = new QComboBox(defaultPage);
    cbRepeat->setObjectName("cbRepeat");
    cbRepeat->setGeometry(195, 180, 128, 21);
    // Choice 0 of this list means no repeat, because ScheduleRepeat returns at once for an index
    // of 0 or below.
    for (const char* choice : app::kRepeatChoices) {
        cbRepeat->addItem(choice);
    }
    cbRepeat->setToolTip(
        "Repeat the wipe of these drives with this method: the system starts it at this time of "
        "day, with no Quenlo program running meanwhile; a start missed while the computer was "
        "off is made up later.");
    bNext = Button("bNext", "Next >", defaultPage, QRect(107, 261, 118, 26));
    connect(bNext, &QPushButton::clicked, this, &TfrmDiskSpace::bNextClick);
    return defaultPage;
}

// The second page: the run, its log and its buttons.
QWidget* TfrmDiskSpace::MakeWipePage() {
    // Unlike the first page, this one uses a layout, so the estimate's height can change and the
    // log takes up the rest.
    auto* wipePage = new QWidget;
    wipePage->setObjectName("Wipe");
    auto* column = new QVBoxLayout(wipePage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* strip = new QFrame(wipePage);
    strip->setObjectName("panTitle");
    strip->setFixedHeight(31);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(2, 0, 2, 0);
    labPGLabel = Label("labPGLabel", "Wipe", strip);
    labPGLabel->setFixedWidth(191);
    QFont bold = labPGLabel->font();
    bold.setBold(true);
    labPGLabel->setFont(bold);
    labTime2 = Label("labTime2", "Elapsed time:", strip);
    labTime2->setFixedWidth(73);
    labTime = Label("labTime", ElapsedTimeText(0), strip);
    labTime->setFixedWidth(57);
    stripRow->addWidget(labPGLabel);
    stripRow->addStretch(1);
    stripRow->addWidget(labTime2);
    stripRow->addWidget(labTime);
    column->addWidget(strip);
    auto* line = new QFrame(wipePage);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    scrollEstimate = new QScrollArea(wipePage);
    scrollEstimate->setObjectName("scrollEstimate");
    scrollEstimate->setFrameShape(QFrame::NoFrame);
    scrollEstimate->setWidgetResizable(true);
    scrollEstimate->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollEstimate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The page's own background shows through, as behind the other labels.
    scrollEstimate->viewport()->setAutoFillBackground(false);
    labEstimate = Label("labEstimate", {}, scrollEstimate);
    labEstimate->setWordWrap(true);
    labEstimate->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollEstimate->setWidget(labEstimate);
    labEstimate->setAutoFillBackground(false);  // setWidget turned it on
    column->addWidget(scrollEstimate);
    panDisk = Label("panDisk", {}, wipePage);
    panDisk->setFixedHeight(25);
    column->addWidget(panDisk);
    pbWipe = new QProgressBar(wipePage);
    pbWipe->setObjectName("pbWipe");
    pbWipe->setFixedHeight(29);
    pbWipe->setRange(0, 100);
    pbWipe->setValue(0);
    pbWipe->setFormat("%p%");
    column->addWidget(pbWipe);
    // The log has 0 rows and 1 column. The 18-pixel row height set below is the row unit that
    // WholeRowsLog trims its viewport to.
    LV = new WholeRowsLog(0, 1, wipePage);
    LV->setObjectName("LV");
    LV->setHorizontalHeaderLabels({"Wipe messages"});
    LV->horizontalHeader()->resizeSection(0, 300);
    LV->horizontalHeader()->setStretchLastSection(true);
    LV->verticalHeader()->hide();
    LV->verticalHeader()->setDefaultSectionSize(18);
    LV->setShowGrid(true);
    LV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setIconSize(QSize(16, 16));
    // The selection stays shown when the list loses focus.
    QPalette colours = LV->palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    LV->setPalette(colours);
    // The log gives way to the estimate's notes down to a few rows.
    LV->setMinimumHeight(LV->horizontalHeader()->sizeHint().height() + 3 * 18);
    column->addWidget(LV, 1);
    auto* buttons = new QWidget(wipePage);
    buttons->setFixedHeight(40);
    bBack = Button("bBack", "<<", buttons, QRect(5, 7, 96, 26));
    bStart = Button("bStart", "Start", buttons, QRect(105, 7, 116, 26));
    // btnStop starts hidden in nearly the same place as bStart, so only one of the two buttons is
    // seen at a time.
    btnStop = Button("btnStop", "Stop", buttons, QRect(110, 7, 111, 26));
    btnStop->hide();
    connect(bBack, &QPushButton::clicked, this, &TfrmDiskSpace::bBackClick);
    connect(bStart, &QPushButton::clicked, this, &TfrmDiskSpace::bStartClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmDiskSpace::btnStopClick);
    column->addWidget(buttons);
    return wipePage;
}

TfrmDiskSpace::~TfrmDiskSpace() {
    // Never leave a run's thread a window that is gone: ask it to stop and
    // carry its steps out until its last one.
    stopRequested_ = true;
    // Events are processed in 50-millisecond slices until WipeThreadEnded clears runAlive_.
    // Leaving this loop any earlier would destroy the window while the run still refers to it.
    while (runAlive_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// The order matters: the drive rows must exist before CheckDrives can tick them, and exec blocks
// until the dialog closes.
void TfrmDiskSpace::ShowWizard(const std::string& checked) {
    Notebook1->setCurrentIndex(0);
    UcitajDrajvove();
    CheckDrives(checked);
    exec();
}

// Slot 0 is never filled. A row is matched by the first character of its label ("E:\"), so
// `letters` is a plain string of drive letters such as "CE".
void TfrmDiskSpace::CheckDrives(const std::string& letters) {
    for (std::size_t slot = 1; slot < kSlots; ++slot) {
        if (driveLabels[slot] != nullptr && driveChecks[slot] != nullptr &&
            letters.find(driveLabels[slot]->text().at(0).toLatin1()) != std::string::npos) {
            driveChecks[slot]->setChecked(true);
        }
    }
}

// The widgets of the previous listing are deleted, every slot is set back to null, and the rows
// are rebuilt from the current drive list.
void TfrmDiskSpace::UcitajDrajvove() {
    for (int slot = 0; slot < kSlots; ++slot) {
        delete driveLabels[static_cast<std::size_t>(slot)];
        delete driveChecks[static_cast<std::size_t>(slot)];
        driveLabels[static_cast<std::size_t>(slot)] = nullptr;
        driveChecks[static_cast<std::size_t>(slot)] = nullptr;
    }
    const std::string letters = tvAPIThing1.LogicalDrives();
    if (letters.size() > kMaximumDriveLetters) {
        return;
    }
    QWidget* box = ScrollBox1->widget();
    std::size_t slot = 1;
    int top = 15;
    for (const freespace::OfferedDrive& drive : freespace::OfferedDrives(letters, tvAPIThing1)) {
        auto* root = new QLabel(QString("%1:\\").arg(QChar(drive.letter)), box);
        root->setObjectName(QString("DriveLabel%1").arg(slot));
        root->setStyleSheet("background: white;");
        root->adjustSize();
        root->move(30, top);
        root->show();
        driveLabels[slot] = root;
        auto* check = new QCheckBox(Text(drive.caption), box);
        check->setObjectName(QString("DriveCheck%1").arg(slot));
        check->setStyleSheet("background: white;");
        check->adjustSize();
        // Every check box is placed after the width of the first label, so all of them line up in
        // one column whatever each label measures.
        check->move(30 + driveLabels[1]->width() + 10, top);
        check->show();
        driveChecks[slot] = check;
        top += 20;
        ++slot;
    }
    // The inner widget is at least as tall as the visible area and grows with the rows. For
    // example, ten drives end at top 215, which is more than 159, so the box scrolls.
    box->resize(ScrollBox1->width() - 2, std::max(top, ScrollBox1->height() - 2));
}

// Nothing moves on without a ticked drive. Otherwise the log, drive caption and bar are reset for
// a new round before the run page is shown.
void TfrmDiskSpace::bNextClick() {
    const bool anyChecked = std::any_of(driveChecks.begin(), driveChecks.end(),
                                        [](QCheckBox* box) { return box && box->isChecked(); });
    if (!anyChecked) {
        if (common::Prompts* prompts = common::CurrentPrompts()) {
            prompts->information("Please select disk to wipe.");
        }
        cmbAlg->setFocus();
        return;
    }
    const QString method = cmbAlg->currentText();
    labPGLabel->setText(method);
    LV->setRowCount(0);
    // A new round: nothing of the last wipe's drive and bar stays beside
    // "Waiting for start...".
    panDisk->clear();
    pbWipe->setRange(0, 100);
    pbWipe->setValue(0);
    AddLogLine("Algorithm: " + method.toStdString(), freespace::kInformationIcon);
    AddLogLine("Waiting for start...", freespace::kInformationIcon);
    ShowEstimate(cmbAlg->currentIndex());
    Notebook1->setCurrentIndex(1);
}

// Adds up the space free to the caller over the ticked drives and gathers each drive's reach note,
// one per line. It also stores the free bytes and the pass count that ShowMeasuredRate needs
// later.
void TfrmDiskSpace::ShowEstimate(int method) {
    std::uint64_t freeBytes = 0;
    estimateNotes_.clear();
    for (std::size_t slot = 1; slot < kSlots; ++slot) {
        if (driveChecks[slot] == nullptr || !driveChecks[slot]->isChecked()) {
            continue;
        }
        const char letter = driveLabels[slot]->text().at(0).toLatin1();
        if (const auto space = platform::GetDiskFreeSpaceEx(letter)) {
            freeBytes += space->freeToCaller;
        }
        if (const std::string reach = freespace::DriveReachText(letter); !reach.empty()) {
            estimateNotes_ += "\n" + reach;
        }
    }
    // The rate of the last finished fill on this machine, if any; nothing is
    // written to measure one (the drives are not the user's to write to yet,
    // and a slow medium would freeze the window). Once a fill runs, its own
    // rate replaces it (ShowMeasuredRate).
    estimateFreeBytes_ = freeBytes;
    estimatePasses_ = freespace::FillPassCount(method);
    SetEstimateText(
        Text(freespace::EstimateText(freeBytes, estimatePasses_,
                                     freespace::StoredWriteRate(app::ProgramRegistry())) +
             estimateNotes_));
}

// The label's height is worked out for the notebook's width, so the scroll area shows the whole
// text up to seven lines and scrolls for anything longer.
void TfrmDiskSpace::SetEstimateText(const QString& text) {
    labEstimate->setText(text);
    // The page's width is fixed: as tall as the text at that width, up to
    // seven lines; beyond that it scrolls.
    const int tallest = 7 * labEstimate->fontMetrics().lineSpacing();
    scrollEstimate->setFixedHeight(
        std::min(labEstimate->heightForWidth(Notebook1->width()), tallest));
}

// This relies on estimateFreeBytes_, estimatePasses_ and estimateNotes_ from the last
// ShowEstimate, so it must run after Next was pressed.
void TfrmDiskSpace::ShowMeasuredRate(double passBytesPerSecond) {
    SetEstimateText(
        Text(freespace::EstimateText(estimateFreeBytes_, estimatePasses_, passBytesPerSecond) +
             estimateNotes_));
}

void TfrmDiskSpace::bBackClick() {
    Notebook1->setCurrentIndex(0);
}

// The letters are gathered in slot order, which is the order OfferedDrives listed the drives in.
void TfrmDiskSpace::bStartClick() {
    if (runAlive_) {
        return;  // the run before is still using the window
    }
    stopRequested_ = false;
    std::string drives;
    for (std::size_t slot = 1; slot < kSlots; ++slot) {
        if (driveChecks[slot] != nullptr && driveChecks[slot]->isChecked()) {
            drives += driveLabels[slot]->text().at(0).toLatin1();
        }
    }
    StartWipe(drives);
}

// The repeat is scheduled, and the warnings of an earlier run are cleared, before anything is
// written. The recorder is keyed to the method index and only collects drive roots when a report
// is wanted.
void TfrmDiskSpace::StartWipe(const std::string& drives) {
    stopRequested_ = false;
    ScheduleRepeat(drives);
    warnings_.clear();
    recorder_ = std::make_unique<report::JobRecorder>(
        report::SettingsSetup("wipe-free", cmbAlg->currentIndex(), false));
    if (recorder_->wanted()) {
        std::vector<std::filesystem::path> roots;
        for (const char letter : drives) {
            if (const auto root = platform::DriveRootPath(letter)) {
                roots.push_back(*root);
            }
        }
        recorder_->AddDrivesUnder(roots);
    }
    freespace::DiskWiperServices services;
    services.registry = &app::ProgramRegistry();
    services.trimAfterFill = common::ActiveSettings.TrimFreeSpace;
    services.clusterTips = common::ActiveSettings.WipeClusterTips;
    // runAlive_ is set before Start so the window is held from the very first step. If Start
    // throws, it is cleared again and the exception passes on.
    runAlive_ = true;
    try {
        freespace::TDiskWiper::Start(drives, cmbAlg->currentIndex(), *this, windowThread_,
                                     std::move(services));
    } catch (...) {
        runAlive_ = false;
        throw;
    }
}

void TfrmDiskSpace::setSchedulerForTests(platform::TaskScheduler* scheduler) {
    testScheduler = scheduler;
}

// The task repeats at the current time of day. Each drive is named by its native root path, or by
// "E:\" when the letter stands for no folder. A failure to add the task only logs a warning and
// the wipe goes ahead.
void TfrmDiskSpace::ScheduleRepeat(const std::string& drives) {
    const int choice = cbRepeat->currentIndex();
    if (choice <= 0 || drives.empty()) {
        return;
    }
    app::RepeatedWipe wipe;
    wipe.every = app::kRepeatChoices[choice];
    const platform::SystemTime now = platform::systemServices().localTime();
    wipe.hour = now.hour;
    wipe.minute = now.minute;
    wipe.method = cmbAlg->currentIndex();
    if (common::ActiveSettings.KeepReports) {
        wipe.reportDir = common::ActiveSettings.ReportFolder;
    }
    for (const char letter : drives) {
        const auto root = platform::DriveRootPath(letter);
        wipe.drives.push_back(root ? platform::pathToNativeText(*root)
                                   : std::string(1, letter) + ":\\");
    }
    const platform::ScheduledTask task = app::RepeatedWipeTask(
        wipe, app::CommandLineToolBeside(platform::executablePath().parent_path()));
    platform::TaskScheduler& scheduler =
        testScheduler != nullptr ? *testScheduler : platform::systemTaskScheduler();
    std::string note;
    // file_exists gets its own wording, naming the task id already scheduled; any other error
    // shows its system message.
    if (const std::error_code error = scheduler.add(task, note)) {
        AddLogLine("Cannot repeat the wipe: " +
                       (error == std::errc::file_exists
                            ? std::string("the same repeat is scheduled already (") + task.id + ")"
                            : error.message()),
                   freespace::kWarningIcon);
        return;
    }
    // "Quenlo: wipe the free space of E:\ weekly (Mondays) at 14:05"
    const std::string what = task.description.substr(task.description.find(':') + 2);
    AddLogLine("Scheduled to repeat: " + what + ".", freespace::kInformationIcon);
    if (!note.empty()) {
        AddLogLine("Note: " + note, freespace::kInformationIcon);
    }
}

// Adds one report row per drive, and only when a report is wanted. A negative byte count is
// recorded as 0. A stop marks the drive as kept with the reason "cancelled by the user"; a failure
// records the warnings logged so far as its reason.
void TfrmDiskSpace::DriveDone(char letter, bool wiped, std::int64_t bytesWritten) {
    if (!recorder_ || !recorder_->wanted()) {
        return;
    }
    report::EntryRecord entry;
    entry.path = platform::DriveRootPath(letter).value_or(std::filesystem::path());
    entry.kind = "free-space";
    entry.bytesWritten = static_cast<std::uint64_t>(std::max<std::int64_t>(bytesWritten, 0));
    if (!wiped || stopRequested_) {
        entry.outcome = stopRequested_ ? report::Outcome::Kept : report::Outcome::Failed;
        entry.reasonText = stopRequested_ ? "cancelled by the user" : warnings_;
    }
    recorder_->AddEntry(std::move(entry));
}

// This only sets the flag; nothing is halted here. The destructor and DriveDone also read it.
void TfrmDiskSpace::btnStopClick() {
    stopRequested_ = true;
}

void TfrmDiskSpace::Notebook1PageChanged(int page) {
    if (page == 1) {
        bStart->setFocus();
    }
}

void TfrmDiskSpace::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmDiskSpace::FormShow() {
    stopRequested_ = false;
}

// Closing is refused while either flag says a run is under way; the user is told to stop it first.
bool TfrmDiskSpace::FormCloseQuery() {
    if (!wipeRunning_ && !runAlive_) {
        return true;
    }
    if (common::Prompts* prompts = common::CurrentPrompts()) {
        prompts->information("Wipe is still runing, please stop Wipe process first.");
    }
    return false;
}

// Every way of closing the dialog goes through this, so a running wipe keeps the window open.
// FormClose runs only after the dialog has really closed.
void TfrmDiskSpace::done(int result) {
    if (!FormCloseQuery()) {
        return;
    }
    QDialog::done(result);
    FormClose();
}

// Clears the global pointer if it still names this window, and schedules deletion rather than
// deleting at once, because this call runs inside the window's own handler.
void TfrmDiskSpace::FormClose() {
    if (frmDiskSpace == this) {
        frmDiskSpace = nullptr;
    }
    deleteLater();
    if (frmMain != nullptr) {
        frmMain->show();
    }
}

void TfrmDiskSpace::SetDiskCaption(std::string_view caption) {
    panDisk->setText(Text(caption));
}

// The icon is kept in UserRole beside the text. Warning lines are joined with "; " into warnings_,
// which becomes DriveDone's failure reason and decides the report's exit code.
void TfrmDiskSpace::AddLogLine(std::string_view caption, int icon) {
    const int row = LV->rowCount();
    LV->insertRow(row);
    auto* item = new QTableWidgetItem(LogIcon(icon), Text(caption));
    item->setData(Qt::UserRole, icon);
    LV->setItem(row, 0, item);
    LV->scrollToBottom();
    if (icon == freespace::kWarningIcon) {
        warnings_ += (warnings_.empty() ? "" : "; ") + std::string(caption);
    }
}

void TfrmDiskSpace::SetProgressRange(std::int64_t minimum, std::int64_t maximum) {
    pbWipe->setRange(ClampToInt(minimum), ClampToInt(maximum));
}

void TfrmDiskSpace::SetProgressPosition(std::int64_t position) {
    pbWipe->setValue(ClampToInt(position));
}

// The clock restarts at 00:00:00, and Timer1 updates the label once a second from then on.
void TfrmDiskSpace::StartElapsedTime() {
    elapsed_.start();
    labTime->setText(ElapsedTimeText(0));
    Timer1->start();
}

// Once the wipe has ended a forecast of its length means nothing: the
// estimate gives way to how long it took (the notes on what the drives keep
// stay).
void TfrmDiskSpace::WipeThreadEnded() {
    // Clearing the flag first ends the destructor's wait and lets Start be used again. The report
    // then finishes with code 1 when any warning was logged and 0 otherwise.
    runAlive_ = false;
    if (recorder_) {
        if (const std::string error = recorder_->Finish(warnings_.empty() ? 0 : 1);
            !error.empty()) {
            AddLogLine("The report was not written: " + error, freespace::kWarningIcon);
        }
        recorder_.reset();
    }
    // The elapsed time is in milliseconds, so dividing by 1000 gives seconds. A clock that was
    // never started counts as 0.
    SetEstimateText(QStringLiteral("The wipe ended after %1.")
                        .arg(ElapsedTimeText(elapsed_.isValid() ? elapsed_.elapsed() / 1000 : 0)) +
                    Text(estimateNotes_));
}

// The label is taken from the clock itself, so a late tick does not make the time drift.
void TfrmDiskSpace::Timer1Timer() {
    labTime->setText(ElapsedTimeText(elapsed_.elapsed() / 1000));
}

}  // namespace quenlo::gui
