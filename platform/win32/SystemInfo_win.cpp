
// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <lmcons.h>

#include "platform/SystemInfo.h"

namespace quenlo::platform {
namespace {

using win32::Narrow;

// A text that fits a buffer of `capacity` UTF-16 units with its NUL.
std::optional<std::string> Fitting(const std::wstring& text, std::size_t capacity) {
    // The capacity counts UTF-16 units and must leave room for the NUL: "abc" needs 4, so a
    // capacity of 3 gives nullopt and 4 gives the narrow text. The check is made on the UTF-16
    // length, before narrowing changes the count.
    if (text.size() + 1 > capacity) {
        return std::nullopt;
    }
    return Narrow(text);
}

// Calls that return the length they need when the buffer is too small.
template <typename Call>
std::optional<std::wstring> Grown(Call call) {
    // Starts at MAX_PATH units and tries at most 8 times. The call returns 0 on failure, the text
    // length without its NUL on success, and the size it needs when the buffer is too small, so
    // only a result below the buffer size means the text fit.
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        // Grows to the reported size plus one unit; after the eighth miss the result is nullopt.
        buffer.resize(length + 1);
    }
    return std::nullopt;
}

// Fills SystemTime's members in declaration order with year, month, day of week, day, hour,
// minute, second and milliseconds.
SystemTime FromSystemTime(const SYSTEMTIME& time) {
    return {time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
            time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
}

// Each name and path getter returns nullopt when Windows fails, or when the result with its NUL
// would not fit `capacity` UTF-16 units.
class WindowsSystemServices final : public SystemServices {
public:
    std::optional<std::string> userName(std::size_t capacity) override {
        wchar_t name[UNLEN + 1];
        // GetUserNameW takes the buffer size in and gives back the length with its NUL, hence the
        // length - 1 below.
        DWORD length = UNLEN + 1;
        if (!::GetUserNameW(name, &length)) {
            return std::nullopt;
        }
        return Fitting(std::wstring(name, length > 0 ? length - 1 : 0), capacity);
    }
    std::optional<std::string> computerName(std::size_t capacity) override {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
        // GetComputerNameW gives back the length without its NUL, so it is used as it is.
        DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
        if (!::GetComputerNameW(name, &length)) {
            return std::nullopt;
        }
        return Fitting(std::wstring(name, length), capacity);
    }
    std::optional<std::string> windowsDirectory(std::size_t capacity) override {
        const auto path =
            Grown([](wchar_t* buffer, DWORD size) { return ::GetWindowsDirectoryW(buffer, size); });
        return path ? Fitting(*path, capacity) : std::nullopt;
    }
    std::optional<std::string> systemDirectory(std::size_t capacity) override {
        const auto path =
            Grown([](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); });
        return path ? Fitting(*path, capacity) : std::nullopt;
    }
    std::optional<std::string> currentDirectory(std::size_t capacity) override {
        const auto path =
            Grown([](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
        return path ? Fitting(*path, capacity) : std::nullopt;
    }
    std::optional<std::string> tempPath(std::size_t capacity) override {
        const auto path =
            Grown([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); });
        return path ? Fitting(*path, capacity) : std::nullopt;
    }
    SystemTime systemTime() override {
        SYSTEMTIME time;
        ::GetSystemTime(&time);
        return FromSystemTime(time);
    }
    SystemTime localTime() override {
        SYSTEMTIME time;
        ::GetLocalTime(&time);
        return FromSystemTime(time);
    }
    std::optional<OsVersionInfo> version() override {
        // GetVersionExW lies to programs without a manifest; RtlGetVersion
        // tells the truth.
        using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
        OSVERSIONINFOW raw{};
        // The size field must be set before the call; it tells the function which structure it was
        // given.
        raw.dwOSVersionInfoSize = sizeof raw;
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        const auto call = ntdll != nullptr
                              ? reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(
                                    ::GetProcAddress(ntdll, "RtlGetVersion")))
                              : nullptr;
        // nullopt when ntdll is not loaded, when the export is missing, or when the call returns a
        // status other than 0.
        if (call == nullptr || call(&raw) != 0) {
            return std::nullopt;
        }
        OsVersionInfo info;
        info.majorVersion = raw.dwMajorVersion;
        info.minorVersion = raw.dwMinorVersion;
        info.buildNumber = raw.dwBuildNumber;
        info.platformId = raw.dwPlatformId;
        info.servicePack = Narrow(raw.szCSDVersion);
        return info;
    }
    MemoryStatus memoryStatus() override {
        MEMORYSTATUSEX raw{};
        // dwLength must hold the structure size before the call; on failure the status keeps
        // MemoryStatus's default values.
        raw.dwLength = sizeof raw;
        MemoryStatus status;
        if (::GlobalMemoryStatusEx(&raw)) {
            status.memoryLoad = raw.dwMemoryLoad;
            status.totalPhys = raw.ullTotalPhys;
            status.availPhys = raw.ullAvailPhys;
            status.totalPageFile = raw.ullTotalPageFile;
            status.availPageFile = raw.ullAvailPageFile;
            status.totalVirtual = raw.ullTotalVirtual;
            status.availVirtual = raw.ullAvailVirtual;
        }
        return status;
    }
    ProcessorInfo processorInfo() override {
        SYSTEM_INFO raw{};
        ::GetNativeSystemInfo(&raw);
        ProcessorInfo info;
        info.processorArchitecture = raw.wProcessorArchitecture;
        info.processorLevel = raw.wProcessorLevel;
        info.processorRevision = raw.wProcessorRevision;
        info.pageSize = raw.dwPageSize;
        info.activeProcessorMask = raw.dwActiveProcessorMask;
        info.numberOfProcessors = raw.dwNumberOfProcessors;
        info.processorType = raw.dwProcessorType;
        info.allocationGranularity = raw.dwAllocationGranularity;
        return info;
    }
};

}  // namespace

// Fitting's capacity uses the same unit, so a character outside the BMP counts as 2 here.
std::size_t CharacterCount(const std::string& text) {
    // Windows counts buffers in UTF-16 units.
    return win32::Widen(text).size();
}

SystemServices& systemServices() {
    // One instance, built on the first call and shared by every caller after it.
    static WindowsSystemServices services;
    return services;
}

}  // namespace quenlo::platform
