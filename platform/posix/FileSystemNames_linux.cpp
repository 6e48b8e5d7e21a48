#include "platform/posix/FileSystemNames_linux.h"

#include <sys/vfs.h>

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
    const auto name = kNames.find(static_cast<unsigned long>(type) & 0xFFFFFFFFul);
    return name == kNames.end() ? std::string() : name->second;
}

std::string FileSystemNameOf(const std::filesystem::path& path) {
    struct statfs fs {};
    return ::statfs(path.c_str(), &fs) == 0 ? FileSystemNameOfType(fs.f_type) : std::string();
}

}  // namespace quenlo::platform
