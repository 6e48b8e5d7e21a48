#pragma once

// NTFS keeps the name of an entry removed from a folder in the slack of the
// folder's index (in the folder's own record, or in its index blocks), and
// exFAT and FAT keep it in the folder's entries, marked free, until new
// entries take their place. Before a shredded folder is removed, and in the
// folder that held a shredded folder, the job adds throw-away entries with
// the longest names the file system keeps, as many as cover the folder's
// entries, and deletes them again: the removed names' bytes are overwritten
// by throw-away ones.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace quenlo::wipe {

// Whether a file system keeps removed names in its folders' entries where
// a scrub reaches them ("ntfs", "ntfs3", "NTFS", "exfat", "vfat", "FAT32"...).
bool KeepsNamesInFolderEntries(const std::string& fileSystem);

// Adds throw-away entries to `folder` whose names come to at least `bytes`
// (at least one), then deletes them. How many it made.
std::uint64_t ScrubRemovedNames(platform::Folder& folder, std::uint64_t bytes);

// The same for a folder whose removed names are known: a throw-away entry
// for each, of the same length, so the entries take the very bytes the
// removed ones took (a folder whose entries lived in its own record keeps
// its shape there, and nothing of it is moved elsewhere), then, for a
// folder that held more than its record keeps, entries up to `atLeast`
// bytes. How many it made.
std::uint64_t ScrubRemovedNames(platform::Folder& folder, const std::vector<std::size_t>& lengths,
                                std::uint64_t atLeast);

}  // namespace quenlo::wipe
