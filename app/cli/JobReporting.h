#pragma once

// The report of a quenlo-cli job, set up from its options (--report,
// --report-dir, --report-names, --scheduled); a report that cannot be
// written is said and makes the command incomplete.

#include <cstdint>
#include <string>

#include "app/cli/CliOptions.h"
#include "app/cli/ConsoleOutput.h"
#include "app/report/JobRecorder.h"

namespace quenlo::cli {

class JobRecorder : public report::JobRecorder {
public:
    JobRecorder(const Options& options, const std::string& job, std::int32_t method, bool verified);
    // Writes the report; the exit status the command ends with.
    int Finish(int exitStatus, ConsoleOutput& output);
};

}  // namespace quenlo::cli
