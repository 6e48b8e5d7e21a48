/*
 * Handles the report command. With "summary", it reads each named report and prints one summary of
 * those that could be read. Any other first operand is taken as a report file and rendered as a
 * PDF certificate at the --pdf path.
 */
#include <exception>

#include "app/cli/MoreCommands.h"
#include "app/report/Certificate.h"
#include "app/report/JobReport.h"
#include "app/report/ReportSummary.h"
#include "platform/PathText.h"

namespace quenlo::cli {

int ReportCommand(const Options& options, Console& console) {
    if (options.operands[0] == "summary") {
        std::vector<report::ReadReportFile> reports;
        bool unreadable = false;
        for (std::size_t i = 1; i < options.operands.size(); ++i) {
            const auto file = platform::nativeTextToPath(options.operands[i]);
            // A report that cannot be read is named on the error stream and skipped; the others
            // still count.
            try {
                reports.push_back({file, report::ReadReport(file)});
            } catch (const std::exception& error) {
                console.error << "quenlo-cli: " << error.what() << '\n';
                unreadable = true;
            }
        }
        if (!reports.empty()) {
            console.out << report::SummaryText(reports);
        }
        // One unreadable file makes the whole command incomplete, even when a summary was printed.
        return unreadable ? kExitIncomplete : kExitDone;
    }
    const auto file = platform::nativeTextToPath(options.operands[0]);
    const nlohmann::json read = report::ReadReport(file);  // a failure is said by the caller
    std::string error;
    if (!report::WriteCertificate(read, file, platform::nativeTextToPath(options.pdf), error)) {
        console.error << "quenlo-cli: " << error << '\n';
        return kExitIncomplete;
    }
    return kExitDone;
}

}  // namespace quenlo::cli
