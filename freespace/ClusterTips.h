#pragma once

// A file's last cluster is its own to the end, past the file's end too: the
// bytes there (a cluster tip) are whatever that cluster held before, parts
// of a deleted file or of the file's own longer past, and no fill of the
// free space reaches them. On file systems that hand out whole clusters and
// keep them as they were (NTFS, exFAT, FAT), every file the user may write
// gets its tip overwritten: the file is extended to the end of its last
// cluster with each pass, cut back to its size, and given back its times.
// Its contents and size never change; each file is written down in the
// journal while it is longer, so a run that is killed is put right at the
// next start.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace quenlo::freespace {

class WipeJournal;

// Whether a file system keeps cluster tips as they were ("NTFS", "ntfs",
// "exfat", "vfat", "FAT32"...).
bool KeepsClusterTips(const std::string& fileSystem);

struct TipsOutcome {
    std::uint64_t files = 0;  // files whose tips were overwritten
    std::uint64_t bytes = 0;  // the tips' bytes (once, not per pass)
    // Files left as they were, each with why: "in use", "not permitted",
    // "compressed", "encrypted", "sparse or compressed".
    struct Skipped {
        std::filesystem::path path;
        std::string reason;
    };
    std::vector<Skipped> skipped;
    bool stopped = false;
};

struct TipsRun {
    platform::Folder* root = nullptr;  // the drive's root, open
    std::filesystem::path rootPath;    // as the skipped files are named
    // Each pass's pattern, repeated over a tip.
    std::vector<std::vector<std::uint8_t>> passes;
    WipeJournal* journal = nullptr;
    // Asked now and then; true ends the walk (files already done stay done).
    std::function<bool()> stop;
    // Names the fill's own entries in the root, never walked into.
    std::function<bool(const std::filesystem::path&)> skipInRoot;
};

TipsOutcome WipeClusterTips(const TipsRun& run);

// One line for the log: "Cluster tips: 212 files (406.2 KB) overwritten in
// 1.3 s; 2 files left as they were".
std::string TipsSummary(const TipsOutcome& outcome, double seconds);

}  // namespace quenlo::freespace
