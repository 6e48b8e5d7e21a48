#pragma once

// What a GNOME Files or Caja script was started for. Both file managers
// start a script through a launcher that expands '%' codes in its
// arguments: a selected "100%%.txt" arrives as "100%.txt" and "a%fb.txt" as
// "ab.txt", names of other files. The exact selection travels in the
// environment they set for the script, as percent-encoded URIs, one a line
// (<PREFIX>_SCRIPT_SELECTED_URIS), and as paths, one a line, for local
// files (<PREFIX>_SCRIPT_SELECTED_FILE_PATHS). A script takes it from there
// and never from its arguments.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenlo::app {

// A name handed over that is not taken, and why, in the user's words.
struct RefusedName {
    std::string name;
    std::string reason;
};

struct ScriptSelection {
    std::vector<std::string> paths;    // full paths, as the file system's bytes
    std::vector<RefusedName> refused;  // entries that name no local file
};

// The selection from the environment `lookup` reads (getenv's contract):
// the URIs where they are set (a newline inside a name is %0A there, so
// every name survives), else the paths. `cajaFirst` reads Caja's variables
// before GNOME Files' (a script started by one from a session the other
// started may see both). Nothing when neither file manager set any: the
// script was started some other way, and its arguments are the paths.
std::optional<ScriptSelection> ScriptSelectionFromEnvironment(
    const std::function<const char*(const char*)>& lookup, bool cajaFirst);

}  // namespace quenlo::app
