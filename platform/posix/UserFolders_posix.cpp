/*
 * Works out the user's XDG folders. The data search list comes from XDG_DATA_DIRS. The data,
 * config and cache homes come from their variables or, failing that, from folders under the home.
 * Home is HOME, else the effective user's password entry. With no home at all, those three homes
 * stay empty.
 */
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/UserFolders.h"

namespace quenlo::platform {
namespace {

std::filesystem::path Home() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    // An empty or unset HOME falls back to the effective user's password entry.
    if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return {};
}

// An XDG variable counts only when it holds a full path, as the base
// directory rules say; otherwise the default under the home folder.
std::filesystem::path Xdg(const char* variable, const std::filesystem::path& fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return value;
    }
    return fallback;
}

}  // namespace

UserFolders userFolders() {
    UserFolders folders;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS gives the default list.
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    // Splits on colons and keeps only parts that start with "/": "/a::b:/c" gives /a and /c. start
    // may reach the size so the last part is seen, and find's npos is clamped to the size.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        if (colon > start && list[start] == '/') {
            folders.dataFolders.emplace_back(list.substr(start, colon - start));
        }
        start = colon + 1;
    }
    folders.home = Home();
    // Without a home, the default folders beneath it cannot be formed.
    if (folders.home.empty()) {
        return folders;
    }
    folders.dataHome = Xdg("XDG_DATA_HOME", folders.home / ".local" / "share");
    folders.configHome = Xdg("XDG_CONFIG_HOME", folders.home / ".config");
    folders.cacheHome = Xdg("XDG_CACHE_HOME", folders.home / ".cache");
    return folders;
}

}  // namespace quenlo::platform
