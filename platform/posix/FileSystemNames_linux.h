#pragma once

// File systems known by statfs's type number, for where the mount table does
// not list the mount a path lies on (the root of a chroot or a container is
// a plain folder of some mount outside it).

#include <filesystem>
#include <string>

namespace quenlo::platform {

// The file system's name for statfs's f_type ("ext4", "btrfs"); empty when
// it is none of the known ones. ext2, ext3 and ext4 share one number and are
// all served by the ext4 driver.
std::string FileSystemNameOfType(long type);

// The name of the file system `path` lies on, by statfs; empty when unknown.
std::string FileSystemNameOf(const std::filesystem::path& path);

// A mount's own file system where the mount table names only FUSE
// ("fuse", "fuseblk"): ntfs-3g and exfat-fuse serve NTFS and exFAT. The
// subtype the table gives ("fuseblk.ntfs-3g"), else what the first sector
// of the mount's source says ("NTFS", "EXFAT", FAT's) where it may be read;
// `type` itself otherwise, and for every other type.
std::string OwnFileSystemName(const std::string& type, const std::string& source);

}  // namespace quenlo::platform
