#include "freespace/FileTableFill.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "platform/PathText.h"
#include "wipe/FileSystemKinds.h"

namespace quenlo::freespace {
namespace {

// What a folder holds: a tree of fan-out 3 stays a dozen levels deep for a
// million records. With its one file, four entries of these names fit in a
// folder's own record (1,024 bytes). A creation the folder's index refuses
// must never be tried: ntfs-3g keeps the record it took for it marked in use
// without writing it, so that record's old data would stay.
constexpr int kSubfolders = 3;
constexpr int kFilesPerFolder = 1;
// The data a file starts with: about what an NTFS record of 1,024 bytes
// keeps beside a file's other attributes; less once the drive says no.
constexpr std::size_t kLargestData = 640;
constexpr std::size_t kPatternBytes = 64;
// Less than this stays in no record: the file system keeps small files
// elsewhere (Wine calls every file system NTFS), and filling it with empty
// files would only use up its inodes.
constexpr std::size_t kSmallestKept = 256;

std::filesystem::path EntryName(char kind, std::uint64_t number) {
    char text[24];
    std::snprintf(text, sizeof text, "%c%011llu", kind, static_cast<unsigned long long>(number));
    return text;
}

bool Refused(const std::error_code& error) {
    return platform::IsDiskFull(error) || error == std::errc::too_many_files_open ||
           error == std::errc::file_too_large;
}

class TreeFiller {
public:
    TreeFiller(std::span<const unsigned char> pattern, const std::function<bool()>& stop)
        : stop_(stop) {
        data_.resize(kLargestData);
        for (std::size_t at = 0; at < data_.size(); ++at) {
            data_[at] = pattern[at % std::min(pattern.size(), kPatternBytes)];
        }
    }

    // Fills the tree under `top` level by level: each folder gets its
    // subfolders first, while the table gives records, then its file; then
    // the next folder in line.
    // Level by level keeps the tree a few levels deep; a folder is reached
    // again from `top` by its names, so only a few handles are open.
    void Fill(platform::Folder& top) {
        std::deque<std::vector<std::filesystem::path>> waiting{{}};
        while (!waiting.empty() && !done_) {
            const std::vector<std::filesystem::path> names = std::move(waiting.front());
            waiting.pop_front();
            std::unique_ptr<platform::Folder> opened;
            platform::Folder* folder = &top;
            for (const std::filesystem::path& name : names) {
                opened = folder->openChild(name);
                folder = opened.get();
                if (folder == nullptr) {
                    break;
                }
            }
            if (folder == nullptr) {
                continue;
            }
            const std::uint64_t before = outcome_.files + outcome_.folders;
            for (int i = 0; i < kSubfolders && !done_; ++i) {
                const std::filesystem::path name = EntryName('d', number_++);
                std::error_code error;
                if (!folder->createDirectory(name, error)) {
                    break;  // no record left, or no room for the name
                }
                ++outcome_.folders;
                std::vector<std::filesystem::path> child = names;
                child.push_back(name);
                waiting.push_back(std::move(child));
            }
            for (int i = 0; i < kFilesPerFolder && !done_ && AddFile(*folder); ++i) {
            }
            // A fresh folder that took nothing: no record is left anywhere.
            done_ = done_ || (!names.empty() && outcome_.files + outcome_.folders == before);
        }
        outcome_.reachedEnd = (outcome_.reachedEnd || done_) && !stopped_ && !outcome_.keepsNoData;
    }

    TableFill outcome() const { return outcome_; }

private:
    bool AddFile(platform::Folder& folder) {
        if (stop_ && stop_()) {
            done_ = true;
            stopped_ = true;
            return false;
        }
        std::error_code error;
        auto file = folder.createNew(EntryName('f', number_++), error);
        if (!file) {
            outcome_.reachedEnd = outcome_.reachedEnd || Refused(error);
            return false;
        }
        ++outcome_.files;
        while (length_ > 0) {
            std::error_code wrote;
            if (file->writeAt(0, data_.data(), length_, wrote) == length_) {
                break;
            }
            // Too large to stay in the record, and no cluster is free.
            file->setSize(0);
            length_ -= kPatternBytes;
        }
        file->close();
        if (length_ < kSmallestKept) {
            done_ = true;
            outcome_.reachedEnd = false;
            outcome_.keepsNoData = true;
            return false;
        }
        return true;
    }

    const std::function<bool()>& stop_;
    std::vector<unsigned char> data_;
    std::size_t length_ = kLargestData;
    std::uint64_t number_ = 0;
    bool done_ = false;
    bool stopped_ = false;
    TableFill outcome_;
};

bool AllDigits(const std::string& text, std::size_t from) {
    return text.size() > from &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Empties the open folder of the fill's tree; true when all of it went.
bool EmptyTree(platform::Folder& folder, TempFolderLeftovers& left, int depth) {
    const auto entries = EntriesOf(folder);
    if (!entries) {
        return false;
    }
    bool empty = true;
    for (const platform::FindData& item : *entries) {
        const std::string name = platform::pathToNativeText(item.name);
        const bool ours = IsTableEntryName(name) && !platform::IsLink(item.attributes);
        if (ours && platform::IsFolder(item.attributes) && depth < 64) {
            auto child = folder.openChild(item.name);
            if (child && EmptyTree(*child, left, depth + 1)) {
                child.reset();
                if (folder.removeDirectory(item.name).done()) {
                    continue;
                }
            }
            empty = false;
            continue;
        }
        // A file of the tree: named so, inside the tree, and no larger
        // than the fill makes them, in whole pieces of the pattern.
        if (ours && !platform::IsFolder(item.attributes) && item.size <= kLargestData &&
            item.size % kPatternBytes == 0 && folder.deleteFile(item.name).done()) {
            continue;
        }
        empty = false;
        ++(platform::IsFolder(item.attributes) ? left.folders : left.files);
    }
    return empty;
}

constexpr std::string_view kIndexPrefix = "$clean_tmp.";

std::filesystem::path IndexEntryName(std::uint64_t number, std::size_t length) {
    std::string name(kIndexPrefix);
    const std::string digits = std::to_string(number);
    name += std::string(length - name.size() - digits.size(), '0') + digits;
    return name;
}

bool IsIndexEntryName(const std::string& name) {
    return name.rfind(kIndexPrefix, 0) == 0 && AllDigits(name, kIndexPrefix.size());
}

}  // namespace

std::uint64_t FillFolderIndex(platform::Folder& folder) {
    std::uint64_t count = 0;
    // 255 is the longest name NTFS keeps; shorter ones fill what is left. A
    // full drive refuses a new index block at once; the bound keeps a file
    // system that calls itself NTFS and is not (Wine's mapped drives) from
    // taking more than a few blocks' worth.
    constexpr std::uint64_t kMostEntries = 4096;
    for (const std::size_t length :
         {std::size_t{255}, std::size_t{128}, std::size_t{64}, std::size_t{32}, std::size_t{16}}) {
        while (count < kMostEntries) {
            const std::filesystem::path name = IndexEntryName(count, length);
            std::error_code error;
            auto file = folder.createNew(name, error);
            if (!file) {
                break;
            }
            file->close();
            ++count;
        }
    }
    return count;
}

std::size_t RemoveIndexEntries(platform::Folder& folder) {
    std::size_t stayed = 0;
    for (const platform::FindData& item :
         EntriesOf(folder).value_or(std::vector<platform::FindData>{})) {
        if (IsIndexEntryName(platform::pathToNativeText(item.name)) &&
            !platform::IsFolder(item.attributes) && !platform::IsLink(item.attributes) &&
            item.size == 0) {
            stayed += folder.deleteFile(item.name).done() ? 0u : 1u;
        }
    }
    return stayed;
}

bool KeepsFilesInItsTable(const std::string& fileSystem) {
    return wipe::IsNtfs(fileSystem);
}

bool IsTableEntryName(const std::string& name) {
    return name == kTableFolderName ||
           (name.size() == 12 && (name[0] == 'f' || name[0] == 'd') && AllDigits(name, 1));
}

TableFill FillFreeTableRecords(platform::Folder& temporary, std::span<const unsigned char> pattern,
                               const std::function<bool()>& stop, platform::EntryIdentity& top) {
    const std::filesystem::path name(std::string{kTableFolderName});
    std::error_code error;
    if (!temporary.createDirectory(name, error)) {
        return {0, 0, Refused(error)};
    }
    auto folder = temporary.openChild(name);
    if (!folder) {
        return {};
    }
    top = folder->identity();
    TreeFiller filler(pattern, stop);
    filler.Fill(*folder);
    TableFill outcome = filler.outcome();
    ++outcome.folders;
    return outcome;
}

TempFolderLeftovers RemoveTableTree(platform::Folder& temporary,
                                    const std::filesystem::path& name) {
    TempFolderLeftovers left;
    auto folder = temporary.openChild(name);
    if (folder && EmptyTree(*folder, left, 0)) {
        folder.reset();
        if (temporary.removeDirectory(name).done()) {
            return left;
        }
    }
    ++left.folders;
    return left;
}

}  // namespace quenlo::freespace
