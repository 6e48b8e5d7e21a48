#pragma once

// What the user's trash folders hold, read before they are shredded: every
// entry a shred must destroy, how many items were thrown away, and where
// they came from (the records the trash keeps of each, which are themselves
// a list of what the user deleted and go with the rest).
//
// Two layouts are read. The freedesktop one: files/ (the items, folders
// whole), info/NAME.trashinfo (the original path, percent-encoded, and the
// deletion time), expunged/ and directorysizes. Windows' $Recycle.Bin\<SID>:
// $R… (the items) and $I… (a record holding the original path); its
// desktop.ini is the folder's own and stays.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Trash.h"

namespace quenlo::shredlist {

inline constexpr const char* kShredTrashQuestion = "Shred everything in the Trash?";
inline constexpr const char* kTrashIsEmpty = "The Trash is empty: there is nothing to shred.";

class TrashContents {
public:
    TrashContents() = default;
    TrashContents(const std::vector<platform::TrashFolder>& folders, platform::FileSystem& files);

    // Everything a shred of the trash destroys, full paths: the items
    // first, then the records of them.
    const std::vector<std::filesystem::path>& entries() const { return entries_; }
    // The items thrown away (not their records).
    std::int64_t items() const { return items_; }
    // Where the items were when they were thrown away, as their records
    // say, in the order read; an item without a readable record has none.
    const std::vector<std::filesystem::path>& originalPaths() const { return originalPaths_; }
    // The trash folders that were read.
    const std::vector<platform::TrashFolder>& folders() const { return folders_; }
    // Trash folders that could not be read, with why.
    const std::vector<std::string>& problems() const { return problems_; }
    // Trash folders left as they are on purpose, with why.
    const std::vector<std::string>& notes() const { return notes_; }
    bool empty() const { return entries_.empty(); }

    // The question's lines: how many items and how big (`bytes`, from the
    // survey of entries()), then the first few original paths.
    std::string Text(std::uint64_t bytes) const;

private:
    void ReadFreedesktopTrash(const platform::TrashFolder& trash, platform::Folder& folder);
    void ReadRecycleBin(const platform::TrashFolder& trash, platform::Folder& folder);

    std::vector<platform::TrashFolder> folders_;
    std::vector<std::filesystem::path> entries_;
    std::vector<std::filesystem::path> originalPaths_;
    std::vector<std::string> problems_;
    std::vector<std::string> notes_;
    std::int64_t items_ = 0;
};

// The original path a .trashinfo record holds (its "Path=" key of the
// [Trash Info] group, percent-decoded; a relative one is below `topdir`);
// empty when the record holds none.
std::filesystem::path TrashInfoPath(const std::string& record, const std::filesystem::path& topdir);

// The original path a $I… record holds (version 1: 260 UTF-16 units at
// offset 24; version 2: a length at 24, then the path); empty when the
// record is not one.
std::filesystem::path RecycleBinRecordPath(const std::string& record);

}  // namespace quenlo::shredlist
