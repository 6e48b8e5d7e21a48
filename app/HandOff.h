#pragma once

// Handing paths over to the program, as the file-manager integrations do
// (the qnshell helper on Linux, the Explorer extension on Windows): the
// paths go into one of the two keys of ShellContract.h, then the program is
// started in the matching mode. One writer for both, so the two keep to the
// same value names, data and marks.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::platform {
class Registry;
}

namespace quenlo::app {

enum class HandOffKind {
    Shred,      // the hand-off key, replaced as a whole; "-shell"
    AddToList,  // the Shred list key, added to; "-list"
};

// A new hand-off's mark, the data of each value it writes: unique per
// hand-off (the time and the writer's process).
std::string NewHandOffMark();

// Writes the full paths `paths` as value names: for Shred the hand-off key
// is replaced in one transaction by these values, each marked with a new
// mark; for AddToList each is added to the Shred list key with empty data.
// False when the store cannot be opened or written.
bool WriteHandOff(platform::Registry& registry, HandOffKind kind,
                  const std::vector<std::filesystem::path>& paths);

// The argument the program is started with for `kind`.
std::string_view StartArgumentFor(HandOffKind kind);

}  // namespace quenlo::app
