#pragma once

// What a file or a folder carries beside its contents (extended attributes;
// NTFS's named streams, such as the Zone.Identifier that holds the page a
// download came from) goes with it, under the same passes: each pass is
// written over every value where it lies, same size, and once the passes
// are on the medium the values are removed, before the file's own data is
// cut or the folder removed. A value that cannot be overwritten keeps what
// carries it from going, as unreadable contents would.

#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"
#include "wipe/ShredOptions.h"

namespace quenlo::wipe {

class NamedDataUnderPasses {
public:
    // Lists what `holder` carries.
    explicit NamedDataUnderPasses(platform::NamedData& holder);

    // Writes `pattern` over every value. False, from then on, once one could
    // not be overwritten.
    bool WritePass(std::span<const std::uint8_t> pattern);
    bool Overwritten() const { return overwritten_; }
    // Why a value could not be overwritten, where the system said.
    std::error_code Failure() const { return failure_; }
    bool Empty() const { return entries_.empty(); }

    // Once the passes are on the medium: a block of attributes freed before
    // would keep the old values there, as a removed folder's block keeps its
    // entries (`folder` holds what carries them). Removes every value; how
    // many went.
    int Remove(platform::Folder& folder);

private:
    platform::NamedData& holder_;
    std::vector<platform::NamedData::Entry> entries_;
    bool overwritten_ = true;
    std::error_code failure_;
};

// A folder's own named data under every pass of `options`' method, then
// removed. How many went; -1 when one could not be overwritten (the folder
// must then stay), `why` then saying why where the system said.
int ShredFolderNamedData(platform::Folder& folder, const ShredOptions& options,
                         std::error_code* why = nullptr);

}  // namespace quenlo::wipe
