#include "app/ScriptSelection.h"

#include <sstream>

namespace quenlo::app {
namespace {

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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

ScriptSelection FromUris(const std::string& uris) {
    ScriptSelection selection;
    for (const std::string& uri : Lines(uris)) {
        if (auto path = LocalPathOfFileUri(uri)) {
            selection.paths.push_back(std::move(*path));
        } else {
            selection.refused.push_back(
                {uri, "not a file of this computer (only local files can be shredded)"});
        }
    }
    return selection;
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

std::optional<ScriptSelection> ScriptSelectionFromEnvironment(
    const std::function<const char*(const char*)>& lookup, bool cajaFirst) {
    const char* const prefixes[2] = {cajaFirst ? "CAJA" : "NAUTILUS",
                                     cajaFirst ? "NAUTILUS" : "CAJA"};
    for (const char* prefix : prefixes) {
        const std::string name = std::string(prefix) + "_SCRIPT_SELECTED_";
        if (const char* uris = lookup((name + "URIS").c_str())) {
            return FromUris(uris);
        }
        if (const char* paths = lookup((name + "FILE_PATHS").c_str())) {
            return ScriptSelection{Lines(paths), {}};
        }
    }
    return std::nullopt;
}

}  // namespace quenlo::app
