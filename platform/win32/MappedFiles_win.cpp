#include "platform/MappedFiles.h"

namespace quenlo::platform {

// SetEndOfFile fails with ERROR_USER_MAPPED_FILE on a file another process
// has mapped, so the cut itself refuses it and the file is kept.
std::vector<EntryIdentity> FilesMappedByOtherProcesses() {
    return {};
}

}  // namespace quenlo::platform
