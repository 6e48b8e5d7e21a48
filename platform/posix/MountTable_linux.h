#pragma once

// The line of /proc/self/mountinfo for the mount an open file lies on.

#include <filesystem>
#include <optional>
#include <string>

namespace quenlo::platform {

struct MountLine {
    std::filesystem::path root;   // the part of the file system mounted
    std::filesystem::path point;  // where
    std::string fileSystem;
    std::string superOptions;  // the file system's own, comma-separated
};

// By the mount id statx gives for `fd`; empty on a kernel without it.
std::optional<MountLine> MountLineOf(int fd);

// The table writes space, tab, newline and backslash as \ooo.
std::string UnescapedMountText(const std::string& text);

}  // namespace quenlo::platform
