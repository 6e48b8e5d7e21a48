#pragma once

// The Shred progress window: job progress (folder, file, "n  of  m", the job
// bar), pass progress (the pass bar and the method and pass text) and Cancel.

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "wipe/ShredProgress.h"

namespace quenlo::gui {

// A progress bar whose range may exceed what the widget holds: values are
// scaled down to fit, so a file of any size moves it smoothly.
class ScaledBar {
public:
    explicit ScaledBar(QProgressBar* bar) : bar_(bar) {}
    void setRange(std::int64_t minimum, std::int64_t maximum);
    void setPosition(std::int64_t position);
    std::int64_t maximum() const { return maximum_; }

private:
    QProgressBar* bar_;
    std::int64_t maximum_ = 100;
    std::int64_t divisor_ = 1;
};

class TfrmShred : public QWidget, public wipe::ShredProgress {
    Q_OBJECT
public:
    TfrmShred();
    ~TfrmShred() override;
    void FormCreate() {}

    // The members, in the order the window declares them.
    QProgressBar* ProgressBar1;
    QLabel* labTitle;
    QLabel* labFolder;
    QLabel* labProcessed;
    QLabel* labMetod;
    QPushButton* btnCancel;
    QProgressBar* ProgressBar2;
    QFrame* Bevel1;

    ScaledBar& passBar() { return passBar_; }
    ScaledBar& jobBar() { return jobBar_; }

    // Sets ShredCancelled, nothing else.
    void btnCancelClick();

    // wipe::ShredProgress: each file's passes
    void setPassText(std::string_view text) override;
    void startPassBar(std::int64_t maximum) override;
    void setPassPosition(std::int64_t position) override;
    void fileBegun() override;
    void passWritten(int pass, std::uint64_t bytes) override;
    void processPendingMessages() override;

    // wipe::ShredProgress: the job
    void showWindow() override;
    void closeWindow() override;
    void startJobBar(std::int64_t count) override;
    // From here on the job bar measures the bytes of every pass (the files
    // begun, where they hold no bytes) instead of the listed entries.
    void setWorkload(const wipe::ShredWorkload& workload) override;
    void setJobPosition(std::int64_t position) override;
    void resetPassPosition() override;
    void setFolderText(const std::string& text) override;
    void setTitleText(const std::string& text) override;
    void setProcessedText(const std::string& text) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowJobDone();

    ScaledBar passBar_;
    ScaledBar jobBar_;
    wipe::ShredTally tally_;
    bool measuredByWorkload_ = false;
};

}  // namespace quenlo::gui
