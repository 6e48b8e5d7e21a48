// Windows keeps a file's thumbnails in the shared thumbnail cache database
// (thumbcache_*.db, no file per thumbnail) and its recent use as shortcuts
// under Recent Items; neither is taken apart here yet, so a job on Windows
// reports no traces removed. The names the freedesktop cache uses are still
// computed the same way, for the tools that look at a Linux home folder.

#include "shredlist/DesktopTraces.h"
#include "shredlist/Md5.h"

namespace quenlo::shredlist {

std::string FileUri(const std::filesystem::path& absolute) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uri = "file:///";
    for (const char8_t c : absolute.generic_u8string()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') ||
            std::string_view("!$&'()*+,-./:=@_~").find(static_cast<char>(byte)) !=
                std::string_view::npos) {
            uri += static_cast<char>(byte);
        } else {
            uri += '%';
            uri += kDigits[byte >> 4];
            uri += kDigits[byte & 0xF];
        }
    }
    return uri;
}

std::string ThumbnailName(const std::filesystem::path& absolute) {
    return Md5Hex(FileUri(absolute)) + ".png";
}

TraceReport ForgetDesktopTraces(const std::vector<std::filesystem::path>& /*shredded*/,
                                platform::FileSystem& /*files*/,
                                const platform::UserFolders& /*where*/) {
    return {};
}

}  // namespace quenlo::shredlist
