#pragma once

// Families of file systems by the names the systems give them: Linux's
// mount table and statfs ("ntfs", "ntfs3", "exfat", "vfat") and Windows'
// volume information ("NTFS", "exFAT", "FAT32"), compared without regard to
// letter case.

#include <string>

namespace quenlo::wipe {

// NTFS: names and small files' data in its file table, names in folders'
// indexes.
bool IsNtfs(const std::string& fileSystem);

// exFAT and FAT: names in folders' entries, marked free when removed.
bool IsFatFamily(const std::string& fileSystem);

}  // namespace quenlo::wipe
