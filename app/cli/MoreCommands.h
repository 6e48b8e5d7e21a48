#pragma once

// The commands of quenlo-cli that do not destroy anything themselves:
// reading job reports (a certificate, a summary) and the schedules that
// repeat a free-space wipe.

#include "app/cli/CliOptions.h"
#include "app/cli/Commands.h"

#include <string>

namespace quenlo::cli {

// The letter of a drive a free-space wipe may fill, named as the command
// line names it ("E", "E:", a mount point); throws UsageError otherwise.
char OfferedDriveLetter(const std::string& operand);

// report FILE.json --pdf OUT.pdf | report summary FILE.json...
int ReportCommand(const Options& options, Console& console);

// schedule add ... | schedule list | schedule remove ID
int ScheduleCommand(const Options& options, Console& console);

}  // namespace quenlo::cli
