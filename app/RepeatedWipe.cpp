/*
 * Builds the scheduler task for a repeated free-space wipe. The task's id and description come
 * from the drives, the repeat and the time, and its command line runs the command-line tool's
 * wipe-free with no questions and little output. IdPart reduces each drive to a fragment that can
 * go in an id, and When writes the repeat and time for people to read. CommandLineToolBeside finds
 * that tool next to a program, with the running program's own extension.
 */
#include "app/RepeatedWipe.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "platform/Process.h"
#include "wipe/WipeMethods.h"

namespace quenlo::app {
namespace {

// A drive's part of the id: its letters and digits, lower case, the rest
// as single dashes ("/mnt/x" is "mnt-x", "E:\" is "e", "/" is "root").
std::string IdPart(const std::string& drive) {
    std::string part;
    for (const char c : drive) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            part += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!part.empty() && part.back() != '-') {
            part += '-';
        }
    }
    // Drops the dash a trailing separator leaves, so "E:\" ends as "e" and not "e-"; a drive with
    // no letters or digits at all ends empty and becomes "root".
    while (!part.empty() && part.back() == '-') {
        part.pop_back();
    }
    return part.empty() ? "root" : part;
}

// Only text for the description: the day words name what each repeat means and set nothing in the
// task. For example, weekly at 3:05 gives "weekly (Mondays) at 03:05".
std::string When(const RepeatedWipe& wipe) {
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", wipe.hour, wipe.minute);
    const std::string day = wipe.every == "weekly"    ? " (Mondays)"
                            : wipe.every == "monthly" ? " (on the 1st)"
                                                      : "";
    return wipe.every + day + " at " + time;
}

}  // namespace

platform::ScheduledTask RepeatedWipeTask(const RepeatedWipe& wipe,
                                         const std::filesystem::path& commandLineTool) {
    platform::ScheduledTask task;
    char time[8];
    // HHMM without a colon, so the id keeps only letters, digits and dashes.
    std::snprintf(time, sizeof time, "%02d%02d", wipe.hour, wipe.minute);
    task.id = "wipe-free";
    // For example, drives {"/mnt/x"}, weekly, 03:05 give the id "wipe-free-mnt-x-weekly-0305" and
    // the description "Quenlo: wipe the free space of /mnt/x weekly (Mondays) at 03:05".
    std::string drives;
    for (const std::string& drive : wipe.drives) {
        task.id += "-" + IdPart(drive);
        drives += (drives.empty() ? "" : ", ") + drive;
    }
    task.id += "-" + wipe.every + "-" + time;
    task.description = "Quenlo: wipe the free space of " + drives + " " + When(wipe);
    task.every = wipe.every;
    task.hour = wipe.hour;
    task.minute = wipe.minute;
    task.program = commandLineTool;
    task.arguments = {"wipe-free", "--yes", "--quiet", "--scheduled"};
    // A method outside the table's range is left out just as a missing one is, so the run then
    // uses the stored setting instead of failing on an unknown --method.
    if (wipe.method && *wipe.method >= 0 &&
        static_cast<std::size_t>(*wipe.method) < wipe::kWipeMethodShortNames.size()) {
        task.arguments.push_back(
            "--method=" +
            std::string(wipe::kWipeMethodShortNames[static_cast<std::size_t>(*wipe.method)]));
    }
    if (!wipe.reportDir.empty()) {
        task.arguments.push_back("--report-dir=" + wipe.reportDir);
    }
    if (wipe.reportNames) {
        task.arguments.push_back("--report-names");
    }
    // "--" ends the options, so every drive that follows is taken as an operand even when its text
    // begins with "-".
    task.arguments.push_back("--");
    task.arguments.insert(task.arguments.end(), wipe.drives.begin(), wipe.drives.end());
    return task;
}

std::filesystem::path CommandLineToolBeside(const std::filesystem::path& programFolder) {
    std::filesystem::path name = "quenlo-cli";
    // On Linux the running program has no extension, so the name stays "quenlo-cli".
    name += platform::executablePath().extension();
    return programFolder / name;
}

}  // namespace quenlo::app
