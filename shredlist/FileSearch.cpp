/*
 * Walks a folder tree depth first through a FolderCursor, listing each folder once, as it is
 * entered, into a FileSearchResult. Folders holds one node per folder: the root is at index 0, and
 * each child is appended while its parent is listed, so every node's index is greater than its
 * parent's. The files of each folder are packed into a FoundFiles. A folder that cannot be opened,
 * read to its end or reached goes into Unreadable, and the walk goes on. FolderPath rebuilds a
 * node's path from its parent links, and MoveTo later steers the cursor back to any node.
 */
#include "shredlist/FileSearch.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace quenlo::shredlist {
namespace {

// Lists the folder the cursor stands in, node `index`, into `result`.
void ListFolder(platform::Folder& folder, std::size_t index, FileSearchResult& result,
                bool countNamedData) {
    if (countNamedData) {
        result.NamedData += folder.namedData().size();
    }
    // The list is reset to the folder's own volume, so a file on that volume stores no volume of
    // its own; only files elsewhere go to the unusual list.
    result.Folders[index].files = FoundFiles(result.Folders[index].identity.volume);
    auto search = folder.search();
    if (!search) {
        result.Unreadable.push_back(FolderPath(result, index));
        return;
    }
    platform::FindData entry;
    while (search->next(entry)) {
        // Mount points are counted and reported but never entered, so another volume's contents
        // never join the tree; a nonzero count also keeps WasEmptied from taking the folder as
        // emptied.
        if (platform::IsMountPoint(entry.attributes)) {
            result.MountPoints.push_back(FolderPath(result, index) / entry.name);
            ++result.Folders[index].mountPoints;
        } else if (platform::IsFolder(entry.attributes)) {
            ++result.FolderCount;
            FoundFolder child;
            child.parent = index;
            child.depth = result.Folders[index].depth + 1;
            child.name = entry.name;
            child.foundNameLength = entry.name.native().size();
            child.identity = entry.identity;
            // Indexed again: push_back may move the node.
            result.Folders.push_back(std::move(child));
            result.Folders[index].subfolders.push_back(result.Folders.size() - 1);
        } else {
            ++result.FileCount;
            result.Folders[index].files.add({entry.name, entry.identity, entry.size, entry.links});
            if (countNamedData && !platform::IsLink(entry.attributes)) {
                result.NamedData += folder.namedDataCount(entry.name);
            }
        }
    }
    result.Folders[index].files.shrink();
    // When a listing is cut short, `listed` stays false, so the folder counts as not read to its
    // end even though the files already met are kept.
    if (search->failed()) {
        result.Unreadable.push_back(FolderPath(result, index));
        return;
    }
    result.Folders[index].listed = true;
}

}  // namespace

void FoundFiles::add(const FoundFile& file) {
    const auto& name = file.name.native();
    // Names sit end to end in one string with 32-bit end offsets, so the names of one folder must
    // total at most 4 GB; a name that would pass that limit throws instead of wrapping an offset.
    if (names_.size() + name.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("a folder's names take more than 4 GB");
    }
    // The entry is recorded under the index the file is about to take (sizes_.size()), so unusual_
    // stays sorted by file index, which operator[] relies on.
    if (file.identity.volume != volume_ || file.links != 1) {
        unusual_.push_back({sizes_.size(), file.identity.volume, file.links});
    }
    names_ += name;
    nameEnds_.push_back(static_cast<std::uint32_t>(names_.size()));
    indexes_.push_back(file.identity.index);
    sizes_.push_back(file.size);
}

void FoundFiles::shrink() {
    names_.shrink_to_fit();
    nameEnds_.shrink_to_fit();
    indexes_.shrink_to_fit();
    sizes_.shrink_to_fit();
    unusual_.shrink_to_fit();
}

FoundFile FoundFiles::operator[](std::size_t i) const {
    FoundFile file;
    file.name = names_.substr(NameStart(i), nameLength(i));
    file.identity = {volume_, indexes_[i]};
    file.size = sizes_[i];
    // This is a binary search in the sorted unusual_ list. With only file 3 unusual, asking for
    // file 2 lands on 3, whose index differs, so file 2 keeps the folder's volume and FoundFile's
    // default link count.
    const auto it = std::lower_bound(unusual_.begin(), unusual_.end(), i,
                                     [](const Unusual& u, std::size_t n) { return u.file < n; });
    if (it != unusual_.end() && it->file == i) {
        file.identity.volume = it->volume;
        file.links = it->links;
    }
    return file;
}

FileSearchResult FileSearch::Search(const std::filesystem::path& root) {
    std::unique_ptr<platform::Folder> folder = files_.openFolder(root);
    // A root that cannot be opened gives an empty result, with no node at all, not even the
    // root's.
    if (!folder) {
        return {};
    }
    FolderCursor cursor(std::move(folder));
    return Search(cursor, root);
}

FileSearchResult FileSearch::Search(FolderCursor& cursor, const std::filesystem::path& rootPath,
                                    bool countNamedData) {
    FileSearchResult result;
    result.Root = rootPath;
    FoundFolder root;
    root.identity = cursor.current().identity();
    result.Folders.push_back(std::move(root));
    ListFolder(cursor.current(), 0, result, countNamedData);

    // Depth first: each folder is listed when it is entered, so the nodes
    // come in the order the folders were entered.
    struct Level {
        std::size_t node;
        std::size_t next = 0;
    };
    std::vector<Level> stack{{0}};
    // Each Level records how far the walk has gone through one open folder's subfolders. `level`
    // and `subfolders` are taken afresh each round because ListFolder and push_back can move them.
    while (!stack.empty()) {
        Level& level = stack.back();
        const std::vector<std::size_t>& subfolders = result.Folders[level.node].subfolders;
        if (level.next < subfolders.size()) {
            const std::size_t child = subfolders[level.next++];
            const FoundFolder& node = result.Folders[child];
            std::error_code error;
            if (!cursor.enter(node.name, node.identity, child, error)) {
                // Gone meanwhile, unreadable, or swapped for a link or
                // another folder: whatever it holds stays unseen.
                if (error != std::errc::no_such_file_or_directory) {
                    result.Unreadable.push_back(FolderPath(result, child));
                }
                // With the cursor lost there is nothing left to stand in, so the walk ends and
                // every folder not yet entered stays out of the tree.
                if (cursor.lost()) {
                    break;
                }
                continue;
            }
            ListFolder(cursor.current(), child, result, countNamedData);
            stack.push_back({child});
            continue;
        }
        stack.pop_back();
        // The root's own pop needs no leave, and the cursor ends up back in the root.
        if (!stack.empty() && !cursor.leave()) {
            // Nothing to stand on: the folders not yet entered stay unseen.
            for (const Level& open : stack) {
                for (std::size_t i = open.next; i < result.Folders[open.node].subfolders.size();
                     ++i) {
                    result.Unreadable.push_back(
                        FolderPath(result, result.Folders[open.node].subfolders[i]));
                }
            }
            break;
        }
    }
    return result;
}

std::filesystem::path FolderPath(const FileSearchResult& tree, std::size_t node,
                                 const std::vector<std::filesystem::path>* names) {
    std::vector<std::size_t> down;
    // The walk follows parent links up to the root, then appends names top down. For example, node
    // 5 under 2 under 0 gives down {5, 2} and Root/name2/name5. When `names` is given, it replaces
    // the tree's current names, as EmptiedFolders does to report folders by the names they were
    // found under.
    for (std::size_t k = node; k != 0 && k != FoundFolder::kNoParent; k = tree.Folders[k].parent) {
        down.push_back(k);
    }
    std::filesystem::path path = tree.Root;
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        path /= names != nullptr ? (*names)[*it] : tree.Folders[*it].name;
    }
    return path;
}

bool MoveTo(FolderCursor& cursor, const std::vector<FoundFolder>& folders, std::size_t target) {
    if (cursor.lost()) {
        return false;
    }
    // Up to the nearest folder that lies on the way down to the target.
    std::vector<std::size_t> down;
    std::size_t meet = target;
    while (folders[meet].depth > cursor.depth()) {
        down.push_back(meet);
        meet = folders[meet].parent;
    }
    while (cursor.depth() > folders[meet].depth) {
        if (!cursor.leave()) {
            return false;
        }
    }
    // Then both step up together until they stand on the same node. For example, going from node 7
    // at depth 3 to node 4 at depth 2 under node 1, the cursor leaves to depth 2, both step up to
    // node 1, and node 4 is entered.
    while (cursor.node() != meet) {
        if (!cursor.leave()) {
            return false;
        }
        down.push_back(meet);
        meet = folders[meet].parent;
    }
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        const FoundFolder& node = folders[*it];
        std::error_code error;
        // Each enter checks the node's identity, so a folder swapped meanwhile ends the move with
        // false.
        if (!cursor.enter(node.name, node.identity, *it, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace quenlo::shredlist
