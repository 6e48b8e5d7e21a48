#pragma once

// overlayfs: a merged view of an upper folder over read-only lower ones. A
// change made through the view copies a lower file up first and changes the
// copy; the lower file stays as it was.

#include <filesystem>
#include <optional>

namespace quenlo::platform {

// The lower layer's folder that holds a copy of the entry `name` of the
// folder open as `folderFd`; empty when that folder is no overlay's, or
// nothing of that name lies below. The layers are read from the mount table
// and looked at by path: an overlay's layers are not reachable otherwise.
std::optional<std::filesystem::path> OverlayLowerCopy(int folderFd,
                                                      const std::filesystem::path& name);

}  // namespace quenlo::platform
