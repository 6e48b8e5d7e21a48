/*
 * Hands paths to the program through the registry. A shred hand-off replaces its key in one
 * transaction with a fresh mark on every path; an add-to-list hand-off adds each path with empty
 * data. StartArgumentFor gives the matching start mode.
 */
#include "app/HandOff.h"

#include <chrono>
#include <utility>

#include "common/ShellContract.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/Registry.h"

namespace quenlo::app {

// The prefix, then the clock's tick count since the epoch, a dash and the writer's process id.
std::string NewHandOffMark() {
    return std::string(shell::kHandOffIdPrefix) +
           std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
           std::to_string(platform::currentProcessId());
}

bool WriteHandOff(platform::Registry& registry, HandOffKind kind,
                  const std::vector<std::filesystem::path>& paths) {
    const bool shred = kind == HandOffKind::Shred;
    auto key = registry.openKey(shred ? shell::kHandOffKey : shell::kShredListKey);
    if (!key) {
        return false;
    }
    // Add-to-list values carry empty data.
    const std::string mark = shred ? NewHandOffMark() : std::string();
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(paths.size());
    for (const auto& path : paths) {
        values.emplace_back(platform::pathToNativeText(path), mark);
    }
    if (shred) {
        // One hand-off replaces the one before in a single transaction.
        return key->replaceStrings(values);
    }
    // Every value is attempted even after one fails; the result is false if any write failed.
    bool written = true;
    for (const auto& [name, data] : values) {
        written = key->writeString(name, data) && written;
    }
    return written;
}

std::string_view StartArgumentFor(HandOffKind kind) {
    return kind == HandOffKind::Shred ? shell::kShellArgument : shell::kListArgument;
}

}  // namespace quenlo::app
