#include "platform/PathText.h"
#include "shredlist/DesktopTraces.h"
#include "shredlist/Md5.h"

namespace quenlo::shredlist {
namespace {

// The characters GLib leaves as they are in the path of a file URI.
bool IsSafeInPath(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!$&'()*+,-./:=@_~").find(static_cast<char>(c)) !=
               std::string_view::npos;
}

}  // namespace

std::string FileUri(const std::filesystem::path& absolute) {
    // The path's bytes (UTF-8 where the system's names are UTF-16), with
    // '/' between its parts and a leading one before a drive letter.
    std::string text = platform::pathToNativeText(absolute);
    if constexpr (std::filesystem::path::preferred_separator == '\\') {
        for (char& c : text) {
            c = c == '\\' ? '/' : c;
        }
    }
    if (text.empty() || text.front() != '/') {
        text.insert(text.begin(), '/');
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsSafeInPath(byte)) {
            uri += c;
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

}  // namespace quenlo::shredlist
