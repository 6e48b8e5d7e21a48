/*
 * Carries out the schedule command. "add" builds a RepeatedWipe from the options and hands the
 * task built from it to the system task scheduler. "list" prints each scheduled task's id and
 * description, and "remove" deletes one by id. Each returns kExitDone on success, or writes the
 * scheduler's error and returns kExitIncomplete.
 */
#include <algorithm>

#include "app/RepeatedWipe.h"
#include "app/cli/ConsoleOutput.h"
#include "app/cli/MoreCommands.h"
#include "platform/Drives.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/Scheduler.h"

namespace quenlo::cli {
namespace {

constexpr const char* kProgram = "quenlo-cli";

int Add(const Options& options, Console& console) {
    app::RepeatedWipe wipe;
    wipe.every = options.every;
    // The time is read as HH:MM by position: 03:30 gives hour 3 from characters 0 and 1 and minute
    // 30 from characters 3 and 4.
    wipe.hour = std::stoi(options.at.substr(0, 2));
    wipe.minute = std::stoi(options.at.substr(3, 2));
    wipe.method = options.method;
    wipe.reportNames = options.reportNames;
    if (!options.reportDir.empty()) {
        // The run starts elsewhere: a relative folder means this one.
        wipe.reportDir = platform::pathToNativeText(
            std::filesystem::absolute(platform::nativeTextToPath(options.reportDir)));
    }
    std::vector<char> letters;
    // Drive operands start at index 2. A letter named twice, or in two forms such as E and E:, is
    // kept only once.
    for (std::size_t i = 2; i < options.operands.size(); ++i) {
        const char letter = OfferedDriveLetter(options.operands[i]);
        if (std::find(letters.begin(), letters.end(), letter) != letters.end()) {
            continue;
        }
        letters.push_back(letter);
        const auto root = platform::DriveRootPath(letter);
        // A letter with no known root path falls back to the letter followed by a colon and a
        // backslash.
        wipe.drives.push_back(root ? platform::pathToNativeText(*root)
                                   : std::string(1, letter) + ":\\");
    }
    // The task runs the current executable.
    const platform::ScheduledTask task = app::RepeatedWipeTask(wipe, platform::executablePath());
    std::string note;
    if (const std::error_code error = platform::systemTaskScheduler().add(task, note)) {
        console.error << kProgram << ": cannot schedule " << task.id << ": "
                      << (error == std::errc::file_exists ? "a schedule of that id exists already"
                                                          : error.message())
                      << '\n';
        return kExitIncomplete;
    }
    console.out << "Scheduled " << task.id << ": " << task.description << ".\n";
    if (!note.empty()) {
        console.out << "note: " << note << ".\n";
    }
    return kExitDone;
}

int List(Console& console) {
    std::error_code error;
    const auto tasks = platform::systemTaskScheduler().list(error);
    if (error) {
        console.error << kProgram << ": cannot list the schedules: " << error.message() << '\n';
        return kExitIncomplete;
    }
    for (const platform::ScheduledTask& task : tasks) {
        console.out << task.id << "  " << task.description << '\n';
    }
    return kExitDone;
}

int Remove(const std::string& id, Console& console) {
    if (const std::error_code error = platform::systemTaskScheduler().remove(id)) {
        console.error << kProgram << ": cannot remove the schedule " << Printable(id) << ": "
                      << (error == std::errc::no_such_file_or_directory ? "there is none"
                                                                        : error.message())
                      << '\n';
        return kExitIncomplete;
    }
    console.out << "Removed " << Printable(id) << ".\n";
    return kExitDone;
}

}  // namespace

int ScheduleCommand(const Options& options, Console& console) {
    const std::string& what = options.operands[0];
    if (what == "add") {
        return Add(options, console);
    }
    if (what == "list") {
        return List(console);
    }
    // Any first operand other than add or list is treated as remove, with the id taken from the
    // second operand.
    return Remove(options.operands[1], console);
}

}  // namespace quenlo::cli
