/*
 * Adapts the shared report recorder to quenlo-cli. Setup copies the job, method, verification flag
 * and report options into a RecorderSetup for the base constructor. Finish turns the base's error
 * text into a console message and an exit status.
 */
#include "app/cli/JobReporting.h"

#include "app/cli/Commands.h"
#include "platform/PathText.h"

namespace quenlo::cli {
namespace {

report::RecorderSetup Setup(const Options& options, const std::string& job, std::int32_t method,
                            bool verified) {
    report::RecorderSetup setup;
    setup.job = job;
    setup.method = method;
    setup.verified = verified;
    setup.scheduled = options.scheduled;
    setup.names = options.reportNames;
    // A report file wins over a report folder; with neither, the setup names no destination.
    if (!options.reportFile.empty()) {
        setup.file = platform::nativeTextToPath(options.reportFile);
    } else if (!options.reportDir.empty()) {
        setup.folder = platform::nativeTextToPath(options.reportDir);
    }
    return setup;
}

}  // namespace

JobRecorder::JobRecorder(const Options& options, const std::string& job, std::int32_t method,
                         bool verified)
    : report::JobRecorder(Setup(options, job, method, verified)) {}

int JobRecorder::Finish(int exitStatus, ConsoleOutput& output) {
    const std::string error = report::JobRecorder::Finish(exitStatus);
    // An empty error lets the command's own status stand.
    if (error.empty()) {
        return exitStatus;
    }
    output.errorLine("quenlo-cli: the report was not written: " + error);
    return kExitIncomplete;
}

}  // namespace quenlo::cli
