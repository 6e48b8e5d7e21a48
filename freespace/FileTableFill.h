#pragma once

// NTFS keeps a small file's data inside the file's record in its file table
// (the MFT), and a deleted file's record keeps its names, times and that
// data until the record is used again. A fill of the free space writes
// clusters and never reaches those records. Once the drive is full (so the
// table cannot grow), new files and folders can only take free records:
// the fill makes as many small ones as the table takes, each holding the
// pass's pattern, and deletes them with the fill's other files.
//
// A folder's entries live in its own record while they fit, so the files
// are spread over a tree of folders made on the way, each holding a few
// subfolders and then files until its record is full; the tree stays a few
// levels deep however many records it takes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "freespace/FillLeftovers.h"
#include "platform/FileSystem.h"

namespace quenlo::freespace {

// Whether a file system keeps small files and deleted names in records of
// its own that no fill of the free space reaches ("ntfs", "ntfs3", "NTFS").
bool KeepsFilesInItsTable(const std::string& fileSystem);

// The name of the tree's top folder in "$clean_tmp".
inline constexpr std::string_view kTableFolderName = "table0001";

struct TableFill {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    // What was made up to the end: the table took nothing more.
    bool reachedEnd = false;
    // The file system keeps no small file's data in its table: nothing
    // more was made.
    bool keepsNoData = false;
};

// Fills the free records of the file table under `temporary` with files
// holding `pattern` (64 bytes, repeated) until none is left, or `stop`
// says so. The top folder's identity goes to `top`.
TableFill FillFreeTableRecords(platform::Folder& temporary, std::span<const unsigned char> pattern,
                               const std::function<bool()>& stop, platform::EntryIdentity& top);

// A folder's index keeps the names of entries removed from it in the slack
// of its blocks. Adds empty files named "$clean_tmp." and digits to
// `folder` (the drive's root, which holds the fill), longest names first,
// until its index takes no more without a new block (the drive is full).
// How many were made (RemoveIndexEntries knows them by name).
std::uint64_t FillFolderIndex(platform::Folder& folder);

// Deletes from `folder` the empty files FillFolderIndex makes; how many
// such files stayed.
std::size_t RemoveIndexEntries(platform::Folder& folder);

// Whether `name` is one the table fill gives a folder or a file.
bool IsTableEntryName(const std::string& name);

// Deletes the table fill's tree `name` of `temporary`: its files and
// folders, and then it. What is not the fill's stays and is counted.
TempFolderLeftovers RemoveTableTree(platform::Folder& temporary, const std::filesystem::path& name);

}  // namespace quenlo::freespace
