#pragma once

// The process-wide state of shredding: set by a Shred job before its first
// file, read by the per-file routines, and ShredCancelled set by the progress
// window's Cancel button.

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "wipe/ShredProgress.h"
#include "wipe/WipeMethods.h"

namespace quenlo::wipe {

inline std::int32_t ShredMethod = kDefaultWipeMethod;
inline std::int32_t ShredRepeatCount = 1;
// Atomic so that a signal handler or another thread may set it safely.
inline std::atomic<bool> ShredCancelled{false};
// Read each file back past the cache after its last pass (and, as the
// administrator, the blocks it lay in from the device); a file that does not
// hold the last pass is kept, whole, and counts as not shredded.
inline bool ShredVerify = false;

// The services shredding uses. `progress` is set while a progress window
// exists; the file system and clock are the real ones unless a test puts its
// own in place.
struct ShredServices {
    platform::FileSystem* files = &platform::systemFileSystem();
    platform::Clock* clock = &platform::systemClock();
    ShredProgress* progress = nullptr;
    // Files other programs had mapped into their memory when the job began
    // (sorted): they are in use and kept, since cutting one kills its reader.
    std::vector<platform::EntryIdentity> mappedElsewhere;
};

ShredServices& CurrentShredServices();

}  // namespace quenlo::wipe
