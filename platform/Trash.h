#pragma once

// Where the desktop keeps what the user threw away, and telling it that a
// trash changed.
//
// Linux (the desktops' shared trash layout): the home trash
// $XDG_DATA_HOME/Trash, and on every drive of the map $topdir/.Trash/$uid
// (only where $topdir/.Trash is a real folder with the sticky bit; one
// without it is not to be trusted) and $topdir/.Trash-$uid. Windows:
// X:\$Recycle.Bin\<the user's SID> on every drive.

#include <filesystem>
#include <vector>

namespace quenlo::platform {

struct TrashFolder {
    std::filesystem::path folder;
    // The root the original paths a volume's trash records are relative
    // to; empty for the home trash, whose records hold full paths.
    std::filesystem::path topdir;
    // False for $topdir/.Trash/$uid under a .Trash without the sticky bit:
    // anyone may have made it, so it is named, never emptied.
    bool trusted = true;
};

// The user's trash folders that exist, home trash first (untrusted ones
// included, marked).
std::vector<TrashFolder> UserTrashFolders();

// Tells the desktop that the trash folders changed, so a file manager or
// the bin's icon shows them as they are now (SHChangeNotify on Windows; on
// Linux the file managers watch the folders themselves).
void TrashChanged(const std::vector<TrashFolder>& folders);

}  // namespace quenlo::platform
