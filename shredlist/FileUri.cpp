/*
 * Turns an absolute path into a file URI and back, and names a file's thumbnail by the MD5 hex of
 * that URI. FileUri escapes every byte outside a fixed set as '%' and two uppercase hex digits.
 * LocalPathOfFileUri accepts only an empty or "localhost" host and undoes the escapes, refusing a
 * cut escape or an escaped NUL. ThumbnailName relies on FileUri giving the same bytes for the same
 * path, since any change in escaping changes the hash.
 */
#include "platform/PathText.h"
#include "shredlist/DesktopTraces.h"
#include "shredlist/Md5.h"

namespace quenlo::shredlist {
namespace {

// The characters GLib leaves as they are in the path of a file URI.
bool IsSafeInPath(unsigned char c) {
    // Letters, digits and these marks pass through as they are; every other byte is escaped, each
    // byte of a multi-byte UTF-8 character included.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!$&'()*+,-./:=@_~").find(static_cast<char>(c)) !=
               std::string_view::npos;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::string> LocalPathOfFileUri(const std::string& uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.compare(0, kScheme.size(), kScheme) != 0) {
        return std::nullopt;
    }
    std::string rest = uri.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = slash; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // high is read only when two characters follow the '%'; a trailing "%4" leaves high at -1
        // and the URI is refused.
        const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;  // a cut escape, or a NUL no path can hold
        }
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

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
