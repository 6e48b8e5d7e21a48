/*
 * Turns the known facts about a storage (file system, medium, journal, change journal, shadow
 * copies, layering) into plain-language caveats for shredding and for free-space wiping. Each
 * caveat function returns one string, empty when nothing applies, built from clauses joined by ";
 * ". ShredCaveat and FreeSpaceCaveat are built from the smaller ones (RemnantsCaveat,
 * NamesKeptCaveat, NtfsRecordsCaveat) plus their own clauses. CaveatsOf walks a list of paths,
 * looks up the facts of the file system holding each entry, and gives one labelled line per
 * distinct file system that has something to say. MediumText and OverwriteText give short labels
 * for a table.
 */
#include "wipe/StorageCaveats.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/ReadableName.h"
#include "wipe/FileSystemKinds.h"

namespace quenlo::wipe {
namespace {

// Puts the separator before every part after the first, so {"a", "b"} with "; " gives "a; b" and
// an empty vector gives an empty string.
std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

}  // namespace

// The journal state is checked first: either uncleared state returns its text without looking at
// the file system's name. Any other state falls through to the exact-name checks for xfs and
// btrfs, and every other file system gives an empty string.
std::string RemnantsCaveat(const platform::StorageFacts& facts) {
    using Journal = platform::StorageFacts::Journal;
    switch (facts.journal) {
        case Journal::NeedsAdministrator:
            return "deleted names may remain in the file system's journal until it is reused; "
                   "shredding as administrator clears them, and so does a Free-space wipe run "
                   "as administrator";
        case Journal::KernelCannotClear:
            return "deleted names may remain in the file system's journal until it is reused; "
                   "this system's kernel cannot clear it (Linux 5.14 and later can)";
        default:
            break;
    }
    if (facts.fileSystem == "xfs") {
        return "deleted names may remain in the file system's log until it is reused; a "
               "Free-space wipe does not reach it";
    }
    if (facts.fileSystem == "btrfs") {
        return "deleted names may remain in old copies of the file system's metadata until "
               "their blocks are reused; a Free-space wipe overwrites them";
    }
    return {};
}

// Speaks only when the file system journals data and its journal is in one of the two uncleared
// states. A data journal in any other state says nothing.
std::string KeptDataCaveat(const platform::StorageFacts& facts) {
    using Journal = platform::StorageFacts::Journal;
    if (!facts.journalsData) {
        return {};
    }
    switch (facts.journal) {
        case Journal::NeedsAdministrator:
            return "the file system keeps copies of file data in its journal: what is shredded "
                   "may remain there until the journal is reused; shredding as administrator "
                   "clears it";
        case Journal::KernelCannotClear:
            return "the file system keeps copies of file data in its journal: what is shredded "
                   "may remain there until the journal is reused; this system's kernel cannot "
                   "clear it";
        default:
            return {};
    }
}

namespace {

// Where NTFS and the FAT family keep names a shred took away: a folder's
// index (NTFS) or its entries (FAT, exFAT) keep a removed entry's name until
// the space is used again, and NTFS's file table keeps it in the record.
std::string NamesKeptCaveat(const platform::StorageFacts& facts) {
    if (IsNtfs(facts.fileSystem)) {
        return "removed names may remain in the index of a folder that stays (a shredded "
               "folder's own are overwritten) and in the file table's records until they are "
               "reused; a Free-space wipe overwrites the table's free records and the index of "
               "the drive's root folder";
    }
    if (IsFatFamily(facts.fileSystem)) {
        return "removed names may remain in the entries of a folder that stays (a shredded "
               "folder's own are overwritten) until they are reused; a Free-space wipe does not "
               "reach them";
    }
    return {};
}

}  // namespace

// Clauses are collected in a fixed order (log, change journal, shadow copies) and joined. Only the
// facts' flags and lists are read, not the file system's name, so with none of them set the result
// is empty.
std::string NtfsRecordsCaveat(const platform::StorageFacts& facts) {
    std::vector<std::string> parts;
    if (facts.logKeepsNames) {
        parts.push_back("the file system's log ($LogFile) keeps recent names for a while");
    }
    switch (facts.changeJournal) {
        case platform::StorageFacts::ChangeJournal::Active:
            parts.push_back(
                "the change journal ($UsnJrnl) keeps the name of every file made, renamed or "
                "deleted (an administrator may delete it: --clear-change-journal)");
            break;
        case platform::StorageFacts::ChangeJournal::MayExist:
            parts.push_back(
                "the change journal ($UsnJrnl) that Windows keeps may hold the names of files "
                "made, renamed or deleted there");
            break;
        case platform::StorageFacts::ChangeJournal::None:
            break;
    }
    // A known list of copies wins over the mere possibility. With three entries the clause reads
    // "3 Volume Shadow Copies of the drive (made <first entry> to <last entry>) keep ...". A
    // single entry uses the singular wording and names that one entry.
    if (!facts.shadowCopies.empty()) {
        const std::size_t count = facts.shadowCopies.size();
        parts.push_back(std::to_string(count) +
                        (count == 1 ? " Volume Shadow Copy of the drive (made " +
                                          facts.shadowCopies.front() + ") keeps"
                                    : " Volume Shadow Copies of the drive (made " +
                                          facts.shadowCopies.front() + " to " +
                                          facts.shadowCopies.back() + ") keep") +
                        " older copies of files (an administrator may delete them: vssadmin "
                        "delete shadows)");
    } else if (facts.mayHaveShadowCopies) {
        parts.push_back(
            "Volume Shadow Copies, where the drive has any, keep older copies of files");
    }
    return Join(parts, "; ");
}

// Clauses come in a fixed order: remote, then relocated or compressed writes, overlay, data kept
// below, flash, then the remnant, kept-name and NTFS-record caveats.
std::string ShredCaveat(const platform::StorageFacts& facts) {
    std::vector<std::string> parts;
    if (facts.remote) {
        parts.push_back(
            "a network or user-space file system: nothing can be promised about "
            "where the bytes go");
    }
    // Writing every overwrite to new blocks already covers what compression would add, so only one
    // of the two clauses is said.
    if (facts.writesElsewhere) {
        parts.push_back(
            "the file system writes every overwrite to new blocks, so the old data "
            "stays in its free space until that is wiped");
    } else if (facts.compresses) {
        parts.push_back("the file system compresses file data, so an overwrite is not in place");
    }
    if (facts.layered) {
        parts.push_back(
            "an overlay: files that lie in one of its lower layers cannot be shredded "
            "through it, and stay whole there");
    }
    if (!facts.keptBelow.empty()) {
        parts.push_back(facts.keptBelow + ", so the old data stays there");
    }
    if (facts.medium == platform::Medium::Flash) {
        parts.push_back(
            "flash storage may keep old copies in cells that no file system can "
            "reach");
    }
    // Each sub-caveat is added only when non-empty. An empty part in the middle would make Join
    // yield a doubled separator ("a; ; b").
    if (std::string remnants = RemnantsCaveat(facts); !remnants.empty()) {
        parts.push_back(std::move(remnants));
    }
    if (std::string names = NamesKeptCaveat(facts); !names.empty()) {
        parts.push_back(std::move(names));
    }
    if (std::string records = NtfsRecordsCaveat(facts); !records.empty()) {
        parts.push_back(std::move(records));
    }
    return Join(parts, "; ");
}

// Mirrors ShredCaveat, but each clause says what a free-space wipe misses rather than what a shred
// leaves.
std::string FreeSpaceCaveat(const platform::StorageFacts& facts) {
    std::vector<std::string> parts;
    if (facts.remote) {
        parts.push_back("a network or user-space file system: nothing can be promised");
    }
    if (facts.writesElsewhere) {
        parts.push_back(
            "each pass goes to new blocks, so every free block is overwritten at "
            "least once but not by every pass");
    }
    // One clause covers both uncleared journal states. Its wording depends on journalsData: names
    // and data, or names alone.
    if (facts.journal == platform::StorageFacts::Journal::NeedsAdministrator ||
        facts.journal == platform::StorageFacts::Journal::KernelCannotClear) {
        parts.push_back(
            facts.journalsData
                ? "copies of names and data in the file system's journal are not reached"
                : "deleted names in the file system's journal are not reached");
    }
    if (facts.fileSystem == "xfs") {
        parts.push_back("deleted names in the file system's log are not reached");
    }
    // For NTFS only the non-root folders are named, because the root folder's index is among what
    // a free-space wipe overwrites.
    if (IsNtfs(facts.fileSystem)) {
        parts.push_back(
            "deleted names in the indexes of folders other than the root are not "
            "reached");
    } else if (IsFatFamily(facts.fileSystem)) {
        parts.push_back("deleted names in folders' entries are not reached");
    }
    if (!facts.keptBelow.empty()) {
        parts.push_back(facts.keptBelow + ", so old data below it is not reached");
    }
    if (facts.medium == platform::Medium::Flash) {
        parts.push_back("cells the flash device keeps aside are not reached");
    }
    if (std::string records = NtfsRecordsCaveat(facts); !records.empty()) {
        parts.push_back(std::move(records));
    }
    return Join(parts, "; ");
}

namespace {

// The facts of the file system that holds the entry `path` itself: a link
// lies in its folder's (its target may be on another), and so does a path
// that is gone already.
std::optional<platform::StorageFacts> FactsOfEntry(const std::filesystem::path& path) {
    // An existing entry that is not a link is asked about directly. A link, a missing path, or a
    // direct lookup that yields nothing falls back to the parent folder.
    const std::uint32_t attributes = platform::systemFileSystem().getAttributes(path);
    std::optional<platform::StorageFacts> facts;
    if (attributes != platform::InvalidFileAttributes && !platform::IsLink(attributes)) {
        facts = platform::StorageFactsOf(path);
    }
    // The parent's lookup may be empty as well; the caller then skips the path.
    return facts ? facts : platform::StorageFactsOf(path.parent_path());
}

// `caveat` of the file system under each of `paths` where it says anything,
// as "E:\ (btrfs, flash): <caveat>.", each file system once, in the order
// met. A file system is told apart by its identity, not by the drive letter
// a path falls under: a tmpfs mounted inside C's folder is not C. It is
// named by its drive's letter where it is that drive's, else by the folder
// it is mounted at.
std::vector<std::string> CaveatsOf(const std::vector<std::filesystem::path>& paths,
                                   std::string (*caveat)(const platform::StorageFacts&)) {
    std::vector<std::string> caveats;
    std::vector<std::string> seen;
    std::map<char, std::string> driveIdentities;
    for (const std::filesystem::path& path : paths) {
        const auto facts = FactsOfEntry(path);
        if (!facts) {
            continue;
        }
        // Uses the file system's identity when one is known. Otherwise the key is the name plus
        // the path, such as "ext4@/mnt/a", so paths without an identity are grouped only when the
        // path text is the same.
        const std::string key = !facts->identity.empty()
                                    ? facts->identity
                                    : facts->fileSystem + "@" + platform::ReadablePath(path);
        // A file system already met is skipped even when its caveat came out empty, so each one is
        // judged only once.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            continue;
        }
        seen.push_back(key);
        const std::string text = caveat(*facts);
        if (text.empty()) {
            continue;
        }
        std::string where;
        if (const auto drive = platform::DriveOfPath(path)) {
            // The root identity of each drive letter is looked up once and cached. A failed lookup
            // is stored as an empty string.
            auto [known, added] = driveIdentities.try_emplace(drive->letter);
            if (added) {
                const auto rootFacts = platform::StorageFactsOf(drive->root);
                known->second = rootFacts ? rootFacts->identity : std::string();
            }
            // The drive's name is used only when the entry lies on the same file system as the
            // drive's root; a separate mount inside the drive is named by its folder instead.
            if (known->second == facts->identity) {
                where = platform::DriveName(*drive);
            }
        }
        if (where.empty()) {
            where = platform::ReadablePath(facts->mountPoint.empty() ? path : facts->mountPoint);
        }
        // Produces, for example, "/mnt/data (xfs, rotating): deleted names may remain in the file
        // system's log ...", ending with a full stop.
        caveats.push_back(where + " (" + facts->fileSystem + ", " + MediumText(facts->medium) +
                          "): " + text + ".");
    }
    return caveats;
}

}  // namespace

std::vector<std::string> ShredCaveats(const std::vector<std::filesystem::path>& paths) {
    return CaveatsOf(paths, ShredCaveat);
}

std::vector<std::string> KeptDataCaveats(const std::vector<std::filesystem::path>& paths) {
    return CaveatsOf(paths, KeptDataCaveat);
}

// Any value other than Flash or Rotating reads "unknown medium".
std::string MediumText(platform::Medium medium) {
    switch (medium) {
        case platform::Medium::Flash:
            return "flash";
        case platform::Medium::Rotating:
            return "rotating";
        default:
            return "unknown medium";
    }
}

// The first matching fact wins, in the order shown. A compressing file system that also journals
// data therefore reads "compressed". Neither the medium nor the journal state changes the label.
std::string OverwriteText(const platform::StorageFacts& facts) {
    if (facts.remote) {
        return "network";
    }
    if (facts.writesElsewhere) {
        return "elsewhere";
    }
    if (facts.compresses) {
        return "compressed";
    }
    if (facts.layered) {
        return "the upper layer only";
    }
    if (!facts.keptBelow.empty()) {
        return "in place, copies kept below";
    }
    if (facts.journalsData) {
        return "journalled";
    }
    return "in place";
}

}  // namespace quenlo::wipe
