#pragma once

// The last step of shredding a folder: the folders of its tree that the job
// emptied are renamed to throw-away names, deepest first; the file system
// writes the emptied blocks to the medium (a removed folder's block keeps
// there whatever was written last, its old entries' names included); then
// they are removed, the listed folder last of all. A folder that holds
// anything but its renamed subfolders (filled meanwhile), or is not the
// folder that was seen, keeps its own name, and so do the folders above it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shredlist/FileSearch.h"
#include "shredlist/FolderCursor.h"
#include "wipe/JournalSweep.h"
#include "wipe/ShredOptions.h"

namespace quenlo::shredlist {

class EmptiedFolders {
public:
    // `options`: the passes over each folder's named streams and extended
    // attributes, and the clock of its throw-away names. `scrubNames`: the
    // file system keeps removed names in its folders' entries (NTFS, exFAT,
    // FAT), so each folder is scrubbed before it is removed, and so is the
    // one that held the listed folder. `sweep` settles the renames.
    EmptiedFolders(const wipe::ShredOptions& options, bool scrubNames, wipe::JournalSweep& sweep)
        : options_(options), scrubNames_(scrubNames), sweep_(sweep) {}

    struct Left {
        std::filesystem::path path;
        std::string reason;
    };
    // Renames and removes the folders of `tree` the job emptied (`filesGone`:
    // for each folder, every file in it went), the listed folder an entry of
    // `parent`, the others reached through `cursor`. What could not be
    // removed, with why, in the order met.
    std::vector<Left> Remove(platform::Folder& parent, FolderCursor& cursor, FileSearchResult& tree,
                             const std::vector<bool>& filesGone);

    // The named streams and extended attributes that went with the folders.
    int NamedData() const { return namedData_; }

private:
    // True when the job emptied `node`: it was read to the end, every file
    // in it went (`filesGone`), and every folder in it was renamed.
    static bool WasEmptied(const FoundFolder& node, bool filesGone,
                           const std::vector<bool>& renamed);
    // The folder that holds folder `k` of `tree`: `listedParent` for the
    // listed folder, any other's parent reached through the walk's handles
    // (`cursor`); null when it cannot be reached, removalFailure_ saying so.
    platform::Folder* HolderOf(platform::Folder* listedParent, FolderCursor& cursor,
                               const std::vector<FoundFolder>& tree, std::size_t k);
    // Renames the emptied folder `k` of `tree`, an entry of `holder`
    // (HolderOf; null: not reached), to a numeric name; the tree then holds
    // its new name. A folder that holds anything but its renamed
    // subfolders, or is not the folder that was seen, keeps its name and the
    // result is false.
    bool RenameEmptyFolder(platform::Folder* holder, std::vector<FoundFolder>& tree, std::size_t k);
    // True when the folder `k` of `tree`, in `parent`, is the folder seen
    // and holds nothing but its subfolders under their throw-away names.
    static bool HoldsOnlyRenamedFolders(platform::Folder& parent,
                                        const std::vector<FoundFolder>& tree, std::size_t k);
    // Before the emptied folder `k` of `parent` is removed, through one
    // handle of it: its named streams and extended attributes under the
    // passes, then removed (false when one could not be overwritten: the
    // folder then stays); throw-away names over those it kept
    // (scrubNames_), `size` the folder's size as its parent shows it.
    // `why`: what the system said of a value that could not be overwritten.
    bool ClearBeforeRemoval(platform::Folder& parent, const std::vector<FoundFolder>& tree,
                            std::size_t k, std::error_code& why);
    void ScrubBeforeRemoval(platform::Folder& folder, const std::vector<FoundFolder>& tree,
                            std::size_t k, std::uint64_t size);
    // Removes the renamed folder `k`, an entry of `holder` (HolderOf; null:
    // not reached); one that cannot be (filled meanwhile) gets `ownName`
    // back.
    bool RemoveRenamedFolder(platform::Folder* holder, std::vector<FoundFolder>& tree,
                             const std::filesystem::path& ownName, std::size_t k);
    std::filesystem::path NumericName();

    const wipe::ShredOptions& options_;
    bool scrubNames_;
    wipe::JournalSweep& sweep_;
    int namedData_ = 0;
    // Why the last folder that could not be renamed or removed stayed.
    std::string removalFailure_;
};

}  // namespace quenlo::shredlist
