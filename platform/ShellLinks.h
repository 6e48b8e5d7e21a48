#pragma once

// Shell links (.lnk, Windows' shortcuts): what one points at, read as
// Explorer reads it (IShellLinkW). Systems without them have no targets.

#include <filesystem>
#include <optional>

namespace quenlo::platform {

// The path the link at `link` points at, as stored (not resolved: a target
// that is gone is still named); nothing when the file is not a readable
// shell link or the system has none.
std::optional<std::filesystem::path> ShellLinkTarget(const std::filesystem::path& link);

}  // namespace quenlo::platform
