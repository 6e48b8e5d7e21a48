#pragma once

// Many small files of one folder under the passes together. Alone, every
// pass of every file is flushed before that file's next pass, one flush per
// file and pass, and with several passes the flushes set the speed, not the
// writing. Together, pass k is written over every file of the group and
// started towards the disk, one flush of the volume makes the whole group's
// pass k durable (one a volume, where a file of the folder lies on another),
// then pass k + 1 follows. Each file still receives its
// passes in order, each on the medium before the next is written, and its
// cut, renames and deletion follow only after its last pass is durable (and
// read back, when asked).
//
// A group is bounded by what it costs: open files, and bytes that may wait
// in the cache for a flush. Large files go on their own, as before: their
// passes run near the disk's limit already.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "platform/FileSystem.h"
#include "wipe/ShredFile.h"
#include "wipe/ShredOptions.h"

namespace quenlo::wipe {

// The bounds of a group: files larger than kGroupedFileBytes are shredded
// on their own; a group holds at most kGroupFiles files and kGroupBytes.
inline constexpr std::uint64_t kGroupedFileBytes = std::uint64_t{1} << 20;
inline constexpr std::size_t kGroupFiles = 128;
inline constexpr std::uint64_t kGroupBytes = std::uint64_t{32} << 20;

// One file of a group: what the caller knows of it, and what came of it.
struct GroupedFile {
    std::filesystem::path name;  // an entry of the group's folder
    std::optional<platform::EntryIdentity> expected;
    std::uint64_t size = 0;  // as listed, for the bounds
    // How many of the file's names the caller shreds (see ShredFileIn).
    std::uint32_t namesToShred = 1;
    ShredReport report;
    bool gone = false;  // as ShredFileIn would have returned
};

// Where the group that starts at `first` ends: the files from `first` on
// that fit the bounds together; `first` + 1 when the file at `first` goes
// on its own.
std::size_t GroupEnd(std::span<const GroupedFile> files, std::size_t first);

// Told before the group's file `index` is looked at, and again before each
// later pass of it is written, so a window can name it; what it throws
// stops that file only, which is kept whole under its name with
// `report.failure` the text that `whyThrown` makes of it.
struct GroupSteps {
    // `first`: the file is named for the first time (before its first
    // pass); later namings come before each further pass.
    std::function<void(std::size_t index, bool first)> beforeFile;
    std::function<std::string()> whyThrown;
};

// Shreds the files of `group`, entries of `folder`, together; each file's
// result and report as ShredFileIn gives them. A file that fails stays whole
// under its name and the others go on; a cancel stops every pass at once
// and leaves every file of the group whole under its name.
void ShredGroupIn(platform::Folder& folder, std::span<GroupedFile> group,
                  const ShredOptions& options, const GroupSteps& steps);

}  // namespace quenlo::wipe
