#pragma once

// A place in a folder tree held as an open folder handle, moved one folder
// at a time. Going down opens the subfolder relative to the current one and
// checks it is the folder that was seen there; going up opens ".." and checks
// it is the folder we came from, else climbs down again from the root
// through the recorded names, checking each. So no path is ever resolved
// again, a swapped name can never lead the walk elsewhere, and however deep
// the tree, two folder handles are open: the root's and the current one's.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"

namespace quenlo::shredlist {

class FolderCursor {
public:
    // Starts at `root`, which is node 0 of the caller's tree.
    explicit FolderCursor(std::unique_ptr<platform::Folder> root);

    platform::Folder& current() { return current_ ? *current_ : *root_; }
    platform::Folder& root() { return *root_; }
    // How many folders below the root the cursor stands; the caller's node
    // number of the folder it stands in.
    std::size_t depth() const { return steps_.size(); }
    std::size_t node() const { return steps_.empty() ? 0 : steps_.back().node; }
    // True once the way back up was lost (the tree was moved about): the
    // cursor stands nowhere and every later move fails.
    bool lost() const { return lost_; }

    // Enters the subfolder `name` of the current folder, which must be the
    // folder `identity` (the caller's node `node`). False, standing where it
    // stood, when it is gone, not a folder, a link, another file system or
    // another folder; `error` says which (StaleEntryError for another folder).
    bool enter(const std::filesystem::path& name, const platform::EntryIdentity& identity,
               std::size_t node, std::error_code& error);

    // Back to the folder above. False when it cannot be reached; the cursor is
    // lost then.
    bool leave();

private:
    struct Step {
        std::filesystem::path name;
        platform::EntryIdentity identity;
        std::size_t node;
    };
    std::unique_ptr<platform::Folder> descend(platform::Folder& from, const Step& step,
                                              std::error_code& error);

    std::unique_ptr<platform::Folder> root_;
    std::unique_ptr<platform::Folder> current_;  // null while at the root
    std::vector<Step> steps_;
    bool lost_ = false;
};

}  // namespace quenlo::shredlist
