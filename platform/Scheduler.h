#pragma once

// Jobs the system starts again and again with no program of ours resident:
// systemd user timers on Linux (~/.config/systemd/user/quenlo-ID.timer and
// .service, Persistent=true so a missed run starts at the next boot),
// tasks of the Task Scheduler under \Quenlo on Windows (started when
// available after a missed start).

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quenlo::platform {

struct ScheduledTask {
    std::string id;  // letters, digits and '-' only
    std::string description;
    std::string every;  // "daily", "weekly" (Mondays), "monthly" (the 1st)
    int hour = 3;
    int minute = 0;
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

class TaskScheduler {
public:
    virtual ~TaskScheduler() = default;
    // Adds the task (replacing none: an id in use is an error). `note` is
    // what the user should know of it beyond success (on Linux, that no
    // user manager runs now, so the timer starts with the next login).
    virtual std::error_code add(const ScheduledTask& task, std::string& note) = 0;
    // The tasks added, by id, with their descriptions.
    virtual std::vector<ScheduledTask> list(std::error_code& error) = 0;
    // Removes the task and everything it left; no_such_file_or_directory
    // when there is none of that id.
    virtual std::error_code remove(const std::string& id) = 0;
};

TaskScheduler& systemTaskScheduler();

}  // namespace quenlo::platform
