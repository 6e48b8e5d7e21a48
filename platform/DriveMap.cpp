/*
 * Reads the QUENLO_DRIVES override into a drive list and answers drive queries from the map
 * Drives() returns. ParseOverride turns each "L=root[:kind]" item into a Drive and sorts the
 * result by letter. FindDrive, DriveRootPath, GetDriveType, GetLogicalDrives and DriveOfPath each
 * ask Drives() for the map again on every call.
 */
#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "platform/DriveMap.h"

// What the drive maps of every system share: the QUENLO_DRIVES override and
// finding the drive of a path.

namespace quenlo::platform {

std::vector<Drive> ParseOverride(const std::string& text) {
    std::vector<Drive> drives;
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ';')) {
        const auto equals = item.find('=');
        // An item counts only when its '=' is the second character and the first is a letter, so
        // "CC=/", "=/" or an item without '=' is skipped.
        if (equals != 1 || !std::isalpha(static_cast<unsigned char>(item[0]))) {
            continue;
        }
        Drive drive;
        drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
        std::string root = item.substr(2);
        // Only a known kind after the last colon is cut off; "E=/mnt/a:b" keeps the root
        // "/mnt/a:b" and the default Fixed type.
        if (const auto colon = root.rfind(':'); colon != std::string::npos) {
            static const std::map<std::string, DriveType> kKinds = {
                {"removable", DriveType::Removable}, {"fixed", DriveType::Fixed},
                {"remote", DriveType::Remote},       {"cdrom", DriveType::CdRom},
                {"ramdisk", DriveType::RamDisk},
            };
            if (const auto kind = kKinds.find(root.substr(colon + 1)); kind != kKinds.end()) {
                drive.type = kind->second;
                root.erase(colon);
            }
        }
        drive.root = root;
        drives.push_back(drive);
    }
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return drives;
}

std::optional<Drive> DriveOfPath(const std::filesystem::path& path) {
    // Compared component by component, so "/media/stick2" is not on "/media/stick".
    const auto components = [](const std::filesystem::path& of) {
        std::vector<std::filesystem::path> parts;
        for (const auto& part : of.lexically_normal()) {
            if (!part.empty()) {
                parts.push_back(part);
            }
        }
        return parts;
    };
    const auto wanted = components(path);
    std::optional<Drive> best;
    std::size_t bestDepth = 0;
    for (const Drive& drive : Drives()) {
        const auto root = components(drive.root);
        // For the path "/media/stick/x", the root "/" matches with one component and
        // "/media/stick" with three, so the deeper "/media/stick" wins.
        if (root.size() <= wanted.size() && std::equal(root.begin(), root.end(), wanted.begin()) &&
            (!best || root.size() > bestDepth)) {
            best = drive;
            bestDepth = root.size();
        }
    }
    return best;
}

std::optional<Drive> FindDrive(char letter) {
    // Uppercased first because the map's letters are stored uppercase, so 'e' finds E.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const Drive& drive : Drives()) {
        if (drive.letter == letter) {
            return drive;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> DriveRootPath(char letter) {
    const auto drive = FindDrive(letter);
    return drive ? std::optional(drive->root) : std::nullopt;
}

std::uint32_t GetLogicalDrives() {
    std::uint32_t mask = 0;
    for (const Drive& drive : Drives()) {
        // Bit 0 stands for A, so a map holding C and E gives 0x14.
        mask |= 1u << (drive.letter - 'A');
    }
    return mask;
}

DriveType GetDriveType(char letter) {
    const auto drive = FindDrive(letter);
    return drive ? drive->type : DriveType::NoRootDir;
}

}  // namespace quenlo::platform
