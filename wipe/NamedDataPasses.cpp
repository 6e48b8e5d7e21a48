/*
 * Runs a wipe method's passes over the named data a file or folder carries beside its contents,
 * then removes those entries. The entry list is read once at construction. Each pass writes one
 * pattern over every entry, and the first failed write stops all further writes and any removal.
 */
#include "wipe/NamedDataPasses.h"

#include "wipe/PatternBlocks.h"
#include "wipe/RandomSource.h"

namespace quenlo::wipe {

NamedDataUnderPasses::NamedDataUnderPasses(platform::NamedData& holder)
    : holder_(holder), entries_(holder.namedData()) {}

bool NamedDataUnderPasses::WritePass(std::span<const std::uint8_t> pattern) {
    for (const platform::NamedData::Entry& entry : entries_) {
        // After one entry fails, later entries and later passes are skipped; `failure_` keeps the
        // system's reason.
        if (!overwritten_) {
            break;
        }
        overwritten_ = holder_.overwriteNamedData(entry.name, entry.size, pattern);
        if (!overwritten_) {
            failure_ = holder_.failure();
        }
    }
    return overwritten_;
}

int NamedDataUnderPasses::Remove(platform::Folder& folder) {
    // Nothing is removed unless every pass reached every entry.
    if (entries_.empty() || !overwritten_) {
        return 0;
    }
    folder.checkpointJournal(platform::JournalStep::Checkpoint);
    int removed = 0;
    for (const platform::NamedData::Entry& entry : entries_) {
        removed += holder_.removeNamedData(entry.name) ? 1 : 0;
    }
    return removed;
}

int ShredFolderNamedData(platform::Folder& folder, const ShredOptions& options,
                         std::error_code* why) {
    NamedDataUnderPasses named(folder);
    if (named.Empty()) {
        return 0;
    }
    const WipeMethodInfo& method = *options.method;
    // A method that ignores the repeat count runs once; each repetition reseeds from the clock
    // before drawing its blocks.
    const std::int32_t repetitions = method.honoursRepeatCount ? options.repeatCount : 1;
    PatternBlocks blocks(method);
    for (std::int32_t repetition = 0; repetition < repetitions; ++repetition) {
        SeedFromClock(*options.clock);
        blocks.prepareRepetition();
        for (int pass = 1; pass <= static_cast<int>(method.passes.size()); ++pass) {
            if (!named.WritePass(blocks.blockForPass(pass))) {
                if (why != nullptr) {
                    *why = named.Failure();
                }
                // -1 separates a failed overwrite from 0, which means there was nothing to remove
                // or nothing was removed.
                return -1;
            }
        }
    }
    return named.Remove(folder);
}

}  // namespace quenlo::wipe
