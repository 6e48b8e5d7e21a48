#pragma once

// Changes a Free-space wipe makes to a drive that must not outlive it: a
// file-system reserve released for the fill, and the "$clean_tmp" folder
// holding the fill. Each is written down in the registry store (one SQLite
// transaction, so it survives a crash) before it is made and struck off
// once it is undone; a run that was killed is put right at the next start
// of the program or the command-line tool.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "freespace/FillLeftovers.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

namespace quenlo::freespace {

inline constexpr std::string_view kPendingKey = "Software\\Quenlo\\Free space\\Pending";

class WipeJournal {
public:
    explicit WipeJournal(platform::Registry& registry) : registry_(registry) {}

    void ReserveReleased(const std::filesystem::path& control, std::uint64_t clusters);
    void ReserveRestored(const std::filesystem::path& control);
    void TemporaryFolderInUse(const std::filesystem::path& folder);
    void TemporaryFolderRemoved(const std::filesystem::path& folder);
    // The file `identity`, at `file`, made longer than `size` to reach its
    // cluster tip, and cut back.
    void TipExtended(const std::filesystem::path& file, const platform::EntryIdentity& identity,
                     std::uint64_t size);
    void TipRestored(const std::filesystem::path& file);

    // Puts back every reserve a killed run left released; one line for each
    // ("restored the reserve of ..."), and a line for each that could not be.
    std::vector<std::string> RestoreReserves();
    // Cuts back every file a killed run left longer than it was, when the
    // same file stands there and is still no longer than the end of its
    // last cluster; a line for each.
    std::vector<std::string> RestoreTipSizes();
    // The temporary folders a killed run left on its drives.
    std::vector<std::filesystem::path> LeftTemporaryFolders();
    // Deletes the temporary files ("tmp" and digits) in a folder a killed run
    // left, through a handle of it (never through a link), then the folder;
    // strikes it off when it is gone or was never there. False when
    // something of the fill's stayed; `left` (when given) learns what of the
    // user's stayed, with the folder that holds it.
    bool RemoveLeftTemporaryFolder(const std::filesystem::path& folder,
                                   TempFolderLeftovers* left = nullptr);

private:
    platform::Registry& registry_;
};

}  // namespace quenlo::freespace
