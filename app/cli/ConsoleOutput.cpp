/*
 * Writes whole lines to an output or an error stream and, when live, keeps one status line on the
 * error stream that is erased before any line is written, so lines and status never share a row.
 * It also formats the status pieces: a duration as a clock, a fraction as a bar, and a name as
 * readable text.
 */
#include "app/cli/ConsoleOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ReadableName.h"

namespace quenlo::cli {

// Columns are raised to at least 20, so the status cut at columns - 1 always keeps some text.
ConsoleOutput::ConsoleOutput(std::ostream& out, std::ostream& error, bool live, int columns)
    : out_(out), error_(error), live_(live), columns_(std::max(columns, 20)) {}

ConsoleOutput::~ConsoleOutput() {
    // Erasing here keeps a half-drawn status from staying behind the shell prompt.
    clearStatus();
}

void ConsoleOutput::line(std::string_view text) {
    clearStatus();
    out_ << text << '\n' << std::flush;
}

void ConsoleOutput::errorLine(std::string_view text) {
    clearStatus();
    // Flushing standard output first keeps earlier lines above this one when both streams share a
    // terminal.
    out_ << std::flush;
    error_ << text << '\n' << std::flush;
}

void ConsoleOutput::status(std::string_view text) {
    if (!live_) {
        return;
    }
    // One column short of the width, so the terminal never wraps the line.
    const std::string shown = Printable(text).substr(0, static_cast<std::size_t>(columns_ - 1));
    // "\r" returns to the first column and "\x1b[K" erases the rest of the row, which removes
    // whatever a longer earlier status left there.
    error_ << '\r' << shown << "\x1b[K" << std::flush;
    statusShown_ = true;
}

void ConsoleOutput::clearStatus() {
    if (statusShown_) {
        error_ << "\r\x1b[K" << std::flush;
        statusShown_ = false;
    }
}

std::string ClockText(double seconds) {
    // The negated test also catches NaN; anything past 1e9 seconds reads as unknown too, which
    // keeps llround in range.
    if (!(seconds >= 0.0) || seconds > 1e9) {
        return "--:--";
    }
    const auto whole = static_cast<long long>(std::llround(seconds));
    char text[32];
    // 3723 s gives "1:02:03"; 187 s gives "3:07".
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string BarText(double fraction, int width) {
    const int inner = std::max(width - 2, 1);
    const double clamped = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    // For fraction 0.5 and width 12, inner is 10 and filled is 5, giving "[=====>    ]"; at 1.0 no
    // arrow is drawn: "[==========]".
    const int filled = static_cast<int>(clamped * inner);
    std::string bar = "[";
    bar.append(static_cast<std::size_t>(filled), '=');
    if (filled < inner) {
        bar += '>';
        bar.append(static_cast<std::size_t>(inner - filled - 1), ' ');
    }
    return bar + "]";
}

std::string Printable(std::string_view text) {
    return platform::ReadableName(text);
}

}  // namespace quenlo::cli
