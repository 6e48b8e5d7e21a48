/*
 * Sorts a file system's name into a family by lowering it to lower case and looking it up among
 * fixed names, so "NTFS", "ntfs3" and "FAT32" all match.
 */
#include "wipe/FileSystemKinds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace quenlo::wipe {
namespace {

template <std::size_t N>
bool IsOneOf(const std::string& fileSystem, const std::array<std::string_view, N>& names) {
    std::string lower = fileSystem;
    // The cast to unsigned char keeps std::tolower defined for bytes above 127; "exFAT" becomes
    // "exfat" and matches, while "ext4" matches neither list.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(names.begin(), names.end(), lower) != names.end();
}

}  // namespace

bool IsNtfs(const std::string& fileSystem) {
    return IsOneOf(fileSystem, std::array<std::string_view, 2>{"ntfs", "ntfs3"});
}

bool IsFatFamily(const std::string& fileSystem) {
    return IsOneOf(fileSystem, std::array<std::string_view, 7>{"exfat", "vfat", "msdos", "fat",
                                                               "fat32", "fat16", "fat12"});
}

}  // namespace quenlo::wipe
