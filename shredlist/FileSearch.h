#pragma once

// The file search of a Shred job: everything beneath a folder, at any depth.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <vector>

#include "platform/FileSystem.h"
#include "shredlist/FolderCursor.h"

namespace quenlo::shredlist {

// An entry found beneath the root that is not a folder: a file, a link, or
// any other kind.
struct FoundFile {
    std::filesystem::path name;
    platform::EntryIdentity identity;  // zero when it could not be looked at
    std::uint64_t size = 0;
    std::uint32_t links = 1;  // its names (hard links), this one included
};

// The files of one folder of the searched tree, kept compactly: a job over
// a million files must not need a gigabyte to remember them. The names lie
// one after another in one string; each file keeps its identity's index and
// its size; the few that have several names (hard links), lie on another
// volume than their folder (a file mounted over another), or could not be
// looked at are noted beside. Read back as FoundFile values.
class FoundFiles {
public:
    // The volume of the folder, which its files share as a rule.
    explicit FoundFiles(std::uint64_t volume = 0) : volume_(volume) {}
    void add(const FoundFile& file);
    // Gives back what growing left unused; done once a folder is listed.
    void shrink();

    std::size_t size() const { return sizes_.size(); }
    bool empty() const { return sizes_.empty(); }
    FoundFile operator[](std::size_t i) const;
    std::size_t nameLength(std::size_t i) const { return NameEnd(i) - NameStart(i); }

    class Iterator {
    public:
        using value_type = FoundFile;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const FoundFiles* files, std::size_t i) : files_(files), i_(i) {}
        FoundFile operator*() const { return (*files_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++i_;
            return before;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        const FoundFiles* files_ = nullptr;
        std::size_t i_ = 0;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

private:
    // A file whose volume is not the folder's, or with more names.
    struct Unusual {
        std::size_t file;
        std::uint64_t volume;
        std::uint32_t links;
    };
    std::size_t NameStart(std::size_t i) const { return i == 0 ? 0 : nameEnds_[i - 1]; }
    std::size_t NameEnd(std::size_t i) const { return nameEnds_[i]; }

    std::filesystem::path::string_type names_;
    std::vector<std::uint32_t> nameEnds_;
    std::vector<std::uint64_t> indexes_;
    std::vector<std::uint64_t> sizes_;
    std::uint64_t volume_ = 0;
    std::vector<Unusual> unusual_;  // by file number
};

// A folder of the searched tree. Node 0 is the root; every node comes after
// its parent, numbered as the search found it in its parent's listing.
struct FoundFolder {
    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    std::size_t parent = kNoParent;
    std::size_t depth = 0;       // folders between it and the root, plus one
    std::filesystem::path name;  // its name in its parent (empty for the root)
    // The length of the name it was found under (a job renames it).
    std::size_t foundNameLength = 0;
    platform::EntryIdentity identity;
    FoundFiles files;
    std::vector<std::size_t> subfolders;  // node numbers, in listing order
    std::size_t mountPoints = 0;          // mounted folders left in it
    // Entered and read to the end. A folder that could not be (unreadable,
    // or swapped for something else since it was listed) hides what it
    // holds, so it must never be removed or renamed.
    bool listed = false;
};

// The tree keeps names and parents, never a full path per entry, so its
// memory grows with the entries and not with the depth of their paths.
struct FileSearchResult {
    // The root as it was named: the start of every path shown to the user.
    std::filesystem::path Root;
    // Every entry beneath the root that is not a folder (files, links, and
    // any other kind), counted.
    std::size_t FileCount = 0;
    // Every subfolder beneath the root, without the root itself, counted.
    std::size_t FolderCount = 0;
    // Folders beneath the root on which another file system is mounted: they
    // are reported here and never entered, and are not counted as folders.
    std::vector<std::filesystem::path> MountPoints;
    // Folders (the root included) that could not be entered or read to the
    // end: what they hold is not counted.
    std::vector<std::filesystem::path> Unreadable;
    // Named streams and extended attributes on the files and folders, the
    // root included; counted only when the search was asked to.
    std::size_t NamedData = 0;
    // The tree as folders with their entries' names and identities, for
    // walking it again through handles.
    std::vector<FoundFolder> Folders;
};

// The full path of node `node`, for the user's eyes only (never opened): the
// root and the names on the way down; with `names`, names[k] for node k (the
// names the search found, where a job has renamed folders since).
std::filesystem::path FolderPath(const FileSearchResult& tree, std::size_t node,
                                 const std::vector<std::filesystem::path>* names = nullptr);

// Lists everything beneath `root`: hidden and system entries included. A
// folder's own entries come in the order the file system lists them, before
// the entries of its subfolders, which are entered in the order they were
// found. A link is listed as an entry and never followed; another file
// system is never entered. The walk goes from folder to folder through
// handles (FolderCursor), so trees deeper than the longest path the system
// accepts are walked whole, with a bounded number of folders open.
class FileSearch {
public:
    explicit FileSearch(platform::FileSystem& files = platform::systemFileSystem())
        : files_(files) {}

    // Opens `root` (never through a link) and searches it.
    FileSearchResult Search(const std::filesystem::path& root);

    // Searches the folder the cursor stands in, which is node 0 and is
    // called `rootPath`; the cursor ends where it started unless it was lost.
    // With `countNamedData`, each file and folder is looked at for what it
    // carries beside its contents, one call each.
    static FileSearchResult Search(FolderCursor& cursor, const std::filesystem::path& rootPath,
                                   bool countNamedData = false);

private:
    platform::FileSystem& files_;
};

// Moves `cursor` from the node it stands in to node `target` of `folders`,
// up and down through the handles. False when a folder on the way cannot be
// entered (it stands at the deepest folder it reached then) or the cursor
// was lost.
bool MoveTo(FolderCursor& cursor, const std::vector<FoundFolder>& folders, std::size_t target);

}  // namespace quenlo::shredlist
