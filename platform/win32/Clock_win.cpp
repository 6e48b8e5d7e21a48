/*
 * Provides the Windows clock: systemClock returns one static WindowsClock, which reads
 * GetTickCount64 and QueryPerformanceCounter.
 */
#include "platform/Clock.h"
#include "platform/win32/WinText.h"

namespace quenlo::platform {
namespace {

class WindowsClock final : public Clock {
public:
    // The 64-bit millisecond count is cut to its low 32 bits, so the value wraps to zero about
    // every 49.7 days.
    std::uint32_t tickCount() override { return static_cast<std::uint32_t>(::GetTickCount64()); }
    bool performanceCounter(std::int64_t& value) override {
        LARGE_INTEGER counter;
        if (!::QueryPerformanceCounter(&counter)) {
            return false;
        }
        value = counter.QuadPart;
        return true;
    }
};

}  // namespace

Clock& systemClock() {
    static WindowsClock clock;
    return clock;
}

}  // namespace quenlo::platform
