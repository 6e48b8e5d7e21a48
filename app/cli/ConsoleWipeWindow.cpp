/*
 * Plays the wipe page's part on a console. Log lines are printed as they come; in Quiet mode only
 * warnings appear, on standard error. The progress range and position give a fraction that Live
 * mode draws on the status line at most every 200 ms, or at once after a caption or log line.
 * Lines mode prints the caption with each new tenth. Drive results and warning lines are kept for
 * the caller to read after the run.
 */
#include "app/cli/ConsoleWipeWindow.h"

#include <algorithm>

namespace quenlo::cli {

ConsoleWipeWindow::ConsoleWipeWindow(ConsoleOutput& output, ProgressMode mode,
                                     platform::Clock& clock, std::string program)
    : output_(output), mode_(mode), clock_(clock), program_(std::move(program)) {}

void ConsoleWipeWindow::SetWipeRunning(bool running) {
    running_ = running;
    if (running) {
        // Each run starts its tenth lines from zero again.
        tenthsShown_ = 0;
    } else {
        output_.clearStatus();
    }
}

void ConsoleWipeWindow::SetDiskCaption(std::string_view caption) {
    caption_ = caption;
    redraw(true);
}

void ConsoleWipeWindow::DriveDone(char letter, bool wiped, std::int64_t bytesWritten) {
    driveResults_.push_back({letter, wiped, bytesWritten});
}

void ConsoleWipeWindow::AddLogLine(std::string_view caption, int icon) {
    const std::string text = Printable(caption);
    // Warnings are counted and kept in every mode, Quiet included.
    if (icon == freespace::kWarningIcon) {
        ++warnings_;
        warningLines_.push_back(text);
        if (mode_ == ProgressMode::Quiet) {
            output_.errorLine(program_ + ": warning: " + text);
        } else {
            output_.line("warning: " + text);
        }
    } else if (mode_ != ProgressMode::Quiet) {
        output_.line(text);
    }
    // Printing a line erased the status, so it is drawn again at once.
    redraw(true);
}

void ConsoleWipeWindow::SetProgressRange(std::int64_t minimum, std::int64_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    redraw(false);
}

double ConsoleWipeWindow::fraction() const {
    // An empty or inverted range reads as 0 rather than dividing by zero.
    if (maximum_ <= minimum_) {
        return 0.0;
    }
    return std::clamp(
        static_cast<double>(position_ - minimum_) / static_cast<double>(maximum_ - minimum_), 0.0,
        1.0);
}

void ConsoleWipeWindow::SetProgressPosition(std::int64_t position) {
    position_ = position;
    if (mode_ == ProgressMode::Lines && running_) {
        // With range 0..1000 and position 350, tenths is 3 and "caption 30%" is printed. A jump
        // from 10% to 40% prints only 40%, and 100% is never printed.
        const int tenths = static_cast<int>(fraction() * 10.0);
        if (tenths > tenthsShown_ && tenths < 10) {
            tenthsShown_ = tenths;
            output_.line(caption_ + " " + std::to_string(tenths * 10) + "%");
        }
    }
    redraw(false);
}

void ConsoleWipeWindow::StartElapsedTime() {
    timing_ = true;
    startTick_ = clock_.tickCount();
    elapsedMs_ = 0;
}

void ConsoleWipeWindow::WipeThreadEnded() {
    ended_ = true;
    output_.clearStatus();
}

void ConsoleWipeWindow::redraw(bool force) {
    if (mode_ != ProgressMode::Live || !running_) {
        return;
    }
    const std::uint32_t now = clock_.tickCount();
    if (timing_) {
        // Elapsed time moves only between Start and StopElapsedTime, and only while Live redraws
        // run.
        elapsedMs_ = now - startTick_;
    }
    if (!force && now - lastDraw_ < 200) {
        return;
    }
    lastDraw_ = now;
    const double done = fraction();
    const double elapsed = elapsedMs_ / 1000.0;
    // Time left is extrapolated from the elapsed time: 30 s at 25% gives 30 × 0.75 / 0.25 = 90 s.
    // Below 1% done it stays unknown.
    const double left = done > 0.01 ? elapsed * (1.0 - done) / done : -1.0;
    output_.status(BarText(done, 12) + " " + std::to_string(static_cast<int>(done * 100.0)) +
                   "%  " + caption_ + "  " + ClockText(elapsed) + " elapsed  " + ClockText(left) +
                   " left" + (stopRequested_ ? "  stopping..." : ""));
}

}  // namespace quenlo::cli
