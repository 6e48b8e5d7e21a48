#pragma once

// ext4's journal through an open descriptor of any file or folder on it.

#include "platform/Storage.h"

namespace quenlo::platform {

JournalClearing CheckpointJournalAt(int fd, JournalStep step);

// False when QUENLO_JOURNALS_BELOW (set by the tests) names a folder and the
// file system of `fd` is not mounted inside it: the machine's own file
// systems are then left alone. `fd` may be an O_PATH descriptor.
bool JournalMayBeTouched(int fd);

}  // namespace quenlo::platform
