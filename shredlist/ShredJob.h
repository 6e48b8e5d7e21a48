#pragma once

// The Shred jobs: the list job shreds the top-level entries of the Shred list
// and keeps the list and the Shred list key in step; the hand-off job shreds
// the paths handed over by the file-manager integration and touches neither.
// Files go to ShredFile; a folder has every file beneath it shredded, then
// its tree renamed to numeric names and removed.
//
// Nothing beyond what was listed is ever harmed. Each listed entry is opened
// once, from its parent folder, at the start of its turn; everything beneath
// a listed folder is reached through open folder handles and checked to be
// what the search saw (FolderCursor), so a folder or file swapped for a link
// or for another one while the job runs cannot redirect it: the swap is
// reported and nothing outside is touched. Links are removed themselves,
// never followed; another file system mounted inside a listed folder is left
// as it is (and counts as a failure); the root of a file system is refused
// as an entry. Nothing that could not be shredded is deleted, and a folder
// is renamed and removed only once it is empty, so whatever stays keeps its
// name and the names of the folders above it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ActiveSettings.h"
#include "common/Prompts.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "shredlist/DesktopTraces.h"
#include "shredlist/FileSearch.h"
#include "shredlist/FolderCursor.h"
#include "shredlist/JobOutcome.h"
#include "shredlist/JobSurvey.h"
#include "shredlist/ShredList.h"
#include "wipe/JournalSweep.h"
#include "wipe/ShredFile.h"
#include "wipe/ShredGroup.h"
#include "wipe/ShredOptions.h"
#include "wipe/ShredProgress.h"

namespace quenlo::shredlist {

// Said instead of a question when a job has nothing to shred: an empty
// Shred list, or a hand-off that named nothing this start may take.
inline constexpr const char* kNothingInTheList =
    "The Shred list is empty: there is nothing to shred. Add files or folders to it first.";
inline constexpr const char* kNothingHandedOver =
    "Nothing to shred: no file or folder was handed over.";
inline constexpr const char* kShredQuestion = "Are you sure to shred file(s)?";
inline constexpr const char* kHandOffQuestion = "Are you sure to shred selected file(s)?";
inline constexpr const char* kShredWarning =
    "Some files can't be shredded because it's in use\r or you don't have required privileges.";
inline constexpr const char* kOpenWizardQuestion =
    "Open the free-space wizard with these drives checked?";

// Files whose passes did not reach the old data in place, on one file
// system: the file system wrote them to new blocks (the old data now lies in
// its free space), or the blocks are shared with a copy or a snapshot.
struct Relocation {
    char drive = '\0';           // its drive letter; '\0' when it is on none
    std::filesystem::path root;  // the drive's root, or the file's folder
    std::string fileSystem;
    int elsewhere = 0;
    int shared = 0;
    // Files overwritten in place on a file system below which old copies
    // are kept (StorageFacts::keptBelow, the text in `keptBelowText`).
    int keptBelow = 0;
    std::string keptBelowText;
};

// "3 files were read back after the last pass and found holding it."
std::string VerifiedText(int verified);
// The named streams and extended attributes that went with the items, as
// the end of a job names them after "Shredded 2 items": " with 3 named
// streams or attributes"; empty for none.
std::string NamedDataText(int namedData);

// What the end of a job says of them: one paragraph a file system.
std::string RelocationText(const std::vector<Relocation>& relocations);

// How a job ends when files were overwritten elsewhere: asks whether to
// open the free-space wizard (the list job of the windows), only warns, or
// leaves the telling to its caller (the command-line tool).
enum class RelocationNotice { Ask, Warn, Silent };

// The shredding options of a job the user started with `settings`: its Wipe
// method (an index that names none means the default: a bad value must not
// delete the files beneath listed folders without overwriting them), one run
// of the sequence, a read-back when asked for, ShredCancelled as the cancel
// flag. The caller adds the progress sink and, in tests, the services.
wipe::ShredOptions JobShredOptions(const common::TActiveSettings& settings);

class ShredJob {
public:
    // `progress` is the job's window (its bars and labels); `options` is
    // what every file is shredded with, its progress sink (the passes)
    // included, and the file and clock services the whole job uses.
    ShredJob(wipe::ShredProgress& progress, common::Prompts& prompts, wipe::ShredOptions options);

    // Asks (when ConfirmShreddFiles is on), then shreds the list's top-level
    // entries as they stand when the job starts.
    void RunListJob(ShredList& list);

    // Shreds the handed-over paths; asks nothing (the hand-off has asked).
    // What Survey found for the same paths is what is shredded.
    void RunHandOffJob(const std::vector<std::filesystem::path>& paths);

    // Looks at what shredding `paths` would destroy (see JobSurvey) and keeps
    // it for the job that follows.
    const JobSurvey& Survey(const std::vector<std::filesystem::path>& paths);
    // `question`, then what the last survey found, then a line for each
    // storage caveat. The job that follows remembers the caveats it said,
    // and ends with only what went otherwise.
    std::string Question(const std::string& question);

    // True while a job of this process runs: a second job, and removing
    // entries, are refused meanwhile.
    static bool Running();

    // What an overwrite cannot reach on the storage under `paths`, a line a
    // file system and subject (wipe::KeptDataCaveats, then
    // wipe::ShredCaveats, unless a test puts its own source).
    using StorageCaveatSource =
        std::vector<std::string> (*)(const std::vector<std::filesystem::path>& paths);
    static void SetStorageCaveatSource(StorageCaveatSource source);
    static std::vector<std::string> StorageCaveats(const std::vector<std::filesystem::path>& paths);

    // What came of each entry the last job was given, in the order given
    // (the survey's entries): shredded, kept by a cancel, refused, or
    // failed, with why, what stayed of it and the bytes its passes wrote.
    const std::vector<EntryOutcome>& Outcomes() const { return outcomes_; }
    // What the last job left on the disk that it was asked to destroy: files
    // it could not shred, folders it could not read or remove, other file
    // systems mounted inside, and entries that were swapped for something
    // else while it worked; full paths with why, in the order met. Entries a
    // cancel kept untouched are not among them.
    std::vector<Stayed> WhatStayed() const;

    // The file systems of the last job that keep the names of what it
    // shredded (and, journalling file data, the data too) where the job
    // could not clear them; one notice each. Told as relocations are.
    const std::vector<wipe::JournalNotice>& JournalNotices() const { return journalNotices_; }

    void SetRelocationNotice(RelocationNotice notice) { relocationNotice_ = notice; }
    const std::vector<Relocation>& Relocations() const { return relocations_; }
    // The drives whose free space holds old data after the last job, when
    // the user asked to open the wizard for them (RelocationNotice::Ask).
    const std::string& WipeFreeWanted() const { return wipeFreeWanted_; }
    // Files read back after their last pass and found holding it
    // (ActiveSettings.VerifyShredding).
    int Verified() const { return verified_; }
    // Named streams and extended attributes overwritten and removed with
    // the files and folders that carried them.
    int NamedData() const { return namedData_; }
    // What the last job did to the desktop's traces of the files it
    // shredded (ActiveSettings.ShredTraces).
    const TraceReport& Traces() const { return traces_; }
    // The bytes the last job's passes wrote, every file and pass counted once.
    std::uint64_t BytesWritten() const { return bytesWritten_; }
    // What the last job's survey found; its entries in the order given.
    const JobSurvey& LastSurvey() const { return survey_; }

private:
    struct Walk;
    // Where a walk stands: the entries handled so far, of how many files.
    struct Turn {
        Walk& walk;
        std::int32_t processed = 0;
        std::int32_t fileCount = 0;
    };
    void Run(Walk& walk);
    // Forgets the last job's results and sets the shredding state for this one.
    void StartJob();
    // The listed files (not folders, duplicates or refused entries).
    std::int32_t FilesToShred() const;
    void ShowJobStart(const Walk& walk);
    // Shreds the walk's entry `index`; false when the walk is to stop there
    // (a cancel). What stays of it is in its outcome.
    bool ShredEntry(Turn& turn, std::size_t index);
    bool ShredListedFolder(Walk& walk, std::size_t index,
                           const std::shared_ptr<platform::Folder>& parent, ShredListEntry* entry,
                           const std::error_code& error);
    // The warning, the desktop's traces, what the journals and the storage
    // keep, the read-back count; then the window closes.
    void EndJob();
    // Shreds what lies beneath the folder `name` of `parent` (found there as
    // `identity`), then, unless cancelled, renames and removes every folder
    // of it that was emptied. Returns false when something beneath could not
    // be shredded or removed, or a cancel stopped it.
    bool ShredFolder(platform::Folder& parent, SurveyedEntry& entry);
    // Shreds the listed file `entry`, seen in `parent`; false when it stays.
    bool ShredListedFile(platform::Folder* parent, const SurveyedEntry& entry,
                         const std::error_code& error);
    // ShredFileIn with the job's count of the file's names, and the record.
    bool ShredOneFile(platform::Folder& folder, const std::filesystem::path& name,
                      const std::optional<platform::EntryIdentity>& expected,
                      const std::filesystem::path& fullPath, wipe::ShredReport& report);
    // The listed entries from `first` on that are files side by side in one
    // folder and go as one group (one or none: the entry goes on its own).
    std::vector<wipe::GroupedFile> ListedFilesTogether(std::size_t first) const;
    // Shreds `group`, the listed files from `first` on, together; false when
    // the walk is to stop there (a cancel).
    bool ShredListedFiles(Turn& turn, std::size_t first, std::vector<wipe::GroupedFile> group);
    // What came of the listed file `index`, an entry of `parent`: recorded,
    // or named as left.
    void TellListedFile(Walk& walk, platform::Folder& parent, std::size_t index,
                        const wipe::GroupedFile& file);
    // A file of a group, with how many of its names the job shreds.
    wipe::GroupedFile Grouped(const std::filesystem::path& name,
                              const platform::EntryIdentity& identity, std::uint64_t size) const;
    // The next group of the files of `node`, from `first` on, as a group of
    // files takes them; one file when they are not to go `together`.
    std::vector<wipe::GroupedFile> GroupedFiles(const FoundFolder& node, std::size_t first,
                                                bool together) const;
    // Shreds `group`, the files `number` + 1 on of `total`, in `folder`
    // (null: its folder was not reached), the window naming each file as its
    // passes are written; a group of one on its own.
    void ShredGroup(platform::Folder* folder, std::span<wipe::GroupedFile> group,
                    std::int64_t number, std::int64_t total);
    // The files beneath a listed folder, folder by folder, small ones in
    // groups that share their flushes.
    bool ShredFolderFiles(FolderCursor& cursor, const FileSearchResult& found,
                          std::vector<bool>& filesGone);
    // One outcome for each entry, each kept until its turn ends.
    void StartOutcomes();
    // Names `path` as left by the entry whose turn it is, and why.
    void LeaveBehind(const std::filesystem::path& path, const std::string& reason);
    // The end of the turn of entry `index`: gone, or why not.
    void Conclude(std::size_t index, bool gone);
    void Record(const std::filesystem::path& path, const wipe::ShredReport& report);
    void TellRelocations();
    void TellJournalNotices();

    wipe::ShredProgress& progress_;
    common::Prompts& prompts_;
    wipe::ShredOptions options_;
    platform::FileSystem& files_;
    platform::Clock& clock_;
    std::vector<EntryOutcome> outcomes_;
    std::size_t entry_ = 0;  // the entry whose turn it is
    RelocationNotice relocationNotice_ = RelocationNotice::Warn;
    std::vector<Relocation> relocations_;
    // What keeps old copies below the file system of each folder a file
    // was shredded in (empty: nothing known), looked up once a folder.
    std::unordered_map<std::filesystem::path::string_type, std::string> keptBelowByFolder_;
    const std::string& KeptBelow(const std::filesystem::path& folder);
    wipe::JournalSweep sweep_;
    std::vector<wipe::JournalNotice> journalNotices_;
    // The caveats the last question said before the job.
    std::vector<std::string> caveatsSaid_;
    bool SaidBefore(const wipe::JournalNotice& notice) const;
    std::string wipeFreeWanted_;
    int verified_ = 0;
    int namedData_ = 0;
    // Every file shredded, for its desktop traces, eight bytes each.
    std::vector<TraceKey> traceKeys_;
    TraceReport traces_;
    std::uint64_t bytesWritten_ = 0;
    JobSurvey survey_;
    bool surveyed_ = false;
};

}  // namespace quenlo::shredlist
