/*
 * Runs a shred job over either the Shred list's top-level entries or a handed-off path list, and
 * reports what stayed. Each job first surveys its paths; a list job may confirm with a question
 * built from that survey and from storage caveats. Run then walks the paths in survey order:
 * refused, duplicate, folder and lone-file entries go through ShredEntry, while runs of plain
 * files in one folder go through ShredListedFiles as a group. Every entry's outcome starts as
 * cancelled and is concluded in its turn, and Record tallies per drive where the overwrites
 * landed. EndJob then warns about what stayed, forgets desktop traces, finishes the journal sweep
 * and tells about relocations.
 */
#include "shredlist/ShredJob.h"

#include <algorithm>
#include <optional>

#include "common/ActiveSettings.h"
#include "platform/DriveMap.h"
#include "platform/Drives.h"
#include "platform/MappedFiles.h"
#include "platform/PathText.h"
#include "platform/ReadableName.h"
#include "platform/Storage.h"
#include "shredlist/EmptiedFolders.h"
#include "shredlist/PathInfo.h"
#include "wipe/JournalSweep.h"
#include "wipe/NameScrub.h"
#include "wipe/ShredFile.h"
#include "wipe/ShredGroup.h"
#include "wipe/ShredState.h"
#include "wipe/StorageCaveats.h"

namespace quenlo::shredlist {
namespace {

// Set only while a RunningFlag lives inside Run. Both run entry points return at once while it is
// set, so a second call during a job does nothing.
bool jobRunning = false;

// What a shred there leaves of the contents first, then the rest.
std::vector<std::string> JobCaveats(const std::vector<std::filesystem::path>& paths) {
    // Kept-data caveats come first and shred caveats are appended, so the question reads in that
    // order.
    std::vector<std::string> caveats = wipe::KeptDataCaveats(paths);
    for (std::string& caveat : wipe::ShredCaveats(paths)) {
        caveats.push_back(std::move(caveat));
    }
    return caveats;
}

// Replaceable through SetStorageCaveatSource; a null source restores JobCaveats.
ShredJob::StorageCaveatSource caveatSource = JobCaveats;

std::string Text(const std::filesystem::path& path) {
    return platform::ReadablePath(path);
}

// Count(3, 10) gives "3  of  10", with two spaces on each side of "of".
std::string Count(std::int64_t current, std::int64_t total) {
    return std::to_string(current) + "  of  " + std::to_string(total);
}

// Clears the flag in its destructor, so even a job that throws leaves the next one free to start.
class RunningFlag {
public:
    RunningFlag() { jobRunning = true; }
    ~RunningFlag() { jobRunning = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
};

}  // namespace

// What differs between the two jobs.
struct ShredJob::Walk {
    // Chooses between list and hand-off behaviour. entries, paths and the survey's entries are
    // indexed alike, one per top-level path.
    bool listJob;
    ShredList* list = nullptr;
    std::vector<ShredListEntry*> entries;      // list job: the snapshot
    std::vector<std::filesystem::path> paths;  // the path list
    std::filesystem::path lastFolder;          // list job: Path of the last entry
};

// An unknown DefaultAlgorithm falls back to the default method. The repeat count is fixed at 1,
// and the cancel pointer aims at the process-wide ShredCancelled flag that StartJob clears.
wipe::ShredOptions JobShredOptions(const common::TActiveSettings& settings) {
    wipe::ShredOptions options;
    options.method = wipe::FindWipeMethod(settings.DefaultAlgorithm);
    if (options.method == nullptr) {
        options.method = wipe::FindWipeMethod(wipe::kDefaultWipeMethod);
    }
    options.repeatCount = 1;
    options.verify = settings.VerifyShredding;
    options.cancelled = &wipe::ShredCancelled;
    return options;
}

// files_ and clock_ bind to what options_.files and options_.clock point at, so both must be set
// and must outlive the job.
ShredJob::ShredJob(wipe::ShredProgress& progress, common::Prompts& prompts,
                   wipe::ShredOptions options)
    : progress_(progress),
      prompts_(prompts),
      options_(std::move(options)),
      files_(*options_.files),
      clock_(*options_.clock) {}

bool ShredJob::Running() {
    return jobRunning;
}

void ShredJob::SetStorageCaveatSource(StorageCaveatSource source) {
    caveatSource = source != nullptr ? source : JobCaveats;
}

std::vector<std::string> ShredJob::StorageCaveats(const std::vector<std::filesystem::path>& paths) {
    return caveatSource(paths);
}

// Replaces any earlier survey and marks it as made, so RunHandOffJob can reuse it for the same
// paths.
const JobSurvey& ShredJob::Survey(const std::vector<std::filesystem::path>& paths) {
    survey_ = JobSurvey(paths, files_);
    surveyed_ = true;
    caveatsSaid_.clear();  // a question said them for another job
    return survey_;
}

// The caveats are remembered in caveatsSaid_, so SaidBefore can later skip journal notices this
// question already named.
std::string ShredJob::Question(const std::string& question) {
    std::string text = question;
    if (!survey_.entries().empty()) {
        text += "\n" + survey_.Text();
    }
    caveatsSaid_ = StorageCaveats(survey_.paths());
    for (const std::string& caveat : caveatsSaid_) {
        text += "\n" + caveat;
    }
    if (const std::string traces = DesktopTracesOutOfReach();
        common::ActiveSettings.ShredTraces && !traces.empty()) {
        text += "\n" + traces + ".";
    }
    return text;
}

// Nothing is shredded unless the list has entries and, when ConfirmShreddFiles is on, the user
// confirms. A cancelled question leaves the list untouched.
void ShredJob::RunListJob(ShredList& list) {
    if (jobRunning) {
        return;
    }
    if (list.topLevelCount() == 0) {
        prompts_.information(kNothingInTheList);
        return;
    }
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < list.topLevelCount(); ++i) {
        paths.push_back(list.topLevel(i).data().FullPath);
    }
    Survey(paths);
    if (common::ActiveSettings.ConfirmShreddFiles &&
        !prompts_.confirmOkCancel(Question(kShredQuestion), survey_.anyFolder())) {
        return;
    }
    // The list shrinks as entries go, so the walk works from these pointers and paths instead of
    // indexing the list again. lastFolder ends as the last entry's Path.
    Walk walk{true, &list, {}, {}, {}};
    for (std::size_t i = 0; i < list.topLevelCount(); ++i) {
        ShredListEntry& entry = list.topLevel(i);
        walk.entries.push_back(&entry);
        walk.paths.push_back(entry.data().FullPath);
        walk.lastFolder = entry.data().Path;
    }
    Run(walk);
}

void ShredJob::RunHandOffJob(const std::vector<std::filesystem::path>& paths) {
    if (jobRunning) {
        return;
    }
    // A survey made for exactly these paths, for instance while asking Question, is reused; any
    // other paths get a fresh survey. This job asks for no confirmation.
    if (!surveyed_ || survey_.paths() != paths) {
        Survey(paths);
    }
    Walk walk{false, nullptr, {}, paths, {}};
    Run(walk);
}

namespace {

// The reason every entry carries until its turn concludes it.
constexpr const char* kCancelledByTheUser = "cancelled by the user";

}  // namespace

void ShredJob::Run(Walk& walk) {
    RunningFlag running;
    StartJob();
    // Files other programs read through memory maps are in use: cut under
    // them, those programs die.
    options_.mappedElsewhere = platform::FilesMappedByOtherProcesses();
    struct ForgetMapped {
        wipe::ShredOptions& options;
        ~ForgetMapped() { options.mappedElsewhere.clear(); }
    } forgetMapped{options_};
    ShowJobStart(walk);
    try {
        // processed starts at 0; fileCount is the count of top-level plain files, shown as the
        // total in "n of total".
        Turn turn{walk, 0, FilesToShred()};
        StartOutcomes();
        for (std::size_t index = 0; index < walk.paths.size();) {
            // Listed files side by side in one folder go as a group.
            std::vector<wipe::GroupedFile> together = ListedFilesTogether(index);
            // An empty result means the entry is not a plain file. Forcing count to at least 1
            // keeps index moving forward, and a one-file result also goes through ShredEntry.
            const std::size_t count = std::max<std::size_t>(together.size(), 1);
            // The cancel is checked before each entry. Entries never reached keep the cancelled
            // outcome StartOutcomes gave them.
            if (options_.Cancelled()) {
                break;
            }
            const std::uint64_t before = bytesWritten_;
            const bool goOn = count > 1 ? ShredListedFiles(turn, index, std::move(together))
                                        : ShredEntry(turn, index);
            // A grouped file's bytes are set by TellListedFile. A lone entry takes the growth of
            // bytesWritten_, which for a folder sums every file beneath it.
            if (count == 1) {
                outcomes_[index].bytes = bytesWritten_ - before;
            }
            if (!goOn) {
                break;  // the hand-off job skips every later path the same way
            }
            index += count;
        }
    } catch (...) {
        // The window closes and the exception goes on to the caller; EndJob is skipped, so no
        // warning or notice is shown.
        progress_.closeWindow();
        throw;
    }
    EndJob();
}

void ShredJob::StartJob() {
    // Whatever ends this job, the next one looks at its paths afresh.
    surveyed_ = false;
    outcomes_.clear();
    relocations_.clear();
    keptBelowByFolder_.clear();
    journalNotices_.clear();
    wipeFreeWanted_.clear();
    // The method and the repeat count travel in the options only; the
    // process-wide cancel flag, which the windows' Cancel sets, starts clear.
    wipe::ShredCancelled = false;
    // Both the process-wide flag and whatever the options point at are cleared; these may be the
    // same flag.
    if (options_.cancelled != nullptr) {
        *options_.cancelled = false;
    }
    verified_ = 0;
    bytesWritten_ = 0;
    traceKeys_.clear();
    // Releasing the previous job's capacity before reserving avoids keeping a large buffer from an
    // earlier, bigger job.
    traceKeys_.shrink_to_fit();
    if (common::ActiveSettings.ShredTraces) {
        traceKeys_.reserve(static_cast<std::size_t>(survey_.files()));  // grown, it would double
    }
    traces_ = {};
}

// Counts only top-level entries that are neither folders, duplicates nor refused; files inside
// folders get their own total in ShredFolderFiles.
std::int32_t ShredJob::FilesToShred() const {
    std::int32_t count = 0;
    for (const SurveyedEntry& entry : survey_.entries()) {
        count += entry.folder || entry.duplicate || !entry.refusal.empty() ? 0 : 1;
    }
    return count;
}

void ShredJob::ShowJobStart(const Walk& walk) {
    progress_.startJobBar(static_cast<std::int64_t>(walk.paths.size()));
    progress_.setWorkload(
        {survey_.files(), survey_.bytes(), static_cast<int>(options_.method->passes.size())});
    progress_.resetPassPosition();
    // A hand-off job shows an empty folder text here; only a list job shows the window at this
    // point.
    progress_.setFolderText("Folder: " + (walk.listJob ? Text(walk.lastFolder) : std::string()));
    if (walk.listJob) {
        progress_.showWindow();
    }
}

bool ShredJob::ShredEntry(Turn& turn, std::size_t index) {
    Walk& walk = turn.walk;
    const std::filesystem::path& path = walk.paths[index];
    SurveyedEntry& surveyed = survey_.entries()[index];
    ShredListEntry* entry = walk.listJob ? walk.entries[index] : nullptr;
    entry_ = index;
    // A list job's position counts processed files, while a hand-off job's position follows the
    // path's index.
    progress_.setJobPosition(walk.listJob ? turn.processed + 1
                                          : static_cast<std::int64_t>(index) + 1);
    // A refused entry is Refused, not Failed, and the walk goes on.
    if (!surveyed.refusal.empty()) {
        LeaveBehind(path, surveyed.refusal);  // refused for what it is, before any search
        outcomes_[index].result = EntryResult::Refused;
        outcomes_[index].reason = surveyed.refusal;
        outcomes_[index].reasonCode = ReasonCode(surveyed.refusal);
        return true;
    }
    // A duplicate counts as shredded by its first listing. The list drops it only once the path
    // really has no attributes left.
    if (surveyed.duplicate) {
        outcomes_[index].result = EntryResult::Shredded;
        // Shredded where it was listed first; the list loses both.
        if (walk.listJob && files_.getAttributes(path) == platform::InvalidFileAttributes) {
            walk.list->RemoveFromListKey(path);
            walk.list->Remove(*entry);
        }
        return true;
    }
    // The entry is looked at again in the folder that holds it; if it is a
    // folder, everything beneath goes through that handle.
    std::error_code error;
    // A bare name has an empty parent, so "." opens the current folder.
    const std::filesystem::path parentPath = surveyed.path.parent_path();
    std::shared_ptr<platform::Folder> parent =
        files_.openContainingFolder(parentPath.empty() ? "." : parentPath, error);
    // Tells the journal sweep that this folder was touched, so the sweep EndJob finishes covers
    // it.
    sweep_.Touched(parent, path);
    if (surveyed.folder) {
        return ShredListedFolder(walk, index, parent, entry, error);
    }
    bool gone = false;
    try {
        progress_.fileBegun();
        progress_.setFolderText("Folder: " + Text(FolderPart(path)));
        progress_.setTitleText("File: " + Text(NamePart(path)));
        progress_.setProcessedText(Count(turn.processed + 1, turn.fileCount));
        progress_.processPendingMessages();
        gone = ShredListedFile(parent.get(), surveyed, error);
    } catch (...) {
        // This entry's handling ends and it is named; the walk goes on.
        LeaveBehind(path, UnexpectedError());
    }
    // Failed files count too, so the "n of total" text keeps moving.
    ++turn.processed;
    Conclude(index, gone);
    if (!gone) {
        return true;
    }
    // The list entry goes only if the file is truly absent, not merely reported gone.
    if (walk.listJob && !wipe::FileStillExists(files_, path)) {
        walk.list->RemoveFromListKey(path);
        walk.list->Remove(*entry);
    }
    // Returning false ends the walk at once. A hand-off job returns to Run, whose own cancel check
    // stops it before the next entry.
    return !(walk.listJob && options_.Cancelled());
}

// Gathers the run of entries starting at first that are plain, seen by the survey and share
// first's parent, up to kGroupFiles, then trims it with GroupEnd. Entries a/x, a/y, b/z give a/x
// and a/y before trimming; a first entry that is not plain gives an empty result.
std::vector<wipe::GroupedFile> ShredJob::ListedFilesTogether(std::size_t first) const {
    const std::vector<SurveyedEntry>& entries = survey_.entries();
    const auto plainFile = [&](std::size_t index) {
        const SurveyedEntry& entry = entries[index];
        return entry.refusal.empty() && !entry.duplicate && !entry.folder && entry.seen &&
               entry.path.parent_path() == entries[first].path.parent_path();
    };
    std::vector<wipe::GroupedFile> files;
    for (std::size_t index = first;
         index < entries.size() && files.size() < wipe::kGroupFiles && plainFile(index); ++index) {
        const platform::FindData& seen = *entries[index].seen;
        files.push_back(Grouped(entries[index].path.filename(), seen.identity, seen.size));
    }
    files.resize(files.empty() ? 0 : wipe::GroupEnd(files, 0));
    return files;
}

bool ShredJob::ShredListedFiles(Turn& turn, std::size_t first,
                                std::vector<wipe::GroupedFile> group) {
    Walk& walk = turn.walk;
    const std::filesystem::path& listed = survey_.entries()[first].path;
    const std::filesystem::path parentPath = listed.parent_path();
    std::error_code error;
    std::shared_ptr<platform::Folder> parent =
        files_.openContainingFolder(parentPath.empty() ? "." : parentPath, error);
    // If the shared folder cannot be opened, each file goes through ShredEntry one by one, which
    // names its own failure.
    if (!parent) {
        for (std::size_t index = first; index < first + group.size(); ++index) {
            if (!ShredEntry(turn, index)) {
                return false;
            }
        }
        return true;
    }
    sweep_.Touched(parent, listed);
    const auto label = [&](std::size_t i, bool firstNaming) {
        if (firstNaming) {
            progress_.fileBegun();
        }
        const std::filesystem::path& path = walk.paths[first + i];
        // The position mirrors ShredEntry's: processed files plus the offset in a list job, and
        // the path's index in a hand-off job.
        progress_.setJobPosition(walk.listJob ? turn.processed + static_cast<std::int32_t>(i) + 1
                                              : static_cast<std::int64_t>(first + i) + 1);
        progress_.setFolderText("Folder: " + Text(FolderPart(path)));
        progress_.setTitleText("File: " + Text(NamePart(path)));
        progress_.setProcessedText(
            Count(turn.processed + static_cast<std::int32_t>(i) + 1, turn.fileCount));
        progress_.processPendingMessages();
    };
    wipe::ShredGroupIn(*parent, group, options_, {label, UnexpectedError});
    for (std::size_t i = 0; i < group.size(); ++i) {
        // Each file is told only after the whole group has run, and processed advances once per
        // file.
        TellListedFile(walk, *parent, first + i, group[i]);
        ++turn.processed;
    }
    return !(walk.listJob && options_.Cancelled());
}

void ShredJob::TellListedFile(Walk& walk, platform::Folder& parent, std::size_t index,
                              const wipe::GroupedFile& file) {
    const std::filesystem::path& path = walk.paths[index];
    // Grouped always sets expected, so this dereference has a value. The name is taken whether the
    // file went or not.
    survey_.TookName(*file.expected);
    bytesWritten_ += file.report.written;
    outcomes_[index].bytes = file.report.written;
    entry_ = index;
    if (!file.gone) {
        LeaveBehind(path, file.report.failure);
        Conclude(index, false);
        return;
    }
    Conclude(index, true);
    Record(path, file.report);
    // The file is checked by name in the folder already open, and the list entry goes only if it
    // is truly absent.
    if (walk.listJob && !wipe::FileStillExistsIn(parent, file.name)) {
        walk.list->RemoveFromListKey(path);
        walk.list->Remove(*walk.entries[index]);
    }
}

bool ShredJob::ShredListedFolder(Walk& walk, std::size_t index,
                                 const std::shared_ptr<platform::Folder>& parent,
                                 ShredListEntry* entry, const std::error_code& error) {
    SurveyedEntry& surveyed = survey_.entries()[index];
    bool folderShredded = false;
    try {
        // Without a parent nothing is shredded, and the open's error becomes the reason.
        folderShredded = parent && ShredFolder(*parent, surveyed);
        if (!parent) {
            LeaveBehind(surveyed.path, wipe::FailureReason(error));
        }
    } catch (...) {
        LeaveBehind(surveyed.path, UnexpectedError());
    }
    Conclude(index, folderShredded);
    if (walk.listJob) {
        walk.list->ForgetShredded(surveyed.path);
    }
    // A cancel ends the walk here in both kinds of job, after the outcome is concluded.
    if (options_.Cancelled()) {
        return false;
    }
    if (walk.listJob && folderShredded) {
        // The folder leaves the list only when nothing beneath it stayed.
        walk.list->Remove(*entry);
    }
    return true;
}

void ShredJob::EndJob() {
    if (const std::vector<Stayed> stayed = WhatStayed(); !stayed.empty()) {
        // The warning as it always was; which files and why, behind it.
        std::string details;
        for (const Stayed& item : stayed) {
            details +=
                Text(item.path) + (item.reason.empty() ? std::string() : ": " + item.reason) + "\n";
        }
        prompts_.detailedWarning(kShredWarning, details);
    }
    // The desktop's thumbnails and recent-file entries of what went; after a
    // cancel the job stops here as well.
    if (common::ActiveSettings.ShredTraces && !options_.Cancelled() && !traceKeys_.empty()) {
        // After the move, traceKeys_ is cleared to leave it in a known empty state.
        traces_ = ForgetDesktopTraces(std::move(traceKeys_), files_, platform::userFolders());
        traceKeys_.clear();
    }
    // What the file systems keep of the names (and, journalling data, of
    // the contents) that went.
    journalNotices_ = sweep_.Finish();
    // This must run before caveatsSaid_ is cleared, because SaidBefore reads those caveats.
    TellJournalNotices();
    caveatsSaid_.clear();
    TellRelocations();
    // The verified count is shown only when verification was on and notices are not silenced.
    if (options_.verify && relocationNotice_ != RelocationNotice::Silent) {
        prompts_.information(VerifiedText(verified_));
    }
    progress_.closeWindow();
}

bool ShredJob::ShredListedFile(platform::Folder* parent, const SurveyedEntry& entry,
                               const std::error_code& error) {
    const std::filesystem::path& path = entry.path;
    wipe::ShredReport report;
    if (parent == nullptr) {
        // No folder holds it: gone only when there is no such folder.
        if (error == std::errc::no_such_file_or_directory) {
            Record(path, report);
            return true;
        }
        LeaveBehind(path, wipe::FailureReason(error));
        return false;
    }
    // Only the file the survey saw there is shredded; one that could not be
    // looked at then is taken as it stands now.
    std::optional<platform::EntryIdentity> expected;
    if (entry.seen) {
        expected = entry.seen->identity;
    } else {
        std::error_code now;
        // If no identity can be read now either, expected stays empty and ShredOneFile passes 1 as
        // the name count.
        if (const auto seen = parent->entry(path.filename(), now)) {
            expected = seen->identity;
        }
    }
    if (ShredOneFile(*parent, path.filename(), expected, path, report)) {
        return true;
    }
    LeaveBehind(path, report.failure);
    return false;
}

bool ShredJob::ShredOneFile(platform::Folder& folder, const std::filesystem::path& name,
                            const std::optional<platform::EntryIdentity>& expected,
                            const std::filesystem::path& fullPath, wipe::ShredReport& report) {
    // The name count comes from the survey for this identity, or 1 when no identity is known.
    const std::uint32_t names = expected ? survey_.NamesInJob(*expected) : 1;
    const bool gone = wipe::ShredFileIn(folder, name, options_, expected, &report, names);
    if (expected) {
        // The name is taken after every attempt, whether it succeeded or not.
        survey_.TookName(*expected);
    }
    bytesWritten_ += report.written;
    if (gone) {
        Record(fullPath, report);
    }
    return gone;
}

// VerifiedText(1) gives "1 file was read back ..."; any other count uses "files were".
std::string VerifiedText(int verified) {
    return std::to_string(verified) + (verified == 1 ? " file was" : " files were") +
           " read back after the last pass and found holding it.";
}

std::string NamedDataText(int namedData) {
    // NamedDataText(0) gives an empty text, and NamedDataText(2) gives " with 2 named streams or
    // attributes".
    if (namedData == 0) {
        return "";
    }
    return " with " + std::to_string(namedData) +
           (namedData == 1 ? " named stream or attribute" : " named streams or attributes");
}

void ShredJob::Record(const std::filesystem::path& path, const wipe::ShredReport& report) {
    verified_ += report.verified ? 1 : 0;
    namedData_ += report.namedData;
    // Only absolute paths yield trace keys.
    if (common::ActiveSettings.ShredTraces && path.is_absolute()) {
        traceKeys_.push_back(TraceKeyOf(path));
    }
    std::string below;
    // An in-place overwrite is tallied only when its folder's storage keeps data below; otherwise
    // no relocation entry is made for it.
    if (report.placement == wipe::Placement::InPlace) {
        below = KeptBelow(path.parent_path());
        if (below.empty()) {
            return;
        }
    }
    const auto drive = platform::DriveOfPath(path);
    // Files on a drive with a letter share one entry per letter. Any other file is grouped by its
    // own parent folder, which serves as the root.
    const std::filesystem::path root = drive ? drive->root : path.parent_path();
    auto it = std::find_if(relocations_.begin(), relocations_.end(), [&](const Relocation& r) {
        return drive ? r.drive == drive->letter : r.drive == '\0' && r.root == root;
    });
    if (it == relocations_.end()) {
        Relocation relocation;
        relocation.drive = drive ? drive->letter : '\0';
        relocation.root = root;
        const auto facts = platform::StorageFactsOf(root);
        relocation.fileSystem = facts ? facts->fileSystem : std::string();
        relocations_.push_back(relocation);
        it = relocations_.end() - 1;
    }
    if (!below.empty()) {
        // The last file's text stands for every file kept below on this root.
        it->keptBelow += 1;
        it->keptBelowText = below;
        return;
    }
    (report.placement == wipe::Placement::Shared ? it->shared : it->elsewhere) += 1;
}

const std::string& ShredJob::KeptBelow(const std::filesystem::path& folder) {
    // try_emplace inserts an empty text on the first lookup of a folder, so only that lookup asks
    // StorageFactsOf. A failed query leaves the text empty, which means nothing is kept below.
    const auto [entry, added] = keptBelowByFolder_.try_emplace(folder.native());
    if (added) {
        if (const auto facts = platform::StorageFactsOf(folder)) {
            entry->second = facts->keptBelow;
        }
    }
    return entry->second;
}

void ShredJob::TellRelocations() {
    if (relocations_.empty() || relocationNotice_ == RelocationNotice::Silent) {
        return;
    }
    const std::string text = RelocationText(relocations_);
    std::string drives;
    for (const Relocation& relocation : relocations_) {
        if (relocation.drive != '\0' && relocation.elsewhere > 0) {
            drives += relocation.drive;
        }
    }
    // The offer lists only drives with a letter and files overwritten elsewhere. A yes stores
    // those letters in wipeFreeWanted_; Ask with no such drive falls through to a plain warning.
    if (relocationNotice_ == RelocationNotice::Ask && !drives.empty()) {
        if (prompts_.askYesNo(text + "\n\n" + kOpenWizardQuestion)) {
            wipeFreeWanted_ = drives;
        }
        return;
    }
    prompts_.warning(text);
}

void ShredJob::TellJournalNotices() {
    if (journalNotices_.empty() || relocationNotice_ == RelocationNotice::Silent) {
        return;
    }
    std::string text;
    for (const wipe::JournalNotice& notice : journalNotices_) {
        if (!SaidBefore(notice)) {
            // Notices the question already named are skipped, and the rest are joined with blank
            // lines.
            text += (text.empty() ? "" : "\n\n") + notice.text;
        }
    }
    if (!text.empty()) {
        prompts_.warning(text);
    }
}

// The question named this file system's caveat ("E:\ (ext4, rotating): ...")
// and the job found what it foresaw: saying it again adds nothing.
bool ShredJob::SaidBefore(const wipe::JournalNotice& notice) const {
    if (!notice.foreseen) {
        return false;
    }
    const std::string place = notice.text.substr(0, notice.text.find("): "));
    return std::any_of(caveatsSaid_.begin(), caveatsSaid_.end(), [&](const std::string& caveat) {
        return caveat.rfind(place + ",", 0) == 0 || caveat.rfind(place + ")", 0) == 0;
    });
}

namespace {

std::string Files(int count) {
    // Files(1) gives "1 file", and Files(3) gives "3 files".
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

}  // namespace

std::string RelocationText(const std::vector<Relocation>& relocations) {
    std::string text;
    for (const Relocation& relocation : relocations) {
        // Each relocation yields up to three paragraphs, one for each nonzero count, separated by
        // blank lines. A known drive is named "drive <name>"; otherwise the root's text is used,
        // with the file system in parentheses when known.
        const auto drive =
            relocation.drive != '\0' ? platform::FindDrive(relocation.drive) : std::nullopt;
        const std::string driveName = drive ? platform::DriveName(*drive) : std::string();
        const std::string where = drive ? "drive " + driveName : Text(relocation.root);
        const std::string kind =
            relocation.fileSystem.empty() ? std::string() : " (" + relocation.fileSystem + ")";
        if (relocation.elsewhere > 0) {
            text += (text.empty() ? "" : "\n\n") + Files(relocation.elsewhere) + " on " + where +
                    kind + (relocation.elsewhere == 1 ? " was" : " were") +
                    " overwritten elsewhere: the file system wrote the passes to new blocks, so "
                    "the old data now lies in its free space. " +
                    (drive ? "A Free-space wipe of " + driveName + " removes it."
                           : std::string("Only wiping that file system's free space removes it."));
        }
        if (relocation.shared > 0) {
            text += (text.empty() ? "" : "\n\n") + Files(relocation.shared) + " on " + where +
                    kind + (relocation.shared == 1 ? " shares its" : " share their") +
                    " blocks with a copy or a snapshot, which still holds the old data; no "
                    "overwrite can reach it.";
        }
        if (relocation.keptBelow > 0) {
            text += (text.empty() ? "" : "\n\n") + Files(relocation.keptBelow) + " on " + where +
                    kind + (relocation.keptBelow == 1 ? " was" : " were") +
                    " overwritten in place, but " + relocation.keptBelowText +
                    ": the old data stays there, where no overwrite or Free-space wipe of this "
                    "drive reaches.";
        }
    }
    return text;
}

void ShredJob::LeaveBehind(const std::filesystem::path& path, const std::string& reason) {
    // The item joins the outcome of entry_, the top-level entry in hand, so files beneath a folder
    // are counted under that folder.
    outcomes_[entry_].stayed.push_back({path, reason, ReasonCode(reason)});
}

void ShredJob::StartOutcomes() {
    // Every entry is kept until its turn says otherwise: those a cancel
    // never reached stay so.
    const std::vector<SurveyedEntry>& entries = survey_.entries();
    // Outcomes are indexed like the survey's entries, one for each path.
    outcomes_.assign(entries.size(), {});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        outcomes_[i].path = entries[i].path;
        outcomes_[i].folder = entries[i].folder;
        outcomes_[i].duplicate = entries[i].duplicate;
        outcomes_[i].reason = kCancelledByTheUser;
        outcomes_[i].reasonCode = ReasonCode(kCancelledByTheUser);
    }
}

void ShredJob::Conclude(std::size_t index, bool gone) {
    EntryOutcome& outcome = outcomes_[index];
    if (gone) {
        outcome.result = EntryResult::Shredded;
        outcome.reason.clear();
        outcome.reasonCode.clear();
        return;
    }
    if (options_.Cancelled()) {
        return;  // kept: the cancel came during its turn
    }
    outcome.result = EntryResult::Failed;
    // The entry's own most recent record gives the reason. Failing that, the first item beneath it
    // gives "name beneath it stayed: reason", and with no record at all a generic reason is used.
    const auto own =
        std::find_if(outcome.stayed.rbegin(), outcome.stayed.rend(),
                     [&](const Stayed& stayed) { return stayed.path == outcome.path; });
    if (own != outcome.stayed.rend()) {
        outcome.reason = own->reason;
    } else if (!outcome.stayed.empty()) {
        const Stayed& first = outcome.stayed.front();
        outcome.reason =
            platform::ReadablePath(first.path.filename()) + " beneath it stayed: " + first.reason;
    } else {
        outcome.reason = "it is still there after the job";
    }
    outcome.reasonCode = ReasonCode(outcome.reason);
}

std::vector<Stayed> ShredJob::WhatStayed() const {
    return shredlist::WhatStayed(outcomes_);
}

bool ShredJob::ShredFolder(platform::Folder& parent, SurveyedEntry& entry) {
    const std::filesystem::path& fullPath = entry.path;
    const auto facts = platform::StorageFactsOf(fullPath.parent_path());
    // Names are scrubbed only when the parent's file system is known to keep names in folder
    // entries.
    const bool scrubNames = facts && wipe::KeepsNamesInFolderEntries(facts->fileSystem);
    const std::filesystem::path name = fullPath.filename();
    std::error_code error;
    std::unique_ptr<platform::Folder> root = parent.openChild(name, error);
    // entry.seen is dereferenced here, so the survey must have seen the folder. An identity
    // differing from the survey's means the folder is left entirely alone.
    if (!root || root->identity() != entry.seen->identity) {
        // Swapped for a link or another folder since it was looked at, or
        // unreadable: nothing of it is touched.
        LeaveBehind(fullPath, root ? "swapped for another folder while the job ran"
                                   : wipe::FailureReason(error));
        return false;
    }
    FolderCursor cursor(std::move(root));
    // A tree left empty by the survey is searched now, and its root folder is given the listed
    // name.
    if (entry.tree.Folders.empty()) {
        // Could not be opened when the job was looked over, but can now.
        entry.tree = FileSearch::Search(cursor, fullPath);
        entry.tree.Folders[0].name = name;
    }
    const FileSearchResult& found = entry.tree;
    progress_.setFolderText("Folder: " + Text(fullPath));

    // The result compares against this count, so the folder counts as shredded only when nothing
    // new stayed beneath it.
    const std::size_t stayedBefore = outcomes_[entry_].stayed.size();
    // One flag for each found folder, by index, telling EmptiedFolders which folders lost all
    // their files.
    std::vector<bool> filesGone(found.Folders.size(), false);
    if (!ShredFolderFiles(cursor, found, filesGone)) {
        return false;  // cancelled: nothing is renamed or removed
    }
    // What the search could not see into, and other file systems mounted
    // inside, stay as they are, and so do the folders above them.
    for (const std::filesystem::path& path : found.Unreadable) {
        LeaveBehind(path, "cannot be read, or was swapped while the job ran");
    }
    for (const std::filesystem::path& path : found.MountPoints) {
        LeaveBehind(path, "another file system, subvolume or snapshot");
    }
    EmptiedFolders emptied(options_, scrubNames, sweep_);
    // Every folder EmptiedFolders could not remove is named with its reason.
    for (const EmptiedFolders::Left& left : emptied.Remove(parent, cursor, entry.tree, filesGone)) {
        LeaveBehind(left.path, left.reason);
    }
    namedData_ += emptied.NamedData();
    return outcomes_[entry_].stayed.size() == stayedBefore;
}

bool ShredJob::ShredFolderFiles(FolderCursor& cursor, const FileSearchResult& found,
                                std::vector<bool>& filesGone) {
    // number counts files across the whole tree, so the progress reads "n of total" for this
    // folder and everything beneath it.
    const auto total = static_cast<std::int64_t>(found.FileCount);
    std::int64_t number = 0;
    for (std::size_t k = 0; k < found.Folders.size(); ++k) {
        const FoundFolder& node = found.Folders[k];
        if (node.files.empty()) {
            filesGone[k] = true;
            continue;
        }
        // A folder the cursor cannot reach still has its files walked one at a time, so each is
        // named as staying.
        const bool reached = MoveTo(cursor, found.Folders, k);
        const std::filesystem::path folderPath = FolderPath(found, k);
        bool allGone = true;
        for (std::size_t first = 0; first < node.files.size();) {
            // A folder swapped away is reached for no file: each is named.
            std::vector<wipe::GroupedFile> group = GroupedFiles(node, first, reached);
            ShredGroup(reached ? &cursor.current() : nullptr, group, number, total);
            for (const wipe::GroupedFile& file : group) {
                if (file.gone) {
                    Record(folderPath / file.name, file.report);
                    continue;
                }
                allGone = false;
                // An unreached folder's files carry the swapped-folder reason unless the attempt
                // gave its own failure.
                LeaveBehind(folderPath / file.name,
                            reached || !file.report.failure.empty()
                                ? file.report.failure
                                : "its folder was swapped while the job ran");
            }
            number += static_cast<std::int64_t>(group.size());
            first += group.size();
            // The cancel is checked after each group; returning false makes ShredFolder neither
            // rename nor remove anything.
            if (options_.Cancelled()) {
                return false;
            }
        }
        filesGone[k] = allGone;
    }
    return true;
}

std::vector<wipe::GroupedFile> ShredJob::GroupedFiles(const FoundFolder& node, std::size_t first,
                                                      bool together) const {
    // Made a group at a time: a folder of a million files is never held
    // twice over.
    const std::size_t window =
        std::min(node.files.size() - first, together ? wipe::kGroupFiles : 1);
    std::vector<wipe::GroupedFile> files;
    files.reserve(window);
    for (std::size_t i = first; i < first + window; ++i) {
        const FoundFile found = node.files[i];
        files.push_back(Grouped(found.name, found.identity, found.size));
    }
    // GroupEnd may shorten the group; the caller advances by the group's size, so the rest come in
    // later groups.
    files.resize(wipe::GroupEnd(files, 0));
    return files;
}

wipe::GroupedFile ShredJob::Grouped(const std::filesystem::path& name,
                                    const platform::EntryIdentity& identity,
                                    std::uint64_t size) const {
    wipe::GroupedFile file;
    file.name = name;
    file.expected = identity;
    file.size = size;
    // namesToShred comes from the survey for this identity, as in ShredOneFile.
    file.namesToShred = survey_.NamesInJob(identity);
    return file;
}

void ShredJob::ShredGroup(platform::Folder* folder, std::span<wipe::GroupedFile> group,
                          std::int64_t number, std::int64_t total) {
    const auto label = [&](std::size_t index, bool first) {
        if (first) {
            progress_.fileBegun();
        }
        progress_.setTitleText("File: " + Text(group[index].name));
        progress_.setProcessedText(Count(number + static_cast<std::int64_t>(index) + 1, total));
        progress_.processPendingMessages();
    };
    // Without a folder the file is not attempted: gone stays false with an empty failure, which
    // the caller replaces with its own reason. A thrown error becomes UnexpectedError for this
    // file only.
    if (folder == nullptr || group.size() == 1) {
        wipe::GroupedFile& file = group.front();
        try {
            label(0, true);
            file.gone =
                folder != nullptr && wipe::ShredFileIn(*folder, file.name, options_, file.expected,
                                                       &file.report, file.namesToShred);
        } catch (...) {
            file.report.failure = UnexpectedError();
        }
    } else {
        wipe::ShredGroupIn(*folder, group, options_, {label, UnexpectedError});
    }
    for (const wipe::GroupedFile& file : group) {
        // Names are taken only where the folder was reached, and bytes written are added for every
        // file.
        if (file.expected && folder != nullptr) {
            survey_.TookName(*file.expected);
        }
        bytesWritten_ += file.report.written;
    }
}

}  // namespace quenlo::shredlist
