#pragma once

// What the drive maps of every system share: the override
// ("C=/;E=/media/stick:removable", QUENLO_DRIVES), read the same way
// everywhere, and the queries answered from the map itself.

#include <optional>
#include <string>
#include <vector>

#include "platform/Drives.h"

namespace quenlo::platform {

std::vector<Drive> ParseOverride(const std::string& text);

// The drive of a letter in the map, in either letter case.
std::optional<Drive> FindDrive(char letter);

}  // namespace quenlo::platform
