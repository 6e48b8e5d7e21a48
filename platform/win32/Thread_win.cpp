/*
 * Lowers the calling thread's priority to below normal, and sleeps for a given number of
 * milliseconds, each through its Win32 counterpart.
 */
#include "platform/Thread.h"
#include "platform/win32/WinText.h"

namespace quenlo::platform {

void LowerCurrentThreadPriority() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

void Sleep(std::chrono::milliseconds duration) {
    ::Sleep(static_cast<DWORD>(duration.count()));
}

}  // namespace quenlo::platform
