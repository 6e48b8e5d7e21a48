#pragma once

// Test-only helpers for fixtures that need operating-system calls the
// program itself never makes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quenlo::test {

bool IsRoot();
bool MakeFifo(const std::filesystem::path& path);
// Runs a shell command; true when it exits 0.
bool Run(const std::string& command);
std::string Quote(const std::filesystem::path& path);
// Sets or clears the file system's immutable flag (chattr +i / -i).
bool SetImmutable(const std::filesystem::path& path, bool immutable);
void SetEnvironment(const char* name, const std::filesystem::path& value);
// Runs `body` in a forked copy of the test process (for what must not
// change the test itself: a chroot, a namespace, another user) and returns
// its result, the child's exit status; -1 when it could not run or crashed.
int InChild(const std::function<int()>& body);

// Makes `depth` nested folders named `name` under `root` with an empty file
// `leaf` at the bottom, and removes such a tree again, both through folder
// handles, so the depth may go beyond the longest path the system accepts.
bool MakeDeepTree(const std::filesystem::path& root, const std::string& name, int depth,
                  const std::string& leaf);
bool RemoveDeepTree(const std::filesystem::path& root, const std::string& name, int depth,
                    const std::string& leaf);

// A small file system in an image file, loop-mounted by the test itself.
// Needs root; `mounted()` tells whether it worked.
class LoopMount {
public:
    // type: "ext4", "btrfs" (at least 114 MiB), "xfs" (at least 300 MiB),
    // "vfat", "ntfs" or "exfat" (an image file; NTFS through ntfs-3g, exFAT
    // through exfat-fuse), or "tmpfs" (no image: it cannot be
    // remounted); sizeMiB: the size; label and uuid: the volume label and
    // identity an image is made with (given at mkfs: tune2fs refuses to
    // change the identity of an ext4 image mounted since its last check).
    // inside: the folder the image and its mount point are made in (a
    // folder of another LoopMount, say); empty for a new one under /tmp.
    LoopMount(const std::string& type, int sizeMiB, const std::string& label = "",
              const std::string& uuid = "", const std::filesystem::path& inside = {});
    ~LoopMount();
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::filesystem::path& root() const { return mountPoint_; }
    const std::filesystem::path& image() const { return image_; }
    // Unmounts (so the image holds everything that was written) and mounts
    // again, with `extraOptions` ("data=journal") beside the usual ones;
    // true on success.
    bool unmount();
    bool remount(const std::string& extraOptions = "");
    // Mounts it read-only (or writable again) in place.
    bool setReadOnly(bool readOnly);
    // The sectors of 512 bytes the block device under the mount received
    // since it was set up (field 7 of /sys/block/<device>/stat): what
    // reached the medium, not the cache. Empty without a block device.
    std::optional<std::uint64_t> sectorsWritten() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    std::string type_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace quenlo::test
