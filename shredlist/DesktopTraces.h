#pragma once

// What a desktop keeps of a file after the file itself is gone: its
// thumbnails in the desktop's shared thumbnail cache (each named by the MD5
// of the file's URI, in normal/, large/, x-large/, xx-large/ and
// fail/<program>/) and its entry in the recently-used list
// (recently-used.xbel). After a Shred job these are shredded and taken out
// for the files it shredded, and for nothing else.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

namespace quenlo::shredlist {

struct TraceReport {
    int thumbnails = 0;     // thumbnail files shredded
    int recentEntries = 0;  // entries taken out of the recently-used list
                            // (on Windows: Recent Items shortcuts shredded)
    // What could not be done, a line each ("recently-used.xbel: line 3: ...").
    std::vector<std::string> problems;
};

// A full path as the URI the desktop names it by: "file://" and the path
// with every byte outside the path's safe characters escaped as %XX (the
// form GLib's g_filename_to_uri gives, on which the thumbnail names rest).
std::string FileUri(const std::filesystem::path& absolute);

// The local path a "file://" URI names (no host, or "localhost"), its %XX
// escapes decoded to the path's bytes; nothing for another scheme, another
// host, a cut escape or an escaped NUL.
std::optional<std::string> LocalPathOfFileUri(const std::string& uri);

// The name of a file's thumbnail: the MD5 of its URI and ".png".
std::string ThumbnailName(const std::filesystem::path& absolute);

// What a job keeps of each file it shredded, to find the file's traces at
// its end: eight bytes however long the path (a million files, 8 MB). On
// POSIX the start of the MD5 of the file's URI, which is where its
// thumbnail's name starts; on Windows of its path, letter case folded.
using TraceKey = std::uint64_t;
TraceKey TraceKeyOf(const std::filesystem::path& absolute);

// What the desktop keeps of shredded files that no program can take out,
// said before a job that forgets its traces; empty where there is nothing.
std::string DesktopTracesOutOfReach();

// Shreds the thumbnails of the `shredded` files (TraceKeyOf) with the Wipe
// method in force and removes their entries from the recently-used list.
// The list is rewritten through a temporary file and a rename, every other
// byte kept; its old copy is overwritten before it is let go, since it held
// the names. A list that cannot be parsed, or that changes while it is
// rewritten, is left as it is, and the report says so.
TraceReport ForgetDesktopTraces(std::vector<TraceKey> shredded, platform::FileSystem& files,
                                const platform::UserFolders& where);

}  // namespace quenlo::shredlist
