/*
 * Lists a user's trash folders and gathers what shredding them must destroy. The constructor picks
 * a layout for each folder: freedesktop when a "files" or "info" entry exists, otherwise a Recycle
 * Bin. The two readers fill entries_ with the items first and the records after them. They count
 * the items and decode each record's original path with TrashInfoPath or RecycleBinRecordPath.
 * Text then turns the counts and the first few paths into the question shown before the shred.
 */
#include "shredlist/Trash.h"

#include <algorithm>
#include <optional>

#include "platform/PathText.h"
#include "platform/ReadableName.h"
#include "shredlist/DesktopTraces.h"
#include "shredlist/PathInfo.h"
#include "wipe/ShredFile.h"

namespace quenlo::shredlist {
namespace {

namespace fs = std::filesystem;

// Passed to every readFile of a record as its size limit.
constexpr std::size_t kRecordLimit = 64 * 1024;
// How many original paths Text lists before it ends with "and N more".
constexpr std::size_t kPathsShown = 5;

// Returns an empty list when the folder cannot be searched (search is null).
std::vector<platform::FindData> Listing(platform::Folder& folder) {
    std::vector<platform::FindData> listed;
    auto search = folder.search();
    platform::FindData entry;
    while (search && search->next(entry)) {
        listed.push_back(entry);
    }
    // In name order, so the question and the job read the same way each time.
    std::sort(listed.begin(), listed.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return listed;
}

// Reads a little-endian 16-bit unit at `at`. The caller must make sure bytes at and at + 1 exist.
std::uint16_t Unit(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Needs eight bytes from `at`. RecycleBinRecordPath only calls it with at 0 after checking that
// the record holds at least 26 bytes.
std::uint64_t LittleEndian64(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

}  // namespace

fs::path TrashInfoPath(const std::string& record, const fs::path& topdir) {
    bool inGroup = false;
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        end = end == std::string::npos ? record.size() : end;
        std::string line = record.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Trash Info]";
            continue;
        }
        constexpr std::string_view kKey = "Path=";
        if (!inGroup || line.compare(0, kKey.size(), kKey) != 0) {
            continue;
        }
        const std::string value = line.substr(kKey.size());
        // The value is percent-encoded as a file URI's path is.
        const auto decoded = LocalPathOfFileUri(std::string("file://") +
                                                (value.starts_with('/') ? "" : "/") + value);
        // A value that fails to decode, or decodes to nothing but "/", gives no path.
        if (!decoded || decoded->size() <= 1) {
            return {};
        }
        if (value.starts_with('/')) {
            return platform::nativeTextToPath(*decoded);
        }
        return topdir / platform::nativeTextToPath(decoded->substr(1));
    }
    return {};
}

// The header is an eight-byte version number. Version 1 has no length field and reads up to 260
// units from offset 24. In version 2, bytes 24 to 27 hold a 32-bit unit count: 05 00 00 00 means 5
// units, read from offset 28. Any other version gives an empty path.
fs::path RecycleBinRecordPath(const std::string& record) {
    constexpr std::size_t kPathAt = 24;
    if (record.size() < kPathAt + 2) {
        return {};
    }
    const std::uint64_t version = LittleEndian64(record, 0);
    std::size_t at = kPathAt;
    std::size_t units = 260;
    if (version == 2) {
        if (record.size() < kPathAt + 4) {
            return {};
        }
        units = Unit(record, kPathAt) | static_cast<std::size_t>(Unit(record, kPathAt + 2)) << 16;
        at = kPathAt + 4;
    } else if (version != 1) {
        return {};
    }
    std::u16string text;
    // Stops at the count, at a NUL unit, or when the record has no full unit left, whichever comes
    // first.
    for (std::size_t i = 0; i < units && at + 2 * i + 1 < record.size(); ++i) {
        const std::uint16_t unit = Unit(record, at + 2 * i);
        if (unit == 0) {
            break;
        }
        text.push_back(static_cast<char16_t>(unit));
    }
    return fs::path(text);
}

TrashContents::TrashContents(const std::vector<platform::TrashFolder>& folders,
                             platform::FileSystem& files) {
    for (const platform::TrashFolder& trash : folders) {
        // Such a folder is only noted; it is not read and does not count in folders_.
        if (!trash.trusted) {
            notes_.push_back(platform::ReadablePath(trash.folder) +
                             " lies in a shared trash folder without the sticky bit, which "
                             "anyone could have made: left as it is");
            continue;
        }
        // Added before the open is tried, so a folder that cannot be opened still counts in Text's
        // number of trash folders.
        folders_.push_back(trash);
        auto folder = files.openFolder(trash.folder);
        if (!folder) {
            problems_.push_back(platform::ReadablePath(trash.folder) + ": cannot be read");
            continue;
        }
        std::error_code error;
        if (folder->entry("files", error) || folder->entry("info", error)) {
            ReadFreedesktopTrash(trash, *folder);
        } else {
            ReadRecycleBin(trash, *folder);
        }
    }
}

// The entries of files/ and expunged/ come first, then every info/ record, then directorysizes.
// Only files/ entries count as items and get their NAME.trashinfo looked up. An item whose record
// is missing or unreadable adds no original path.
void TrashContents::ReadFreedesktopTrash(const platform::TrashFolder& trash,
                                         platform::Folder& folder) {
    auto info = folder.openChild("info");
    std::vector<fs::path> records;
    for (const char* part : {"files", "expunged"}) {
        auto inside = folder.openChild(part);
        if (!inside) {
            continue;
        }
        for (const platform::FindData& entry : Listing(*inside)) {
            entries_.push_back(trash.folder / part / entry.name);
            if (std::string(part) != "files") {
                continue;
            }
            ++items_;
            platform::EntryIdentity read;
            std::error_code error;
            fs::path record = entry.name;
            record += ".trashinfo";
            const auto text =
                info ? info->readFile(record, kRecordLimit, read, error) : std::nullopt;
            if (text) {
                if (fs::path original = TrashInfoPath(*text, trash.topdir); !original.empty()) {
                    originalPaths_.push_back(original);
                }
            }
        }
    }
    // Every info/ entry goes in, even one that matches no item.
    if (info) {
        for (const platform::FindData& entry : Listing(*info)) {
            records.push_back(trash.folder / "info" / entry.name);
        }
    }
    entries_.insert(entries_.end(), records.begin(), records.end());
    std::error_code error;
    if (folder.entry("directorysizes", error)) {
        entries_.push_back(trash.folder / "directorysizes");
    }
}

// Names are matched on their first two characters, case-insensitively. "$I…" names are records:
// their paths are held back and appended after the items. "$R…" names are counted as items. Any
// other name except desktop.ini is shredded without being counted. A name of exactly "$I" or "$R"
// falls into that last group.
void TrashContents::ReadRecycleBin(const platform::TrashFolder& trash, platform::Folder& folder) {
    std::vector<fs::path> records;
    for (const platform::FindData& entry : Listing(folder)) {
        const std::string name = platform::pathToNativeText(entry.name);
        if (name.size() > 2 && name[0] == '$' && (name[1] == 'I' || name[1] == 'i')) {
            records.push_back(trash.folder / entry.name);
            platform::EntryIdentity read;
            std::error_code error;
            if (const auto text = folder.readFile(entry.name, kRecordLimit, read, error)) {
                if (fs::path original = RecycleBinRecordPath(*text); !original.empty()) {
                    originalPaths_.push_back(original);
                }
            }
        } else if (name.size() > 2 && name[0] == '$' && (name[1] == 'R' || name[1] == 'r')) {
            entries_.push_back(trash.folder / entry.name);
            ++items_;
        } else if (name != "desktop.ini") {
            entries_.push_back(trash.folder /
                               entry.name);  // not laid out by Windows, yet in the bin
        }
    }
    entries_.insert(entries_.end(), records.begin(), records.end());
}

// For example, 1 item, 2 folders and 7 original paths give "1 item, <size> with their records, in
// 2 trash folders", five indented paths, then "and 2 more". The size is clamped to INT64_MAX
// because FormatSize takes a signed value.
std::string TrashContents::Text(std::uint64_t bytes) const {
    std::string text =
        std::to_string(items_) + (items_ == 1 ? " item" : " items") + ", " +
        FormatSize(static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX))) +
        " with their records, in " + std::to_string(folders_.size()) +
        (folders_.size() == 1 ? " trash folder" : " trash folders");
    for (std::size_t i = 0; i < originalPaths_.size() && i < kPathsShown; ++i) {
        text += "\n  " + platform::ReadablePath(originalPaths_[i]);
    }
    if (originalPaths_.size() > kPathsShown) {
        text += "\n  and " + std::to_string(originalPaths_.size() - kPathsShown) + " more";
    }
    return text;
}

}  // namespace quenlo::shredlist
