#include "app/FileManagerEntries.h"
#include "app/ShellRegistration.h"
#include "platform/UserFolders.h"

namespace quenlo::app {

void RegisterShellExtension(platform::ProcessLauncher& launcher,
                            const std::filesystem::path& programFolder, bool install) {
    const Command command = RegistrationCommand(programFolder, install);
    launcher.start(command.program, command.arguments);
}

std::string IntegrationStatusText() {
    return InstalledIntegrationText(FindInstalledIntegration(platform::userFolders()));
}

std::string ShellRestartNotice() {
    return RestartNotice();
}

}  // namespace quenlo::app
