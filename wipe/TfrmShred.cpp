/*
 * Builds the Shred progress dialog from Qt widgets at fixed places and implements ShredProgress on
 * it, registering itself in CurrentShredServices for as long as it exists. Two ScaledBar wrappers
 * map 64-bit ranges onto the int-ranged QProgressBars. The job bar runs in one of two modes:
 * counted by setJobPosition after startJobBar, or, after setWorkload, by the ShredTally's bytes,
 * fed by pass positions, file starts and pass ends. Cancel only sets the process-wide
 * ShredCancelled flag, and closing the window only hides it.
 */
#include "wipe/TfrmShred.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <limits>

#include "app/gui/Skin.h"
#include "wipe/ShredState.h"

namespace quenlo::gui {

// The divisor brings the maximum within int. For example, 5,000,000,000 against a limit of
// 2,147,483,647 gives 2 + 1 = 3, so the range becomes 0..1,666,666,666. maximum_ and divisor_ are
// stored before the empty-range return, so setPosition still clamps against them.
void ScaledBar::setRange(std::int64_t minimum, std::int64_t maximum) {
    maximum_ = maximum;
    constexpr std::int64_t kLimit = std::numeric_limits<int>::max();
    divisor_ = maximum > kLimit ? maximum / kLimit + 1 : 1;
    if (maximum <= minimum) {
        // Qt draws a range of 0 to 0 as a busy indicator; an empty bar is
        // what a pass over nothing shows.
        bar_->setRange(0, 1);
        bar_->setValue(0);
        return;
    }
    bar_->setRange(static_cast<int>(minimum / divisor_), static_cast<int>(maximum / divisor_));
}

void ScaledBar::setPosition(std::int64_t position) {
    // The position is clamped to 0..maximum_ in unscaled units before it is divided, so values
    // past either end pin the bar there. With a maximum of 0 every position becomes 0, and the
    // 0..1 bar stays empty.
    bar_->setValue(static_cast<int>(std::clamp<std::int64_t>(position, 0, maximum_) / divisor_));
}

namespace {
QLabel* MakeLabel(QWidget* parent, const char* name, QRect place) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(place);
    return label;
}

QProgressBar* MakeBar(QWidget* parent, const char* name, QRect place) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setGeometry(place);
    bar->setTextVisible(false);
    // Starts the bar empty on 0..100 until a ScaledBar sets its real range.
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}
}  // namespace

TfrmShred::TfrmShred()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowMinimizeButtonHint),
      ProgressBar1(nullptr),
      passBar_(nullptr),
      jobBar_(nullptr) {
    setObjectName("frmShred");
    setWindowTitle("Quenlo");
    setFixedSize(434, 199);
    // The bevel is made first so that it lies beneath the labels and bars.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setGeometry(5, 10, 421, 146);
    ProgressBar1 = MakeBar(this, "ProgressBar1", {16, 105, 401, 21});
    labTitle = MakeLabel(this, "labTitle", {16, 59, 225, 13});
    labFolder = MakeLabel(this, "labFolder", {15, 16, 402, 33});
    labFolder->setWordWrap(true);
    labFolder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labProcessed = MakeLabel(this, "labProcessed", {248, 59, 169, 13});
    labProcessed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labMetod = MakeLabel(this, "labMetod", {16, 127, 395, 13});
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(341, 165, 81, 25);
    ProgressBar2 = MakeBar(this, "ProgressBar2", {16, 75, 401, 21});
    setTabOrder(ProgressBar1, btnCancel);
    setTabOrder(btnCancel, ProgressBar2);
    // The wrappers are rebuilt around the real bars, because the members were first built with
    // null pointers before the bars existed.
    passBar_ = ScaledBar(ProgressBar1);
    jobBar_ = ScaledBar(ProgressBar2);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmShred::btnCancelClick);
    ApplyDialogSkin(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // While this window exists, shredding reports into it.
    wipe::CurrentShredServices().progress = this;
}

TfrmShred::~TfrmShred() {
    // The registration is cleared only if it still points here, so a newer window's registration
    // is not undone.
    if (wipe::CurrentShredServices().progress == this) {
        wipe::CurrentShredServices().progress = nullptr;
    }
}

void TfrmShred::btnCancelClick() {
    // The running job sees the flag only when it checks it. processPendingMessages is what lets
    // this click be delivered while a job runs.
    wipe::ShredCancelled = true;
}

void TfrmShred::setPassText(std::string_view text) {
    // The pass text is decoded as UTF-8, unlike the job texts below, which carry file names as
    // their bytes.
    labMetod->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TfrmShred::startPassBar(std::int64_t maximum) {
    passBar_.setRange(0, maximum);
    passBar_.setPosition(0);
    // Resets the tally's KB baseline, so the next positions count from 0 for this pass.
    tally_.passStarted();
}

void TfrmShred::setPassPosition(std::int64_t position) {
    passBar_.setPosition(position);
    // The tally gets the raw KB position, not the scaled widget value.
    tally_.passPosition(position);
    ShowJobDone();
}

void TfrmShred::fileBegun() {
    tally_.fileBegun();
    ShowJobDone();
}

void TfrmShred::passWritten(int pass, std::uint64_t bytes) {
    tally_.passWritten(pass, bytes);
    ShowJobDone();
}

void TfrmShred::ShowJobDone() {
    // In workload mode the bar shows bytes done, or files begun when the workload has no bytes,
    // matching the range setWorkload chose. In count mode nothing happens here.
    if (measuredByWorkload_) {
        jobBar_.setPosition(tally_.total() > 0 ? static_cast<std::int64_t>(tally_.done())
                                               : tally_.fileNumber());
    }
}

void TfrmShred::processPendingMessages() {
    QCoreApplication::processEvents();
}

void TfrmShred::showWindow() {
    show();
    raise();
}

void TfrmShred::closeWindow() {
    // close() passes through closeEvent, which only hides the window, so the object and its
    // registration stay.
    close();
}

void TfrmShred::startJobBar(std::int64_t count) {
    measuredByWorkload_ = false;
    jobBar_.setPosition(1);
    jobBar_.setRange(0, count);
}

// The tally is replaced whole, so counts from an earlier job do not carry over. For example,
// 1,048,576 bytes at 3 passes gives a range of 0..3,145,728, while a workload of zero bytes ranges
// over its file count.
void TfrmShred::setWorkload(const wipe::ShredWorkload& workload) {
    tally_ = {};
    tally_.setWorkload(workload);
    measuredByWorkload_ = true;
    jobBar_.setRange(
        0, tally_.total() > 0 ? static_cast<std::int64_t>(tally_.total()) : workload.files);
    jobBar_.setPosition(0);
}

void TfrmShred::setJobPosition(std::int64_t position) {
    // One folder of 20,000 files is one listed entry: the bar would be full
    // from its first file.
    if (!measuredByWorkload_) {
        jobBar_.setPosition(position);
    }
}

// Only the widget is reset; the tally keeps what it has counted.
void TfrmShred::resetPassPosition() {
    passBar_.setPosition(0);
}

// Job texts carry file names as their bytes; shown the way the system decodes them.
static QString Native(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

void TfrmShred::setFolderText(const std::string& text) {
    labFolder->setText(Native(text));
}

void TfrmShred::setTitleText(const std::string& text) {
    labTitle->setText(Native(text));
}

void TfrmShred::setProcessedText(const std::string& text) {
    labProcessed->setText(Native(text));
}

void TfrmShred::closeEvent(QCloseEvent* event) {
    // The window is kept for the whole run and only hidden.
    hide();
    // Accepting lets the close go ahead, which for this widget means it is hidden, not destroyed.
    event->accept();
}

}  // namespace quenlo::gui
