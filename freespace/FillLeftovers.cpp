#include "freespace/FillLeftovers.h"

#include <algorithm>
#include <cstring>

#include "freespace/FileTableFill.h"
#include "freespace/WipeEstimate.h"
#include "platform/PathText.h"

namespace quenlo::freespace {
namespace {

constexpr std::size_t kChunk = 1024;
constexpr std::size_t kReadChunk = 1u << 20;  // whole chunks

// The fill writes whole chunks of 1,024 bytes (64 on removable drives),
// each pass one chunk over and over.
constexpr std::uint64_t kSmallestChunk = 64;

bool RepeatsEvery(const unsigned char* bytes, std::size_t size, std::size_t period) {
    return size > period && std::memcmp(bytes, bytes + period, size - period) == 0;
}

}  // namespace

bool IsTemporaryFileName(const std::string& name) {
    return name.size() >= 7 && name.rfind("tmp", 0) == 0 &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// Every chunk of a fill file repeats 64 bytes, or has a twin beside it: a
// pass writes one chunk over and over, so even where a killed run cut a
// pass short, the chunks on either side of the cut each still have a twin.
bool HoldsOnlyFillPattern(platform::Folder& folder, const platform::FindData& entry) {
    std::error_code error;
    std::unique_ptr<platform::File> file = folder.openFile(entry.name, entry.identity, error);
    if (!file) {
        return false;
    }
    const auto size = file->size();
    if (!size || *size % kSmallestChunk != 0) {
        return false;
    }
    std::vector<unsigned char> buffer(kReadChunk);
    std::vector<unsigned char> previous(kChunk);
    bool havePrevious = false;
    bool previousUnpaired = false;
    for (std::uint64_t at = 0; at < *size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, *size - at));
        if (file->readBack(at, buffer.data(), want, error) != want) {
            return false;  // what cannot be read is not known to be ours
        }
        for (std::size_t offset = 0; offset < want; offset += kChunk) {
            const unsigned char* chunk = buffer.data() + offset;
            const std::size_t length = std::min(kChunk, want - offset);
            const bool twin = havePrevious && std::memcmp(chunk, previous.data(), length) == 0;
            if (previousUnpaired && !twin) {
                return false;
            }
            previousUnpaired = !twin && !RepeatsEvery(chunk, length, kSmallestChunk);
            std::memcpy(previous.data(), chunk, length);
            havePrevious = true;
        }
        at += want;
    }
    return !previousUnpaired;
}

std::optional<std::vector<platform::FindData>> EntriesOf(platform::Folder& folder) {
    auto search = folder.search();
    if (!search) {
        return std::nullopt;
    }
    std::vector<platform::FindData> entries;
    platform::FindData entry;
    while (search->next(entry)) {
        entries.push_back(entry);
    }
    return entries;
}

TempFolderLeftovers RemoveFillFiles(platform::Folder& temporary,
                                    const std::vector<platform::EntryIdentity>& made) {
    TempFolderLeftovers left;
    auto listed = EntriesOf(temporary);
    if (!listed) {
        return left;
    }
    std::vector<platform::FindData>& entries = *listed;
    // Files first: the fill's large ones give back the space that NTFS
    // (ntfs-3g) wants for deleting anything on a full drive.
    std::stable_partition(entries.begin(), entries.end(), [](const platform::FindData& item) {
        return !platform::IsFolder(item.attributes);
    });
    for (const platform::FindData& item : entries) {
        if (platform::IsFolder(item.attributes)) {
            // The tree that filled a file table's free records; anything
            // else is the user's.
            if (platform::pathToNativeText(item.name) == kTableFolderName &&
                !platform::IsLink(item.attributes)) {
                const TempFolderLeftovers inTree = RemoveTableTree(temporary, item.name);
                left.files += inTree.files;
                left.folders += inTree.folders;
                continue;
            }
            ++left.folders;
            continue;
        }
        const bool madeNow = std::find(made.begin(), made.end(), item.identity) != made.end();
        const bool ours = madeNow || (IsTemporaryFileName(platform::pathToNativeText(item.name)) &&
                                      !platform::IsLink(item.attributes) &&
                                      HoldsOnlyFillPattern(temporary, item));
        if (!ours) {
            ++left.files;
        } else if (!temporary.deleteFile(item.name).done()) {
            // Ours all the same: never passed off as the user's.
            ++left.fillFiles;
            left.fillBytes += item.size;
        }
    }
    return left;
}

std::string LeftText(const TempFolderLeftovers& left) {
    std::string text;
    if (left.files > 0) {
        text = std::to_string(left.files) + (left.files == 1 ? " file" : " files");
    }
    if (left.folders > 0) {
        text += (text.empty() ? "" : " and ") + std::to_string(left.folders) +
                (left.folders == 1 ? " folder" : " folders");
    }
    return text + " that no wipe made " + (left.files + left.folders == 1 ? "was" : "were") +
           " left in it, untouched";
}

std::string FillFilesLeftText(const TempFolderLeftovers& left) {
    if (left.fillFiles == 0) {
        return {};
    }
    return std::to_string(left.fillFiles) + (left.fillFiles == 1 ? " file" : " files") +
           " of the fill (" + SizeText(left.fillBytes) + ") could not be deleted";
}

}  // namespace quenlo::freespace
