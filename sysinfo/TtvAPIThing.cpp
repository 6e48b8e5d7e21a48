/*
 * Reports system, volume, memory and processor details. It reads them through system_ and the
 * platform drive functions and turns them into text or fixed-width numbers. A failed query gives
 * an empty string rather than an error. Memory sizes are given in kilobytes, clamped to 32 bits.
 */
#include "sysinfo/TtvAPIThing.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "platform/Drives.h"

namespace quenlo::sysinfo {
namespace {

// std::locale("") throws runtime_error when the environment names a locale the library lacks. The
// classic "C" locale is the fallback.
std::locale UserLocale() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();  // an unknown locale in the environment
    }
}

// Divides by 1024 and clamps to 32 bits. For example, 2^43 bytes shift down to 2^33, which does
// not fit, so the result is 0xFFFFFFFF.
std::uint32_t Kilobytes(std::uint64_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes >> 10, 0xFFFFFFFFu));
}

}  // namespace

// std::tm counts years from 1900 and months from 0, hence the offsets.
std::string DateTimeText(const platform::SystemTime& time) {
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    std::ostringstream text;
    text.imbue(UserLocale());
    // A time of exactly 00:00:00.000 is printed as the date alone. Any other time gets the
    // locale's date and time.
    const bool midnight =
        time.hour == 0 && time.minute == 0 && time.second == 0 && time.milliseconds == 0;
    text << std::put_time(&parts, midnight ? "%x" : "%x %X");
    return text.str();
}

std::string VersionText(const platform::OsVersionInfo& version) {
    std::string text;
    // An unknown platformId leaves the name empty, so the text starts with " Version".
    switch (version.platformId) {
        case 0:
            text = "Win32s";
            break;
        case 1:
            text = "Windows 95";
            break;
        case 2:
            text = "Windows NT";
            break;
        default:
            break;
    }
    // Keeps the text before the first NUL, or all of it when there is none. For example, major 6,
    // minor 1, build 7601 and an empty service pack give "Windows NT Version 6.1\r\n (Build 7601:
    // )".
    const std::string servicePack = version.servicePack.substr(0, version.servicePack.find('\0'));
    text += " Version " + std::to_string(version.majorVersion) + "." +
            std::to_string(version.minorVersion) + "\r\n (Build " +
            std::to_string(version.buildNumber) + ": " + servicePack + ")";
    return text;
}

bool TtvAPIThing::GetVolumeInfo(char letter, TVolumeInfo& info) const {
    // Reset first, so on any false return the caller sees default fields.
    info = TVolumeInfo{};
    const auto volume = platform::GetVolumeInformation(letter);
    if (!volume) {
        return false;
    }
    // The label and file-system name buffers hold 260 characters.
    if (platform::CharacterCount(volume->label) + 1 > kPathBuffer ||
        platform::CharacterCount(volume->fileSystemName) + 1 > kPathBuffer) {
        return false;
    }
    info.VolumeName = volume->label;
    info.SerialNumber = volume->serialNumber;
    info.MaxComponentLength = volume->maximumComponentLength;
    info.FileSystemFlags = volume->fileSystemFlags;
    info.FileSystemName = volume->fileSystemName;
    return true;
}

// Bit 0 of the mask is A, bit 1 is B, and so on. A mask of 0b1101 gives "ACD". Bits above 25 are
// ignored.
std::string TtvAPIThing::LogicalDrives() const {
    const std::uint32_t mask = platform::GetLogicalDrives();
    std::string letters;
    for (int bit = 0; bit < 26; ++bit) {
        if ((mask & (1u << bit)) != 0) {
            letters += static_cast<char>('A' + bit);
        }
    }
    return letters;
}

// Each of these string getters returns "" when the query fails.
std::string TtvAPIThing::UserName() const {
    return system_.userName(kUserNameBuffer).value_or("");
}
std::string TtvAPIThing::ComputerName() const {
    return system_.computerName(kComputerNameBuffer).value_or("");
}
std::string TtvAPIThing::WindowsDirectory() const {
    return system_.windowsDirectory(kPathBuffer).value_or("");
}
std::string TtvAPIThing::SystemDirectory() const {
    return system_.systemDirectory(kPathBuffer).value_or("");
}
std::string TtvAPIThing::SystemTime() const {
    return DateTimeText(system_.systemTime());
}
std::string TtvAPIThing::LocalTime() const {
    return DateTimeText(system_.localTime());
}
std::string TtvAPIThing::CurrentDirectory() const {
    return system_.currentDirectory(kPathBuffer).value_or("");
}
std::string TtvAPIThing::TempPath() const {
    return system_.tempPath(kPathBuffer).value_or("");
}
std::string TtvAPIThing::OSVersion() const {
    const auto version = system_.version();
    return version ? VersionText(*version) : std::string();
}

std::uint32_t TtvAPIThing::dwMemoryLoad() const {
    return system_.memoryStatus().memoryLoad;
}
std::uint32_t TtvAPIThing::dwTotalPhys() const {
    return Kilobytes(system_.memoryStatus().totalPhys);
}
std::uint32_t TtvAPIThing::dwAvailPhys() const {
    return Kilobytes(system_.memoryStatus().availPhys);
}
std::uint32_t TtvAPIThing::dwTotalPageFile() const {
    return Kilobytes(system_.memoryStatus().totalPageFile);
}
std::uint32_t TtvAPIThing::dwAvailPageFile() const {
    return Kilobytes(system_.memoryStatus().availPageFile);
}
std::uint32_t TtvAPIThing::dwTotalVirtual() const {
    return Kilobytes(system_.memoryStatus().totalVirtual);
}
std::uint32_t TtvAPIThing::dwAvailVirtual() const {
    return Kilobytes(system_.memoryStatus().availVirtual);
}

std::uint16_t TtvAPIThing::ProcessorArchitecture() const {
    return system_.processorInfo().processorArchitecture;
}
std::uint16_t TtvAPIThing::ProcessorLevel() const {
    return system_.processorInfo().processorLevel;
}
std::uint16_t TtvAPIThing::ProcessorRevision() const {
    return system_.processorInfo().processorRevision;
}
std::uint32_t TtvAPIThing::PageSize() const {
    return system_.processorInfo().pageSize;
}
std::uint32_t TtvAPIThing::ActiveProcessorMask() const {
    // Keeps only the low 32 bits, so processors numbered 32 and above do not show.
    return static_cast<std::uint32_t>(system_.processorInfo().activeProcessorMask & 0xFFFFFFFFu);
}
std::uint32_t TtvAPIThing::NumberOfProcessors() const {
    return system_.processorInfo().numberOfProcessors;
}
std::uint32_t TtvAPIThing::ProcessorType() const {
    return system_.processorInfo().processorType;
}
std::uint32_t TtvAPIThing::AllocationGranularity() const {
    return system_.processorInfo().allocationGranularity;
}

}  // namespace quenlo::sysinfo
