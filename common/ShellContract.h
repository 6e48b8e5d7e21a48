#pragma once

// Where the program meets the file-manager integration (the shell extension
// on Windows, the qnshell helper on Linux). Both sides must keep to these
// names: the extension writes paths as value names into the two keys below
// and starts the program with one of the two arguments.

#include <filesystem>
#include <string>
#include <string_view>

namespace quenlo::shell {

// All keys live under HKEY_CURRENT_USER.
inline constexpr std::string_view kProgramKey = "Software\\Quenlo";
inline constexpr std::string_view kSettingsKey = "Software\\Quenlo\\Settings";

// "Location" under the program key: the running executable's full path,
// written at every show of the main window, never read by the program.
inline constexpr std::string_view kLocationValue = "Location";

// The Shred list key: every value name is the full path of a file or folder
// to put on the Shred list; the data and its type mean nothing.
inline constexpr std::string_view kShredListKey =
    "Software\\Quenlo\\{471DAF86-524B-4fab-9BFC-DE491FC0283A}";

// The Shell hand-off key: every value name is the full path of a file or
// folder to shred at once. The program reads it and never changes it.
inline constexpr std::string_view kHandOffKey =
    "Software\\Quenlo\\{FF14D9EE-48EB-4873-80AC-8E224BEE5823}";

// The two context-menu entries, the same on every system.
inline constexpr const char* kShredLabel = "Shred with Quenlo";
inline constexpr const char* kListLabel = "Add to Quenlo Shred list";

// The program's two start arguments: open the main window with the Shred list
// key loaded, or shred what the hand-off key names and end.
inline constexpr std::string_view kListArgument = "-list";
inline constexpr std::string_view kShellArgument = "-shell";

// The integration's library, in the executable's folder, registered with
// "regsvr32.exe \"<path>\" /s" and unregistered with "/u /s".
inline constexpr std::string_view kExtensionLibrary = "qnshell.dll";

// The data of every value one hand-off writes: this prefix and an identifier
// of that hand-off. The program shreds only the values of the newest
// hand-off, once: it keeps the identifier of the last one it took under
// kProgramKey, so a file made later at a handed-over path is never shredded
// by a later start that was handed nothing.
inline constexpr std::string_view kHandOffIdPrefix = "handoff:";
inline constexpr std::string_view kLastHandOffValue = "LastHandOff";

// A path the hand-off takes: not empty, no NUL byte, no "." or ".."
// component (either would name a folder by way of another), and a full path
// unless `relativeAllowed` (a name a file manager gives relative to the
// folder it runs the helper in, which the helper makes full).
inline bool IsHandOffPath(const std::filesystem::path& path, bool relativeAllowed = false) {
    const auto& text = path.native();
    if (text.empty() || text.find(std::filesystem::path::value_type{}) != text.npos ||
        (!relativeAllowed && !path.is_absolute())) {
        return false;
    }
    for (const auto& part : path) {
        if (part == "." || part == "..") {
            return false;
        }
    }
    return true;
}

}  // namespace quenlo::shell
