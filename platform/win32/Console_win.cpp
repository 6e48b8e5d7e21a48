/*
 * Answers console questions for the Windows layer and turns Ctrl+C, Ctrl+Break and console close
 * into a counter. CatchInterrupts installs OnControl, OnControl increments the atomic interrupts,
 * and InterruptCount reads it, so callers poll for interrupts instead of being stopped. The
 * counter is atomic because Windows runs console handlers on a thread of their own.
 */
#include <atomic>

#include "platform/Console.h"
#include "platform/win32/WinText.h"

namespace quenlo::platform {
namespace {

std::atomic<int> interrupts{0};

HANDLE StreamHandle(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input:
            return ::GetStdHandle(STD_INPUT_HANDLE);
        case StandardStream::Output:
            return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case StandardStream::Error:
            return ::GetStdHandle(STD_ERROR_HANDLE);
    }
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI OnControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        interrupts.fetch_add(1);
        return TRUE;  // handled: the process goes on and cleans up
    }
    return FALSE;
}

}  // namespace

bool IsTerminal(StandardStream stream) {
    DWORD mode = 0;
    const HANDLE handle = StreamHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(StreamHandle(StandardStream::Error), &info)) {
        return 80;
    }
    // This is the width of the visible window, not of the buffer: Left 0 and Right 119 give 120. A
    // failed call or a non-positive width falls back to 80.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
}

void CatchInterrupts() {
    // The static means the handler is installed on the first call only.
    static const bool installed = ::SetConsoleCtrlHandler(&OnControl, TRUE) != 0;
    (void)installed;
}

void IgnoreClosedOutput() {}

void UseUtf8Console() {
    ::SetConsoleOutputCP(CP_UTF8);
}

int InterruptCount() {
    return interrupts.load();
}

}  // namespace quenlo::platform
