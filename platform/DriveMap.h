#pragma once

// The drive map's override ("C=/;E=/media/stick:removable", QUENLO_DRIVES),
// read the same way on every system.

#include <string>
#include <vector>

#include "platform/Drives.h"

namespace quenlo::platform {

std::vector<Drive> ParseOverride(const std::string& text);

}  // namespace quenlo::platform
