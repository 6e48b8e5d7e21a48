#include "app/ShellRegistration.h"

#include "app/InstallLayout.h"
#include "app/ShellContract.h"

namespace quenlo::app {

std::string RegistrationCommandLine(const std::string& programFolder, bool install) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '\\') {
        folder += '\\';
    }
    return "regsvr32.exe \"" + folder + std::string(shell::kExtensionLibrary) + "\" " +
           (install ? "/s" : "/u /s");
}

Command RegistrationCommand(const std::filesystem::path& programFolder, bool install) {
    return {HelperBeside(programFolder), {install ? "--register" : "--unregister", "--quiet"}};
}

}  // namespace quenlo::app
