#pragma once

// The folders of the user's desktop session where programs keep their data,
// settings and caches (SHGetKnownFolderPath on Windows; the XDG base
// directories on Linux, HOME and the XDG_*_HOME variables).

#include <filesystem>

namespace quenlo::platform {

struct UserFolders {
    std::filesystem::path home;
    std::filesystem::path dataHome;    // ~/.local/share
    std::filesystem::path configHome;  // ~/.config
    std::filesystem::path cacheHome;   // ~/.cache
};

// Empty paths where the user has no home folder.
UserFolders userFolders();

}  // namespace quenlo::platform
