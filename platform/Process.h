#pragma once

// Starting other programs (CreateProcessW with redirected output) and
// finding the running executable (GetModuleFileNameW).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenlo::platform {

// The full path of the running executable.
std::filesystem::path executablePath();

// The program's arguments after its name, in the narrow encoding: argv as
// given on POSIX; on Windows the UTF-16 command line (GetCommandLineW,
// CommandLineToArgvW), since argv holds only a lossy copy in the ANSI code
// page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// GetCurrentProcessId, and whether a process of that id still runs
// (OpenProcess + GetExitCodeProcess; kill(pid, 0) on POSIX).
std::uint64_t currentProcessId();
bool processIsRunning(std::uint64_t id);

// Starts one command at a time. The command's standard output and error are
// read through pipes and thrown away; a thread of the launcher's own waits for
// the end and then calls `onEnded` (from that thread: a window posts it on to
// its own thread). No shell is involved: the program and its arguments are
// passed as they are.
class ProcessLauncher {
public:
    ProcessLauncher();
    ~ProcessLauncher();  // waits for a running command to end
    ProcessLauncher(const ProcessLauncher&) = delete;
    ProcessLauncher& operator=(const ProcessLauncher&) = delete;

    // Starts `program` (a bare name is looked up in PATH) with `arguments`.
    // Throws std::runtime_error with "Cannot perform this operation when
    // process is running" while a command runs, and std::system_error when
    // the program cannot be started.
    void start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               std::function<void()> onEnded = {});

    // Windows only: starts a whole command line as CreateProcessW takes it,
    // the program found by the system's search (regsvr32.exe "<path>" /s).
    // Elsewhere there is no such line to give: throws std::system_error.
    void startCommandLine(const std::string& commandLine, std::function<void()> onEnded = {});

    // True from a start until the command has ended and its output was read.
    bool running() const;

    // How the last command ended: its exit status (-1 when it did not exit
    // normally) and what it wrote to standard output and error (the first
    // 64 KiB). Set before its onEnded is called.
    struct Result {
        int status = -1;
        std::string output;
    };
    Result lastResult() const;

    // Waits until no command runs and its onEnded has returned.
    void wait();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Starts a program and does not wait for it or watch it (its output goes
// where the caller's goes). False when it could not be started.
bool startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Runs a program with the caller's standard streams and waits for its end
// (CreateProcessW + WaitForSingleObject + GetExitCodeProcess): its exit
// status, or -1 when it could not be started or did not exit normally.
int runToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// True when a process of the user running this program runs the program
// `name` (its file name as the system keeps it: /proc/PID/comm on Linux,
// at most 15 bytes). False where the system cannot tell.
bool ProgramRunning(const std::string& name);

// Whether a program of that name (as ProgramRunning) started this process:
// its parent, or a parent of that, up the chain. False where it cannot tell.
bool StartedBy(const std::string& name);

// Whether this process runs with the system's full rights: as root
// (effective user 0) on Linux, elevated (TokenElevation) on Windows.
bool RunningElevated();

}  // namespace quenlo::platform
