#include "shredlist/EmptiedFolders.h"

#include <algorithm>

#include "shredlist/JobOutcome.h"
#include "wipe/NameScrub.h"
#include "wipe/NamedDataPasses.h"
#include "wipe/RandomSource.h"
#include "wipe/ShredFile.h"

namespace quenlo::shredlist {
namespace {

// What a scrub covers at least, and in the folder that held a shredded
// folder: one index block, or a few clusters of entries.
constexpr std::uint64_t kScrubbedParentBytes = 4096;

constexpr const char* kParentNotReached = "the folder that holds it could not be reached again";

}  // namespace

std::vector<EmptiedFolders::Left> EmptiedFolders::Remove(platform::Folder& parent,
                                                         FolderCursor& cursor,
                                                         FileSearchResult& tree,
                                                         const std::vector<bool>& filesGone) {
    std::vector<Left> left;
    // Deepest first (a folder comes after everything beneath it in the
    // search's order), each folder beneath emptied by the job is renamed to
    // a throw-away name. Then the file system writes the emptied blocks to
    // the medium: a removed folder's block keeps there whatever was written
    // last, its old entries' names included. Then they are removed, deepest
    // first, and the listed folder last of all, renamed in the folder that
    // holds it (which stays, and is written at the job's end).
    // The tree takes each folder's new name as it is given; its own names
    // are kept for one filled meanwhile, which gets its name back.
    std::vector<FoundFolder>& folders = tree.Folders;
    std::vector<std::filesystem::path> ownNames;
    for (const FoundFolder& node : folders) {
        ownNames.push_back(node.name);
    }
    const auto couldNotRemove = [&](std::size_t k) {
        left.push_back({FolderPath(tree, k, &ownNames),
                        "could not be removed" +
                            (removalFailure_.empty() ? std::string() : ": " + removalFailure_)});
        removalFailure_.clear();
    };
    std::vector<bool> renamed(folders.size(), false);
    for (std::size_t k = folders.size(); k-- > 1;) {
        if (!WasEmptied(folders[k], filesGone[k], renamed)) {
            continue;  // holds what stays: keeps its name
        }
        renamed[k] = RenameEmptyFolder(HolderOf(nullptr, cursor, folders, k), folders, k);
        if (!renamed[k]) {
            couldNotRemove(k);
        }
    }
    // Whenever anything is to be removed, the listed folder alone included.
    if (std::find(renamed.begin(), renamed.end(), true) != renamed.end() ||
        WasEmptied(folders[0], filesGone[0], renamed)) {
        sweep_.Settle(parent);
    }
    std::vector<bool> removed(folders.size(), false);
    for (std::size_t k = folders.size(); k-- > 1;) {
        if (renamed[k]) {
            removed[k] =
                RemoveRenamedFolder(HolderOf(nullptr, cursor, folders, k), folders, ownNames[k], k);
            if (!removed[k]) {
                couldNotRemove(k);
            }
        }
    }
    if (WasEmptied(folders[0], filesGone[0], removed) &&
        !(RenameEmptyFolder(&parent, folders, 0) &&
          RemoveRenamedFolder(&parent, folders, ownNames[0], 0))) {
        couldNotRemove(0);
    }
    return left;
}

bool EmptiedFolders::WasEmptied(const FoundFolder& node, bool filesGone,
                                const std::vector<bool>& renamed) {
    bool empty = node.listed && filesGone && node.mountPoints == 0;
    for (std::size_t child : node.subfolders) {
        empty = empty && renamed[child];
    }
    return empty;
}

bool EmptiedFolders::HoldsOnlyRenamedFolders(platform::Folder& parent,
                                             const std::vector<FoundFolder>& tree, std::size_t k) {
    // Something may have been put into it meanwhile: a folder that holds
    // anything but its renamed subfolders is never renamed, so what it holds
    // keeps its place. (Those are known by the throw-away names just given:
    // a listing's file ids are not those of an open handle on every system.)
    // The folder is closed again before it is renamed, as Windows wants.
    const FoundFolder& node = tree[k];
    std::error_code error;
    std::unique_ptr<platform::Folder> folder = parent.openChild(node.name, error);
    if (!folder || folder->identity() != node.identity) {
        return false;
    }
    auto search = folder->search();
    platform::FindData entry;
    while (search && search->next(entry)) {
        const bool ours =
            std::any_of(node.subfolders.begin(), node.subfolders.end(),
                        [&](std::size_t child) { return tree[child].name == entry.name; });
        if (!ours) {
            return false;
        }
    }
    return search && !search->failed();
}

platform::Folder* EmptiedFolders::HolderOf(platform::Folder* listedParent, FolderCursor& cursor,
                                           const std::vector<FoundFolder>& tree, std::size_t k) {
    if (listedParent != nullptr) {
        return listedParent;
    }
    if (!MoveTo(cursor, tree, tree[k].parent)) {
        removalFailure_ = kParentNotReached;
        return nullptr;
    }
    return &cursor.current();
}

bool EmptiedFolders::RenameEmptyFolder(platform::Folder* holder, std::vector<FoundFolder>& tree,
                                       std::size_t k) {
    if (holder == nullptr) {
        return false;  // HolderOf said why
    }
    platform::Folder& parent = *holder;
    FoundFolder& node = tree[k];
    try {
        std::error_code error;
        const auto seen = parent.entry(node.name, error);
        if (!seen || seen->identity != node.identity) {
            // Gone or swapped: whatever stands there is not ours.
            removalFailure_ = seen ? wipe::FailureReason(platform::StaleEntryError())
                                   : wipe::FailureReason(error);
            return false;
        }
        if (!HoldsOnlyRenamedFolders(parent, tree, k)) {
            removalFailure_ = "something was put into it while the job ran";
            return false;
        }
        parent.setAttributes(node.name, platform::FileAttribute::Normal, node.identity);
        const std::filesystem::path numeric = NumericName();
        if (parent.move(node.name, numeric).done()) {
            node.name = numeric;
        }
        // A failed rename keeps the old name for the removal.
        return true;
    } catch (...) {
        removalFailure_ = UnexpectedError();
        return false;
    }
}

bool EmptiedFolders::RemoveRenamedFolder(platform::Folder* holder, std::vector<FoundFolder>& tree,
                                         const std::filesystem::path& ownName, std::size_t k) {
    if (holder == nullptr) {
        return false;  // HolderOf said why
    }
    platform::Folder& parent = *holder;
    FoundFolder& node = tree[k];
    try {
        if (std::error_code why; !ClearBeforeRemoval(parent, tree, k, why)) {
            removalFailure_ =
                "a named stream or attribute of it could not be overwritten" + wipe::Because(why);
            return false;
        }
        const platform::Change removed = parent.removeDirectory(node.name);
        if (removed.done()) {
            if (scrubNames_ && k == 0) {
                // Its own name (before the rename too) lay in the folder
                // that held it.
                wipe::ScrubRemovedNames(parent, kScrubbedParentBytes);
            }
            return true;
        }
        removalFailure_ = wipe::FailureReason(removed.error());
        if (node.name != ownName && parent.move(node.name, ownName).done()) {
            node.name = ownName;  // filled meanwhile: back under its own name
        }
    } catch (...) {
        removalFailure_ = UnexpectedError();
    }
    return false;
}

bool EmptiedFolders::ClearBeforeRemoval(platform::Folder& parent,
                                        const std::vector<FoundFolder>& tree, std::size_t k,
                                        std::error_code& why) {
    const FoundFolder& node = tree[k];
    std::error_code error;
    auto folder = parent.openChild(node.name, error);
    if (!folder || folder->identity() != node.identity) {
        return true;  // the removal finds out what stands there
    }
    const int removed = wipe::ShredFolderNamedData(*folder, options_, &why);
    if (removed < 0) {
        return false;
    }
    namedData_ += removed;
    if (scrubNames_) {
        const auto seen = parent.entry(node.name, error);
        ScrubBeforeRemoval(*folder, tree, k, seen ? seen->size : 0);
    }
    return true;
}

void EmptiedFolders::ScrubBeforeRemoval(platform::Folder& folder,
                                        const std::vector<FoundFolder>& tree, std::size_t k,
                                        std::uint64_t size) {
    const FoundFolder& node = tree[k];
    // The names it held, each once more by a throw-away of its length;
    // where it held more than its own record keeps, at least one index
    // block (Windows tells no folder's size).
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < node.files.size(); ++i) {
        lengths.push_back(node.files.nameLength(i));
    }
    for (const std::size_t sub : node.subfolders) {
        lengths.push_back(tree[sub].foundNameLength);
        lengths.push_back(tree[sub].name.native().size());  // renamed there, too
    }
    wipe::ScrubRemovedNames(folder, lengths, std::max(size, kScrubbedParentBytes));
}

std::filesystem::path EmptiedFolders::NumericName() {
    const std::uint32_t tick = options_.clock->tickCount();
    const std::int32_t random = wipe::RandomBetween(1, 1000000);
    return std::to_string(tick) + std::to_string(random);
}

}  // namespace quenlo::shredlist
