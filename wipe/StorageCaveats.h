#pragma once

// Plain words for what an overwrite cannot reach on a given storage, said
// before a job starts and on the free-space wizard, so nobody is promised
// more than the machine allows.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Storage.h"

namespace quenlo::wipe {

// What shredding a file there cannot promise; empty when nothing stands in
// the way (a plain file system on a rotating disk, or one that cannot be told).
std::string ShredCaveat(const platform::StorageFacts& facts);

// What the file system keeps of deleted names where this program cannot
// clear it: a journal it may not
// clear, xfs's log, btrfs's old metadata. Empty when nothing stays.
std::string RemnantsCaveat(const platform::StorageFacts& facts);

// Where the file system journals file data and this program cannot clear
// the journal: what a shred there leaves of the contents. Empty elsewhere.
std::string KeptDataCaveat(const platform::StorageFacts& facts);

// What a Free-space wipe there cannot reach; empty likewise.
std::string FreeSpaceCaveat(const platform::StorageFacts& facts);

// What NTFS itself keeps that names files, out of reach of every program
// but Windows' own calls: its log, its change journal, shadow copies.
// Empty elsewhere. Part of both caveats above, and said again after a job.
std::string NtfsRecordsCaveat(const platform::StorageFacts& facts);

// "E:\ (btrfs, flash): <caveat>" for each file system that holds one of
// `paths` and has a shred caveat, each once, in the order met.
std::vector<std::string> ShredCaveats(const std::vector<std::filesystem::path>& paths);
// The same for KeptDataCaveat: said as a warning before a job.
std::vector<std::string> KeptDataCaveats(const std::vector<std::filesystem::path>& paths);

// A short description of the facts for a table: "flash", "rotating" or
// "unknown medium"; "in place", "elsewhere", "compressed", "journalled",
// "network".
std::string MediumText(platform::Medium medium);
std::string OverwriteText(const platform::StorageFacts& facts);

}  // namespace quenlo::wipe
