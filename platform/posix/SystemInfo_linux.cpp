/*
 * Answers system questions on Linux from POSIX calls, sysinfo, uname and the /proc files, in the
 * Windows-shaped values that SystemServices carries. Each text answer passes through Fitting,
 * which gives nothing when the text and its NUL would not fit the caller's capacity. That capacity
 * is counted in characters, which CharacterCount finds from the UTF-8 lead bytes. One
 * LinuxSystemServices object, made on the first call to systemServices, serves the whole program.
 * It has no fields, so its methods need no order of calls.
 */
#include <pwd.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/SystemInfo.h"

namespace quenlo::platform {
namespace {

// What a buffer of `capacity` characters can take: the text and its NUL.
std::optional<std::string> Fitting(std::string text, std::size_t capacity) {
    // Characters, not bytes, are counted: "ab" needs a capacity of 3, and capacity 2 gives
    // nothing.
    if (CharacterCount(text) + 1 > capacity) {
        return std::nullopt;
    }
    return text;
}

// The seconds of `now` are split into calendar parts in the local zone or in UTC; the nanoseconds
// only feed the milliseconds.
SystemTime FromTimespec(const timespec& now, bool local) {
    std::tm parts{};
    if (local) {
        ::localtime_r(&now.tv_sec, &parts);
    } else {
        ::gmtime_r(&now.tv_sec, &parts);
    }
    SystemTime time;
    // std::tm counts years from 1900 and months from 0, hence the additions.
    time.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
    time.month = static_cast<std::uint16_t>(parts.tm_mon + 1);
    // tm_wday already counts from Sunday as 0, so it is copied unchanged.
    time.dayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
    time.day = static_cast<std::uint16_t>(parts.tm_mday);
    time.hour = static_cast<std::uint16_t>(parts.tm_hour);
    time.minute = static_cast<std::uint16_t>(parts.tm_min);
    time.second = static_cast<std::uint16_t>(parts.tm_sec);
    // The division truncates: 999999999 ns gives 999 ms.
    time.milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1'000'000);
    return time;
}

// "cpu family" and the like from /proc/cpuinfo's first processor.
std::optional<unsigned long> CpuInfoField(const std::string& name) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            break;  // the first processor's block ends here
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // The key is the text before the colon with trailing spaces and tabs removed, so "cpu
        // family\t: 6" matches "cpu family".
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
            key.pop_back();
        }
        if (key == name) {
            try {
                // Base 0 takes decimal, 0x hex or leading-0 octal, and stoul skips the leading
                // space. A value that fails to parse ends the search with nothing.
                return std::stoul(line.substr(colon + 1), nullptr, 0);
            } catch (...) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

class LinuxSystemServices final : public SystemServices {
public:
    std::optional<std::string> userName(std::size_t capacity) override {
        // The buffer holds the strings the passwd entry points into. If getpwuid_r fails, for
        // instance because they do not fit, no name is returned. It also returns none when no
        // entry exists for the effective user id, which leaves found null.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr) {
            return std::nullopt;
        }
        return Fitting(found->pw_name, capacity);
    }

    std::optional<std::string> computerName(std::size_t capacity) override {
        char name[256] = {};
        // One byte is kept back and the array starts zeroed, so the name ends with a NUL even if
        // gethostname truncates it.
        if (::gethostname(name, sizeof name - 1) != 0) {
            return std::nullopt;
        }
        return Fitting(name, capacity);
    }

    // A fixed path that does not depend on the machine.
    std::optional<std::string> windowsDirectory(std::size_t capacity) override {
        return Fitting("/usr", capacity);
    }

    std::optional<std::string> systemDirectory(std::size_t capacity) override {
        return Fitting("/usr/lib", capacity);
    }

    std::optional<std::string> currentDirectory(std::size_t capacity) override {
        // With a null buffer and size 0, getcwd allocates a buffer as large as the path needs. The
        // buffer is copied and freed before fitting.
        char* path = ::getcwd(nullptr, 0);
        if (path == nullptr) {
            return std::nullopt;
        }
        std::string text(path);
        std::free(path);
        return Fitting(text, capacity);
    }

    std::optional<std::string> tempPath(std::size_t capacity) override {
        // GetTempPathW looks at TMP and TEMP; the POSIX variable is TMPDIR.
        std::string path = "/tmp";
        // An empty TMPDIR is ignored like an unset one.
        if (const char* value = std::getenv("TMPDIR"); value != nullptr && *value != '\0') {
            path = value;
        }
        // The path is never empty here, so back() is valid. A slash is added when missing:
        // "/var/tmp" becomes "/var/tmp/".
        if (path.back() != '/') {
            path += '/';
        }
        return Fitting(path, capacity);
    }

    SystemTime systemTime() override {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return FromTimespec(now, false);
    }

    SystemTime localTime() override {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return FromTimespec(now, true);
    }

    std::optional<OsVersionInfo> version() override {
        utsname names{};
        if (::uname(&names) != 0) {
            return std::nullopt;
        }
        OsVersionInfo info;
        info.platformId = kPlatformLinux;
        unsigned major = 0, minor = 0, patch = 0;
        std::istringstream release(names.release);
        char dot = 0;
        // Reads "major.minor.patch" from the release text, with `dot` swallowing each separator.
        // For "3.10.5-extra" this gives 3, 10 and 5, and reading stops at the "-". A missing part
        // leaves its number 0.
        release >> major >> dot >> minor >> dot >> patch;
        info.majorVersion = major;
        info.minorVersion = minor;
        info.buildNumber = patch;
        // The kernel's build text, cut to at most 127 characters.
        info.servicePack = std::string(names.version).substr(0, 127);
        return info;
    }

    MemoryStatus memoryStatus() override {
        MemoryStatus status;
        struct sysinfo info {};
        // If sysinfo fails, the default MemoryStatus comes back.
        if (::sysinfo(&info) != 0) {
            return status;
        }
        // sysinfo counts in units of mem_unit bytes, so each amount is multiplied by it.
        const std::uint64_t unit = info.mem_unit;
        status.totalPhys = info.totalram * unit;
        // Free memory plus what the kernel can drop at once (its page cache
        // and buffers), as Windows counts standby memory as available.
        std::uint64_t available = (info.freeram + info.bufferram) * unit;
        std::ifstream meminfo("/proc/meminfo");
        std::string key;
        std::uint64_t kilobytes = 0;
        std::string suffix;
        // Each line reads as key, number and unit. A MemAvailable figure, given in kilobytes,
        // replaces the sysinfo estimate.
        while (meminfo >> key >> kilobytes >> suffix) {
            if (key == "MemAvailable:") {
                available = kilobytes * 1024;
                break;
            }
        }
        status.availPhys = available;
        status.totalPageFile = info.totalswap * unit;
        status.availPageFile = info.freeswap * unit;
        if (status.totalPhys > 0) {
            // The share in use, as a percentage. Available is capped at the total so the
            // subtraction cannot wrap: 8 GiB total and 2 GiB available give 75.
            status.memoryLoad = static_cast<std::uint32_t>(
                (status.totalPhys - std::min(status.availPhys, status.totalPhys)) * 100 /
                status.totalPhys);
        }
        // The user part of the address space: 47 bits on x86-64 and ARM64.
        status.totalVirtual = (std::uint64_t{1} << 47) - 0x10000;
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        // The first figure in statm is the process's size in pages. What remains of the address
        // space is the total less that size, floored at 0. If the read fails, availVirtual keeps
        // its default.
        if (statm >> pages) {
            status.availVirtual =
                status.totalVirtual - std::min(status.totalVirtual, pages * pageSize);
        }
        return status;
    }

    ProcessorInfo processorInfo() override {
        ProcessorInfo info;
        info.pageSize = static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE));
        // mmap places mappings at page granularity.
        info.allocationGranularity = info.pageSize;
        info.numberOfProcessors = static_cast<std::uint32_t>(::sysconf(_SC_NPROCESSORS_ONLN));
        cpu_set_t set;
        CPU_ZERO(&set);
        // Only CPUs 0 to 63 fit the 64-bit mask. If the call fails, the mask keeps its initial
        // value.
        if (::sched_getaffinity(0, sizeof set, &set) == 0) {
            for (unsigned cpu = 0; cpu < 64; ++cpu) {
                if (CPU_ISSET(cpu, &set)) {
                    info.activeProcessorMask |= std::uint64_t{1} << cpu;
                }
            }
        }
        utsname names{};
        // machine is empty when uname fails, which lands in the last branch.
        const std::string machine = ::uname(&names) == 0 ? names.machine : "";
        if (machine == "x86_64") {
            info.processorArchitecture = 9;
            info.processorType = 8664;
        } else if (machine == "aarch64") {
            info.processorArchitecture = 12;
        } else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") {
            info.processorArchitecture = 0;
            info.processorType = 586;
        } else if (machine.rfind("arm", 0) == 0) {
            info.processorArchitecture = 5;
        } else {
            info.processorArchitecture = 0xFFFF;  // PROCESSOR_ARCHITECTURE_UNKNOWN
        }
        // x86: the family is the level, model and stepping make the revision.
        const auto family = CpuInfoField("cpu family");
        const auto model = CpuInfoField("model");
        const auto stepping = CpuInfoField("stepping");
        // These fields are missing where /proc/cpuinfo lacks them, and then level and revision
        // keep their defaults.
        if (family) {
            info.processorLevel = static_cast<std::uint16_t>(*family);
        }
        if (model && stepping) {
            // Model in the high byte, stepping in the low: model 158 and stepping 10 give 0x9E0A.
            info.processorRevision =
                static_cast<std::uint16_t>(((*model & 0xFF) << 8) | (*stepping & 0xFF));
        }
        return info;
    }
};

}  // namespace

std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Every byte that is not a UTF-8 continuation byte (10xxxxxx) is counted, so "né" is three
        // bytes but two characters.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

SystemServices& systemServices() {
    // Made on the first call; every caller shares this one object.
    static LinuxSystemServices services;
    return services;
}

}  // namespace quenlo::platform
