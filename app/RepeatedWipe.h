#pragma once

// A free-space wipe that the system repeats (platform::TaskScheduler): the
// task that runs `quenlo-cli wipe-free` unattended, as the command line's
// `schedule add` and the wizard's "Repeat" both make it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Scheduler.h"

namespace quenlo::app {

// The wizard's choices, in its order.
inline constexpr const char* kRepeatChoices[] = {"never", "daily", "weekly", "monthly"};

struct RepeatedWipe {
    std::string every;  // "daily", "weekly", "monthly"
    int hour = 3;
    int minute = 0;
    // The drives' roots, as the wipe finds them again at each run: on
    // Linux the mount points (letters follow the mount order), on Windows
    // "E:\".
    std::vector<std::string> drives;
    std::optional<std::int32_t> method;  // none: the stored setting at each run
    std::string reportDir;               // a report of each run goes there
    bool reportNames = false;
};

// The task: id "wipe-free-DRIVES-EVERY-HHMM" (one schedule a drive set and
// time), a description that says all of it, and the command line.
platform::ScheduledTask RepeatedWipeTask(const RepeatedWipe& wipe,
                                         const std::filesystem::path& commandLineTool);

// quenlo-cli beside a program in `programFolder`, with the running
// program's own extension (".exe" on Windows).
std::filesystem::path CommandLineToolBeside(const std::filesystem::path& programFolder);

}  // namespace quenlo::app
