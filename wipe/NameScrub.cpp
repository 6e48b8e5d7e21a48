#include "wipe/NameScrub.h"

#include <algorithm>
#include <vector>

#include "wipe/FileSystemKinds.h"

namespace quenlo::wipe {
namespace {

// The longest name NTFS, exFAT and FAT keep (in UTF-16 units); a FAT name
// of that length takes 20 entries of 32 bytes, an NTFS index entry about
// 600 bytes.
constexpr std::size_t kNameLength = 255;
constexpr std::uint64_t kBytesPerEntry = 512;
// However large the folder, a scrub stops here (a folder of the user's
// holding thousands of entries is not rewritten whole).
constexpr std::uint64_t kMostEntries = 256;

std::filesystem::path ThrowAwayName(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    return std::string(kNameLength - digits.size(), 'z') + digits;
}

}  // namespace

bool KeepsNamesInFolderEntries(const std::string& fileSystem) {
    return IsNtfs(fileSystem) || IsFatFamily(fileSystem);
}

std::uint64_t ScrubRemovedNames(platform::Folder& folder, std::uint64_t bytes) {
    const std::uint64_t wanted =
        std::clamp<std::uint64_t>(bytes / kBytesPerEntry + 1, 1, kMostEntries);
    std::vector<std::filesystem::path> made;
    for (std::uint64_t i = 0; i < wanted; ++i) {
        const std::filesystem::path name = ThrowAwayName(i);
        std::error_code error;
        auto file = folder.createNew(name, error);
        if (!file) {
            break;  // no room: what was made covers what it could
        }
        file->close();
        made.push_back(name);
    }
    for (const std::filesystem::path& name : made) {
        folder.deleteFile(name);
    }
    return made.size();
}

}  // namespace quenlo::wipe
