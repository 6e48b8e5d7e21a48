/*
 * Builds the commands that register or unregister the file-manager integration. On Windows this is
 * a regsvr32 command line, and elsewhere the helper beside the program with its switches.
 * RegistrationProblem picks the failure line out of a registration's report.
 */
#include "app/ShellRegistration.h"

#include <algorithm>

#include "app/InstallLayout.h"
#include "common/ShellContract.h"

namespace quenlo::app {

std::string RegistrationCommandLine(const std::string& programFolder, bool install) {
    std::string folder = programFolder;
    // A backslash is added only when the folder is not empty and does not already end in one. An
    // empty folder leaves only the library's name inside the quotes.
    if (!folder.empty() && folder.back() != '\\') {
        folder += '\\';
    }
    return "regsvr32.exe \"" + folder + std::string(shell::kExtensionLibrary) + "\" " +
           (install ? "/s" : "/u /s");
}

std::string RegistrationProblem(const std::string& report) {
    std::size_t start = 0;
    while (start < report.size()) {
        // A last line with no newline gives npos, which min turns into the end of the report.
        const std::size_t end = std::min(report.find('\n', start), report.size());
        const std::string line = report.substr(start, end - start);
        // Only a line that begins with "failed: " or "left alone" counts; the first one found is
        // returned whole.
        if (line.rfind("failed: ", 0) == 0 || line.rfind("left alone", 0) == 0) {
            return line;
        }
        start = end + 1;
    }
    return {};
}

Command RegistrationCommand(const std::filesystem::path& programFolder, bool install) {
    return {HelperBeside(programFolder), {install ? "--register" : "--unregister", "--quiet"}};
}

}  // namespace quenlo::app
