// POSIX file services.
//
// Windows concepts without a direct POSIX counterpart are mapped as follows:
//   READONLY   the owner has no write permission (setting it removes every
//              write bit, clearing it gives the owner write permission back)
//   HIDDEN     the name begins with a dot
//   SYSTEM     the entry is a device, FIFO or socket
//   ARCHIVE    always set on regular files (POSIX keeps no such bit)
//   REPARSE_POINT  a symbolic link
// On FAT file systems, which keep real DOS attributes, those are read and
// written through the FAT attribute ioctls instead.

#include "platform/FileSystem.h"
#include "platform/posix/Journal_linux.h"
#include "platform/posix/Overlay_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/sysmacros.h>
#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace quenlo::platform {
namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void adopt(int fd) {
        reset();
        fd_ = fd;
    }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

// The mount an entry belongs to: the mount id where the kernel tells it (which
// also tells bind mounts apart), else the device. Empty on failure.
std::optional<std::uint64_t> mountOf(int dirFd, const char* name, int flags) {
    struct statx info {};
    if (::statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_MNT_ID | STATX_TYPE, &info) != 0) {
        return std::nullopt;
    }
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
        return info.stx_mnt_id;
    }
    return (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
}

std::string procFdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool isFatFileSystem(int fd) {
    struct statfs info {};
    return ::fstatfs(fd, &info) == 0 && info.f_type == MSDOS_SUPER_MAGIC;
}

// The extended attributes of the open file or folder `fd` that tell its
// story, with the size of each value.
// The names `list` gives (flistxattr or listxattr into the buffer), but the
// system's labels (security.*, system.*), which are not the file's story.
template <typename List>
std::vector<std::string> StoryAttributeNames(List list) {
    std::string names(4096, '\0');
    ssize_t length = -1;
    while ((length = list(names.data(), names.size())) < 0 && errno == ERANGE) {
        names.resize(names.size() * 4);
    }
    std::vector<std::string> story;
    for (std::size_t at = 0; length > 0 && at < static_cast<std::size_t>(length);) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.rfind("security.", 0) != 0 && name.rfind("system.", 0) != 0) {
            story.push_back(std::move(name));
        }
    }
    return story;
}

std::vector<NamedData::Entry> AttributesOf(int fd) {
    std::vector<NamedData::Entry> found;
    const auto names = StoryAttributeNames(
        [fd](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); });
    for (const std::string& name : names) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size >= 0) {
            found.push_back({name, static_cast<std::uint64_t>(size)});
        }
    }
    return found;
}

// Replaces the value of the existing attribute (same size: the file system
// keeps it where the old one was). A value never exceeds 64 KiB.
bool OverwriteAttribute(int fd, const std::string& name, std::uint64_t size,
                        std::span<const std::uint8_t> pattern) {
    if (pattern.empty() || size > XATTR_SIZE_MAX) {
        errno = pattern.empty() ? EINVAL : E2BIG;
        return false;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<char>(pattern[i % pattern.size()]);
    }
    return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), XATTR_REPLACE) == 0;
}

class PosixFile final : public File {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { close(); }

    int descriptor() const { return fd_; }

    std::optional<Times> times() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            Failed();
            return std::nullopt;
        }
        const auto ns = [](const timespec& at) {
            return static_cast<std::int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
        };
        return Times{ns(info.st_atim), ns(info.st_mtim), 0};
    }
    bool setTimes(const Times& times) override {
        const auto at = [](std::int64_t ns) {
            return timespec{static_cast<time_t>(ns / 1'000'000'000), ns % 1'000'000'000};
        };
        const timespec both[2] = {at(times.accessed), at(times.modified)};
        return ::futimens(fd_, both) == 0 || Failed();
    }
    std::optional<std::uint64_t> clusterBytes() override {
        struct statfs info {};
        if (::fstatfs(fd_, &info) != 0 || info.f_bsize <= 0) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(info.f_bsize);
    }
    std::optional<std::uint64_t> allocatedBytes() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(info.st_blocks) * 512;
    }

    bool write(const void* data, std::size_t size) override {
        auto* bytes = static_cast<const unsigned char*>(data);
        while (size > 0) {
            const ssize_t written = ::write(fd_, bytes, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return Failed();
            }
            if (written == 0) {
                failure_ = std::make_error_code(std::errc::no_space_on_device);
                return false;
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    bool seek(std::uint64_t offset) override {
        return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0 || Failed();
    }

    std::size_t writeAt(std::uint64_t offset, const void* data, std::size_t size,
                        std::error_code& error) override {
        auto* bytes = static_cast<const unsigned char*>(data);
        std::size_t done = 0;
        error.clear();
        while (done < size) {
            const ssize_t written =
                ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = lastError();
                break;
            }
            if (written == 0) {
                error = std::make_error_code(std::errc::no_space_on_device);
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        return done;
    }

    std::optional<std::uint64_t> size() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            Failed();
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(info.st_size);
    }

    bool flush() override { return ::fdatasync(fd_) == 0 || Failed(); }
    bool flushVolume() override { return ::syncfs(fd_) == 0 || Failed(); }

    bool setSize(std::uint64_t size) override {
        return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || Failed();
    }

    std::error_code failure() const override { return failure_; }

    bool close() override {
        readFd_.reset();
        deviceFd_.reset();
        if (fd_ < 0) {
            return true;
        }
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 || Failed();
    }

    void startWriteBack(std::uint64_t offset, std::uint64_t length) override {
        ::sync_file_range(fd_, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                          SYNC_FILE_RANGE_WRITE);
    }

    std::optional<std::vector<Extent>> extents() override {
        std::vector<Extent> found;
        // A buffer for a batch of extents after the request header.
        constexpr std::size_t kBatch = 256;
        std::vector<std::uint64_t> buffer(
            (sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent)) /
                sizeof(std::uint64_t) +
            1);
        std::uint64_t start = 0;
        for (;;) {
            std::fill(buffer.begin(), buffer.end(), 0);
            auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
            map->fm_start = start;
            map->fm_length = FIEMAP_MAX_OFFSET - start;
            map->fm_flags = FIEMAP_FLAG_SYNC;
            map->fm_extent_count = kBatch;
            if (::ioctl(fd_, FS_IOC_FIEMAP, map) != 0) {
                return std::nullopt;
            }
            if (map->fm_mapped_extents == 0) {
                return found;
            }
            for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
                const struct fiemap_extent& extent = map->fm_extents[i];
                found.push_back({extent.fe_logical, extent.fe_physical, extent.fe_length,
                                 (extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0});
                start = extent.fe_logical + extent.fe_length;
                if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) {
                    return found;
                }
            }
        }
    }

    bool onVolumeThatWritesElsewhere() override {
        struct statfs info {};
        if (::fstatfs(fd_, &info) != 0) {
            return false;
        }
        switch (static_cast<std::uint64_t>(info.f_type)) {
            case BTRFS_SUPER_MAGIC:
            case F2FS_SUPER_MAGIC:
            case NILFS_SUPER_MAGIC:
            case 0x2FC12FC1:  // zfs
            case 0xCA451A4E:  // bcachefs
                return true;
            default:
                return false;
        }
    }

    std::size_t readBack(std::uint64_t offset, void* buffer, std::size_t size,
                         std::error_code& error) override {
        if (readFd_.get() < 0) {
            // A second handle of the same file, for reading past the cache.
            readFd_.adopt(
                ::open(procFdPath(fd_).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY));
            if (readFd_.get() < 0 && errno == EINVAL) {
                // No direct I/O here (tmpfs keeps files in memory only): what
                // the cache holds is all there is.
                readFd_.adopt(::open(procFdPath(fd_).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
            }
            if (readFd_.get() < 0) {
                error = lastError();
                return 0;
            }
        }
        return alignedRead(readFd_.get(), offset, buffer, size, error);
    }

    std::size_t readDevice(std::uint64_t physical, void* buffer, std::size_t size,
                           std::error_code& error) override {
        if (deviceFd_.get() < 0) {
            struct stat info {};
            if (::fstat(fd_, &info) != 0) {
                error = lastError();
                return 0;
            }
            const std::string number =
                std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
            // /dev/block/M:m where udev made it, else the name sysfs gives.
            std::string device = "/dev/block/" + number;
            if (::access(device.c_str(), F_OK) != 0) {
                std::ifstream uevent("/sys/dev/block/" + number + "/uevent");
                for (std::string line; std::getline(uevent, line);) {
                    if (line.rfind("DEVNAME=", 0) == 0) {
                        device = "/dev/" + line.substr(8);
                    }
                }
            }
            deviceFd_.adopt(::open(device.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY));
            if (deviceFd_.get() < 0) {
                error = lastError();
                return 0;
            }
        }
        return alignedRead(deviceFd_.get(), physical, buffer, size, error);
    }

    // Leaves the file position where it was.
    std::optional<std::vector<Range>> dataRanges(std::uint64_t size) override {
        const off_t position = ::lseek(fd_, 0, SEEK_CUR);
        auto ranges = findDataRanges(size);
        ::lseek(fd_, position, SEEK_SET);
        return ranges;
    }

    std::vector<Entry> namedData() override { return AttributesOf(fd_); }
    bool overwriteNamedData(const std::string& name, std::uint64_t size,
                            std::span<const std::uint8_t> pattern) override {
        return OverwriteAttribute(fd_, name, size, pattern) || Failed();
    }
    bool removeNamedData(const std::string& name) override {
        return ::fremovexattr(fd_, name.c_str()) == 0;
    }

private:
    // Keeps errno as the handle's failure; false, for `return ... || Failed()`.
    bool Failed() {
        failure_ = lastError();
        return false;
    }

    std::optional<std::vector<Range>> findDataRanges(std::uint64_t size) {
        std::vector<Range> ranges;
        const auto end = static_cast<off_t>(size);
        off_t at = 0;
        while (at < end) {
            const off_t data = ::lseek(fd_, at, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO) {
                    break;  // nothing but holes from here to the end
                }
                if (errno == EINVAL && at == 0) {
                    return File::dataRanges(size);  // the file system cannot tell
                }
                return std::nullopt;
            }
            if (data >= end) {
                break;
            }
            off_t hole = ::lseek(fd_, data, SEEK_HOLE);
            if (hole < 0) {
                return std::nullopt;
            }
            hole = std::min(hole, end);
            ranges.push_back(
                {static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole - data)});
            at = hole;
        }
        return ranges;
    }

    // Direct I/O wants offsets, sizes and memory aligned to the device's
    // blocks: read whole aligned blocks into an aligned buffer and copy out.
    static std::size_t alignedRead(int fd, std::uint64_t offset, void* buffer, std::size_t size,
                                   std::error_code& error) {
        constexpr std::size_t kAlign = 4096;
        const std::uint64_t start = offset / kAlign * kAlign;
        const std::size_t span =
            static_cast<std::size_t>((offset + size + kAlign - 1) / kAlign * kAlign - start);
        void* raw = nullptr;
        if (::posix_memalign(&raw, kAlign, span) != 0) {
            error = std::make_error_code(std::errc::not_enough_memory);
            return 0;
        }
        std::unique_ptr<unsigned char, decltype(&std::free)> aligned(
            static_cast<unsigned char*>(raw), &std::free);
        std::size_t got = 0;
        while (got < span) {
            const ssize_t n =
                ::pread(fd, aligned.get() + got, span - got, static_cast<off_t>(start + got));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = lastError();
                break;
            }
            if (n == 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        const std::size_t skip = static_cast<std::size_t>(offset - start);
        if (got <= skip) {
            return 0;
        }
        const std::size_t copied = std::min(size, got - skip);
        std::memcpy(buffer, aligned.get() + skip, copied);
        error.clear();
        return copied;
    }

    int fd_;
    FileDescriptor readFd_;
    FileDescriptor deviceFd_;
    std::error_code failure_;
};

std::uint32_t attributesFromStat(const struct stat& info, const std::filesystem::path& name,
                                 bool mountPoint = false) {
    std::uint32_t attributes = 0;
    if (S_ISLNK(info.st_mode)) {
        attributes |= FileAttribute::ReparsePoint;
    } else if (S_ISDIR(info.st_mode)) {
        attributes |= FileAttribute::Directory;
        if (mountPoint) {
            attributes |= FileAttribute::ReparsePoint;
        }
    } else if (S_ISREG(info.st_mode)) {
        attributes |= FileAttribute::Archive;
    } else {
        attributes |= FileAttribute::System;
    }
    if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        attributes |= FileAttribute::ReadOnly;
    }
    const std::string& text = name.native();
    if (!text.empty() && text[0] == '.' && text != "." && text != "..") {
        attributes |= FileAttribute::Hidden;
    }
    return attributes == 0 ? FileAttribute::Normal : attributes;
}

EntryIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Opens the entry itself (a link is not followed) without any I/O access.
FileDescriptor openPathOnly(int dirFd, const char* name) {
    return FileDescriptor(::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

// The real DOS attributes of an entry on a FAT file system; empty elsewhere.
std::optional<std::uint32_t> fatAttributes(int dirFd, const char* name) {
    FileDescriptor fd(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || !isFatFileSystem(fd.get())) {
        return std::nullopt;
    }
    std::uint32_t attributes = 0;
    if (::ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) {
        return std::nullopt;
    }
    attributes &= ATTR_RO | ATTR_HIDDEN | ATTR_SYS | ATTR_DIR | ATTR_ARCH;
    return attributes == 0 ? FileAttribute::Normal : attributes;
}

// Sets the real DOS attributes on a FAT file system. Empty when the entry is
// not on one (or is not the file `info` describes), so the permission mapping
// applies instead.
std::optional<bool> setFatAttributes(int dirFd, const char* name, const struct stat& info,
                                     std::uint32_t attributes) {
    FileDescriptor fd(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || !isFatFileSystem(fd.get()) || ::fstat(fd.get(), &opened) != 0 ||
        identityOf(opened) != identityOf(info)) {
        return std::nullopt;
    }
    std::uint32_t fat = attributes & (ATTR_RO | ATTR_HIDDEN | ATTR_SYS | ATTR_ARCH);
    if (S_ISDIR(info.st_mode)) {
        fat |= ATTR_DIR;  // the kernel refuses to change the folder bit
    }
    return ::ioctl(fd.get(), FAT_IOCTL_SET_ATTRIBUTES, &fat) == 0;
}

// SetFileAttributesW of the entry `name` of `dirFd`. Only the entry that
// was looked at is changed, even if the name changes meanwhile; with
// `expected`, only that very file.
bool setAttributesAt(int dirFd, const char* name, std::uint32_t attributes,
                     const std::optional<EntryIdentity>& expected) {
    FileDescriptor entry = openPathOnly(dirFd, name);
    struct stat info {};
    if (entry.get() < 0 || ::fstat(entry.get(), &info) != 0) {
        return false;
    }
    if (expected && identityOf(info) != *expected) {
        errno = ESTALE;
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        return true;  // a link has no attributes of its own here
    }
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        if (auto handled = setFatAttributes(dirFd, name, info, attributes)) {
            return *handled;
        }
    }
    mode_t mode = info.st_mode & 07777;
    if ((attributes & FileAttribute::ReadOnly) != 0) {
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else {
        mode |= S_IWUSR;
    }
    if (mode == (info.st_mode & 07777)) {
        return true;
    }
    // chmod through the handle's /proc entry, so the entry that was checked
    // above is the one changed. Without /proc, through a real handle of the
    // same entry, checked again.
    if (::chmod(procFdPath(entry.get()).c_str(), mode) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    FileDescriptor opened(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat again {};
    return opened.get() >= 0 && ::fstat(opened.get(), &again) == 0 &&
           identityOf(again) == identityOf(info) && ::fchmod(opened.get(), mode) == 0;
}

// CreateFileW(OPEN_EXISTING) of the entry `name` of `dirFd`, with `access`
// O_RDWR or O_WRONLY. The entry is looked at first
// through a handle that allows no I/O, so a FIFO or device is never opened
// for real (which could block or have side effects) and a link is never
// followed; then that very inode is reopened for I/O.
std::unique_ptr<File> openExistingAt(int dirFd, const char* name, int access,
                                     const std::optional<EntryIdentity>& expected,
                                     std::error_code& error) {
    FileDescriptor entry = openPathOnly(dirFd, name);
    if (entry.get() < 0) {
        error = lastError();
        return nullptr;
    }
    struct stat info {};
    if (::fstat(entry.get(), &info) != 0) {
        error = lastError();
        return nullptr;
    }
    if (expected && identityOf(info) != *expected) {
        error = StaleEntryError();
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                           : std::errc::operation_not_supported);
        return nullptr;
    }
    // Where /proc is not mounted, open the name again, still refusing links
    // and checking that the same file was opened.
    int fd = ::open(procFdPath(entry.get()).c_str(), access | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        fd = ::openat(dirFd, name, access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
        error = lastError();
        return nullptr;
    }
    FileDescriptor opened(fd);
    struct stat openedInfo {};
    if (::fstat(fd, &openedInfo) != 0 || !S_ISREG(openedInfo.st_mode) ||
        identityOf(openedInfo) != identityOf(info)) {
        error = StaleEntryError();
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    error.clear();
    return std::make_unique<PosixFile>(opened.release());
}

// CreateFileW(CREATE_ALWAYS, no sharing) of the entry `name` of `dirFd`;
// with `onlyNew`, CREATE_NEW: nothing that stands there already is opened.
std::unique_ptr<File> createAlwaysAt(int dirFd, const char* name, std::error_code& error,
                                     bool onlyNew = false) {
    // O_NONBLOCK so that a FIFO put in the file's place cannot block the
    // open; the type check below refuses it before any I/O. Mode 0600 is
    // the closest POSIX comes to "no sharing": no other user can open it.
    const int fd = ::openat(
        dirFd, name,
        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (onlyNew ? O_EXCL : 0),
        0600);
    if (fd < 0) {
        error = lastError();
        return nullptr;
    }
    FileDescriptor opened(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = lastError();
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::operation_not_supported);
        return nullptr;
    }
    if (::ftruncate(fd, 0) != 0) {
        error = lastError();
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    error.clear();
    return std::make_unique<PosixFile>(opened.release());
}

// MoveFileW of `from` to `to`, both names in `dirFd`.
// Never replaces an existing entry.
bool moveAt(int dirFd, const char* from, const char* to) {
    if (::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return false;
    }
    // The file system does not support a rename that refuses to replace.
    // A hard link fails when the name exists, so link + unlink is safe;
    // where links are not possible either, check and rename.
    if (::linkat(dirFd, from, dirFd, to, 0) == 0) {
        if (::unlinkat(dirFd, from, 0) == 0) {
            return true;
        }
        ::unlinkat(dirFd, to, 0);
        return false;
    }
    if (errno == EEXIST) {
        return false;
    }
    struct stat info {};
    if (::fstatat(dirFd, to, &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        return false;
    }
    return ::renameat(dirFd, from, dirFd, to) == 0;
}

// Fills in what a listing says of the entry `name` of `dirFd`, whose folder
// lies on `folderMount`. False when the entry cannot be looked at (gone since
// the listing was read, or unreadable): it still counts as an entry then.
bool describeEntry(int dirFd, const char* name, const std::optional<std::uint64_t>& folderMount,
                   FindData& entry, std::optional<std::uint64_t> folderDevice = std::nullopt) {
    struct stat info {};
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.attributes = FileAttribute::Normal;
        entry.size = 0;
        entry.identity = {};
        entry.links = 1;
        return false;
    }
    bool mountPoint = false;
    if (S_ISDIR(info.st_mode) && folderMount) {
        mountPoint = mountOf(dirFd, name, 0) != folderMount;
    }
    // A folder of another device on the same mount is a btrfs subvolume or
    // snapshot: another tree, left alone like a mounted one.
    if (S_ISDIR(info.st_mode) && folderDevice &&
        static_cast<std::uint64_t>(info.st_dev) != *folderDevice) {
        mountPoint = true;
    }
    entry.attributes = attributesFromStat(info, entry.name, mountPoint);
    entry.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    entry.identity = identityOf(info);
    entry.links = static_cast<std::uint32_t>(info.st_nlink);
    return true;
}

class PosixDirectorySearch final : public DirectorySearch {
public:
    explicit PosixDirectorySearch(DIR* dir)
        : dir_(dir), mount_(mountOf(::dirfd(dir), "", AT_EMPTY_PATH)) {
        struct stat info {};
        if (::fstat(::dirfd(dir), &info) == 0) {
            device_ = static_cast<std::uint64_t>(info.st_dev);
        }
    }
    ~PosixDirectorySearch() override { ::closedir(dir_); }

    bool next(FindData& entry) override {
        for (;;) {
            errno = 0;
            const dirent* item = ::readdir(dir_);
            if (item == nullptr) {
                failed_ = errno != 0;
                return false;
            }
            const std::string_view name(item->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            entry.name = std::filesystem::path(std::string(name));
            describeEntry(::dirfd(dir_), item->d_name, mount_, entry, device_);
            return true;
        }
    }

    bool failed() const override { return failed_; }

private:
    DIR* dir_;
    std::optional<std::uint64_t> mount_;
    std::optional<std::uint64_t> device_;
    bool failed_ = false;
};

std::unique_ptr<DirectorySearch> searchFolderFd(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixDirectorySearch>(dir);
}

class PosixFolder final : public Folder {
public:
    PosixFolder(int fd, EntryIdentity identity, std::optional<std::uint64_t> mount)
        : fd_(fd), identity_(identity), mount_(mount) {}

    // Wraps an open folder descriptor; null when it is not a folder.
    static std::unique_ptr<Folder> adopt(int fd) {
        FileDescriptor owned(fd);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
            return nullptr;
        }
        const auto mount = mountOf(fd, "", AT_EMPTY_PATH);
        return std::make_unique<PosixFolder>(owned.release(), identityOf(info), mount);
    }

    std::vector<Entry> namedData() override { return AttributesOf(fd_.get()); }
    bool overwriteNamedData(const std::string& name, std::uint64_t size,
                            std::span<const std::uint8_t> pattern) override {
        return OverwriteAttribute(fd_.get(), name, size, pattern) || Failed();
    }
    bool removeNamedData(const std::string& name) override {
        return ::fremovexattr(fd_.get(), name.c_str()) == 0;
    }

    std::unique_ptr<Folder> openChild(const std::filesystem::path& name,
                                      std::error_code& error) override {
        if (!refuseUnlessPlain(name, error)) {
            return nullptr;
        }
        const int fd = ::openat(fd_.get(), name.c_str(), kFolderFlags | O_NOFOLLOW);
        if (fd < 0) {
            // A link where a folder was expected reads as "not a folder".
            error = errno == ELOOP ? std::make_error_code(std::errc::not_a_directory) : lastError();
            return nullptr;
        }
        auto child = adopt(fd);
        if (!child) {
            error = std::make_error_code(std::errc::not_a_directory);
            return nullptr;
        }
        if (static_cast<PosixFolder&>(*child).mount_ != mount_ ||
            child->identity().volume != identity_.volume) {
            // Another file system is mounted there, or it is a btrfs
            // subvolume or snapshot: never entered.
            error = std::make_error_code(std::errc::cross_device_link);
            return nullptr;
        }
        error.clear();
        return child;
    }

    std::unique_ptr<Folder> openParent() override {
        return adopt(::openat(fd_.get(), "..", kFolderFlags));
    }

    std::unique_ptr<DirectorySearch> search() override {
        const int fd = ::openat(fd_.get(), ".", kFolderFlags);
        if (fd < 0) {
            return nullptr;
        }
        return searchFolderFd(fd);
    }

    EntryIdentity identity() const override { return identity_; }

    std::optional<FindData> entry(const std::filesystem::path& name,
                                  std::error_code& error) override {
        if (!refuseUnlessPlain(name, error)) {
            return std::nullopt;
        }
        FindData data;
        data.name = name;
        if (!describeEntry(fd_.get(), name.c_str(), mount_, data, identity_.volume)) {
            error = lastError();
            return std::nullopt;
        }
        if ((data.attributes & (FileAttribute::ReparsePoint | FileAttribute::System)) == 0 &&
            isFatFileSystem(fd_.get())) {
            if (auto fat = fatAttributes(fd_.get(), name.c_str())) {
                data.attributes = *fat;
            }
        }
        error.clear();
        return data;
    }

    std::unique_ptr<File> openFile(const std::filesystem::path& name,
                                   const std::optional<EntryIdentity>& expected,
                                   std::error_code& error) override {
        if (!refuseUnlessPlain(name, error)) {
            return nullptr;
        }
        // Write access is all overwriting needs; a file the user may write
        // but not read is shredded too.
        return openExistingAt(fd_.get(), name.c_str(), O_WRONLY, expected, error);
    }

    std::size_t namedDataCount(const std::filesystem::path& name) override {
        if (!IsPlainName(name)) {
            return 0;
        }
        const FileDescriptor entry = openPathOnly(fd_.get(), name.c_str());
        struct stat info {};
        if (entry.get() < 0 || ::fstat(entry.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return 0;
        }
        // An O_PATH descriptor lists nothing itself; its /proc link does,
        // and names this very file.
        const std::string link = procFdPath(entry.get());
        return StoryAttributeNames([&link](char* buffer, std::size_t size) {
                   return ::listxattr(link.c_str(), buffer, size);
               })
            .size();
    }

    std::unique_ptr<File> openFileAlone(const std::filesystem::path& name,
                                        const std::optional<EntryIdentity>& expected,
                                        std::error_code& error) override {
        if (!refuseUnlessPlain(name, error)) {
            return nullptr;
        }
        // A write lease is granted only while no other descriptor of the
        // file is open, and holds off every other open until it is given
        // back (at the close).
        auto file = openExistingAt(fd_.get(), name.c_str(), O_WRONLY, expected, error);
        if (file &&
            ::fcntl(static_cast<PosixFile&>(*file).descriptor(), F_SETLEASE, F_WRLCK) != 0) {
            error = errno == EAGAIN ? std::make_error_code(std::errc::device_or_resource_busy)
                                    : lastError();
            return nullptr;
        }
        return file;
    }

    bool setAttributes(const std::filesystem::path& name, std::uint32_t attributes,
                       const std::optional<EntryIdentity>& expected) override {
        return IsPlainName(name) && setAttributesAt(fd_.get(), name.c_str(), attributes, expected);
    }

    Change move(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (!IsPlainName(from) || !IsPlainName(to)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        return moveAt(fd_.get(), from.c_str(), to.c_str()) ? Change() : lastError();
    }

    Change deleteFile(const std::filesystem::path& name) override {
        if (!IsPlainName(name)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        return ::unlinkat(fd_.get(), name.c_str(), 0) == 0 ? Change() : lastError();
    }

    Change removeDirectory(const std::filesystem::path& name) override {
        if (!IsPlainName(name)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        return ::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) == 0 ? Change() : lastError();
    }

    std::unique_ptr<File> createAlways(const std::filesystem::path& name,
                                       std::error_code& error) override {
        if (!refuseUnlessPlain(name, error)) {
            return nullptr;
        }
        return createAlwaysAt(fd_.get(), name.c_str(), error);
    }
    std::unique_ptr<File> createNew(const std::filesystem::path& name,
                                    std::error_code& error) override {
        if (!refuseUnlessPlain(name, error)) {
            return nullptr;
        }
        return createAlwaysAt(fd_.get(), name.c_str(), error, true);
    }

    bool createDirectory(const std::filesystem::path& name, std::error_code& error) override {
        if (!IsPlainName(name)) {
            error = std::make_error_code(std::errc::invalid_argument);
            return false;
        }
        if (::mkdirat(fd_.get(), name.c_str(), 0777) != 0) {
            error = lastError();
            return false;
        }
        return true;
    }

    bool ownedByCurrentUser() const override {
        struct stat info {};
        return ::fstat(fd_.get(), &info) == 0 && info.st_uid == ::geteuid();
    }

    std::optional<std::string> readFile(const std::filesystem::path& name, std::size_t limit,
                                        EntryIdentity& read, std::error_code& error) override {
        if (!refuseUnlessPlain(name, error)) {
            return std::nullopt;
        }
        FileDescriptor fd(::openat(fd_.get(), name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
            error = errno == ELOOP ? std::make_error_code(std::errc::operation_not_supported)
                                   : lastError();
            return std::nullopt;
        }
        if (!S_ISREG(info.st_mode)) {
            error = std::make_error_code(std::errc::operation_not_supported);
            return std::nullopt;
        }
        if (static_cast<std::uint64_t>(info.st_size) > limit) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        std::string content;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error = lastError();
                return std::nullopt;
            }
            if (got == 0) {
                break;
            }
            content.append(buffer, static_cast<std::size_t>(got));
            if (content.size() > limit) {
                error = std::make_error_code(std::errc::file_too_large);
                return std::nullopt;
            }
        }
        read = identityOf(info);
        error.clear();
        return content;
    }

    Change replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (!IsPlainName(from) || !IsPlainName(to)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        if (::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) != 0) {
            return lastError();
        }
        return {};
    }

    bool flushVolume() override { return ::syncfs(fd_.get()) == 0; }

    JournalClearing checkpointJournal(JournalStep step) override {
        return CheckpointJournalAt(fd_.get(), step);
    }

    std::optional<std::filesystem::path> lowerLayerCopy(
        const std::filesystem::path& name) override {
        return IsPlainName(name) ? OverlayLowerCopy(fd_.get(), name) : std::nullopt;
    }

    static constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

    std::error_code failure() const override { return failure_; }

private:
    // Keeps errno as the handle's failure; false, for `return ... || Failed()`.
    bool Failed() {
        failure_ = lastError();
        return false;
    }
    static bool refuseUnlessPlain(const std::filesystem::path& name, std::error_code& error) {
        if (IsPlainName(name)) {
            return true;
        }
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }

    FileDescriptor fd_;
    EntryIdentity identity_;
    std::optional<std::uint64_t> mount_;
    std::error_code failure_;
};

class PosixFileSystem final : public FileSystem {
public:
    std::uint32_t getAttributes(const std::filesystem::path& path) override {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return InvalidFileAttributes;
        }
        if (!S_ISLNK(info.st_mode) && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
            if (auto fat = fatAttributes(AT_FDCWD, path.c_str())) {
                return *fat;
            }
        }
        bool mountPoint = false;
        if (S_ISDIR(info.st_mode)) {
            const auto own = mountOf(AT_FDCWD, path.c_str(), 0);
            const std::filesystem::path parent = (path / "..").lexically_normal();
            const auto above = mountOf(AT_FDCWD, (path / "..").c_str(), 0);
            mountPoint = own && above && own != above && parent != path.lexically_normal();
        }
        return attributesFromStat(info, path.filename(), mountPoint);
    }

    std::unique_ptr<DirectorySearch> findFirst(const std::filesystem::path& folder) override {
        const int fd = ::open(folder.c_str(), PosixFolder::kFolderFlags | O_NOFOLLOW);
        if (fd < 0) {
            return nullptr;
        }
        return searchFolderFd(fd);
    }

    std::optional<FindData> findEntry(const std::filesystem::path& path) override {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return std::nullopt;
        }
        FindData entry;
        entry.name = path.filename();
        entry.attributes = getAttributes(path);
        if (entry.attributes == InvalidFileAttributes) {
            return std::nullopt;
        }
        entry.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
        return entry;
    }

    std::unique_ptr<Folder> openFolder(const std::filesystem::path& folder) override {
        return PosixFolder::adopt(::open(folder.c_str(), PosixFolder::kFolderFlags | O_NOFOLLOW));
    }

    std::unique_ptr<Folder> openContainingFolder(const std::filesystem::path& folder,
                                                 std::error_code& error) override {
        const int fd = ::open(folder.c_str(), PosixFolder::kFolderFlags);
        if (fd < 0) {
            error = lastError();
            return nullptr;
        }
        auto opened = PosixFolder::adopt(fd);
        if (!opened) {
            error = std::make_error_code(std::errc::not_a_directory);
        } else {
            error.clear();
        }
        return opened;
    }
};

}  // namespace

bool IsDiskFull(const std::error_code& error) {
    if (error.category() != std::generic_category() && error.category() != std::system_category()) {
        return false;
    }
    return error.value() == ENOSPC || error.value() == EDQUOT || error.value() == EFBIG;
}

bool IsQuotaExceeded(const std::error_code& error) {
    return (error.category() == std::generic_category() ||
            error.category() == std::system_category()) &&
           error.value() == EDQUOT;
}

std::error_code StaleEntryError() {
    return {ESTALE, std::generic_category()};
}

bool IsPlainName(const std::filesystem::path& name) {
    const std::string& text = name.native();
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
           text.find('\0') == std::string::npos;
}

FileSystem& systemFileSystem() {
    static PosixFileSystem fileSystem;
    return fileSystem;
}

}  // namespace quenlo::platform
