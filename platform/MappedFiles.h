#pragma once

// Files that other programs hold mapped into their memory. Such a program
// reads the file's pages directly: a file cut under it kills it (SIGBUS on
// POSIX), so a file mapped elsewhere counts as in use and is kept.

#include <vector>

#include "platform/FileSystem.h"

namespace quenlo::platform {

// The files mapped by processes other than this one, as far as the system
// lets this user see them (on Linux the mappings of processes the user may
// trace: their own, or every process for the administrator), sorted. On
// Windows the system itself refuses to cut a mapped file, so the list is
// empty there.
std::vector<EntryIdentity> FilesMappedByOtherProcesses();

}  // namespace quenlo::platform
