#pragma once

// The folders of the user's desktop session where programs keep their data,
// settings and caches (SHGetKnownFolderPath on Windows; the XDG base
// directories on Linux, HOME and the XDG_*_HOME variables).

#include <filesystem>
#include <vector>

namespace quenlo::platform {

struct UserFolders {
    std::filesystem::path home;
    std::filesystem::path dataHome;    // ~/.local/share
    std::filesystem::path configHome;  // ~/.config
    std::filesystem::path cacheHome;   // ~/.cache
    // The system's data folders, most important first (XDG_DATA_DIRS;
    // /usr/local/share and /usr/share by default).
    std::vector<std::filesystem::path> dataFolders;
    // Windows: the user's Recent Items, a shortcut for each file opened
    // lately (%APPDATA%\Microsoft\Windows\Recent); empty elsewhere.
    std::filesystem::path recent;
};

// Empty paths where the user has no home folder.
UserFolders userFolders();

}  // namespace quenlo::platform
