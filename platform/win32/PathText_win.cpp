#include "platform/PathText.h"
#include "platform/win32/WinText.h"

namespace quenlo::platform {

// Names travel as WTF-8, so every UTF-16 name, an unpaired surrogate
// included, comes back as it was.
std::string pathToNativeText(const std::filesystem::path& path) {
    return win32::Narrow(path.native());
}

std::filesystem::path nativeTextToPath(const std::string& text) {
    return std::filesystem::path(win32::Widen(text));
}

}  // namespace quenlo::platform
