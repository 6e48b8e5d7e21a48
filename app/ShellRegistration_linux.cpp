/*
 * Linux registration: runs the helper command that RegistrationCommand builds, and reports the
 * integration's status and restart needs through the file-manager entry functions.
 */
#include "app/FileManagerEntries.h"
#include "app/ShellRegistration.h"
#include "platform/UserFolders.h"

namespace quenlo::app {

void RegisterShellExtension(platform::ProcessLauncher& launcher,
                            const std::filesystem::path& programFolder, bool install,
                            std::function<void(const platform::ProcessLauncher::Result&)> onEnded) {
    const Command command = RegistrationCommand(programFolder, install);
    if (!onEnded) {
        launcher.start(command.program, command.arguments);
        return;
    }
    // The callback holds the launcher by reference, so the launcher must outlive the command; it
    // reads lastResult once the launcher signals that the command ended.
    launcher.start(command.program, command.arguments,
                   [&launcher, onEnded] { onEnded(launcher.lastResult()); });
}

bool RegistersOnFirstStart() {
    return true;
}

std::string IntegrationStatusText() {
    return InstalledIntegrationText(FindInstalledIntegration(platform::userFolders()));
}

std::string ShellRestartNotice() {
    return RestartNotice();
}

}  // namespace quenlo::app
