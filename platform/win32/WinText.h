#pragma once

// What every Windows file of the platform layer shares: text between UTF-16
// and the narrow encoding (WTF-8: UTF-8 that also carries the unpaired
// surrogates a Windows name may hold, so any name survives the round trip),
// long paths, and Windows error codes as std::error_code.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace quenlo::platform::win32 {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// A full path with the \\?\ prefix (\\?\UNC\ for a share), so the length
// limit of MAX_PATH does not apply; a relative path is made full first.
std::wstring LongPath(const std::filesystem::path& path);

// The full path of a loaded module (GetModuleFileNameW), of any length; the
// executable's for null. Empty on failure.
std::filesystem::path ModuleFileName(HMODULE module);

// A Windows error (GetLastError) as a std::error_code that keeps Windows'
// own code and description, and compares equal to the portable condition
// where one exists (no_such_file_or_directory, permission_denied,
// device_or_resource_busy for a sharing violation, file_exists,
// no_space_on_device, directory_not_empty, cross_device_link, ...).
std::error_code ErrorOf(DWORD code);
// The category of the codes ErrorOf keeps as Windows' own; its messages are
// Windows' descriptions.
const std::error_category& WindowsCategory();
inline std::error_code LastError() {
    return ErrorOf(::GetLastError());
}

// One argument of a command line as the C run-time's parser reads it back
// (CommandLineToArgvW): quoted when it holds a blank, a tab or a quote, or
// is empty; a quote escaped by a backslash, and the backslashes before a
// quote (or before the closing one) doubled.
std::wstring QuoteArgument(const std::wstring& argument);

// Explorer's own arguments to show `path` selected in its folder:
// /select,"C:\a b, c.txt". Explorer splits its command line at commas
// outside quotes, not as the C run-time does, so the path is quoted after
// the comma (a whole argument in quotes would not be read as /select at
// all). Separators are made backslashes; Windows names hold no quote.
std::wstring ExplorerSelectArguments(const std::filesystem::path& path);

// A handle closed when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) {
            ::CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace quenlo::platform::win32
