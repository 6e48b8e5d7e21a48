/*
 * Names the file system that a path or a mount lies on. FileSystemNameOfType looks statfs's type
 * number up in a fixed table, and FileSystemNameOf applies it to a path. OwnFileSystemName passes
 * every non-FUSE type through unchanged; for "fuse" and "fuseblk" it tries the subtype after the
 * dot, then the first 512 bytes of the mount's source, then udev's probe record, and falls back to
 * the type as given. Nothing is shared between calls but the static table.
 */
#include "platform/posix/FileSystemNames_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>

namespace quenlo::platform {

std::string FileSystemNameOfType(long type) {
    static const std::map<unsigned long, std::string> kNames = {
        {0xEF53, "ext4"},        {0x58465342, "xfs"},      {0x9123683E, "btrfs"},
        {0x4D44, "vfat"},        {0x2011BAB0, "exfat"},    {0x5346544E, "ntfs"},
        {0x7366746E, "ntfs3"},   {0xF2F52010, "f2fs"},     {0x01021994, "tmpfs"},
        {0x794C7630, "overlay"}, {0x65735546, "fuse"},     {0x6969, "nfs"},
        {0xFF534D42, "cifs"},    {0x2FC12FC1, "zfs"},      {0xCA451A4E, "bcachefs"},
        {0x3153464A, "jfs"},     {0x52654973, "reiserfs"}, {0x482B, "hfsplus"},
        {0x15013346, "udf"},     {0x9660, "iso9660"},      {0x858458F6, "ramfs"},
        {0x73717368, "squashfs"}};
    // Only the low 32 bits of f_type are compared, which is the width of every number in the
    // table.
    const auto name = kNames.find(static_cast<unsigned long>(type) & 0xFFFFFFFFul);
    return name == kNames.end() ? std::string() : name->second;
}

std::string FileSystemNameOf(const std::filesystem::path& path) {
    struct statfs fs {};
    // A failing statfs gives an empty name, the same as an unknown type.
    return ::statfs(path.c_str(), &fs) == 0 ? FileSystemNameOfType(fs.f_type) : std::string();
}

namespace {

// What a volume's boot sector names itself; empty when it cannot be read or
// names nothing known.
std::string BootSectorName(const std::string& source) {
    struct stat info {};
    // Only a regular file (an image) or a block device is opened; a FIFO, a folder or anything
    // else returns empty before any open.
    if (source.empty() || ::stat(source.c_str(), &info) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
        return {};
    }
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    char sector[512] = {};
    const ssize_t got = ::pread(fd, sector, sizeof sector, 0);
    ::close(fd);
    // A source shorter than one sector gives no name.
    if (got != static_cast<ssize_t>(sizeof sector)) {
        return {};
    }
    // strlen leaves out the terminator, so only the blank-padded eight name bytes are compared.
    const auto says = [&](std::size_t at, const char* name) {
        return std::memcmp(sector + at, name, std::strlen(name)) == 0;
    };
    // NTFS and exFAT name themselves at byte 3, FAT12 and FAT16 at byte 54, and FAT32 at byte 82.
    if (says(3, "NTFS    ")) {
        return "ntfs";
    }
    if (says(3, "EXFAT   ")) {
        return "exfat";
    }
    if (says(54, "FAT12   ") || says(54, "FAT16   ") || says(82, "FAT32   ")) {
        return "vfat";
    }
    return {};
}

// What udev's probe found on a block device, which anyone may read
// ("E:ID_FS_TYPE=ntfs" in /run/udev/data/b<major>:<minor>).
std::string UdevFileSystemName(const std::string& source) {
    struct stat info {};
    // Only a block device has a device number (st_rdev) that names udev's record file.
    if (source.empty() || ::stat(source.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        return {};
    }
    std::ifstream data("/run/udev/data/b" + std::to_string(major(info.st_rdev)) + ":" +
                       std::to_string(minor(info.st_rdev)));
    for (std::string line; std::getline(data, line);) {
        if (line.rfind("E:ID_FS_TYPE=", 0) == 0) {
            // 13 is the length of "E:ID_FS_TYPE="; the first such line decides, and only ntfs,
            // exfat or vfat is returned from it.
            const std::string type = line.substr(13);
            return type == "ntfs" || type == "exfat" || type == "vfat" ? type : std::string();
        }
    }
    return {};
}

}  // namespace

std::string OwnFileSystemName(const std::string& type, const std::string& source) {
    // "fuse" or "fuseblk", with ".subtype" where the driver gave one.
    const std::size_t dot = type.find('.');
    // With no dot, substr(0, npos) is the whole type, and the subtype stays empty.
    const std::string driver = type.substr(0, dot);
    if (driver != "fuse" && driver != "fuseblk") {
        return type;
    }
    const std::string subtype = dot == std::string::npos ? std::string() : type.substr(dot + 1);
    // For example, "fuseblk.ntfs-3g" has its dot at 7, giving driver "fuseblk" and subtype
    // "ntfs-3g", so it answers "ntfs".
    if (subtype == "ntfs-3g" || subtype == "ntfs" || subtype == "lowntfs-3g") {
        return "ntfs";
    }
    if (subtype == "exfat" || subtype == "exfat-fuse") {
        return "exfat";
    }
    // A plain "fuseblk" or an unknown subtype is identified by the source's own first sector, and
    // by udev's record only when that sector names nothing.
    std::string named = BootSectorName(source);
    if (named.empty()) {
        named = UdevFileSystemName(source);  // a device only its group may read
    }
    return named.empty() ? type : named;
}

}  // namespace quenlo::platform
