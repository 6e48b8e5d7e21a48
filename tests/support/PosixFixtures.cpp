/*
 * Helpers for POSIX tests: running code in a forked child, running shell commands with
 * single-quoted paths, FIFOs, the immutable flag, and deep trees built one level at a time through
 * directory descriptors. LoopMount builds a file system image of a chosen type, mounts it in a
 * temporary folder and removes it all when destroyed. When setup fails it stores the reason in
 * whyNot_ instead of throwing. Most shell work goes through Run, which counts only exit status
 * zero as success.
 */
#include "tests/support/PosixFixtures.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quenlo::test {

bool IsRoot() {
    return ::geteuid() == 0;
}

// Returns the child's exit status, or -1 when fork or waitpid fails or the child did not exit
// normally. Only the low 8 bits of body's result survive, so 256 reads back as 0.
int InChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // No destructors, no atexit handlers of the test process.
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool MakeFifo(const std::filesystem::path& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Wraps the path in single quotes and turns each ' into '\'' (close, escaped quote, reopen), so
// a'b becomes 'a'\''b'.
std::string Quote(const std::filesystem::path& path) {
    std::string quoted = "'";
    for (char c : path.native()) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

bool SetImmutable(const std::filesystem::path& path, bool immutable) {
    // Needs the chattr tool and a file system that keeps the flag; its error output is discarded,
    // and any failure is just false.
    return Run(std::string("chattr ") + (immutable ? "+i " : "-i ") + Quote(path) + " 2>/dev/null");
}

void SetEnvironment(const char* name, const std::filesystem::path& value) {
    ::setenv(name, value.c_str(), 1);
}

bool MakeDeepTree(const std::filesystem::path& root, const std::string& name, int depth,
                  const std::string& leaf) {
    // Each level is made with mkdirat and entered with openat relative to the previous descriptor,
    // so no long path is ever built. A level that already exists is simply entered, since
    // mkdirat's result is not checked. Depth 3 with name "d" gives root/d/d/d/leaf.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; fd >= 0 && i < depth; ++i) {
        ::mkdirat(fd, name.c_str(), 0700);
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = child;
    }
    if (fd < 0) {
        return false;
    }
    // Opened without O_TRUNC, so an existing leaf keeps its contents; the descriptor is closed at
    // once.
    const int file = ::openat(fd, leaf.c_str(), O_WRONLY | O_CREAT, 0600);
    ::close(fd);
    if (file < 0) {
        return false;
    }
    ::close(file);
    return true;
}

bool RemoveDeepTree(const std::filesystem::path& root, const std::string& name, int depth,
                    const std::string& leaf) {
    // fds[0] is root and fds[i] the folder i levels down; the walk stops at the first level that
    // does not open, leaving -1 last.
    std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; fds.back() >= 0 && i < depth; ++i) {
        fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    }
    bool ok = fds.back() >= 0;
    if (ok) {
        ::unlinkat(fds.back(), leaf.c_str(), 0);
    }
    // Walks back up, closing each level and then removing it by name from its parent, deepest
    // first. ok stays true only if the leaf's folder opened and every removal succeeded.
    for (std::size_t i = fds.size() - 1; i > 0; --i) {
        if (fds[i] >= 0) {
            ::close(fds[i]);
        }
        ok = ::unlinkat(fds[i - 1], name.c_str(), AT_REMOVEDIR) == 0 && ok;
    }
    ::close(fds[0]);
    return ok;
}

namespace {

// A few tries of `step`: loop devices are shared by every test running at
// once (two mounts may reach for the same free device) and probed by udev
// just after they appear (an unmount then finds the device busy).
template <typename Step>
bool Retried(Step step, int attempts = 5) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (step()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace

LoopMount::LoopMount(const std::string& type, int sizeMiB, const std::string& label,
                     const std::string& uuid, const std::filesystem::path& inside)
    : type_(type) {
    if (!IsRoot()) {
        whyNot_ = "needs root to loop-mount a " + type + " image";
        return;
    }
    // mkdtemp replaces XXXXXX in place, so pattern becomes the new folder's name, under /tmp
    // unless inside is given.
    std::string pattern =
        ((inside.empty() ? std::filesystem::path("/tmp") : inside) / "quenlo-loop-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        whyNot_ = "cannot make a temporary folder";
        return;
    }
    folder_ = pattern;
    image_ = folder_ / "image";
    mountPoint_ = folder_ / "mnt";
    std::filesystem::create_directory(mountPoint_);
    // A tmpfs has no image. image_ is cleared, so remount does nothing for it and unmount skips
    // the loop-device wait.
    if (type == "tmpfs") {
        image_.clear();
        mounted_ = Run("mount -t tmpfs -o size=" + std::to_string(sizeMiB) + "m tmpfs " +
                       Quote(mountPoint_));
        if (!mounted_) {
            whyNot_ = "cannot mount a tmpfs here";
        }
        return;
    }
    // Label and UUID options are shared by the tools: xfs takes the UUID through -m uuid=, the
    // others through -U, and vfat gets neither.
    std::string labelOption = label.empty() ? "" : "-L " + Quote(label) + " ";
    if (!uuid.empty()) {
        labelOption += (type == "xfs" ? "-m uuid=" : "-U ") + Quote(uuid) + " ";
    }
    const std::string mkfs = type == "vfat"    ? "mkfs.vfat " + Quote(image_)
                             : type == "ntfs"  ? "mkntfs -F -Q -q " + labelOption + Quote(image_)
                             : type == "exfat" ? "mkfs.exfat " + labelOption + Quote(image_)
                             : type == "btrfs" ? "mkfs.btrfs -q -f " + labelOption + Quote(image_)
                             : type == "xfs"
                                 ? "mkfs.xfs -q -f " + labelOption + Quote(image_)
                                 : "mkfs.ext4 -q -F -E nodiscard " + labelOption + Quote(image_);
    // The image of sizeMiB MiB is made by truncate before mkfs formats it; the output of mkfs is
    // discarded.
    if (!Run("truncate -s " + std::to_string(sizeMiB) + "M " + Quote(image_)) ||
        !Run(mkfs + " >/dev/null 2>&1")) {
        whyNot_ = "cannot make a " + type + " image (is mkfs." + type + " installed?)";
        return;
    }
    if (!remount()) {
        // /proc/filesystems tells a kernel without this type apart from one that has it but could
        // not mount the image.
        whyNot_ = Run("grep -qw " + type + " /proc/filesystems")
                      ? "cannot loop-mount a " + type + " image here (no loop devices?)"
                      : "this kernel has no " + type + " file system";
    }
}

bool LoopMount::remount(const std::string& extraOptions) {
    // Does nothing when already mounted or when there is no image; the result is whether it is
    // mounted afterwards.
    if (!mounted_ && !image_.empty()) {
        // No discard: freed blocks must keep what was written to them, so a
        // test can look for remains in the image.
        // NTFS and exFAT through their FUSE drivers, as most Linux users
        // mount them.
        const std::string options =
            (type_ == "vfat" || type_ == "ntfs" || type_ == "exfat" ? "loop" : "loop,nodiscard") +
            (extraOptions.empty() ? "" : "," + extraOptions);
        const std::string driver = type_ == "ntfs"    ? "ntfs-3g"
                                   : type_ == "exfat" ? "exfat-fuse"
                                                      : type_;
        mounted_ = Retried([&] {
            return Run("mount -t " + driver + " -o " + options + " " + Quote(image_) + " " +
                       Quote(mountPoint_) + " 2>/dev/null");
        });
    }
    return mounted_;
}

bool LoopMount::setReadOnly(bool readOnly) {
    // A remount in place changes only the read-only state; false when nothing is mounted.
    return mounted_ &&
           Run("mount -o remount," + std::string(readOnly ? "ro " : "rw ") + Quote(mountPoint_));
}

bool LoopMount::unmount() {
    if (!mounted_) {
        return false;
    }
    // If all five tries fail, mounted_ stays true, so the destructor still detaches the mount
    // lazily.
    mounted_ = !Retried([&] { return Run("umount " + Quote(mountPoint_) + " 2>/dev/null"); });
    if (!mounted_ && !image_.empty()) {
        // The loop device lets go of the image a moment after the unmount;
        // until then tools that open the image (debugfs, e2fsck) may take it
        // for mounted.
        Retried([&] { return Run("test -z \"$(losetup -j " + Quote(image_) + ")\""); }, 30);
    }
    return !mounted_;
}

std::optional<std::uint64_t> LoopMount::sectorsWritten() const {
    std::ifstream mounts("/proc/self/mounts");
    std::string source, target, rest;
    // Each line is split into source, target and the rest. Only the line whose target is the mount
    // point and whose source is under /dev/ counts, so a tmpfs yields nullopt.
    while (mounts >> source >> target && std::getline(mounts, rest)) {
        if (target != mountPoint_.string() || source.rfind("/dev/", 0) != 0) {
            continue;
        }
        // /dev/loop3 gives /sys/block/loop3/stat, whose seventh field, index 6, is the count of
        // sectors written. A short file gives nullopt.
        std::ifstream stat("/sys/block/" + source.substr(5) + "/stat");
        std::uint64_t fields[7] = {};
        for (std::uint64_t& field : fields) {
            if (!(stat >> field)) {
                return std::nullopt;
            }
        }
        return fields[6];
    }
    return std::nullopt;
}

LoopMount::~LoopMount() {
    if (mounted_) {
        // A lazy unmount detaches even a busy mount, so the folder can then be removed. Errors
        // from both steps are ignored.
        Run("umount -l " + Quote(mountPoint_));
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

}  // namespace quenlo::test
