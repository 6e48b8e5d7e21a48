/*
 * Turns a Shred job's progress calls into console output. Each call feeds the ShredTally and then
 * asks for a redraw, which draws the status line only in Live mode and at most once every 100 ms.
 * In Lines mode one line per file is printed, when the title arrives after fileBegun.
 * processPendingMessages also polls the interrupt counter and raises wipe::ShredCancelled. The
 * clock starts at the first file, so the rate and the time left measure writing only.
 */
#include "app/cli/ConsoleShredProgress.h"

#include <algorithm>

#include "freespace/WipeEstimate.h"
#include "wipe/ShredState.h"

namespace quenlo::cli {
namespace {

// The status line is drawn again at most this often.
constexpr std::uint32_t kRedrawMilliseconds = 100;

}  // namespace

ConsoleShredProgress::ConsoleShredProgress(ConsoleOutput& output, ProgressMode mode,
                                           ShredWorkload workload, platform::Clock& clock,
                                           int (*interruptCount)())
    : output_(output),
      mode_(mode),
      clock_(clock),
      interruptCount_(interruptCount),
      interruptsSeen_(interruptCount ? interruptCount() : 0) {
    tally_.setWorkload(workload);
}

double ConsoleShredProgress::seconds() {
    return static_cast<double>(clock_.tickCount() - startTick_) / 1000.0;
}

// A file is counted when it begins, once (ShredTally); the name shown is
// the one being written.
void ConsoleShredProgress::fileBegun() {
    tally_.fileBegun();
    lineDue_ = true;
    if (!started_) {
        started_ = true;
        // Only the first file sets the start tick.
        startTick_ = clock_.tickCount();
    }
}

void ConsoleShredProgress::setTitleText(const std::string& text) {
    constexpr std::string_view kPrefix = "File: ";
    // rfind from position 0 only matches a leading prefix: "File: a.txt" becomes "a.txt", and any
    // other title is kept whole.
    name_ = text.rfind(kPrefix, 0) == 0 ? text.substr(kPrefix.size()) : text;
    // lineDue_ lets a file print once even if its title is set again.
    if (mode_ == ProgressMode::Lines && lineDue_) {
        output_.line("shredding " + std::to_string(tally_.fileNumber()) + " of " +
                     std::to_string(tally_.workload().files) + ": " + Printable(name_));
    }
    lineDue_ = false;
    redraw(false);  // many small files must not flood the terminal
}

void ConsoleShredProgress::setPassText(std::string_view) {}

void ConsoleShredProgress::startPassBar(std::int64_t) {
    tally_.passStarted();
    redraw(false);
}

void ConsoleShredProgress::passWritten(int pass, std::uint64_t bytes) {
    tally_.passWritten(pass, bytes);
    redraw(false);
}

void ConsoleShredProgress::setPassPosition(std::int64_t position) {
    tally_.passPosition(position);
    redraw(false);
}

void ConsoleShredProgress::processPendingMessages() {
    // Each new interrupt is noticed by comparing with the last count seen. Only the first one sets
    // the cancel flag and prints; later ones update the count only.
    if (interruptCount_ != nullptr && interruptCount_() != interruptsSeen_) {
        interruptsSeen_ = interruptCount_();
        if (!wipe::ShredCancelled.load()) {
            wipe::ShredCancelled = true;
            output_.errorLine("quenlo-cli: stopping at the user's request");
        }
    }
    redraw(false);
}

std::string ConsoleShredProgress::statusText() {
    const std::uint64_t total = tally_.total();
    const std::uint64_t done = tally_.done();
    const double fraction = tally_.fraction();
    const double elapsed = started_ ? seconds() : 0.0;
    // The rate waits for 0.2 s of writing to avoid wild early figures. A time left of -1 makes
    // ClockText show "--:--", and the total >= done test keeps the unsigned subtraction from
    // wrapping. For example, 50 MB done in 10 s gives 5 MB/s, and with 150 MB in total that leaves
    // 20 s, shown as "0:20".
    const double rate = elapsed > 0.2 ? static_cast<double>(done) / elapsed : 0.0;
    const double left =
        rate > 0.0 && total >= done ? static_cast<double>(total - done) / rate : -1.0;
    std::string text =
        BarText(fraction, 12) + " " + std::to_string(static_cast<int>(fraction * 100.0)) +
        "%  file " + std::to_string(tally_.fileNumber()) + "/" +
        std::to_string(tally_.workload().files) + "  pass " + std::to_string(tally_.pass()) + "/" +
        std::to_string(tally_.workload().passes) + "  " + freespace::SizeText(done) + " of " +
        freespace::SizeText(total) + "  " +
        (rate > 0.0 ? freespace::SizeText(static_cast<std::uint64_t>(rate)) + "/s" : "--/s") +
        "  " + ClockText(left) + " left  " + name_;
    return text;
}

void ConsoleShredProgress::redraw(bool force) {
    // Nothing is drawn before the first file begins, so no zeroed status appears.
    if (mode_ != ProgressMode::Live || !started_) {
        return;
    }
    const std::uint32_t now = clock_.tickCount();
    // Both ticks are 32-bit unsigned, so the difference stays correct across a wrap of the tick
    // count.
    if (!force && now - lastDraw_ < kRedrawMilliseconds) {
        return;
    }
    lastDraw_ = now;
    output_.status(statusText());
}

}  // namespace quenlo::cli
