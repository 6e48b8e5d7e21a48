#pragma once

// Registering the file-manager integration: on Windows the extension
// library through regsvr32, on Linux the qnshell helper beside the program.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace quenlo::app {

// The Windows command line: regsvr32.exe "<folder>\qnshell.dll" /s (or /u /s).
std::string RegistrationCommandLine(const std::string& programFolder, bool install);

// The command that registers on this system: the qnshell helper in
// `programFolder` with --register/--unregister --quiet.
struct Command {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};
Command RegistrationCommand(const std::filesystem::path& programFolder, bool install);

// Starts the registration and returns without waiting: regsvr32.exe on
// Windows, the qnshell helper on Linux. Throws when the command cannot be
// started, or while the previous one still runs.
// `onEnded`, when given, is called on another thread once the command
// ended, with its exit status and what it wrote.
void RegisterShellExtension(
    platform::ProcessLauncher& launcher, const std::filesystem::path& programFolder, bool install,
    std::function<void(const platform::ProcessLauncher::Result&)> onEnded = {});

// True where the program's first start registers the integration (Linux);
// on Windows the installer registers the Explorer extension.
bool RegistersOnFirstStart();

// The first line of a registration's report that says what went wrong;
// empty when there is none.
std::string RegistrationProblem(const std::string& report);

// Where the integration is installed, a line for the settings dialog
// ("Installed for all users: Dolphin, Nemo."); empty where the system cannot
// tell.
std::string IntegrationStatusText();

// What a user must do before a running file manager shows a change of its
// menu (restart it), a line each; empty when nothing waits.
std::string ShellRestartNotice();

}  // namespace quenlo::app
