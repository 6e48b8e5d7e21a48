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

// About what a name of `length` takes in an NTFS index entry; more than
// an exFAT or FAT entry set takes for it.
constexpr std::uint64_t kEntryOverhead = 82;
// What an NTFS folder's own record keeps of entries before they go to
// index blocks of their own.
constexpr std::uint64_t kEntriesInARecord = 700;

std::filesystem::path ThrowAwayName(std::uint64_t number, std::size_t length = kNameLength) {
    const std::string digits = std::to_string(number);
    return std::string(std::max(length, digits.size()) - digits.size(), 'z') + digits;
}

// Makes the entries named, then deletes them; how many were made.
std::uint64_t MakeAndDelete(platform::Folder& folder,
                            const std::vector<std::filesystem::path>& names) {
    std::vector<std::filesystem::path> made;
    for (const std::filesystem::path& name : names) {
        std::error_code error;
        auto file = folder.createNew(name, error);
        if (!file) {
            break;  // no room: what was made covers what it could
        }
        file->close();
        made.push_back(name);
    }
    for (const std::filesystem::path& name : made) {
        // One that cannot be deleted stays under its throw-away name, empty:
        // nothing of the user's is in it.
        static_cast<void>(folder.deleteFile(name));
    }
    return made.size();
}

}  // namespace

bool KeepsNamesInFolderEntries(const std::string& fileSystem) {
    return IsNtfs(fileSystem) || IsFatFamily(fileSystem);
}

std::uint64_t ScrubRemovedNames(platform::Folder& folder, std::uint64_t bytes) {
    const std::uint64_t wanted =
        std::clamp<std::uint64_t>(bytes / kBytesPerEntry + 1, 1, kMostEntries);
    std::vector<std::filesystem::path> names;
    for (std::uint64_t i = 0; i < wanted; ++i) {
        names.push_back(ThrowAwayName(i));
    }
    return MakeAndDelete(folder, names);
}

std::uint64_t ScrubRemovedNames(platform::Folder& folder, const std::vector<std::size_t>& lengths,
                                std::uint64_t atLeast) {
    std::vector<std::filesystem::path> names;
    std::uint64_t bytes = 0;
    for (const std::size_t length : lengths) {
        if (names.size() == kMostEntries) {
            break;
        }
        const std::size_t kept = std::clamp<std::size_t>(length, 1, kNameLength);
        names.push_back(ThrowAwayName(names.size(), kept));
        bytes += kEntryOverhead + 2 * kept;
    }
    if (names.empty() || bytes > kEntriesInARecord) {
        while (bytes < atLeast && names.size() < kMostEntries) {
            names.push_back(ThrowAwayName(names.size()));
            bytes += kEntryOverhead + 2 * kNameLength;
        }
    }
    return MakeAndDelete(folder, names);
}
}  // namespace quenlo::wipe
