#pragma once

// What a shred is told by whoever starts it: the one value the per-file
// routines read, so that nothing of a job travels through process-wide
// variables and a test passes its own without saving and restoring any.

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "wipe/ShredProgress.h"
#include "wipe/WipeMethods.h"

namespace quenlo::wipe {

struct ShredOptions {
    // The Wipe method, checked where the shred was asked for. Null for an
    // index that names none: nothing is overwritten and every file counts as
    // not shredded.
    const WipeMethodInfo* method = FindWipeMethod(kDefaultWipeMethod);
    // How many times methods 0..3 run their whole sequence (Gutmann once).
    std::int32_t repeatCount = 1;
    // Read each file back past the cache after its last pass (and, as the
    // administrator, the blocks it lay in from the device); a file that does
    // not hold the last pass is kept, whole, and counts as not shredded.
    bool verify = false;
    // Set (by a Cancel button, a signal handler, another thread) to stop
    // within the pass being written.
    std::atomic<bool>* cancelled = nullptr;
    ShredProgress* progress = nullptr;
    platform::FileSystem* files = &platform::systemFileSystem();
    platform::Clock* clock = &platform::systemClock();
    // Files other programs had mapped into their memory when the job began
    // (sorted): they are in use and kept, since cutting one kills its reader.
    std::vector<platform::EntryIdentity> mappedElsewhere;

    bool Cancelled() const { return cancelled != nullptr && cancelled->load(); }
    // The method's catalogue index, or -1 for none.
    std::int32_t MethodIndex() const { return method ? method->method : -1; }
};

}  // namespace quenlo::wipe
