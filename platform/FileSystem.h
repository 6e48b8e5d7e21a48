#pragma once

// File services, shaped after the Windows file API (CreateFileW, WriteFile,
// SetFilePointerEx, GetFileSizeEx, FlushFileBuffers, SetEndOfFile, the
// attribute calls, MoveFileW, DeleteFileW, the folder calls and
// FindFirstFileW/FindNextFileW). The engine only ever talks to this
// interface, so tests can put a recording or failing layer in front of the
// real one.
//
// Every change goes through an open Folder: a path is only ever looked up
// (its attributes, a listing) or opened as the folder to work in, so no name
// another process swaps on the way can redirect a write, a rename or a
// deletion.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Storage.h"

namespace quenlo::platform {

// Attribute bits with the values of the Windows FILE_ATTRIBUTE_* constants.
namespace FileAttribute {
inline constexpr std::uint32_t ReadOnly = 0x1;
inline constexpr std::uint32_t Hidden = 0x2;
inline constexpr std::uint32_t System = 0x4;
inline constexpr std::uint32_t Directory = 0x10;
inline constexpr std::uint32_t Archive = 0x20;
inline constexpr std::uint32_t Normal = 0x80;
// A symbolic link, or a folder on which another file system is mounted
// (reported, as on Windows, as Directory | ReparsePoint). A link is
// reported as a link, never as what it points to.
inline constexpr std::uint32_t ReparsePoint = 0x400;
// Set on Windows only: data the file system keeps in a form of its own.
inline constexpr std::uint32_t Sparse = 0x200;
inline constexpr std::uint32_t Compressed = 0x800;
inline constexpr std::uint32_t Encrypted = 0x4000;
}  // namespace FileAttribute

// What an entry's attribute bits make it. A folder another file system is
// mounted on (or, on Windows, a junction or a link to a folder) is never
// entered; a link is removed itself, never followed.
inline bool IsFolder(std::uint32_t attributes) {
    return (attributes & FileAttribute::Directory) != 0;
}
inline bool IsMountPoint(std::uint32_t attributes) {
    return IsFolder(attributes) && (attributes & FileAttribute::ReparsePoint) != 0;
}
inline bool IsRealFolder(std::uint32_t attributes) {
    return IsFolder(attributes) && (attributes & FileAttribute::ReparsePoint) == 0;
}
inline bool IsLink(std::uint32_t attributes) {
    return !IsFolder(attributes) && (attributes & FileAttribute::ReparsePoint) != 0;
}

// What GetFileAttributesW returns when there is nothing to read.
inline constexpr std::uint32_t InvalidFileAttributes = 0xFFFFFFFFu;

// What a file or a folder carries beside its contents: the extended
// attributes browsers, file managers and users set (where a download came
// from, comments) on POSIX, where ntfs-3g also shows NTFS's named streams;
// the named streams themselves on Windows ("Zone.Identifier"). The labels
// the system keeps (security.*, system.*) are not among them.
class NamedData {
public:
    struct Entry {
        std::string name;
        std::uint64_t size = 0;
    };

    virtual ~NamedData() = default;

    virtual std::vector<Entry> namedData() { return {}; }
    // Overwrites the existing `name` where it lies, keeping its `size`, with
    // `pattern` repeated, and flushes it when the system lets one do so
    // (a stream has its own handle; an attribute goes with the file's).
    virtual bool overwriteNamedData(const std::string& /*name*/, std::uint64_t /*size*/,
                                    std::span<const std::uint8_t> /*pattern*/) {
        return false;
    }
    virtual bool removeNamedData(const std::string& /*name*/) { return false; }

    // Why the last call of this handle that reported failure failed (errno,
    // GetLastError): what the user reads after "could not be overwritten".
    // Empty where the layer does not tell.
    virtual std::error_code failure() const { return {}; }
};

// An open file handle. Every call reports success; none throws.
class File : public NamedData {
public:
    // WriteFile: writes all `size` bytes at the current position (a partial
    // write is continued). False on an error, after which some of the bytes
    // may have been written.
    virtual bool write(const void* data, std::size_t size) = 0;

    // SetFilePointerEx(FILE_BEGIN).
    virtual bool seek(std::uint64_t offset) = 0;

    // WriteFile with an OVERLAPPED offset: writes `size` bytes at `offset`
    // without using or moving the current position, continuing partial
    // writes. Returns how many bytes were written; when that is less than
    // `size`, `error` says why (IsDiskFull tells a full medium from other
    // errors).
    virtual std::size_t writeAt(std::uint64_t offset, const void* data, std::size_t size,
                                std::error_code& error) = 0;

    // GetFileSizeEx: the size of the open file itself, not of whatever the
    // path names now. Empty on an error.
    virtual std::optional<std::uint64_t> size() = 0;

    // FlushFileBuffers: returns once the written data has reached the medium.
    virtual bool flush() = 0;

    // Returns once everything written to the volume that holds this file
    // has reached the medium, other files' writes included: one flush for
    // many files (syncfs on the file's descriptor). False where the layer
    // offers none (Windows files: a volume's FlushFileBuffers needs the
    // administrator's rights and a handle of the volume): flush each file
    // then.
    virtual bool flushVolume() { return false; }

    // SetFilePointerEx + SetEndOfFile: cuts or extends the file to `size`.
    virtual bool setSize(std::uint64_t size) = 0;

    // CloseHandle. The destructor closes a handle that is still open.
    virtual bool close() = 0;

    // The file's times (GetFileTime; the access and modification times on
    // POSIX), to be put back after a change that must not show.
    struct Times {
        std::int64_t accessed = 0;
        std::int64_t modified = 0;
        std::int64_t created = 0;
        bool operator==(const Times&) const = default;
    };
    virtual std::optional<Times> times() { return std::nullopt; }
    virtual bool setTimes(const Times& /*times*/) { return false; }
    // The file system's allocation unit (the cluster) and the bytes given
    // to the file: fewer than its size rounded up to whole clusters for a
    // sparse or compressed file, none for one kept inside its record.
    virtual std::optional<std::uint64_t> clusterBytes() { return std::nullopt; }
    virtual std::optional<std::uint64_t> allocatedBytes() { return std::nullopt; }

    // Asks the system to start writing the given range to the medium without
    // waiting for it, so that write-back overlaps further writes instead of
    // all of it waiting for flush(). A hint only: an implementation without
    // such a call does nothing.
    virtual void startWriteBack(std::uint64_t /*offset*/, std::uint64_t /*length*/) {}

    // The parts of the first `size` bytes that hold data, in order
    // (FSCTL_QUERY_ALLOCATED_RANGES; SEEK_DATA/SEEK_HOLE on POSIX). Holes of
    // a sparse file are left out: writing them would allocate new blocks that
    // never held the file's data. Where the system cannot tell, the whole
    // range is data. Empty when the query fails.
    struct Range {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    virtual std::optional<std::vector<Range>> dataRanges(std::uint64_t size) {
        if (size == 0) {
            return std::vector<Range>{};
        }
        return std::vector<Range>{{0, size}};
    }

    // Where the file's data lies on the medium, once everything written so
    // far has been given its place (FSCTL_GET_RETRIEVAL_POINTERS; the FIEMAP
    // ioctl with FIEMAP_FLAG_SYNC on Linux). Empty when the system cannot
    // tell (a file system without the call, a memory file system).
    struct Extent {
        std::uint64_t logical = 0;
        std::uint64_t physical = 0;
        std::uint64_t length = 0;
        // Another file, a copy made by reflink, or a snapshot holds the
        // same blocks: an overwrite cannot reach them.
        bool shared = false;
        friend bool operator==(const Extent&, const Extent&) = default;
    };
    virtual std::optional<std::vector<Extent>> extents() { return std::nullopt; }

    // True when the file system holding the file always writes elsewhere on
    // an overwrite (copy-on-write or log-structured: btrfs, zfs, bcachefs,
    // f2fs, nilfs2), so an overwrite can never be in place.
    virtual bool onVolumeThatWritesElsewhere() { return false; }

    // Reads what the medium holds, past the cache (FILE_FLAG_NO_BUFFERING;
    // O_DIRECT on POSIX, or a plain read where the file system keeps files
    // in memory only). Returns how many bytes were read; fewer at the end of
    // the file; `error` says why when none could be.
    virtual std::size_t readBack(std::uint64_t /*offset*/, void* /*buffer*/, std::size_t /*size*/,
                                 std::error_code& error) {
        error = std::make_error_code(std::errc::operation_not_supported);
        return 0;
    }

    // Reads the volume's device itself at a physical offset (as extents()
    // gives them), past the cache: what the medium holds there, whatever
    // file owns it now. Needs the administrator's rights.
    virtual std::size_t readDevice(std::uint64_t /*physical*/, void* /*buffer*/,
                                   std::size_t /*size*/, std::error_code& error) {
        error = std::make_error_code(std::errc::operation_not_supported);
        return 0;
    }
};

// Which file or folder an entry is: volume and file index (st_dev/st_ino on
// POSIX, the volume serial number and file index on Windows). Two names with
// the same identity are the same file.
struct EntryIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const EntryIdentity&, const EntryIdentity&) = default;
    // By volume, then index: for sorted sets and maps of identities.
    friend auto operator<=>(const EntryIdentity&, const EntryIdentity&) = default;
};
using FolderIdentity = EntryIdentity;

// One entry of a folder listing (WIN32_FIND_DATAW).
struct FindData {
    std::filesystem::path name;  // the entry's own name, no folder part
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    // Zero when the entry could be listed but not looked at.
    EntryIdentity identity;
    // How many names the file has (hard links; st_nlink, NumberOfLinks).
    // A listing that cannot tell says 1.
    std::uint32_t links = 1;
};

// A running FindFirstFileW/FindNextFileW search over one folder. Lists every
// entry, hidden ones included, never "." or "..", each with its own type:
// a link is not followed.
class DirectorySearch {
public:
    virtual ~DirectorySearch() = default;
    // The next entry; false when there are no more (or on an error).
    virtual bool next(FindData& entry) = 0;
    // After next() returned false: whether the listing ended on an error
    // rather than at its end, so some entries may never have been seen.
    virtual bool failed() const { return false; }
};

// What a change to a folder's entries (a rename, a deletion) came to: done,
// or the system's reason why not, for the words the user reads. Not a bool
// on purpose: a caller says which of the two it asks for.
class [[nodiscard]] Change {
public:
    Change() = default;
    Change(std::error_code error) : error_(error) {}  // NOLINT: a failure is its reason
    bool done() const { return !error_; }
    const std::error_code& error() const { return error_; }

private:
    std::error_code error_;
};

// An open folder that other entries are reached through, so walks need no
// path longer than one name and cannot be redirected by a name changed
// meanwhile (openat, renameat2 and unlinkat on POSIX; NtCreateFile with a
// root directory handle on Windows). Every `name` is one plain component:
// a name holding a separator, ".", ".." or nothing is refused.
class Folder : public NamedData {
public:
    // The subfolder `name` of this folder. Null when it cannot be opened, is
    // not a folder (a link is never followed), or lies on another file system
    // (a mount point is never entered: `error` is cross_device_link).
    virtual std::unique_ptr<Folder> openChild(const std::filesystem::path& name,
                                              std::error_code& error) = 0;
    std::unique_ptr<Folder> openChild(const std::filesystem::path& name) {
        std::error_code ignored;
        return openChild(name, ignored);
    }

    // The folder that holds this one (".."); null on failure.
    virtual std::unique_ptr<Folder> openParent() = 0;

    // Lists this folder's entries, as FileSystem::findFirst does.
    virtual std::unique_ptr<DirectorySearch> search() = 0;

    virtual EntryIdentity identity() const = 0;

    // The entry `name` itself, as a listing shows it (a link is not
    // followed). Empty with `error` set when there is none or it cannot be
    // looked at.
    virtual std::optional<FindData> entry(const std::filesystem::path& name,
                                          std::error_code& error) = 0;

    // CreateFileW(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ |
    // FILE_SHARE_WRITE, OPEN_EXISTING) of the entry `name`: an existing regular file
    // opened for reading and writing, never through a link, never a FIFO, socket or
    // device. With `expected`, anything but that very file is refused
    // (`error` is StaleEntryError()), so a name swapped since it was looked at
    // cannot redirect the writes.
    virtual std::unique_ptr<File> openFile(const std::filesystem::path& name,
                                           const std::optional<EntryIdentity>& expected,
                                           std::error_code& error) = 0;
    // How many named streams or extended attributes (see NamedData) the
    // regular file `name` carries, looked at without opening it for
    // writing; 0 for anything else or when it cannot be told.
    virtual std::size_t namedDataCount(const std::filesystem::path& /*name*/) { return 0; }
    // As openFile, and only while no other program has the file open, which
    // none may then do until it is closed (no sharing on Windows; a write
    // lease on Linux). A file in use is refused with `error`
    // device_or_resource_busy.
    virtual std::unique_ptr<File> openFileAlone(const std::filesystem::path& /*name*/,
                                                const std::optional<EntryIdentity>& /*expected*/,
                                                std::error_code& error) {
        error = std::make_error_code(std::errc::operation_not_supported);
        return nullptr;
    }

    // SetFileAttributesW of the entry `name` (never the target of a link),
    // with the same check of `expected` as openFile.
    virtual bool setAttributes(const std::filesystem::path& name, std::uint32_t attributes,
                               const std::optional<EntryIdentity>& expected) = 0;

    // MoveFileW within this folder: never replaces an existing entry.
    virtual Change move(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

    // DeleteFileW (a link is removed itself) and RemoveDirectoryW (the folder
    // must be empty) of an entry of this folder.
    virtual Change deleteFile(const std::filesystem::path& name) = 0;
    virtual Change removeDirectory(const std::filesystem::path& name) = 0;

    // CreateFileW(GENERIC_READ | GENERIC_WRITE, no sharing, CREATE_ALWAYS) of
    // the entry `name`: creates the file, or cuts an existing regular file of
    // that name to length 0; a link is never followed and anything but a
    // regular file is refused.
    virtual std::unique_ptr<File> createAlways(const std::filesystem::path& name,
                                               std::error_code& error) = 0;
    // CreateFileW CREATE_NEW, no sharing, of the entry `name` of this folder:
    // only a file that was not there; `error` is file_exists when anything
    // stands under that name, which is never opened.
    virtual std::unique_ptr<File> createNew(const std::filesystem::path& name,
                                            std::error_code& error) = 0;
    // CreateDirectoryW of the entry `name` of this folder; `error` says why
    // it could not be made.
    virtual bool createDirectory(const std::filesystem::path& name, std::error_code& error) = 0;
    bool createDirectory(const std::filesystem::path& name) {
        std::error_code ignored;
        return createDirectory(name, ignored);
    }

    // True when the user running the program owns this folder (its owner
    // SID; st_uid on POSIX).
    virtual bool ownedByCurrentUser() const = 0;
    // Reads the whole regular file `name` (never through a link, never a
    // FIFO or device) and tells which file it was. Empty with `error` set on
    // failure, or when the file holds more than `limit` bytes.
    virtual std::optional<std::string> readFile(const std::filesystem::path& /*name*/,
                                                std::size_t /*limit*/, EntryIdentity& /*read*/,
                                                std::error_code& error) {
        error = std::make_error_code(std::errc::operation_not_supported);
        return std::nullopt;
    }
    // MoveFileExW(MOVEFILE_REPLACE_EXISTING) within this folder: the one
    // call that replaces an existing entry, for a file of settings that is
    // rewritten through a temporary file.
    virtual Change replace(const std::filesystem::path& /*from*/,
                           const std::filesystem::path& /*to*/) {
        return std::make_error_code(std::errc::operation_not_supported);
    }

    // FlushFileBuffers on the volume this folder lies on: returns once every
    // change on that volume, its metadata included, has reached the medium
    // (syncfs on POSIX; on Windows the volume handle needs the
    // administrator's rights). False when it could not be done.
    virtual bool flushVolume() { return false; }

    // The journal of the file system this folder lies on (see ClearJournal):
    // the step taken, or why it could not be.
    virtual JournalClearing checkpointJournal(JournalStep /*step*/) {
        return JournalClearing::NotSupported;
    }
    // Where an overlay keeps the entry `name` in a lower layer (that layer's
    // folder for this one): changes through this folder reach only the upper
    // copy, and the lower one stays whole. Empty when nothing lies below.
    virtual std::optional<std::filesystem::path> lowerLayerCopy(
        const std::filesystem::path& /*name*/) {
        return std::nullopt;
    }
};

// The error of a call that found another entry under a name than the one it
// was told to expect.
std::error_code StaleEntryError();

// True for a name that a Folder call takes: one component, not "." or "..".
bool IsPlainName(const std::filesystem::path& name);

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // GetFileAttributesW: the entry's own attributes (a link is not followed),
    // or InvalidFileAttributes when it cannot be read.
    virtual std::uint32_t getAttributes(const std::filesystem::path& path) = 0;

    // FindFirstFileW over every entry of `folder`. Null when the folder
    // cannot be listed.
    virtual std::unique_ptr<DirectorySearch> findFirst(const std::filesystem::path& folder) = 0;

    // FindFirstFileW on the path itself: the entry's own data (a link is
    // not followed), with its name; empty when there is no such entry.
    virtual std::optional<FindData> findEntry(const std::filesystem::path& path) = 0;

    // Opens a folder for a walk, not following a link at the last component.
    // Null on failure.
    virtual std::unique_ptr<Folder> openFolder(const std::filesystem::path& folder) = 0;

    // Opens the folder that holds an entry the user named by its path: links
    // on the way are followed, as they are for any path a user gives. Null
    // with `error` set on failure.
    virtual std::unique_ptr<Folder> openContainingFolder(const std::filesystem::path& folder,
                                                         std::error_code& error) = 0;
};

// True when `error` says the medium (or the user's quota on it) is full
// (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL; ENOSPC, EDQUOT, EFBIG on POSIX).
bool IsDiskFull(const std::error_code& error);
// True when `error` says a quota stopped the write, not the medium's own
// free space (ERROR_DISK_QUOTA_EXCEEDED, ERROR_NOT_ENOUGH_QUOTA; EDQUOT).
bool IsQuotaExceeded(const std::error_code& error);

// The machine's real file system.
FileSystem& systemFileSystem();

}  // namespace quenlo::platform
