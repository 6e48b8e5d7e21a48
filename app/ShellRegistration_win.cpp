#include "app/ShellRegistration.h"
#include "common/ShellContract.h"
#include "platform/PathText.h"

namespace quenlo::app {

// The command line exactly as it is built for the dialog: regsvr32.exe, the
// library's full path in double quotes, and the switches; the program is
// found by the system's search, and its output is read and thrown away.
void RegisterShellExtension(platform::ProcessLauncher& launcher,
                            const std::filesystem::path& programFolder, bool install,
                            std::function<void(const platform::ProcessLauncher::Result&)> onEnded) {
    const std::string line =
        RegistrationCommandLine(platform::pathToNativeText(programFolder), install);
    if (!onEnded) {
        launcher.startCommandLine(line);
        return;
    }
    launcher.startCommandLine(line, [&launcher, onEnded] { onEnded(launcher.lastResult()); });
}

bool RegistersOnFirstStart() {
    return false;  // the installer registered the extension
}

std::string IntegrationStatusText() {
    return {};
}

std::string ShellRestartNotice() {
    return {};  // Explorer shows a registered extension at once
}

}  // namespace quenlo::app
