// RunToEnd on Windows: CreateProcessW with the output and error read
// through pipes while the program runs, the environment of the test with
// the given names added or replaced.

#include "tests/support/ChildProcess.h"

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <thread>

namespace quenlo::test {
namespace {

using platform::win32::Handle;
using platform::win32::Widen;

// Reads in 4 KiB pieces until ReadFile fails or returns zero bytes. On a pipe that happens once
// every write end is closed, which is why the caller drops its own write ends before the readers
// start.
std::string Drain(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

}  // namespace

Finished RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment, const std::string& input,
                  const std::filesystem::path& folder) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Three pairs for standard input, output and error: [0] is the read end and [1] the write end,
    // all created inheritable through inherit.
    HANDLE pipes[3][2] = {};
    for (auto& pipe : pipes) {
        if (!::CreatePipe(&pipe[0], &pipe[1], &inherit, 0)) {
            throw std::runtime_error("cannot make a pipe");
        }
    }
    // Wrapped at once so each end is closed on every return path. The parent's own ends are then
    // made non-inheritable, so the child holds only the ends it uses, and end of file can reach
    // each side.
    Handle inRead(pipes[0][0]), inWrite(pipes[0][1]);
    Handle outRead(pipes[1][0]), outWrite(pipes[1][1]);
    Handle errRead(pipes[2][0]), errWrite(pipes[2][1]);
    ::SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);

    std::wstring block;
    {
        wchar_t* own = ::GetEnvironmentStringsW();
        std::map<std::wstring, std::wstring> variables;
        // The block is a run of NUL-ended "name=value" strings closed by an empty one. The '='
        // search starts at 1 because an entry may begin with '='; for "=C:=C:\x" the name is "=C:"
        // and the value "C:\x".
        for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            const std::wstring text(entry);
            const auto equals = text.find(L'=', 1);
            // A map sorts the names and lets the test's entries below overwrite the inherited ones
            // of the same name.
            variables[text.substr(0, equals)] =
                equals == std::wstring::npos ? L"" : text.substr(equals + 1);
        }
        ::FreeEnvironmentStringsW(own);
        for (const auto& [name, value] : environment) {
            variables[Widen(name)] = Widen(value);
        }
        for (const auto& [name, value] : variables) {
            block += name + L"=" + value + L'\0';
        }
        // This extra NUL ends the block; CREATE_UNICODE_ENVIRONMENT below tells CreateProcessW the
        // block is wide.
        block += L'\0';
    }
    // The program comes first, then each argument quoted by QuoteArgument, separated by spaces.
    // line.data() is passed because CreateProcessW may write into that buffer.
    std::wstring line = platform::win32::QuoteArgument(program.native());
    for (const std::string& argument : arguments) {
        line += L" " + platform::win32::QuoteArgument(Widen(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION info{};
    const std::wstring where = folder.native();
    // A second try after a pause: under Wine a new process now and then
    // fails to set up its address space while many start at once (the
    // test run starts dozens); a program that cannot start fails both.
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                             where.empty() ? nullptr : where.c_str(), &startup, &info)) {
            break;
        }
        const DWORD error = ::GetLastError();
        // A missing file or path fails at once, since waiting cannot help. Any other error gets
        // exactly one more try, 500 ms later.
        if (attempt == 2 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            throw std::runtime_error("cannot start " + program.string() + " (error " +
                                     std::to_string(error) + ")");
        }
        ::Sleep(500);
    }
    Handle process(info.hProcess);
    ::CloseHandle(info.hThread);
    // Dropping the parent's copies of the child's ends is needed: without it the readers would
    // never see end of file and the child would never see end of input.
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    std::string output, errors;
    // Both pipes are drained on their own threads while input is written. A child that fills its
    // output pipe before reading all its input therefore cannot stall the exchange.
    std::thread outputReader([&] { output = Drain(outRead.get()); });
    std::thread errorReader([&] { errors = Drain(errRead.get()); });
    DWORD written = 0;
    if (!input.empty()) {
        ::WriteFile(inWrite.get(), input.data(), static_cast<DWORD>(input.size()), &written,
                    nullptr);
    }
    inWrite.reset();
    ::WaitForSingleObject(process.get(), INFINITE);
    // Joined only after the process has ended; each reader returns once every write end of its
    // pipe is closed.
    outputReader.join();
    errorReader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    // The DWORD exit code is cast to int, so a code above INT_MAX comes out negative.
    return {static_cast<int>(code), output, errors};
}

}  // namespace quenlo::test
