#pragma once

#include <cstdint>
#include <string>

#include "wipe/WipeMethods.h"

namespace quenlo::common {

// The settings in force, one program-wide instance used on the user-interface
// thread. Starts with the built-in defaults.
struct TActiveSettings {
    std::int32_t DefaultAlgorithm = wipe::kDefaultWipeMethod;
    bool ConfirmShreddFiles = true;
    bool ConfirmAddRemoveFiles = true;
    bool AskAlgorithm = false;
    // Read each file back after its last pass; trim the free space of flash
    // drives after a Free-space wipe.
    bool VerifyShredding = false;
    bool TrimFreeSpace = false;
    bool WipeClusterTips = false;
    // After a Shred job, shred the thumbnails of the files it shredded and
    // take them out of the recently-used list.
    bool ShredTraces = true;
    // Write a report of each job (JSON) to ReportFolder (the system's own
    // text of the folder).
    bool KeepReports = false;
    std::string ReportFolder;
};

inline TActiveSettings ActiveSettings;

}  // namespace quenlo::common
