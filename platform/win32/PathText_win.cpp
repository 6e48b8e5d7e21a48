#include "platform/PathText.h"
#include "platform/win32/WinText.h"

namespace quenlo::platform {

// Names travel as WTF-8, so every UTF-16 name, an unpaired surrogate
// included, comes back as it was.
std::string pathToNativeText(const std::filesystem::path& path) {
    return win32::Narrow(path.native());
}

// A forward slash is a separator to Windows as the backslash is; paths
// are kept with backslashes so that whatever the user reads of them (the
// list, the question, the messages) has the one separator Windows shows.
std::filesystem::path nativeTextToPath(const std::string& text) {
    return std::filesystem::path(win32::Widen(text)).make_preferred();
}

}  // namespace quenlo::platform
