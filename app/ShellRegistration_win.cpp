#include "app/ShellContract.h"
#include "app/ShellRegistration.h"

namespace quenlo::app {

// regsvr32.exe "<folder>\qnshell.dll" /s (or /u /s), found by the system's
// search for a program named without a folder; its output is read and
// thrown away by the launcher.
void RegisterShellExtension(platform::ProcessLauncher& launcher,
                            const std::filesystem::path& programFolder, bool install) {
    const std::filesystem::path library = programFolder / shell::kExtensionLibrary;
    std::vector<std::string> arguments;
    if (!install) {
        arguments.emplace_back("/u");
    }
    arguments.emplace_back("/s");
    arguments.insert(arguments.begin(), library.string());
    launcher.start("regsvr32.exe", arguments);
}

std::string IntegrationStatusText() {
    return {};
}

}  // namespace quenlo::app
