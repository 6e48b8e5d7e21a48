#include "platform/posix/Journal_linux.h"
#include "platform/posix/MountTable_linux.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace quenlo::platform {
namespace {

// The kernel's <linux/ext4.h> is not installed with every C library, so the
// call is spelled out as the kernel defines it.
constexpr unsigned long kExt4Checkpoint = _IOW('f', 43, std::uint32_t);
constexpr std::uint32_t kCheckpointZeroOut = 0x2;
constexpr std::uint32_t kCheckpointDryRun = 0x4;

std::uint32_t FlagsOf(JournalStep step) {
    switch (step) {
        case JournalStep::Clear:
            return kCheckpointZeroOut;
        case JournalStep::Probe:
            return kCheckpointZeroOut | kCheckpointDryRun;
        default:
            return 0;
    }
}

}  // namespace

bool JournalMayBeTouched(int fd) {
    const char* below = std::getenv("QUENLO_JOURNALS_BELOW");
    if (below == nullptr || *below == '\0') {
        return true;
    }
    const auto mount = MountLineOf(fd);
    if (!mount) {
        return false;
    }
    const std::filesystem::path inside = mount->point.lexically_relative(below);
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

JournalClearing CheckpointJournalAt(int fd, JournalStep step) {
    if (!JournalMayBeTouched(fd)) {
        return JournalClearing::NoJournal;
    }
    std::uint32_t flags = FlagsOf(step);
    if (::ioctl(fd, kExt4Checkpoint, &flags) == 0) {
        return JournalClearing::Cleared;
    }
    switch (errno) {
        case EPERM:
        case EACCES:
            return JournalClearing::NotPermitted;
        case ENODEV:  // ext4 made without a journal
            return JournalClearing::NoJournal;
        case ENOTTY:  // not ext4, or a kernel before 5.14
        case EINVAL:
        case EOPNOTSUPP:
            return JournalClearing::NotSupported;
        default:
            return JournalClearing::Failed;
    }
}

}  // namespace quenlo::platform
