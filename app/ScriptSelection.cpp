/*
 * Works out which files a file-manager script was started for, from the environment variables that
 * GNOME Files or Caja set for it. ScriptSelectionFromEnvironment tries the two managers' prefixes
 * in the order asked for and stops at the first variable found. URI lists go through FromUris,
 * which keeps local files as paths and records every other entry as refused. Path lists are taken
 * line by line as they stand.
 */
#include "app/ScriptSelection.h"

#include <sstream>

#include "shredlist/DesktopTraces.h"

namespace quenlo::app {
namespace {

// Splits at '\n' and drops empty lines, so a trailing newline or a blank line adds no entry.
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
        // An entry that is not a local file URI is not dropped without a word: it goes to
        // `refused` with a reason the user can read.
        if (auto path = shredlist::LocalPathOfFileUri(uri)) {
            selection.paths.push_back(std::move(*path));
        } else {
            selection.refused.push_back(
                {uri, "not a file of this computer (only local files can be shredded)"});
        }
    }
    return selection;
}

}  // namespace

std::optional<ScriptSelection> ScriptSelectionFromEnvironment(
    const std::function<const char*(const char*)>& lookup, bool cajaFirst) {
    const char* const prefixes[2] = {cajaFirst ? "CAJA" : "NAUTILUS",
                                     cajaFirst ? "NAUTILUS" : "CAJA"};
    // The first prefix with either variable set decides the result, so the other manager's
    // variables are never read then. Within a prefix, URIs win over paths.
    for (const char* prefix : prefixes) {
        const std::string name = std::string(prefix) + "_SCRIPT_SELECTED_";
        if (const char* uris = lookup((name + "URIS").c_str())) {
            return FromUris(uris);
        }
        if (const char* paths = lookup((name + "FILE_PATHS").c_str())) {
            // Paths are taken as they stand, so nothing is ever refused here.
            return ScriptSelection{Lines(paths), {}};
        }
    }
    return std::nullopt;
}

}  // namespace quenlo::app
