
// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <shlobj.h>

#include "platform/UserFolders.h"

namespace quenlo::platform {
namespace {

// Returns an empty path when the lookup fails. The buffer is freed on both outcomes, as
// SHGetKnownFolderPath requires, and CoTaskMemFree ignores a null pointer.
std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (::SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) {
        folder = path;
    }
    ::CoTaskMemFree(path);
    return folder;
}

}  // namespace

UserFolders userFolders() {
    UserFolders folders;
    folders.home = KnownFolder(FOLDERID_Profile);
    folders.dataHome = KnownFolder(FOLDERID_RoamingAppData);
    // Settings and data share the roaming AppData folder, while the cache goes to the local one.
    folders.configHome = folders.dataHome;
    folders.cacheHome = KnownFolder(FOLDERID_LocalAppData);
    folders.dataFolders.push_back(KnownFolder(FOLDERID_ProgramData));
    folders.recent = KnownFolder(FOLDERID_Recent);
    return folders;
}

}  // namespace quenlo::platform
