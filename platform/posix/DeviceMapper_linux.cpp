/*
 * Tells whether a device-mapper device keeps old copies of blocks below its file system, answering
 * with one of two fixed explanations or an empty string. KeptBelowMappedDevice reads only sysfs:
 * the device's own dm name and UUID, then those of each device listed in its slaves folder.
 * KeptBelowMappedTable asks the kernel's control node for the device's table and walks the target
 * headers it returns. The two paths share only the explanation strings and keep no state between
 * calls.
 */
#include "platform/posix/DeviceMapper_linux.h"

#include <fcntl.h>
#include <linux/dm-ioctl.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace quenlo::platform {
namespace {

constexpr const char* kSnapshot =
    "its device is a volume with a snapshot (device mapper), which keeps the blocks as they were "
    "before each overwrite";
constexpr const char* kThin =
    "its device is a thin volume (device mapper), whose snapshots share its blocks and keep what "
    "they held";

// A missing or unreadable file leaves the line empty, so Named is false for it rather than
// failing.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The LVM role of a device-mapper device, from its UUID ("LVM-...-real")
// or, without one, its name.
bool Named(const std::filesystem::path& device, const std::string& suffix) {
    return EndsWith(FirstLine(device / "dm" / "uuid"), suffix) ||
           EndsWith(FirstLine(device / "dm" / "name"), suffix);
}

}  // namespace

std::string KeptBelowMappedDevice(const std::filesystem::path& node) {
    if (Named(node, "-cow")) {
        return {};  // a snapshot's store itself: nothing is mounted from it
    }
    std::error_code error;
    // The error_code overload makes a missing or unreadable slaves folder an empty loop instead of
    // an exception.
    for (const auto& slave : std::filesystem::directory_iterator(node / "slaves", error)) {
        // An origin with snapshots stands on its "-real" device; so does
        // each snapshot, beside its "-cow" store.
        if (Named(slave.path(), "-real") || Named(slave.path(), "-cow")) {
            return kSnapshot;
        }
        if (Named(slave.path(), "-tpool")) {
            return kThin;
        }
    }
    return {};
}

std::string KeptBelowMappedTable(unsigned int majorNumber, unsigned int minorNumber) {
    const int control = ::open("/dev/mapper/control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        return {};
    }
    // The request's header, then each target's header and parameters.
    std::vector<unsigned char> buffer(16 * 1024);
    // Only the major version is pinned; zero minor and patch accept whatever the running kernel's
    // interface offers under that major.
    dm_ioctl request{};
    request.version[0] = DM_VERSION_MAJOR;
    request.version[1] = 0;
    request.version[2] = 0;
    request.data_size = static_cast<__u32>(buffer.size());
    // The target specs are to follow the header directly, within the 16 KiB that data_size gives
    // the kernel to fill.
    request.data_start = sizeof(dm_ioctl);
    request.flags = DM_STATUS_TABLE_FLAG;
    request.dev = makedev(majorNumber, minorNumber);
    std::memcpy(buffer.data(), &request, sizeof request);
    const int result = ::ioctl(control, DM_TABLE_STATUS, buffer.data());
    ::close(control);
    if (result != 0) {
        return {};
    }
    // The kernel wrote the header back into the buffer; re-reading it picks up its target_count
    // and data_start.
    std::memcpy(&request, buffer.data(), sizeof request);
    std::size_t at = request.data_start;
    for (__u32 index = 0; index < request.target_count; ++index) {
        // Stops before copying a target header that would run past the end of the buffer.
        if (at + sizeof(dm_target_spec) > buffer.size()) {
            break;
        }
        dm_target_spec target{};
        std::memcpy(&target, buffer.data() + at, sizeof target);
        const std::string type(target.target_type, strnlen(target.target_type, DM_MAX_TYPE_NAME));
        if (type == "snapshot-origin" || type == "snapshot" || type == "snapshot-merge") {
            return kSnapshot;
        }
        if (type == "thin") {
            return kThin;
        }
        // Counted from the first target's header.
        if (target.next == 0) {
            // A zero offset ends the walk, so the loop never rereads the same target.
            break;
        }
        // For example, with data_start 312 and next 80, the following header is read at byte 392.
        at = request.data_start + target.next;
    }
    return {};
}

}  // namespace quenlo::platform
