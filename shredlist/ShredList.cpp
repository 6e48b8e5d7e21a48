/*
 * Keeps the tree of entries the Shred list window shows, and the Shred list registry key in step
 * with it. Added paths are stored bare and filled from the shell and file system only when a row
 * is first asked for (Fill). A folder's children are searched for once, on demand, and sorted by
 * the current column. Every change to the tree is bracketed by a pair of observer calls, before
 * and after, so a view can follow it. Entries own their children through unique_ptr, and each
 * child points back at its parent.
 */
#include "shredlist/ShredList.h"

#include <algorithm>
#include <unordered_map>

#include "common/ShellContract.h"
#include "platform/PathText.h"
#include "shredlist/PathInfo.h"

namespace quenlo::shredlist {
namespace {

using platform::ShellAttribute::Folder;
using platform::ShellAttribute::HasSubfolder;

// Whether `path` lies beneath the folder `folder` (compared part by part,
// so "/a/bc" is not beneath "/a/b").
bool IsBeneath(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // The path is beneath only when every part of the folder matched and the path still has a part
    // left. "/a/b/c" under "/a/b" gives true; "/a/b" itself gives false; for "/a/bc", "bc" differs
    // from "b", so false.
    auto [folderEnd, pathAt] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

}  // namespace

ShredList::ShredList(platform::FileSystem& files, platform::Shell& shell,
                     platform::Registry& registry)
    : files_(files), shell_(shell), registry_(registry) {}

// No disk or shell work happens here: each entry holds only its trimmed path until Fill. Empty
// input returns before the observer is told, so no empty insertion is announced.
void ShredList::AddEntries(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) {
        return;
    }
    if (observer_) {
        // The new rows go at the end of the top level (a null parent): they start at the old size
        // and number paths.size().
        observer_->entriesAboutToBeAppended(nullptr, top_.size(), paths.size());
    }
    top_.reserve(top_.size() + paths.size());
    for (const auto& path : paths) {
        auto entry = std::make_unique<ShredListEntry>();
        entry->pendingPath_ = WithoutTrailingSeparators(path);
        top_.push_back(std::move(entry));
    }
    if (observer_) {
        observer_->entriesAppended();
    }
}

// The row must be in range; it is not checked. Asking for a row fills its entry the first time.
ShredListEntry& ShredList::topLevel(std::size_t row) {
    ShredListEntry& entry = *top_[row];
    Fill(entry);
    return entry;
}

// An entry that is not among its siblings gives the size of that level, one past the last row.
std::size_t ShredList::rowOf(const ShredListEntry& entry) const {
    const auto& level = siblingsOf(entry);
    const auto it = std::find_if(level.begin(), level.end(),
                                 [&](const auto& candidate) { return candidate.get() == &entry; });
    return static_cast<std::size_t>(it - level.begin());
}

const std::vector<std::unique_ptr<ShredListEntry>>& ShredList::siblingsOf(
    const ShredListEntry& entry) const {
    return entry.parent_ ? entry.parent_->children_ : top_;
}

// The shell's name is used unless it is empty or only spaces and tabs. Otherwise "report.txt"
// becomes "TXT File". A name with no extension gives " File", and the leading-space trim makes it
// "File". Only ASCII a to z are upper-cased.
std::string ShredList::GetTypeName(const std::filesystem::path& path) {
    std::string name = shell_.typeName(path);
    if (name.find_first_not_of(" \t") != std::string::npos) {
        return name;
    }
    std::string extension = NamePart(path).extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    std::string text = extension + " File";
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

std::string ShredList::TypeNameOf(const TFileNodeData& data) {
    return (data.Attributes & Folder) != 0 ? shell_.folderTypeName() : GetTypeName(data.FullPath);
}

void ShredList::FillFrom(ShredListEntry& entry, const std::filesystem::path& fullPath) {
    TFileNodeData& data = entry.data_;
    data.FullPath = fullPath;
    data.Name = NamePart(fullPath);
    data.Path = FolderPart(fullPath);
    data.Size = GetEntrySize(fullPath, files_);
    data.ImageIndex = shell_.iconIndex(fullPath, false);
    data.OpenImageIndex = shell_.iconIndex(fullPath, true);
    data.Attributes = shell_.attributes(fullPath);
    data.TypeName = TypeNameOf(data);
    // Offers an expander when the shell reports subfolders, or when it is a folder holding files.
    entry.hasChildren_ = (data.Attributes & HasSubfolder) != 0 ||
                         ((data.Attributes & Folder) != 0 && FolderHasFiles(fullPath, files_));
    entry.filled_ = true;
}

void ShredList::Fill(ShredListEntry& entry) {
    if (entry.filled_) {
        return;
    }
    // The pending path is cleared only after FillFrom has read it. filled_ makes this happen once
    // an entry.
    FillFrom(entry, std::move(entry.pendingPath_));
    entry.pendingPath_.clear();
}

bool ShredList::LoadChildren(ShredListEntry& entry) {
    Fill(entry);
    if (entry.childrenLoaded_) {
        return !entry.children_.empty();
    }
    // Set before the search, so a folder that cannot be read is not searched again and reports no
    // children from then on.
    entry.childrenLoaded_ = true;
    std::vector<std::filesystem::path> names;
    if (auto search = files_.findFirst(entry.data_.FullPath)) {
        platform::FindData found;
        while (search->next(found)) {
            names.push_back(found.name);
        }
    }
    // With nothing found, the entry stops claiming children, and the view is told so that it drops
    // the expander.
    if (names.empty()) {
        entry.hasChildren_ = false;
        if (observer_) {
            observer_->entryChanged(entry);
        }
        return false;
    }
    std::vector<std::unique_ptr<ShredListEntry>> children;
    children.reserve(names.size());
    for (const auto& name : names) {
        auto child = std::make_unique<ShredListEntry>();
        child->parent_ = &entry;
        FillFrom(*child, entry.data_.FullPath / name);
        children.push_back(std::move(child));
    }
    // Children are sorted before the view hears of them, then inserted as one block at row 0.
    SortLevel(children);
    if (observer_) {
        observer_->entriesAboutToBeAppended(&entry, 0, children.size());
    }
    entry.children_ = std::move(children);
    if (observer_) {
        observer_->entriesAppended();
    }
    return true;
}

bool ShredList::MayHaveChildren(ShredListEntry& entry) {
    if (entry.filled_) {
        return entry.childrenLoaded_ ? !entry.children_.empty() : entry.hasChildren_;
    }
    // An entry not yet filled is only asked whether it is a folder, and the answer is cached in
    // isFolder_. This avoids the shell calls that Fill makes.
    if (!entry.isFolder_) {
        const std::filesystem::path& path =
            entry.data_.FullPath.empty() ? entry.pendingPath_ : entry.data_.FullPath;
        entry.isFolder_ = IsFolder(path, files_);
    }
    return *entry.isFolder_;
}

void ShredList::SortLevel(std::vector<std::unique_ptr<ShredListEntry>>& level) {
    // Whether a path is a folder is asked of the file system, remembered for
    // this one sort only.
    std::unordered_map<const ShredListEntry*, bool> isFolder;
    auto folder = [&](const ShredListEntry& entry) {
        // Each entry is looked up once a sort, however many comparisons it takes part in. An entry
        // with no full path counts as not a folder.
        auto [it, inserted] = isFolder.try_emplace(&entry, false);
        if (inserted) {
            it->second = !entry.data_.FullPath.empty() && IsFolder(entry.data_.FullPath, files_);
        }
        return it->second;
    };
    auto compare = [&](const ShredListEntry& a, const ShredListEntry& b) {
        switch (sortColumn_) {
            case SortColumn::Name: {
                const bool folderA = folder(a);
                const bool folderB = folder(b);
                // Folders come before files only in ascending order; descending reverses this
                // along with the names.
                if (folderA != folderB) {
                    return folderA ? -1 : 1;
                }
                return CompareFolded(platform::pathToNativeText(a.data_.Name),
                                     platform::pathToNativeText(b.data_.Name));
            }
            case SortColumn::Type:
                return CompareFolded(a.data_.TypeName, b.data_.TypeName);
            case SortColumn::Path:
                return CompareFolded(platform::pathToNativeText(a.data_.Path),
                                     platform::pathToNativeText(b.data_.Path));
            case SortColumn::Size:
                return a.data_.Size < b.data_.Size ? -1 : (a.data_.Size > b.data_.Size ? 1 : 0);
        }
        return 0;
    };
    const bool ascending = sortDirection_ == SortDirection::Ascending;
    // The stable sort keeps tied entries in their previous order. Descending flips the sign of the
    // comparison instead of reversing the list.
    std::stable_sort(level.begin(), level.end(), [&](const auto& a, const auto& b) {
        const int result = compare(*a, *b);
        return ascending ? result < 0 : result > 0;
    });
}

// Only loaded children are sorted; a level loaded later is sorted by LoadChildren under the column
// then in force.
void ShredList::SortTree(std::vector<std::unique_ptr<ShredListEntry>>& level) {
    SortLevel(level);
    for (auto& entry : level) {
        if (!entry->children_.empty()) {
            SortTree(entry->children_);
        }
    }
}

void ShredList::HeaderClick(SortColumn column) {
    // Every click flips the direction, even on a different column. Clicking a new column after a
    // descending sort therefore sorts it ascending.
    sortDirection_ = sortDirection_ == SortDirection::Descending ? SortDirection::Ascending
                                                                 : SortDirection::Descending;
    sortColumn_ = column;
    if (observer_) {
        observer_->aboutToReorder();
    }
    SortTree(top_);
    if (observer_) {
        observer_->reordered();
    }
}

void ShredList::Remove(ShredListEntry& entry) {
    auto& level = entry.parent_ ? entry.parent_->children_ : top_;
    const auto it = std::find_if(level.begin(), level.end(),
                                 [&](const auto& candidate) { return candidate.get() == &entry; });
    // An entry that is not in its level is ignored without any observer call.
    if (it == level.end()) {
        return;
    }
    const auto row = static_cast<std::size_t>(it - level.begin());
    if (observer_) {
        observer_->entryAboutToBeRemoved(entry, row);
    }
    // Erasing destroys the entry and all of its children, so references to any of them dangle from
    // here on.
    level.erase(it);
    if (observer_) {
        observer_->entryRemoved();
    }
}

// Only the tree is emptied; the registry key keeps its values (see RemoveAllEntries).
void ShredList::Clear() {
    if (observer_) {
        observer_->aboutToReset();
    }
    top_.clear();
    if (observer_) {
        observer_->reset();
    }
}

void ShredList::RemoveFromListKey(const std::filesystem::path& path) {
    RemoveValues(path, false);
}

void ShredList::ForgetShredded(const std::filesystem::path& path) {
    RemoveValues(path, true);
}

// With onlyWhenGone false (RemoveFromListKey), the entry's own value is always deleted. With true
// (ForgetShredded), it is deleted only once the path no longer exists. In both modes, values
// beneath the entry are deleted only when gone. Entry "C:\d" removes the value "C:\d\" as its own,
// and "C:\d\x.txt" only if x.txt is missing.
void ShredList::RemoveValues(const std::filesystem::path& path, bool onlyWhenGone) {
    auto key = registry_.openKey(shell::kShredListKey);
    if (!key) {
        return;
    }
    // The entry may have come from "dir/" or "dir//" (the list names it
    // "dir"): the value it came from goes, or it would come back. Values of
    // items beneath it that are gone go too: the key must not keep the
    // names of what was shredded.
    const std::filesystem::path entry = WithoutTrailingSeparators(path);
    const auto gone = [&](const std::filesystem::path& listed) {
        // Any failure to read the attributes counts as gone, not just a missing file.
        return files_.getAttributes(listed) == platform::InvalidFileAttributes;
    };
    for (const std::string& name : key->valueNames()) {
        const std::filesystem::path listed =
            WithoutTrailingSeparators(platform::nativeTextToPath(name));
        if ((listed == entry && (!onlyWhenGone || gone(listed))) ||
            (IsBeneath(listed, entry) && gone(listed))) {
            key->deleteValue(name);
        }
    }
}

void ShredList::RemoveAllEntries() {
    Clear();
    // The list is cleared even when the key cannot be opened.
    if (auto key = registry_.openKey(shell::kShredListKey)) {
        for (const std::string& name : key->valueNames()) {
            key->deleteValue(name);
        }
    }
}

}  // namespace quenlo::shredlist
