#include <cstdlib>

#include "platform/DriveMap.h"
#include "platform/Drives.h"
#include "platform/win32/WinText.h"

// The drive map's names are the Windows calls' own; windows.h makes them
// macros for the W forms, which this file calls by those names.
#undef GetDriveType
#undef GetVolumeInformation
#undef GetDiskFreeSpaceEx

namespace quenlo::platform {
namespace {

std::wstring RootOf(char letter) {
    return std::wstring(1, static_cast<wchar_t>(letter)) + L":\\";
}

// The folder the drive's root stands for, as the volume calls want it: with
// its trailing separator.
std::wstring VolumeRoot(const Drive& drive) {
    std::wstring root = drive.root.native();
    if (root.empty() || (root.back() != L'\\' && root.back() != L'/')) {
        root += L'\\';
    }
    return root;
}

}  // namespace

std::string DriveName(const Drive& drive) {
    return std::string(1, drive.letter) + ":\\";
}

std::vector<Drive> Drives() {
    if (const char* override = std::getenv("QUENLO_DRIVES"); override != nullptr) {
        return ParseOverride(override);
    }
    std::vector<Drive> drives;
    const DWORD mask = ::GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if ((mask & (1u << (letter - 'A'))) == 0) {
            continue;
        }
        Drive drive;
        drive.letter = letter;
        drive.root = std::filesystem::path(RootOf(letter));
        drive.type = static_cast<DriveType>(::GetDriveTypeW(RootOf(letter).c_str()));
        drives.push_back(drive);
    }
    return drives;
}

std::optional<VolumeInformation> GetVolumeInformation(char letter) {
    const auto drive = FindDrive(letter);
    if (!drive) {
        return std::nullopt;
    }
    wchar_t label[MAX_PATH + 1] = {};
    wchar_t fileSystem[MAX_PATH + 1] = {};
    DWORD serial = 0;
    DWORD component = 0;
    DWORD flags = 0;
    const std::wstring root = VolumeRoot(*drive);
    if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, &component, &flags,
                                 fileSystem, MAX_PATH + 1)) {
        // Asked of the volume's device, which an ordinary user (and Wine,
        // for a drive mapped to a folder) may not read; the root folder's
        // handle answers from the file system itself.
        const HANDLE folder =
            ::CreateFileW(root.c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        const BOOL answered = ::GetVolumeInformationByHandleW(
            folder, label, MAX_PATH + 1, &serial, &component, &flags, fileSystem, MAX_PATH + 1);
        ::CloseHandle(folder);
        if (!answered) {
            return std::nullopt;
        }
    }
    VolumeInformation info;
    info.label = win32::Narrow(label);
    info.serialNumber = serial;
    info.maximumComponentLength = component;
    info.fileSystemFlags = flags;
    info.fileSystemName = win32::Narrow(fileSystem);
    return info;
}

std::optional<DiskFreeSpace> GetDiskFreeSpaceEx(char letter) {
    const auto drive = FindDrive(letter);
    ULARGE_INTEGER caller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    if (!drive || !::GetDiskFreeSpaceExW(VolumeRoot(*drive).c_str(), &caller, &total, &free)) {
        return std::nullopt;
    }
    return DiskFreeSpace{caller.QuadPart, total.QuadPart, free.QuadPart};
}

}  // namespace quenlo::platform
