/*
 * Windows versions of the process queries and launchers. Each launcher quotes the program and its
 * arguments into one UTF-16 command line through CommandLine, and SpawnLine starts it with no
 * window, optionally sending output and errors to a given handle. ProcessLauncher points that
 * handle at a pipe. A watcher thread then collects the capped output and the exit status and hands
 * them to the shared state with the caller's callback. startDetached and runToEnd start without
 * redirection; runToEnd also blocks until the child exits. Text crosses the boundary as UTF-16 and
 * stays WTF-8 inside.
 */
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Process.h"
#include "platform/ProcessLauncherState.h"
#include "platform/win32/WinText.h"

#include <shellapi.h>

namespace quenlo::platform {

std::filesystem::path executablePath() {
    return win32::ModuleFileName(nullptr);
}

// argc and argv are ignored and the process's own UTF-16 command line is split instead, so
// arguments outside the ANSI code page arrive intact. Index 0, the program, is skipped, and a
// failed split leaves the result empty.
std::vector<std::string> commandLineArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(win32::Narrow(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

std::uint64_t currentProcessId() {
    return ::GetCurrentProcessId();
}

// Any open failure other than access denied, such as an id with no process, counts as not running;
// an opened process runs while its exit code reads STILL_ACTIVE.
bool processIsRunning(std::uint64_t id) {
    win32::Handle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id)));
    if (!process.valid()) {
        // A process that exists but may not be looked at still runs.
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    return ::GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
}

namespace {

std::wstring CommandLine(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments) {
    std::wstring line = win32::QuoteArgument(program.native());
    for (const std::string& argument : arguments) {
        line += L" " + win32::QuoteArgument(win32::Widen(argument));
    }
    return line;
}

// CreateProcessW of a whole command line; output and error into `output`
// when it is given.
win32::Handle SpawnLine(std::wstring line, HANDLE output) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    win32::Handle input;
    // When redirecting, STARTF_USESTDHANDLES needs all three handles, so input comes from NUL,
    // where a read sees end of file at once, and output and error both go to `output`.
    if (output != nullptr) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        input.reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION info{};
    // Handles are inherited only when redirecting, and the line is passed as a writable buffer
    // because CreateProcessW may change it, which is why `line` is taken by value.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, output != nullptr ? TRUE : FALSE,
                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
        throw std::system_error(win32::LastError(), "cannot start " + win32::Narrow(line));
    }
    ::CloseHandle(info.hThread);
    return win32::Handle(info.hProcess);
}

win32::Handle Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    HANDLE output) {
    return SpawnLine(CommandLine(program, arguments), output);
}

}  // namespace

void ProcessLauncher::start(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments,
                            std::function<void()> onEnded) {
    // The quoted UTF-16 line goes through WTF-8 and is widened back in startCommandLine, so it
    // reaches CreateProcessW unchanged.
    startCommandLine(win32::Narrow(CommandLine(program, arguments)), std::move(onEnded));
}

void ProcessLauncher::startCommandLine(const std::string& commandLine,
                                       std::function<void()> onEnded) {
    const auto lock = state_->claim();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        throw std::system_error(win32::LastError(), "cannot make a pipe");
    }
    win32::Handle reader(readEnd);
    win32::Handle writer(writeEnd);
    ::SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    win32::Handle process = SpawnLine(win32::Widen(commandLine), writer.get());
    // Closing the parent's copy of the write end lets ReadFile fail once every inherited copy is
    // closed; kept open, the watcher would never see the end.
    writer.reset();
    state_->running = true;
    state_->settled = false;
    // The watcher takes raw handles and its own copy of the state pointer, so it can outlive this
    // call; it closes both handles itself.
    state_->watcher = std::thread([state = state_, process = process.release(),
                                   reader = reader.release(), onEnded = std::move(onEnded)] {
        char buffer[4096];
        DWORD got = 0;
        Result result;
        // Reading goes on after `room` reaches zero so the child never stalls on a full pipe; with
        // room for 100 more bytes, a 4096-byte read appends 100 and drops the rest.
        while (::ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            const auto room = State::kOutputKept - result.output.size();
            result.output.append(buffer, std::min<std::size_t>(room, got));
        }
        ::CloseHandle(reader);
        ::WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        result.status = ::GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
        ::CloseHandle(process);
        state->finish(onEnded, std::move(result));
    });
}

bool startDetached(const std::filesystem::path& program,
                   const std::vector<std::string>& arguments) {
    try {
        // The returned process handle is dropped at once and the child runs on alone.
        Spawn(program, arguments, nullptr);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool StartedBy(const std::string& /*name*/) {
    return false;
}

bool ProgramRunning(const std::string& /*name*/) {
    // Explorer takes a registered extension at once: nothing waits for a restart.
    return false;
}

// Blocks until the child ends and returns its exit code, or -1 when it cannot be started or its
// code cannot be read.
int runToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    try {
        win32::Handle process = Spawn(program, arguments, nullptr);
        ::WaitForSingleObject(process.get(), INFINITE);
        DWORD code = 0;
        return ::GetExitCodeProcess(process.get(), &code) ? static_cast<int>(code) : -1;
    } catch (const std::system_error&) {
        return -1;
    }
}

}  // namespace quenlo::platform

namespace quenlo::platform {

bool RunningElevated() {
    HANDLE token = nullptr;
    // A token that cannot be opened or queried reads as not elevated.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = sizeof(elevation);
    const bool elevated = ::GetTokenInformation(token, TokenElevation, &elevation, size, &size) &&
                          elevation.TokenIsElevated != 0;
    ::CloseHandle(token);
    return elevated;
}

}  // namespace quenlo::platform
