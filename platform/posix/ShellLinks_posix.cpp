// No shell links here: the desktops keep recent use in a list of their own
// (recently-used.xbel), which the Shred job reads itself.

#include "platform/ShellLinks.h"

namespace quenlo::platform {

std::optional<std::filesystem::path> ShellLinkTarget(const std::filesystem::path& /*link*/) {
    return std::nullopt;
}

}  // namespace quenlo::platform
