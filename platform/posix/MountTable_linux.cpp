/*
 * Finds the line of /proc/self/mountinfo that describes the mount an open descriptor lies on. It
 * matches the mount id statx reports against each line's first field. It then unescapes the \ooo
 * sequences the table uses in the root and mount-point fields.
 */
#include "platform/posix/MountTable_linux.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace quenlo::platform {

std::string UnescapedMountText(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash counts as an escape only when three octal digits follow it:
        // find_first_not_of returns npos, or a position at or past i + 4. For example, "a\040b"
        // becomes "a b", since octal 040 is 32, a space.
        const bool octal = text[i] == '\\' && i + 3 < text.size() &&
                           text.find_first_not_of("01234567", i + 1) >= i + 4;
        if (octal) {
            plain += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

std::optional<MountLine> MountLineOf(int fd) {
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 ||
        (info.stx_mask & STATX_MNT_ID) == 0) {
        return std::nullopt;
    }
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field;
        fields >> id >> parent >> device >> root >> point >> options;
        // The first field is the mount id in decimal, so it is compared as text.
        if (id != std::to_string(info.stx_mnt_id)) {
            continue;
        }
        // Skips the optional fields up to the "-" separator; after it come the file system type,
        // the source and the super options.
        while (fields >> field && field != "-") {
        }
        MountLine mount;
        std::string source;
        fields >> mount.fileSystem >> source >> mount.superOptions;
        mount.root = UnescapedMountText(root);
        mount.point = UnescapedMountText(point);
        return mount;
    }
    return std::nullopt;
}

}  // namespace quenlo::platform
