/*
 * Records in the registry, under one pending key, the changes a Free-space run makes that must
 * later be undone: a released file-system reserve, an extended file tip, and a temporary fill
 * folder. Each value name is a kind prefix plus a native path. Its data ends with the writing
 * process's id, so recovery skips entries whose run is still alive. Each recording call has a
 * matching call that deletes the value. RestoreReserves, RestoreTipSizes, LeftTemporaryFolders and
 * RemoveLeftTemporaryFolder deal with what an interrupted run left behind, and the restore calls
 * return one text line for each action taken.
 */
#include "freespace/WipeJournal.h"

#include "freespace/FileTableFill.h"
#include "freespace/FillLeftovers.h"

#include <sstream>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/Storage.h"

namespace quenlo::freespace {
namespace {

constexpr std::string_view kReservePrefix = "reserve ";
constexpr std::string_view kFolderPrefix = "folder ";
constexpr std::string_view kTipPrefix = "tip ";

// An entry's data: the run's process id, after the value it keeps (if any).
std::string WithOwner(const std::string& value) {
    // For example, 4096 clusters written by process 1234 are stored as "4096 1234", while an empty
    // value stores just "1234".
    return (value.empty() ? "" : value + " ") + std::to_string(platform::currentProcessId());
}

// Splits "value pid" or "pid"; true when the run that wrote it still runs,
// so what it holds is in use.
bool OwnerRuns(const std::string& data, std::string& value) {
    // The split is at the last blank because the value itself may contain blanks, such as a tip's
    // "size volume index". An owner that is not a plain number reads as not running, so the entry
    // is handled as left over.
    const auto blank = data.rfind(' ');
    value = blank == std::string::npos ? std::string() : data.substr(0, blank);
    const std::string owner = blank == std::string::npos ? data : data.substr(blank + 1);
    if (owner.empty() || owner.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return platform::processIsRunning(std::stoull(owner));
}

}  // namespace

void WipeJournal::ReserveReleased(const std::filesystem::path& control, std::uint64_t clusters) {
    if (auto key = registry_.openKey(kPendingKey)) {
        key->writeString(std::string(kReservePrefix) + platform::pathToNativeText(control),
                         WithOwner(std::to_string(clusters)));
    }
}

void WipeJournal::ReserveRestored(const std::filesystem::path& control) {
    if (auto key = registry_.openKey(kPendingKey)) {
        key->deleteValue(std::string(kReservePrefix) + platform::pathToNativeText(control));
    }
}

void WipeJournal::TemporaryFolderInUse(const std::filesystem::path& folder) {
    if (auto key = registry_.openKey(kPendingKey)) {
        key->writeString(std::string(kFolderPrefix) + platform::pathToNativeText(folder),
                         WithOwner(""));
    }
}

void WipeJournal::TemporaryFolderRemoved(const std::filesystem::path& folder) {
    if (auto key = registry_.openKey(kPendingKey)) {
        key->deleteValue(std::string(kFolderPrefix) + platform::pathToNativeText(folder));
    }
}

std::vector<std::string> WipeJournal::RestoreReserves() {
    std::vector<std::string> lines;
    auto key = registry_.openExistingKey(kPendingKey);
    if (!key) {
        return lines;
    }
    for (const std::string& name : key->valueNames()) {
        // All three kinds share one key, so only "reserve " names are taken here.
        if (name.rfind(kReservePrefix, 0) != 0) {
            continue;
        }
        const std::string control = name.substr(kReservePrefix.size());
        std::string value;
        if (OwnerRuns(key->readString(name).value_or(""), value)) {
            continue;  // a wipe that is running now
        }
        // The value must be a plain cluster count to be passed to SetFileSystemReserve.
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
            key->deleteValue(name);  // nothing sensible to put back
            continue;
        }
        if (platform::systemFileSystem().getAttributes(control) ==
            platform::InvalidFileAttributes) {
            // The file system is not mounted any more: its reserve was set
            // again when it was mounted.
            key->deleteValue(name);
            continue;
        }
        // The entry is deleted only when the reserve is set. A failed restore keeps its entry,
        // reports the failure, and is tried again on the next call.
        if (platform::SetFileSystemReserve(control, std::stoull(value))) {
            key->deleteValue(name);
            lines.push_back("restored the file system reserve " + control + " to " + value +
                            " clusters, which an interrupted Free-space wipe had released");
        } else {
            lines.push_back("cannot restore the file system reserve " + control + " to " + value +
                            " clusters (an interrupted Free-space wipe released it)");
        }
    }
    return lines;
}

void WipeJournal::TipExtended(const std::filesystem::path& file,
                              const platform::EntryIdentity& identity, std::uint64_t size) {
    if (auto key = registry_.openKey(kPendingKey)) {
        key->writeString(std::string(kTipPrefix) + platform::pathToNativeText(file),
                         WithOwner(std::to_string(size) + " " + std::to_string(identity.volume) +
                                   " " + std::to_string(identity.index)));
    }
}

void WipeJournal::TipRestored(const std::filesystem::path& file) {
    if (auto key = registry_.openKey(kPendingKey)) {
        key->deleteValue(std::string(kTipPrefix) + platform::pathToNativeText(file));
    }
}

std::vector<std::string> WipeJournal::RestoreTipSizes() {
    std::vector<std::string> lines;
    auto key = registry_.openExistingKey(kPendingKey);
    if (!key) {
        return lines;
    }
    for (const std::string& name : key->valueNames()) {
        std::string value;
        if (name.rfind(kTipPrefix, 0) != 0 ||
            OwnerRuns(key->readString(name).value_or(""), value)) {
            continue;
        }
        const std::filesystem::path path =
            platform::nativeTextToPath(name.substr(kTipPrefix.size()));
        // The entry is deleted before the cut is tried, so a tip is attempted only once, even if
        // parsing or the cut then fails.
        key->deleteValue(name);
        // "size volume index": only that very file is cut back, never
        // another that took its name since.
        std::istringstream fields(value);
        std::uint64_t size = 0;
        platform::EntryIdentity identity;
        if (!(fields >> size >> identity.volume >> identity.index)) {
            continue;
        }
        std::error_code error;
        auto folder = platform::systemFileSystem().openContainingFolder(path.parent_path(), error);
        // The file is opened by its recorded volume and index as well as its name, so a different
        // file now under that name is not opened.
        auto file = folder ? folder->openFile(path.filename(), identity, error) : nullptr;
        const auto now = file ? file->size() : std::nullopt;
        const auto cluster = file ? file->clusterBytes() : std::nullopt;
        // Only growth that ends inside the last cluster is undone. For example, with size 5000 and
        // 4096-byte clusters the limit is (5000 + 4095) / 4096 × 4096 = 8192. A current size of
        // 8192 is cut back to 5000, while 5000 or 8193 is left alone.
        if (!now || !cluster || *now <= size ||
            *now > (size + *cluster - 1) / *cluster * *cluster) {
            continue;  // gone, as it was, or changed since: left alone
        }
        lines.push_back(file->setSize(size) && file->flush()
                            ? "cut " + platform::pathToNativeText(path) +
                                  " back to its size, which an interrupted cluster-tip wipe had "
                                  "extended"
                            : "cannot cut " + platform::pathToNativeText(path) + " back to " +
                                  std::to_string(size) +
                                  " bytes (an interrupted cluster-tip wipe extended it)");
    }
    return lines;
}

std::vector<std::filesystem::path> WipeJournal::LeftTemporaryFolders() {
    std::vector<std::filesystem::path> folders;
    auto key = registry_.openExistingKey(kPendingKey);
    if (!key) {
        return folders;
    }
    for (const std::string& name : key->valueNames()) {
        std::string unused;
        if (name.rfind(kFolderPrefix, 0) == 0 &&
            !OwnerRuns(key->readString(name).value_or(""), unused)) {
            folders.push_back(platform::nativeTextToPath(name.substr(kFolderPrefix.size())));
        }
    }
    return folders;
}

bool WipeJournal::RemoveLeftTemporaryFolder(const std::filesystem::path& folder,
                                            TempFolderLeftovers* left) {
    platform::FileSystem& files = platform::systemFileSystem();
    std::error_code error;
    auto parent = files.openContainingFolder(folder.parent_path(), error);
    // If the parent cannot be opened, the entry is dropped and the folder counts as removed.
    if (!parent) {
        TemporaryFolderRemoved(folder);  // the drive is gone, and its folder with it
        return true;
    }
    const auto seen = parent->entry(folder.filename(), error);
    if (!seen) {
        TemporaryFolderRemoved(folder);
        return true;
    }
    std::unique_ptr<platform::Folder> temporary = parent->openChild(folder.filename(), error);
    // The child is accepted only if it is the same entry the parent listed under that name.
    if (!temporary || temporary->identity() != seen->identity) {
        return false;  // a link or a mount point now: never entered
    }
    // Only the fill's own files go: whatever else is in there is the user's.
    const TempFolderLeftovers usersOwn = RemoveFillFiles(*temporary, {});
    RemoveIndexEntries(*parent);
    // The folder's handle is closed before the folder itself is removed below.
    temporary.reset();
    if (left != nullptr) {
        *left = usersOwn;
    }
    // If any fill file remains, the entry is kept and false is returned.
    if (usersOwn.fillFiles > 0) {
        return false;  // the drive still takes no changes: tried again next time
    }
    if (!usersOwn.empty()) {
        // The rest is the user's and stays, with the folder that holds it.
        TemporaryFolderRemoved(folder);
        return true;
    }
    // If the removal fails, the entry is kept, so the folder is listed again next time.
    if (!parent->removeDirectory(folder.filename()).done()) {
        return false;
    }
    TemporaryFolderRemoved(folder);
    return true;
}

}  // namespace quenlo::freespace
