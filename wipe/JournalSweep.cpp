/*
 * Keeps one entry for each volume a job changed and, when the job ends, asks each volume's journal
 * to be cleared, turning whatever stays into notices. Touched probes each volume once and keeps
 * the folder handle only where clearing could succeed. Settle checkpoints during the job. Finish
 * clears through the kept handle, or reuses the probe's answer, then empties the list so the next
 * job starts fresh.
 */
#include "wipe/JournalSweep.h"

#include <algorithm>

#include "platform/Drives.h"
#include "platform/PathText.h"
#include "platform/ReadableName.h"
#include "wipe/StorageCaveats.h"

namespace quenlo::wipe {
namespace {

using Journal = platform::StorageFacts::Journal;

// Maps an outcome to what the journal still holds: cleared or absent means nothing stays, a
// refusal needs administrator rights, and every other outcome counts as one the kernel cannot
// clear.
Journal AfterClearing(platform::JournalClearing clearing) {
    switch (clearing) {
        case platform::JournalClearing::Cleared:
        case platform::JournalClearing::NoJournal:
            return Journal::None;
        case platform::JournalClearing::NotPermitted:
            return Journal::NeedsAdministrator;
        default:
            return Journal::KernelCannotClear;
    }
}

bool HasExtJournal(const platform::StorageFacts& facts) {
    // This is an exact, case-sensitive match, so only these names get their journal state
    // rewritten from the outcome.
    return facts.fileSystem == "ext4" || facts.fileSystem == "ext3";
}

}  // namespace

void JournalSweep::Touched(const std::shared_ptr<platform::Folder>& folder,
                           const std::filesystem::path& path) {
    if (!folder) {
        return;
    }
    // Volumes are keyed by identity, not path, so two paths on one file system give one touch and
    // one notice.
    const std::uint64_t volume = folder->identity().volume;
    const bool known = std::any_of(touched_.begin(), touched_.end(),
                                   [&](const Touch& touch) { return touch.volume == volume; });
    if (known) {
        return;
    }
    // Kept open only where the journal can be cleared: elsewhere the answer
    // is known now, and no handle holds a folder of the job.
    const platform::JournalClearing probe = folder->checkpointJournal(platform::JournalStep::Probe);
    touched_.push_back(
        {volume, probe == platform::JournalClearing::Cleared ? folder : nullptr, path, probe});
}

void JournalSweep::Settle(platform::Folder& folder) {
    folder.checkpointJournal(platform::JournalStep::Checkpoint);
}

std::vector<JournalNotice> JournalSweep::Finish() {
    std::vector<JournalNotice> notices;
    for (const Touch& touch : touched_) {
        // The path may no longer exist, so its parent is asked instead; a volume with no facts
        // from either gets no notice.
        auto facts = platform::StorageFactsOf(touch.where);
        if (!facts) {
            facts = platform::StorageFactsOf(touch.where.parent_path());
        }
        if (!facts) {
            continue;
        }
        // Through the folder kept open, whatever its path leads to now; the
        // facts only word what stays.
        const platform::JournalClearing clearing =
            touch.folder ? touch.folder->checkpointJournal(platform::JournalStep::Clear)
                         : touch.probe;
        JournalNotice notice = NoticeFor(touch.where, *facts, clearing);
        // For example, a probe of NotPermitted with no kept folder is reused, so this is true; a
        // probe of Cleared followed by a Clear that returns Failed gives false.
        notice.foreseen = clearing == touch.probe;
        if (!notice.text.empty()) {
            notices.push_back(std::move(notice));
        }
    }
    // Clearing the list also drops the kept folder handles.
    touched_.clear();
    return notices;
}

JournalNotice JournalSweep::NoticeFor(const std::filesystem::path& where,
                                      const platform::StorageFacts& facts,
                                      platform::JournalClearing clearing) {
    // This is a copy, so `facts` keeps describing the volume before clearing and still names the
    // file system in the label.
    platform::StorageFacts after = facts;
    if (HasExtJournal(facts)) {
        after.journal = AfterClearing(clearing);
    }
    JournalNotice notice;
    const auto drive = platform::DriveOfPath(where);
    notice.where = drive ? drive->root : where;
    const std::string label =
        (drive ? platform::DriveName(*drive) : platform::ReadablePath(where)) + " (" +
        facts.fileSystem + "): ";
    if (clearing == platform::JournalClearing::Failed && HasExtJournal(facts)) {
        notice.text = label + "the file system's journal could not be cleared: " +
                      (facts.journalsData ? "deleted names and file data" : "deleted names") +
                      " may remain in it until it is reused.";
        notice.keepsData = facts.journalsData;
        return notice;
    }
    const std::string keptData = KeptDataCaveat(after);
    // The label goes before the first non-empty part and "; " between parts, giving "label:
    // remnants; kept." If both parts are empty, the text stays empty and Finish drops the notice.
    for (const std::string& part : {RemnantsCaveat(after), keptData}) {
        if (!part.empty()) {
            notice.text += (notice.text.empty() ? label : "; ") + part;
        }
    }
    notice.text += notice.text.empty() ? "" : ".";
    notice.keepsData = !keptData.empty();
    return notice;
}

}  // namespace quenlo::wipe
