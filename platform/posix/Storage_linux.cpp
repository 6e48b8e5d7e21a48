// Storage facts from the mount table (/proc/self/mountinfo: file system,
// source device, options) and sysfs (the disk behind partitions, device
// mapper and loop devices: queue/rotational, queue/discard_max_bytes).

#include "platform/Storage.h"
#include "platform/posix/DeviceMapper_linux.h"
#include "platform/posix/FileSystemNames_linux.h"
#include "platform/posix/Journal_linux.h"
#include "platform/posix/MountTable_linux.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace quenlo::platform {
namespace {

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

struct MountEntry {
    std::string mountId;
    std::string mountPoint;  // as the table writes it: octal escapes for blanks
    std::string device;      // major:minor
    std::string fileSystem;
    std::string source;
    std::string options;  // the mount's and the super block's, comma-separated
};

// The mount table line of the mount `path` lies on: by mount id where the
// kernel tells it, else by device number.
std::optional<MountEntry> MountOf(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) != 0) {
        return std::nullopt;
    }
    const bool byId = (info.stx_mask & STATX_MNT_ID) != 0;
    const std::string id = std::to_string(info.stx_mnt_id);
    const std::string device =
        std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor);
    std::ifstream table("/proc/self/mountinfo");
    std::optional<MountEntry> match;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        MountEntry entry;
        std::string parent, root, point, options, field;
        fields >> entry.mountId >> parent >> entry.device >> root >> point >> options;
        entry.mountPoint = point;
        while (fields >> field && field != "-") {
        }
        std::string superOptions;
        fields >> entry.fileSystem >> entry.source >> superOptions;
        entry.options = options + "," + superOptions;
        if (byId ? entry.mountId == id : entry.device == device) {
            match = entry;  // the last match is the mount on top
        }
    }
    return match;
}

bool HasOption(const std::string& options, const std::string& name) {
    std::istringstream list(options);
    for (std::string option; std::getline(list, option, ',');) {
        if (option == name || option.rfind(name + "=", 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string ReadLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

struct DeviceFacts {
    Medium medium = Medium::Unknown;
    bool discard = false;
    std::string keptBelow;  // see StorageFacts::keptBelow
};

// What keeps old copies of a loop device's blocks: the file system its
// image lies on, when that one does not overwrite the image in place (or
// something below that one keeps copies in turn).
std::string KeptBelowLoop(const std::filesystem::path& image,
                          const std::string& what = "its device is a loop device whose image") {
    const auto home = StorageFactsOf(image);
    if (!home) {
        return {};
    }
    const std::string prefix = what + " lies on " + home->fileSystem;
    if (home->writesElsewhere) {
        return prefix + ", which writes every overwrite of the image to new blocks";
    }
    if (home->compresses) {
        return prefix + ", which compresses the image, so no overwrite of it is in place";
    }
    if (home->layered) {
        return prefix + ", an overlay, whose lower layer keeps the image as it was";
    }
    if (!home->keptBelow.empty()) {
        return prefix + "; " + home->keptBelow;
    }
    return {};
}

DeviceFacts FactsOfDevice(dev_t device, int depth);

// The facts of the block device a file lives on (for a loop device's
// backing file).
DeviceFacts FactsOfFileHome(const std::filesystem::path& file, int depth) {
    const auto mount = MountOf(file);
    struct stat source {};
    if (mount && ::stat(mount->source.c_str(), &source) == 0 && S_ISBLK(source.st_mode)) {
        return FactsOfDevice(source.st_rdev, depth + 1);
    }
    // Not listed (inside a chroot): the device number the file itself lies on.
    if (!mount && ::stat(file.c_str(), &source) == 0) {
        return FactsOfDevice(source.st_dev, depth + 1);
    }
    return {};
}

DeviceFacts FactsOfDevice(dev_t device, int depth) {
    DeviceFacts facts;
    if (depth > 8) {
        return facts;
    }
    std::error_code error;
    std::filesystem::path node = std::filesystem::canonical(
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)),
        error);
    if (error) {
        return facts;
    }
    if (std::filesystem::exists(node / "partition")) {
        node = node.parent_path();  // the whole disk holds the queue
    }
    const std::string discardMaximum = ReadLine(node / "queue" / "discard_max_bytes");
    facts.discard = !discardMaximum.empty() && discardMaximum != "0";
    // A loop device is as good as the disk its backing file lives on.
    if (const std::string backing = ReadLine(node / "loop" / "backing_file"); !backing.empty()) {
        const DeviceFacts home = FactsOfFileHome(backing, depth);
        facts.medium = home.medium;
        facts.keptBelow = KeptBelowLoop(backing);
        return facts;
    }
    // Device mapper (LVM, encryption): flash only when every device under it
    // is; a snapshot or a thin volume keeps old copies of its blocks.
    if (std::filesystem::exists(node / "dm")) {
        facts.keptBelow = KeptBelowMappedTable(major(device), minor(device));
        if (facts.keptBelow.empty()) {
            facts.keptBelow = KeptBelowMappedDevice(node);
        }
    }
    if (std::filesystem::exists(node / "slaves")) {
        bool any = false, rotating = false, unknown = false;
        for (const auto& slave : std::filesystem::directory_iterator(node / "slaves", error)) {
            unsigned int majorNumber = 0, minorNumber = 0;
            if (std::sscanf(ReadLine(slave.path() / "dev").c_str(), "%u:%u", &majorNumber,
                            &minorNumber) != 2) {
                unknown = true;
                continue;
            }
            const DeviceFacts under = FactsOfDevice(makedev(majorNumber, minorNumber), depth + 1);
            if (facts.keptBelow.empty()) {
                facts.keptBelow = under.keptBelow;  // encryption over a snapshot, say
            }
            any = true;
            rotating = rotating || under.medium == Medium::Rotating;
            unknown = unknown || under.medium == Medium::Unknown;
        }
        if (any) {
            facts.medium = rotating ? Medium::Rotating : unknown ? Medium::Unknown : Medium::Flash;
            return facts;
        }
    }
    const std::string rotational = ReadLine(node / "queue" / "rotational");
    facts.medium = rotational == "1"   ? Medium::Rotating
                   : rotational == "0" ? Medium::Flash
                                       : Medium::Unknown;
    return facts;
}

}  // namespace

// Whether the journal of the ext file system under `path` can be cleared,
// asked without clearing it.
static StorageFacts::Journal JournalOf(const std::string& fileSystem,
                                       const std::filesystem::path& path) {
    if (fileSystem != "ext4" && fileSystem != "ext3") {
        return StorageFacts::Journal::None;
    }
    switch (ClearJournal(path, JournalStep::Probe)) {
        case JournalClearing::Cleared:
            return StorageFacts::Journal::Clearable;
        case JournalClearing::NotPermitted:
            return StorageFacts::Journal::NeedsAdministrator;
        case JournalClearing::NoJournal:
            return StorageFacts::Journal::None;
        default:
            return StorageFacts::Journal::KernelCannotClear;
    }
}

bool WritesElsewhere(const std::string& fileSystem) {
    static const std::array<const char*, 5> kCopyOnWrite = {"btrfs", "zfs", "bcachefs", "f2fs",
                                                            "nilfs2"};
    for (const char* name : kCopyOnWrite) {
        if (fileSystem == name) {
            return true;
        }
    }
    return false;
}

// File systems served over a network (or by a user-space program that may
// store anything anywhere): FUSE's own names, but not fuseblk, behind which
// a local block device's NTFS or exFAT lies.
bool IsRemoteFileSystem(const std::string& type) {
    static const std::array<const char*, 12> kRemote = {"nfs",       "nfs4",  "cifs",  "smb3",
                                                        "smbfs",     "sshfs", "9p",    "ceph",
                                                        "glusterfs", "afs",   "davfs", "virtiofs"};
    for (const char* name : kRemote) {
        if (type == name) {
            return true;
        }
    }
    return type.rfind("fuse", 0) == 0 && type.rfind("fuseblk", 0) != 0;
}

// What can be told of a path whose mount the table does not list (the root
// of a chroot is a plain folder of a mount outside it): the file system by
// statfs, the medium by the device number the path lies on.
std::optional<StorageFacts> UnlistedStorageFacts(const std::filesystem::path& path) {
    struct stat info {};
    const std::string fileSystem = FileSystemNameOf(path);
    if (fileSystem.empty() || ::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    StorageFacts facts;
    facts.fileSystem = fileSystem;
    facts.identity = "dev:" + std::to_string(info.st_dev);
    facts.writesElsewhere = WritesElsewhere(fileSystem);
    facts.remote = IsRemoteFileSystem(fileSystem);
    facts.journal = JournalOf(fileSystem, path);
    const DeviceFacts device = FactsOfDevice(info.st_dev, 0);
    facts.medium = device.medium;
    facts.discard = device.discard;
    facts.keptBelow = device.keptBelow;
    return facts;
}

std::optional<StorageFacts> StorageFactsOf(const std::filesystem::path& path) {
    const auto mount = MountOf(path);
    if (!mount) {
        return UnlistedStorageFacts(path);
    }
    StorageFacts facts;
    const std::string source = UnescapedMountText(mount->source);
    // FUSE serves NTFS and exFAT on Linux; they are local file systems.
    facts.fileSystem = OwnFileSystemName(mount->fileSystem, source);
    facts.identity = "mount:" + mount->mountId;
    facts.mountPoint = UnescapedMountText(mount->mountPoint);
    facts.writesElsewhere = WritesElsewhere(mount->fileSystem);
    facts.compresses =
        HasOption(mount->options, "compress") || HasOption(mount->options, "compress-force");
    facts.journalsData = mount->options.find("data=journal") != std::string::npos;
    facts.remote = IsRemoteFileSystem(facts.fileSystem);
    facts.journal = JournalOf(mount->fileSystem, path);
    facts.layered = mount->fileSystem == "overlay";
    if (facts.fileSystem == "ntfs" || facts.fileSystem == "ntfs3") {
        // Neither driver writes the change journal, nor offers to clear it.
        facts.changeJournal = StorageFacts::ChangeJournal::MayExist;
    }
    struct stat sourceInfo {};
    if (!facts.remote && ::stat(source.c_str(), &sourceInfo) == 0 && S_ISBLK(sourceInfo.st_mode)) {
        const DeviceFacts device = FactsOfDevice(sourceInfo.st_rdev, 0);
        facts.medium = device.medium;
        facts.discard = device.discard;
        facts.keptBelow = device.keptBelow;
    } else if (!facts.remote && S_ISREG(sourceInfo.st_mode)) {
        // A FUSE driver serving an image file: as good as the disk it lies on.
        facts.medium = FactsOfFileHome(source, 0).medium;
        facts.keptBelow = KeptBelowLoop(source, "it is served from an image file, which");
    }
    return facts;
}

std::optional<FileSystemReserve> FileSystemReserveOf(const std::filesystem::path& root) {
    const auto mount = MountOf(root);
    struct stat source {};
    if (!mount || mount->fileSystem != "ext4" || ::stat(mount->source.c_str(), &source) != 0 ||
        !S_ISBLK(source.st_mode)) {
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::path device =
        std::filesystem::canonical("/sys/dev/block/" + std::to_string(major(source.st_rdev)) + ":" +
                                       std::to_string(minor(source.st_rdev)),
                                   error);
    if (error) {
        return std::nullopt;
    }
    FileSystemReserve reserve;
    reserve.control =
        std::filesystem::path("/sys/fs/ext4") / device.filename() / "reserved_clusters";
    const std::string value = ReadLine(reserve.control);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    reserve.clusters = std::stoull(value);
    return reserve;
}

bool SetFileSystemReserve(const std::filesystem::path& control, std::uint64_t clusters) {
    std::ofstream out(control);
    out << clusters << '\n';
    out.flush();
    return static_cast<bool>(out) && ReadLine(control) == std::to_string(clusters);
}

std::optional<ReservedSpace> ReservedSpaceOf(const std::filesystem::path& root) {
    struct statvfs vfs {};
    if (::statvfs(root.c_str(), &vfs) != 0) {
        return std::nullopt;
    }
    ReservedSpace reserved;
    if (!RunningAsAdministrator()) {
        reserved.forAdministrator = (vfs.f_bfree - vfs.f_bavail) * vfs.f_frsize;
    }
    if (const auto reserve = FileSystemReserveOf(root)) {
        // The reserve is counted in clusters; without bigalloc a cluster is a block.
        reserved.byFileSystem = reserve->clusters * vfs.f_frsize;
    }
    return reserved;
}

std::string TrimFreeSpaceUnavailable() {
    return {};
}

std::optional<std::uint64_t> TrimFreeSpace(const std::filesystem::path& root,
                                           std::error_code& error) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    struct fstrim_range range {};
    range.len = UINT64_MAX;
    const bool trimmed = ::ioctl(fd, FITRIM, &range) == 0;
    error = trimmed ? std::error_code() : std::error_code(errno, std::generic_category());
    ::close(fd);
    if (!trimmed) {
        return std::nullopt;
    }
    return range.len;
}

JournalClearing ClearJournal(const std::filesystem::path& onFileSystem, JournalStep step) {
    // Through the folder itself, or the one that holds the entry: a FIFO or
    // a device is never opened. The folder is found once (O_PATH needs no
    // right to read it, so the tests' guard is asked before any refusal) and
    // that very folder is opened for the call.
    int place = ::open(onFileSystem.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
    if (place < 0 && errno == ENOTDIR) {
        const std::filesystem::path folder =
            onFileSystem.has_parent_path() ? onFileSystem.parent_path() : ".";
        place = ::open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
    }
    if (place < 0) {
        return errno == EACCES ? JournalClearing::NotPermitted : JournalClearing::Failed;
    }
    if (!JournalMayBeTouched(place)) {
        ::close(place);
        return JournalClearing::NoJournal;
    }
    const std::string reopen = "/proc/self/fd/" + std::to_string(place);
    const int fd = ::open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NONBLOCK);
    const int openError = errno;
    ::close(place);
    if (fd < 0) {
        return openError == EACCES ? JournalClearing::NotPermitted : JournalClearing::Failed;
    }
    const JournalClearing result = CheckpointJournalAt(fd, step);
    ::close(fd);
    return result;
}

bool RunningAsAdministrator() {
    return ::geteuid() == 0;
}

std::error_code ClearChangeJournal(const std::filesystem::path& /*root*/) {
    // Only Windows keeps NTFS's change journal up to date; no driver here
    // offers a call to delete it.
    return std::make_error_code(std::errc::operation_not_supported);
}

}  // namespace quenlo::platform
