#pragma once

// Where the programs of Quenlo lie relative to one another. In the build
// folder they all lie together; installed, quenlo, quenlo-cli and qnreg lie
// in bin/ and the qnshell helper in libexec/quenlo/. Each finds the others
// from its own location, so an installation moved to another prefix works.

#include <filesystem>
#include <string>

namespace quenlo::app {

inline constexpr const char* kHelperName = "qnshell";
// The desktop's name for the program: its desktop entry, its icon in the
// icon theme, its AppStream id and its Wayland app id.
inline constexpr const char* kDesktopId = "app.quenlo.Quenlo";

// The qnshell helper for a program in `programFolder`.
std::filesystem::path HelperBeside(const std::filesystem::path& programFolder);

// The program `name` (quenlo, quenlo-cli) for the helper in `helperFolder`.
std::filesystem::path ProgramBeside(const std::filesystem::path& helperFolder,
                                    const std::string& name);

}  // namespace quenlo::app
