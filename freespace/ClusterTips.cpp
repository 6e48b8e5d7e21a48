/*
 * Overwrites the slack between a file's last byte and the end of its last cluster, walking a
 * folder tree from a root. WipeClusterTips starts a TipWalk at run.root. The walk lists each
 * folder and handles plain files as it meets them, then descends into the real subfolders it
 * collected, checking run.stop between entries. For each file it reads the size, cluster size,
 * allocation and times, grows the file into its tip with each pass pattern, then cuts it back and
 * restores its times, telling the journal before and after. Each file left untouched with a reason
 * goes into outcome.skipped, and TipsSummary turns the counts into one log line.
 */
#include "freespace/ClusterTips.h"

#include <cstdio>

#include "freespace/WipeEstimate.h"
#include "freespace/WipeJournal.h"
#include "wipe/FileSystemKinds.h"
#include "wipe/ShredFile.h"

namespace quenlo::freespace {
namespace {

// Why a file could not be opened alone, as the log names it; empty for a
// file that went meanwhile (nothing to say).
std::string OpenRefusal(const std::error_code& error) {
    if (error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy) {
        return "in use";
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system) {
        return "not permitted";
    }
    // A stale entry or a missing file means the file went between listing and opening; the empty
    // reason makes Skip record nothing.
    if (error == platform::StaleEntryError() || error == std::errc::no_such_file_or_directory) {
        return "";
    }
    return error.message();
}

// What the file system keeps in a form of its own, whose clusters are not
// the file's bytes one to one.
std::string KeptInAFormOfItsOwn(std::uint32_t attributes) {
    // Checked in this order, so a file that is both encrypted and compressed is reported as
    // encrypted.
    if ((attributes & platform::FileAttribute::Encrypted) != 0) {
        return "encrypted";
    }
    if ((attributes & platform::FileAttribute::Compressed) != 0) {
        return "compressed";
    }
    if ((attributes & platform::FileAttribute::Sparse) != 0) {
        return "sparse";
    }
    return "";
}

class TipWalk {
public:
    // Holds references to the run and the outcome, so both must outlive the walk.
    TipWalk(const TipsRun& run, TipsOutcome& outcome) : run_(run), outcome_(outcome) {}

    void Folder(platform::Folder& folder, const std::filesystem::path& path, bool isRoot) {
        std::vector<platform::FindData> folders;
        auto search = folder.search();
        platform::FindData entry;
        // A folder whose search cannot start is passed over silently.
        while (search && search->next(entry)) {
            // Once stopped is set, it stays set, so each later Folder call returns at its first
            // entry.
            if (outcome_.stopped || (run_.stop && run_.stop())) {
                outcome_.stopped = true;
                return;
            }
            // skipInRoot filters only names directly in the root, never deeper ones.
            if (isRoot && run_.skipInRoot && run_.skipInRoot(entry.name)) {
                continue;
            }
            // Subfolders are entered only after the listing is done. Entries that IsFolder or
            // IsLink accept but IsRealFolder rejects are neither entered nor written.
            if (platform::IsRealFolder(entry.attributes)) {
                folders.push_back(entry);
            } else if (!platform::IsFolder(entry.attributes) &&
                       !platform::IsLink(entry.attributes)) {
                File(folder, entry, path / entry.name);
            }
        }
        for (const platform::FindData& sub : folders) {
            std::error_code error;
            auto child = folder.openChild(sub.name, error);
            // A child is entered only if its identity still matches the listed one, so a folder
            // swapped in after the listing is not walked.
            if (child && child->identity() == sub.identity) {
                Folder(*child, path / sub.name, false);
            }
        }
    }

private:
    void Skip(const std::filesystem::path& path, std::string reason) {
        // An empty reason (a file that went meanwhile) is not recorded.
        if (!reason.empty()) {
            outcome_.skipped.push_back({path, std::move(reason)});
        }
    }

    void File(platform::Folder& folder, const platform::FindData& entry,
              const std::filesystem::path& path) {
        if (entry.size == 0) {
            return;  // no cluster at all
        }
        if (const std::string form = KeptInAFormOfItsOwn(entry.attributes); !form.empty()) {
            Skip(path, form);
            return;
        }
        std::error_code error;
        auto file = folder.openFileAlone(entry.name, entry.identity, error);
        if (!file) {
            Skip(path, OpenRefusal(error));
            return;
        }
        const auto size = file->size();
        const auto cluster = file->clusterBytes();
        const auto allocated = file->allocatedBytes();
        const auto times = file->times();
        // An unreadable value, or a cluster size of 0 (which would divide by zero below), skips
        // the file.
        if (!size || !cluster || *cluster == 0 || !allocated || !times) {
            Skip(path, "its size, clusters or times cannot be read");
            return;
        }
        // Rounds the size up to a whole cluster: 5000 bytes with 4096-byte clusters gives an end
        // of 8192, a tip of 3192 bytes.
        const std::uint64_t end = (*size + *cluster - 1) / *cluster * *cluster;
        if (*size == 0 || end == *size || *allocated % *cluster != 0) {
            // No tip, or a file kept inside its record (NTFS's small files,
            // which have no cluster).
            return;
        }
        // Less allocated than the rounded-up end means the last cluster is not all on disk, so
        // there is no full tip to write.
        if (*allocated < end) {
            Skip(path, "sparse or compressed");
            return;
        }
        Overwrite(*file, entry.identity, *size, end - *size, *times, path);
    }

    // Each pass over the tip, made durable; then the file's own size and
    // times again, checked.
    void Overwrite(platform::File& file, const platform::EntryIdentity& identity,
                   std::uint64_t size, std::uint64_t tip, const platform::File::Times& times,
                   const std::filesystem::path& path) {
        // The journal records the file's real size before any byte is written past it, which is
        // what a later start uses to cut it back.
        if (run_.journal != nullptr) {
            run_.journal->TipExtended(path, identity, size);
        }
        bool written = true;
        std::error_code error;  // why a pass could not be written
        // One buffer the size of the tip, refilled for each pass by repeating that pass's pattern.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tip));
        for (const std::vector<std::uint8_t>& pattern : run_.passes) {
            // An empty pattern leaves the buffer as the previous pass filled it (zeros on the
            // first pass).
            for (std::size_t i = 0; i < bytes.size() && !pattern.empty(); ++i) {
                bytes[i] = pattern[i % pattern.size()];
            }
            // Writes start at the old size, past the file's end, so the file grows into its tip; a
            // short write ends the passes.
            if (file.writeAt(size, bytes.data(), bytes.size(), error) != bytes.size()) {
                written = false;
                break;
            }
            // Each pass is flushed before the next one starts; a failed flush takes its error from
            // the file.
            if (!file.flush()) {
                error = file.failure();
                written = false;
                break;
            }
        }
        // Size and times are put back even after a failed pass, then read back to check them; the
        // chain stops at the first failure.
        const bool restored = file.setSize(size) && file.flush() && file.setTimes(times) &&
                              file.size() == size && file.times() == times;
        // TipRestored is sent only after the check succeeds; otherwise the journal keeps the
        // extended record.
        if (restored && run_.journal != nullptr) {
            run_.journal->TipRestored(path);
        }
        // A failed restore outranks a failed write as the reason. Only a file both written and
        // restored counts toward files and bytes.
        if (!restored) {
            const std::error_code why = file.failure();
            Skip(path, "its size or times could not be put back" +
                           (why ? " (" + wipe::FailureReason(why) + ")" : std::string()) +
                           "; the next start of Quenlo puts its size back");
        } else if (!written) {
            Skip(path, "its tip could not be written" + wipe::Because(error));
        } else {
            ++outcome_.files;
            outcome_.bytes += tip;
        }
    }

    const TipsRun& run_;
    TipsOutcome& outcome_;
};

}  // namespace

bool KeepsClusterTips(const std::string& fileSystem) {
    // Cluster tips are wiped only on NTFS and the FAT family.
    return wipe::IsNtfs(fileSystem) || wipe::IsFatFamily(fileSystem);
}

TipsOutcome WipeClusterTips(const TipsRun& run) {
    TipsOutcome outcome;
    // With no root the outcome stays empty: zero files, nothing skipped, not stopped.
    if (run.root != nullptr) {
        TipWalk(run, outcome).Folder(*run.root, run.rootPath, true);
    }
    return outcome;
}

std::string TipsSummary(const TipsOutcome& outcome, double seconds) {
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    // Seconds print with one decimal (2.46 becomes "2.5 s"), and the count picks "file" or
    // "files".
    std::string line = "Cluster tips: " + std::to_string(outcome.files) +
                       (outcome.files == 1 ? " file (" : " files (") + SizeText(outcome.bytes) +
                       ") overwritten in " + took + " s";
    if (!outcome.skipped.empty()) {
        line += "; " + std::to_string(outcome.skipped.size()) +
                (outcome.skipped.size() == 1 ? " file left as it was" : " files left as they were");
    }
    // Tells the reader that files not reached were neither written nor listed as skipped.
    if (outcome.stopped) {
        line += "; stopped before every file was reached";
    }
    return line;
}

}  // namespace quenlo::freespace
