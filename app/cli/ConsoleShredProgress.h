#pragma once

// The progress of a Shred job on a console, standing where the progress
// window stands: on a terminal a live status line (file n of m, pass p of P,
// bytes, rate, time left, the file's name); without one a plain line per
// file; quiet, nothing. In every mode it is also where the job notices
// Ctrl-C: each time the job lets pending messages run, an interrupt turns
// into the cancel request the progress window's Cancel button makes.

#include <cstdint>
#include <string>

#include "app/cli/ConsoleOutput.h"
#include "platform/Clock.h"
#include "wipe/ShredProgress.h"

namespace quenlo::cli {

enum class ProgressMode { Live, Lines, Quiet };

using wipe::ShredWorkload;

class ConsoleShredProgress : public wipe::ShredProgress {
public:
    // `interruptCount` counts the interrupts (Ctrl-C) the user gave; null: none.
    ConsoleShredProgress(ConsoleOutput& output, ProgressMode mode, ShredWorkload workload,
                         platform::Clock& clock, int (*interruptCount)());

    // Bytes written so far (all passes), as far as the pass bars tell.
    std::uint64_t bytesDone() const { return tally_.done(); }
    void setWorkload(const ShredWorkload& workload) override { tally_.setWorkload(workload); }

    // wipe::ShredProgress: each file's passes
    void setPassText(std::string_view text) override;
    void startPassBar(std::int64_t maximum) override;
    void setPassPosition(std::int64_t position) override;
    void fileBegun() override;
    void passWritten(int pass, std::uint64_t bytes) override;
    void processPendingMessages() override;

    // wipe::ShredProgress: the job
    void showWindow() override {}
    void closeWindow() override { output_.clearStatus(); }
    void startJobBar(std::int64_t) override {}
    void setJobPosition(std::int64_t) override {}
    void resetPassPosition() override {}
    void setFolderText(const std::string&) override {}
    void setTitleText(const std::string& text) override;
    void setProcessedText(const std::string&) override {}

    // The status line as it stands (for a terminal), whether shown or not.
    std::string statusText();

private:
    void redraw(bool force);
    double seconds();

    ConsoleOutput& output_;
    ProgressMode mode_;
    wipe::ShredTally tally_;
    platform::Clock& clock_;
    int (*interruptCount_)();
    int interruptsSeen_ = 0;

    std::string name_;
    bool lineDue_ = false;  // Lines mode: the file begun is not printed yet
    bool started_ = false;
    std::uint32_t startTick_ = 0;
    std::uint32_t lastDraw_ = 0;
};

}  // namespace quenlo::cli
