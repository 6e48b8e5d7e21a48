#include "app/ShellContract.h"
#include "app/ShellRegistration.h"
#include "platform/PathText.h"

namespace quenlo::app {

// The command line exactly as it is built for the dialog: regsvr32.exe, the
// library's full path in double quotes, and the switches; the program is
// found by the system's search, and its output is read and thrown away.
void RegisterShellExtension(platform::ProcessLauncher& launcher,
                            const std::filesystem::path& programFolder, bool install) {
    launcher.startCommandLine(
        RegistrationCommandLine(platform::pathToNativeText(programFolder), install));
}

std::string IntegrationStatusText() {
    return {};
}

std::string ShellRestartNotice() {
    return {};  // Explorer shows a registered extension at once
}

}  // namespace quenlo::app
