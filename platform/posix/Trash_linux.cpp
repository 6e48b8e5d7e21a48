/*
 * Finds the user's trash folders. The home trash sits under the data home. On each drive there may
 * be a per-user folder inside a shared .Trash, and a .Trash-uid folder of the drive's own. Every
 * candidate must be a real folder and not a link, and a path found twice is kept once.
 * TrashChanged does nothing here.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Drives.h"
#include "platform/Trash.h"
#include "platform/UserFolders.h"

namespace quenlo::platform {
namespace {

// lstat: a link is never taken for the folder it points at.
bool IsRealFolder(const std::filesystem::path& path, bool sticky = false) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    // With `sticky`, the folder must also carry the sticky bit.
    return !sticky || (status.st_mode & S_ISVTX) != 0;
}

}  // namespace

std::vector<TrashFolder> UserTrashFolders() {
    std::vector<TrashFolder> found;
    const auto add = [&found](const std::filesystem::path& folder,
                              const std::filesystem::path& topdir, bool trusted = true) {
        // A folder already listed is skipped, so the first record found for a path is the one
        // kept.
        for (const TrashFolder& known : found) {
            if (known.folder == folder) {
                return;
            }
        }
        found.push_back({folder, topdir, trusted});
    };
    if (const UserFolders user = userFolders();
        !user.dataHome.empty() && IsRealFolder(user.dataHome / "Trash")) {
        add(user.dataHome / "Trash", {});
    }
    // The real user id, not the effective one, names the per-user folders, e.g. ".Trash-1000".
    const std::string uid = std::to_string(::getuid());
    for (const Drive& drive : Drives()) {
        const std::filesystem::path shared = drive.root / ".Trash";
        // Both the shared folder and the uid folder in it must be real folders. The last argument
        // records whether the shared folder has the sticky bit.
        if (IsRealFolder(shared) && IsRealFolder(shared / uid)) {
            add(shared / uid, drive.root, IsRealFolder(shared, true));
        }
        if (const auto own = drive.root / (".Trash-" + uid); IsRealFolder(own)) {
            add(own, drive.root);
        }
    }
    return found;
}

void TrashChanged(const std::vector<TrashFolder>& /*folders*/) {}

}  // namespace quenlo::platform
