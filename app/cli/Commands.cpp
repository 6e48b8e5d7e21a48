/*
 * Runs each quenlo-cli command once ParseArguments has produced the Options. RunCommandLine first
 * puts right what an interrupted free-space wipe left, except for help, then hands the Command to
 * its handler and turns a UsageError into kExitUsage and any other std::exception into
 * kExitIncomplete. Shred and ShredTrash gather their paths into a ShredRequest and share
 * ShredPresent, which surveys, warns, asks, runs the ShredJob and then says what stayed, what
 * journals keep and where data was relocated. WipeFree resolves drive operands to letters,
 * estimates, asks and runs RunWipe, which ShredPresent also calls for --then-wipe-free. A
 * JobRecorder collects each job's report entries and its Finish gives the exit status, and
 * common::ActiveSettings is read only after ReadShellSettings has filled it.
 */
#include "app/cli/Commands.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "app/InstallLayout.h"
#include "app/ProgramRegistry.h"
#include "app/SettingsStore.h"
#include "app/cli/CliOptions.h"
#include "app/cli/ConsoleOutput.h"
#include "app/cli/ConsolePrompts.h"
#include "app/cli/ConsoleShredProgress.h"
#include "app/cli/ConsoleWipeWindow.h"
#include "app/cli/JobReporting.h"
#include "app/cli/MoreCommands.h"
#include "app/cli/StepQueue.h"
#include "common/ActiveSettings.h"
#include "freespace/DiskWiper.h"
#include "freespace/FreeSpaceFill.h"
#include "freespace/OfferedDrives.h"
#include "freespace/WipeEstimate.h"
#include "freespace/WipeJournal.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/Storage.h"
#include "platform/Trash.h"
#include "shredlist/PathInfo.h"
#include "shredlist/ShredJob.h"
#include "shredlist/Trash.h"
#include "sysinfo/TtvAPIThing.h"
#include "wipe/ShredState.h"
#include "wipe/StorageCaveats.h"
#include "wipe/WipeMethods.h"

namespace quenlo::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "quenlo-cli";

// --quiet wins over everything else; otherwise the status is redrawn in place only when standard
// error is a terminal, and written as plain lines when it goes to a file or pipe.
ProgressMode ModeFor(const Options& options, const Console& console) {
    if (options.quiet) {
        return ProgressMode::Quiet;
    }
    return console.errorIsTerminal ? ProgressMode::Live : ProgressMode::Lines;
}

// The method of the command line, else the stored default (a stored index
// outside 0..4 means the default method).
std::int32_t ChosenMethod(const Options& options) {
    if (options.method) {
        return *options.method;
    }
    // The stored index is checked through FindWipeMethod: a stored 7 finds nothing and gives
    // kDefaultWipeMethod, while a stored 2 is used as it is. A method from the command line is not
    // checked here, since ParseMethod gives only 0..4.
    const std::int32_t stored = common::ActiveSettings.DefaultAlgorithm;
    return wipe::FindWipeMethod(stored) != nullptr ? stored : wipe::kDefaultWipeMethod;
}

// ShredPresent calls RunWipe for --then-wipe-free and RunWipe calls RecordWipe, both defined
// further down, so they are declared here.
int RunWipe(const std::string& drives, std::int32_t method, const Options& options,
            Console& console, JobRecorder* recorder);
void RecordWipe(const ConsoleWipeWindow& window, JobRecorder& recorder);

// Stored settings that cannot be read leave every setting at its default:
// said once, with the method the job uses.
void WarnOfUnreadableSettings(std::int32_t method, ConsoleOutput& output) {
    // An empty notice means the stored settings were read, and only then is nothing printed.
    const std::string notice = app::UnreadableSettingsNotice(app::ProgramRegistry(), method);
    if (!notice.empty()) {
        output.errorLine(std::string(kProgram) + ": warning: " + notice);
    }
}

// Whether anything (a link included, never followed) stands at `path`.
bool EntryExists(const fs::path& path) {
    // A link's own attributes are read, so a dangling link counts as present and goes to the job
    // rather than being reported as missing.
    return platform::systemFileSystem().getAttributes(path) != platform::InvalidFileAttributes;
}

std::string Quoted(const fs::path& path) {
    // Each message about a path goes through this, so the native text is made printable and the
    // quotes show where a path with spaces begins and ends.
    return "'" + Printable(platform::pathToNativeText(path)) + "'";
}

// A path of the command line made absolute; a usage error in this program's
// words when that cannot be done (the working folder was deleted).
fs::path Absolute(const fs::path& path) {
    // The error_code overload turns the failure into a UsageError; a thrown filesystem_error would
    // instead reach RunCommandLine's general handler and end with kExitIncomplete and no --help
    // hint.
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        throw UsageError("cannot tell where " + Quoted(path) +
                         " is: the working folder cannot be found (" + error.message() + ")");
    }
    return absolute;
}

// Asks before destroying anything, unless --yes or the stored settings say
// not to. Returns an exit status to end with, or nothing to go on.
std::optional<int> Confirm(const Options& options, bool storedConfirmation,
                           const std::string& question, Console& console, ConsoleOutput& output) {
    // WipeFree passes true for storedConfirmation, so only --yes skips its question; a shred also
    // skips it when the stored setting turns confirmation off.
    if (options.yes || !storedConfirmation) {
        return std::nullopt;
    }
    // Without a terminal on standard input the question is never asked, and the run ends with
    // kExitUsage before anything is destroyed.
    if (!console.inputIsTerminal) {
        output.errorLine(std::string(kProgram) +
                         ": standard input is not a terminal, so nobody can answer \"" + question +
                         "\"; give --yes to go on without the question");
        return kExitUsage;
    }
    ConsolePrompts prompts(output, console.in, console.error, kProgram);
    // A refusal ends with kExitIncomplete and nothing done.
    if (!prompts.confirmOkCancel(question)) {
        output.errorLine(std::string(kProgram) + ": nothing was done");
        return kExitIncomplete;
    }
    return std::nullopt;
}

// A path of the command line as the job takes it: absolute, without a
// trailing separator. Throws UsageError for "." and "..", which name a
// folder by way of another.
fs::path JobPath(const std::string& operand) {
    // Each step throws UsageError rather than returning, so one bad operand ends the whole
    // command.
    fs::path path = platform::nativeTextToPath(operand);
    if (path.empty()) {
        throw UsageError("an empty path");
    }
    path = Absolute(path);
    auto text = path.native();
    const auto rootLength = path.root_path().native().size();
    // Trailing separators are removed down to the root but never into it: "/tmp/a//" becomes
    // "/tmp/a", "/" keeps its one character, and "C:\" with a root of 3 stays "C:\".
    while (text.size() > std::max<std::size_t>(rootLength, 1) &&
           (text.back() == '/' || text.back() == fs::path::preferred_separator)) {
        text.pop_back();
    }
    path = fs::path(text);
    // Separators are stripped first so that "a/." and "a/./" both end in "." and are refused
    // alike; "/home/u/.." is refused too.
    const fs::path last = path.filename();
    if (last == "." || last == "..") {
        throw UsageError("refusing to shred '.' or '..': " + Quoted(path));
    }
    // "./x" and "x" are one path; a ".." on the way is kept, since it means
    // something else after a link.
    fs::path tidy;
    // Iterating yields the root and each element in turn; dropping the "." elements turns
    // "/home/./u" into "/home/u".
    for (const fs::path& part : path) {
        if (part != ".") {
            tidy /= part;
        }
    }
    return tidy;
}

// The command line's paths that name an entry, each once; every other one
// is named as missing and makes the run incomplete. Every path is checked
// first, so a typing error stops nothing half-way.
std::vector<fs::path> PresentPaths(const Options& options, ConsoleOutput& output,
                                   bool& incomplete) {
    std::vector<fs::path> paths;
    // Every operand is normalized before any is checked, so an empty path or "." stops the command
    // before any existence check is made.
    for (const std::string& operand : options.operands) {
        paths.push_back(JobPath(operand));
    }
    std::vector<fs::path> present;
    for (const fs::path& path : paths) {
        // Paths are compared after JobPath, so "x" and "./x" given together are shredded once; a
        // missing path is reported and sets `incomplete` but the others still go on.
        if (!EntryExists(path)) {
            output.errorLine(std::string(kProgram) + ": no such file or folder: " + Quoted(path));
            incomplete = true;
        } else if (std::find(present.begin(), present.end(), path) == present.end()) {
            present.push_back(path);
        }
    }
    return present;
}

// What the storage under the paths keeps out of reach, said before the
// question (and whether or not one is asked); it never stops the job. File
// data the file system keeps in its journal is a warning, said however
// quiet the run.
void SayWhatTheStorageKeeps(const std::vector<fs::path>& present, const Options& options,
                            ConsoleOutput& output) {
    // Kept-data caveats are printed even under --quiet; the other caveats skip any already printed
    // as a warning, so a caveat in both lists appears once.
    const std::vector<std::string> keptData = wipe::KeptDataCaveats(present);
    for (const std::string& warning : keptData) {
        output.errorLine(std::string(kProgram) + ": warning: " + warning);
    }
    if (options.quiet) {
        return;
    }
    for (const std::string& caveat : shredlist::ShredJob::StorageCaveats(present)) {
        if (std::find(keptData.begin(), keptData.end(), caveat) == keptData.end()) {
            output.line("note: " + caveat);
        }
    }
    // The note is printed only when trace shredding will run, that is when the stored ShredTraces
    // is on, --keep-traces is absent and DesktopTracesOutOfReach has something to say.
    if (const std::string traces = shredlist::DesktopTracesOutOfReach();
        common::ActiveSettings.ShredTraces && !options.keepTraces && !traces.empty()) {
        output.line("note: " + traces + ".");
    }
}

// Everything the job left, by name, then the given paths still there; true
// when anything was left.
bool SayWhatStayed(const shredlist::ShredJob& job, const shredlist::JobSurvey& survey,
                   const std::vector<fs::path>& present, bool cancelled, ConsoleOutput& live) {
    bool left = false;
    std::vector<fs::path> named;
    // A path is printed at most once but each call marks the run as having left something, so a
    // path named twice by the job still counts.
    auto notShredded = [&](const fs::path& path, const std::string& reason) {
        if (std::find(named.begin(), named.end(), path) == named.end()) {
            live.errorLine(std::string(kProgram) + ": not shredded: " + Quoted(path) +
                           (reason.empty() ? "" : " (" + reason + ")"));
            named.push_back(path);
        }
        left = true;
    };
    // Refused paths were already printed by ShredPresent before the question; marking them as
    // named keeps them from a second line, and they do not set `left` by themselves.
    for (const shredlist::SurveyedEntry& entry : survey.entries()) {
        if (!entry.refusal.empty()) {
            named.push_back(entry.path);  // said before the question
        }
    }
    for (const shredlist::Stayed& stayed : job.WhatStayed()) {
        notShredded(stayed.path, stayed.reason);
    }
    // A given path still present afterwards and not yet named by WhatStayed gets a generic reason:
    // "cancelled" when the run was cancelled, else that it is still there.
    for (const fs::path& path : present) {
        if (EntryExists(path)) {
            // Named by the job already when anything in it stayed; else
            // the job learnt no reason, and says that much.
            notShredded(path, cancelled ? "cancelled" : "it is still there after the job");
        }
    }
    return left;
}

void SayDesktopTraces(const shredlist::ShredJob& job, const Options& options, ConsoleOutput& live) {
    for (const std::string& problem : job.Traces().problems) {
        live.errorLine(std::string(kProgram) + ": warning: desktop traces: " + problem);
    }
    // Problems are printed even when quiet; the summary only when at least one thumbnail or recent
    // entry was handled.
    if (!options.quiet && job.Traces().thumbnails + job.Traces().recentEntries > 0) {
        live.line("Desktop traces: " + std::to_string(job.Traces().thumbnails) +
                  " thumbnails shredded, " + std::to_string(job.Traces().recentEntries) +
                  " recently-used entries removed.");
    }
}

// What the file systems keep of the names, or of the data, that went; true
// when data stays.
bool SayWhatTheJournalsKeep(const shredlist::ShredJob& job, ConsoleOutput& live) {
    bool dataKept = false;
    for (const wipe::JournalNotice& notice : job.JournalNotices()) {
        live.errorLine(std::string(kProgram) + ": warning: " + notice.text);
        // Every notice is printed as a warning, but only notices that keep data make the result
        // true and the run incomplete.
        dataKept = dataKept || notice.keepsData;
    }
    return dataKept;
}

// Files whose passes went to new blocks: their old data is in the free
// space of their drive until that is wiped. The drives that hold such data
// (letters); `unreachable` when some of it no wipe of ours can reach.
std::string SayRelocations(const shredlist::ShredJob& job, ConsoleOutput& live, bool& unreachable) {
    std::string wipeDrives;
    for (const shredlist::Relocation& relocation : job.Relocations()) {
        live.errorLine(std::string(kProgram) +
                       ": warning: " + shredlist::RelocationText({relocation}));
        // A drive of '\0' means the relocated data is on a drive without a letter; only
        // relocations with a letter and data elsewhere add their letter to the drives to wipe.
        if (relocation.drive != '\0' && relocation.elsewhere > 0) {
            wipeDrives += relocation.drive;
        }
        // Data is unreachable when a relocation has shared blocks, or relocated data on a drive
        // without a letter, since RunWipe takes only drive letters.
        unreachable = unreachable || relocation.shared > 0 ||
                      (relocation.elsewhere > 0 && relocation.drive == '\0');
    }
    return wipeDrives;
}

// The file systems under `paths`, once each.
std::vector<platform::StorageFacts> FileSystemsUnder(const std::vector<fs::path>& paths) {
    std::vector<platform::StorageFacts> found;
    for (const fs::path& path : paths) {
        const auto facts = platform::StorageFactsOf(path);
        // File systems are matched by mount point, so two paths on one drive give one entry; a
        // path whose facts cannot be read is skipped.
        if (facts && std::none_of(found.begin(), found.end(), [&](const auto& known) {
                return known.mountPoint == facts->mountPoint;
            })) {
            found.push_back(*facts);
        }
    }
    return found;
}

// After a job on NTFS: its change journal deleted and made again where
// asked, else what NTFS itself still keeps of the job's names, said once
// more. True when a journal could not be deleted.
bool AfterTheJobOnNtfs(const std::vector<platform::StorageFacts>& fileSystems,
                       const Options& options, ConsoleOutput& live) {
    bool failed = false;
    for (const platform::StorageFacts& facts : fileSystems) {
        const std::string place = Printable(platform::pathToNativeText(facts.mountPoint));
        // With --clear-change-journal, a file system with a change journal has it deleted and
        // skips the records note through `continue`; a failure is printed even when quiet and
        // makes the run incomplete.
        if (options.clearChangeJournal &&
            facts.changeJournal != platform::StorageFacts::ChangeJournal::None) {
            if (const std::error_code error = platform::ClearChangeJournal(facts.mountPoint)) {
                live.errorLine(std::string(kProgram) + ": cannot delete the change journal of " +
                               place + ": " + error.message());
                failed = true;
            } else if (!options.quiet) {
                live.line("Deleted the change journal of " + place + " and made a new, empty one.");
            }
            continue;
        }
        if (const std::string records = wipe::NtfsRecordsCaveat(facts);
            !records.empty() && !options.quiet) {
            live.line("note: " + place + ": " + records);
        }
    }
    return failed;
}

// What a shred of the command line is given: the paths, the question
// before the survey's lines (or the lines that stand for them), and what
// the report calls its entries.
struct ShredRequest {
    // The existing paths to shred, each once.
    std::vector<fs::path> present;
    std::string question = shredlist::kShredQuestion;
    // The lines under the question; none: the survey's own.
    std::function<std::string(const shredlist::JobSurvey&)> whatGoes;
    // The job name JobRecorder is given: "shred" or "shred-trash".
    std::string job = "shred";
    // Passed to AddShredJob: empty for shred, "trash" for shred-trash.
    std::string kind;
    // Preset by the caller for what went wrong before the job, such as missing paths or unreadable
    // trash folders.
    bool incomplete = false;
};

int ShredPresent(const Options& options, Console& console, std::int32_t method,
                 ShredRequest request);

int Shred(const Options& options, Console& console) {
    ConsoleOutput output(console.out, console.error, false);
    // ReadShellSettings must come before ChosenMethod, which reads the stored default from
    // common::ActiveSettings.
    app::ReadShellSettings(app::ProgramRegistry());
    const std::int32_t method = ChosenMethod(options);
    WarnOfUnreadableSettings(method, output);

    ShredRequest request;
    request.present = PresentPaths(options, output, request.incomplete);
    // When no path exists, the run ends before ShredPresent, so no question is asked.
    if (request.present.empty()) {
        return kExitIncomplete;
    }
    return ShredPresent(options, console, method, std::move(request));
}

int ShredPresent(const Options& options, Console& console, std::int32_t method,
                 ShredRequest request) {
    ConsoleOutput output(console.out, console.error, false);
    const std::vector<fs::path>& present = request.present;
    // A reference into the request, so every later update reaches the final exit status.
    bool& incomplete = request.incomplete;
    // Whatever is refused for what it is (the root of a file system) is
    // refused before anything is searched.
    const wipe::WipeMethodInfo& info = *wipe::FindWipeMethod(method);
    const ProgressMode mode = ModeFor(options, console);
    // `output` prints the lines before the job; `live` also redraws the status line, but only in
    // Live mode.
    ConsoleOutput live(console.out, console.error, mode == ProgressMode::Live, console.columns);
    ConsolePrompts prompts(live, console.in, console.error, kProgram);
    ConsoleShredProgress progress(live, mode, {}, platform::systemClock(), console.interruptCount);
    // The job's options start from the stored settings; verification is the stored setting or
    // --verify, so the command line can turn it on but not off.
    wipe::ShredOptions shredOptions = shredlist::JobShredOptions(common::ActiveSettings);
    shredOptions.method = &info;
    shredOptions.verify = shredOptions.verify || options.verify;
    shredOptions.progress = &progress;
    const bool verify = shredOptions.verify;
    // The recorder exists before the survey, so each later return goes through recorder.Finish.
    JobRecorder recorder(options, request.job, method, verify);
    shredlist::ShredJob job(progress, prompts, std::move(shredOptions));
    // Refused entries are printed here and make the run incomplete, but the other entries still go
    // on to the job.
    const shredlist::JobSurvey& survey = job.Survey(present);
    for (const shredlist::SurveyedEntry& entry : survey.entries()) {
        if (!entry.refusal.empty()) {
            output.errorLine(std::string(kProgram) + ": not shredded: " + Quoted(entry.path) +
                             " (" + entry.refusal + ")");
            incomplete = true;
        }
    }
    recorder.AddDrivesUnder(present);
    // When the survey finds nothing to shred, the empty job is recorded and the run ends
    // incomplete without a question.
    if (survey.items() == 0) {
        recorder.AddShredJob(job, request.kind);
        return recorder.Finish(kExitIncomplete, output);
    }
    SayWhatTheStorageKeeps(present, options, output);
    // Gathered before the job, while every given path still exists.
    const std::vector<platform::StorageFacts> fileSystems = FileSystemsUnder(present);
    if (options.clearChangeJournal && !options.quiet) {
        output.line(
            "After the shred, the change journal ($UsnJrnl) of each NTFS drive is deleted "
            "and made again.");
    }
    // For shred-trash the trash's own text stands under the question; for shred, the survey's.
    const std::string whatGoes = request.whatGoes ? request.whatGoes(survey) : survey.Text();
    // The question and the lines of what goes are joined with a newline and asked as one.
    if (auto status = Confirm(options, common::ActiveSettings.ConfirmShreddFiles,
                              request.question + "\n" + whatGoes, console, output)) {
        return *status;
    }
    // Interrupts are taken over only once the user has agreed, just before anything is destroyed.
    if (console.catchInterrupts != nullptr) {
        console.catchInterrupts();
    }
    // For example, 10 files of 1 MB each under a 3-pass method give the progress totals of 10
    // files, 10 MB and 3 passes.
    progress.setWorkload({survey.files(), survey.bytes(), static_cast<int>(info.passes.size())});
    if (!options.quiet) {
        live.line("Wipe method: " + std::string(info.listText) + " (" +
                  std::to_string(info.passes.size()) +
                  (info.passes.size() == 1 ? " pass)" : " passes)"));
    }
    // Clears the shared setting for the rest of the process when --keep-traces is given; it stays
    // off when it was stored off.
    common::ActiveSettings.ShredTraces = common::ActiveSettings.ShredTraces && !options.keepTraces;
    // Relocations are said after the job by SayRelocations instead.
    job.SetRelocationNotice(shredlist::RelocationNotice::Silent);
    job.RunHandOffJob(present);
    // The live status line is removed before the result lines print.
    live.clearStatus();

    // Read once, so every later decision sees the same answer.
    const bool cancelled = wipe::ShredCancelled.load();
    recorder.AddShredJob(job, request.kind);
    incomplete = SayWhatStayed(job, survey, present, cancelled, live) || incomplete;
    if (cancelled) {
        live.errorLine(std::string(kProgram) + ": cancelled by the user");
        incomplete = true;
    }
    // Anything the prompts complained of during the job also makes the run incomplete.
    incomplete = incomplete || prompts.complained();
    SayDesktopTraces(job, options, live);
    incomplete = SayWhatTheJournalsKeep(job, live) || incomplete;
    // Runs after a cancelled job too, since part of the work may already be done.
    incomplete = AfterTheJobOnNtfs(fileSystems, options, live) || incomplete;

    bool unreachable = false;
    const std::string wipeDrives = SayRelocations(job, live, unreachable);
    // The follow-up wipe runs only for drives holding old data, when not cancelled and with
    // --then-wipe-free; its recorder is null, so no free-space entries join the shred's report,
    // and unreachable data or any wipe warning makes the run incomplete.
    if (!wipeDrives.empty() && !cancelled && options.thenWipeFree) {
        if (!options.quiet) {
            live.line("Wiping the free space of the drives that hold the old data.");
        }
        const int wiped = RunWipe(wipeDrives, method, options, console, nullptr);
        incomplete = incomplete || unreachable || wiped != kExitDone;
        return recorder.Finish(incomplete ? kExitIncomplete : kExitDone, live);
    }
    // For example, wipeDrives "DE" gives the hint "run 'quenlo-cli wipe-free D E'"; a cancelled
    // run given --then-wipe-free gets neither the wipe nor the hint.
    if (!wipeDrives.empty() && !options.thenWipeFree) {
        std::string operands;
        for (const char letter : wipeDrives) {
            operands += std::string(" ") + letter;
        }
        live.errorLine(std::string(kProgram) + ": run 'quenlo-cli wipe-free" + operands +
                       "' (or shred with --then-wipe-free) to remove it");
    }
    // On this path any relocation leaves old data behind, so the run is incomplete even when
    // nothing else went wrong.
    incomplete = incomplete || !job.Relocations().empty();
    if (!options.quiet && verify) {
        live.line(shredlist::VerifiedText(job.Verified()));
    }
    // The closing summary is printed only for a complete run.
    if (!options.quiet && !incomplete) {
        live.line("Shredded " + survey.ItemsText() + shredlist::NamedDataText(job.NamedData()) +
                  ", " + freespace::SizeText(job.BytesWritten()) + " written.");
    }
    return recorder.Finish(incomplete ? kExitIncomplete : kExitDone, live);
}

int ShredTrash(const Options& options, Console& console) {
    ConsoleOutput output(console.out, console.error, false);
    app::ReadShellSettings(app::ProgramRegistry());
    const std::int32_t method = ChosenMethod(options);
    WarnOfUnreadableSettings(method, output);
    // Problems reading the trash are printed and make the end status incomplete, but whatever
    // could be read is still shredded.
    const std::vector<platform::TrashFolder> folders = platform::UserTrashFolders();
    const shredlist::TrashContents trash(folders, platform::systemFileSystem());
    for (const std::string& problem : trash.problems()) {
        output.errorLine(std::string(kProgram) + ": " + problem);
    }
    for (const std::string& note : trash.notes()) {
        output.errorLine(std::string(kProgram) + ": note: " + note);
    }
    const int ending = trash.problems().empty() ? kExitDone : kExitIncomplete;
    // An empty trash still makes and finishes a recorder, so the exit status comes from Finish,
    // and a trash problem still gives kExitIncomplete.
    if (trash.empty()) {
        if (!options.quiet) {
            output.line(shredlist::kTrashIsEmpty);
        }
        JobRecorder recorder(options, "shred-trash", method, options.verify);
        return recorder.Finish(ending, output);
    }
    ShredRequest request;
    request.present = trash.entries();
    request.question = shredlist::kShredTrashQuestion;
    // The lambda holds `trash` by reference; ShredPresent uses it and returns before ShredTrash
    // does, so `trash` outlives every call.
    request.whatGoes = [&trash](const shredlist::JobSurvey& survey) {
        return trash.Text(survey.bytes());
    };
    request.job = "shred-trash";
    request.kind = "trash";
    request.incomplete = ending != kExitDone;
    const int status = ShredPresent(options, console, method, std::move(request));
    // Called whatever the shred's status, after the job has run.
    platform::TrashChanged(trash.folders());
    return status;
}

// A drive of the command line: "E", "E:", "E:\" (any letter case), or the
// mount point a drive letter stands for.
char DriveLetter(const std::string& operand, const std::vector<freespace::OfferedDrive>& offered) {
    // The letter forms are "e", "E:", "e:\" and "E:/"; "d:" gives 'D', while "ab" fails the test
    // and is looked up as a mount point.
    if (operand.empty()) {
        throw UsageError("an empty drive name");
    }
    const bool letterForm =
        std::isalpha(static_cast<unsigned char>(operand[0])) &&
        (operand.size() == 1 ||
         (operand[1] == ':' &&
          (operand.size() == 2 ||
           (operand.size() == 3 && (operand[2] == '\\' || operand[2] == '/')))));
    char letter = '\0';
    if (letterForm) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(operand[0])));
    } else {
        // Compared without a trailing separator: "/media/stick/" is "/media/stick".
        const auto normal = [](const fs::path& path) {
            const fs::path absolute = Absolute(path).lexically_normal();
            return absolute.has_filename() ? absolute : absolute.parent_path();
        };
        const fs::path wanted = normal(platform::nativeTextToPath(operand));
        // Each offered drive whose root matches sets the letter, so the last match in `offered`
        // wins.
        for (const freespace::OfferedDrive& drive : offered) {
            const auto root = platform::DriveRootPath(drive.letter);
            if (root && normal(*root) == wanted) {
                letter = drive.letter;
            }
        }
        if (letter == '\0') {
            throw UsageError("no drive is mounted at '" + Printable(operand) + "'");
        }
    }
    // A letter form is checked here too: "Z" with no offered Z drive is a usage error.
    const bool isOffered = std::any_of(offered.begin(), offered.end(),
                                       [&](const auto& drive) { return drive.letter == letter; });
    if (!isOffered) {
        throw UsageError(std::string("drive ") + letter +
                         ": is not a fixed or removable drive here");
    }
    return letter;
}

int WipeFree(const Options& options, Console& console) {
    ConsoleOutput output(console.out, console.error, false);
    platform::Registry& registry = app::ProgramRegistry();
    app::ReadShellSettings(registry);
    const std::int32_t method = ChosenMethod(options);
    WarnOfUnreadableSettings(method, output);
    sysinfo::TtvAPIThing information;
    // Only the drives OfferedDrives returns are accepted by DriveLetter.
    const auto offered = freespace::OfferedDrives(information.LogicalDrives(), information);
    // The set sorts and merges operands: "e", "E:" and "E:\" give one "E", and "F E" gives "EF".
    std::set<char> letters;
    for (const std::string& operand : options.operands) {
        letters.insert(DriveLetter(operand, offered));
    }
    const std::string drives(letters.begin(), letters.end());

    const wipe::WipeMethodInfo& info = *wipe::FindWipeMethod(method);
    std::uint64_t freeBytes = 0;
    std::string names;
    for (const char letter : drives) {
        // A drive whose free space cannot be read adds nothing to the estimate.
        if (const auto space = platform::GetDiskFreeSpaceEx(letter)) {
            freeBytes += space->freeToCaller;
        }
        const auto root = platform::DriveRootPath(letter);
        names += std::string(names.empty() ? "" : ", ") + letter + ":\\" +
                 (root ? " (" + Printable(platform::pathToNativeText(*root)) + ")" : "");
    }
    if (!options.quiet) {
        output.line("Wipe method: " + std::string(info.listText));
        // The estimate combines the free bytes of all drives, the method's pass count and the
        // stored write rate.
        output.line(freespace::EstimateText(freeBytes, freespace::FillPassCount(method),
                                            freespace::StoredWriteRate(registry)));
        for (const char letter : drives) {
            if (const std::string reach = freespace::DriveReachText(letter); !reach.empty()) {
                output.line("note: " + reach);
            }
        }
        if (options.clearChangeJournal) {
            output.line(
                "After the wipe, the change journal ($UsnJrnl) of each NTFS drive is "
                "deleted and made again.");
        }
    }
    // The stored confirmation setting is passed as true here, so a free-space wipe is always asked
    // about unless --yes is given.
    if (auto status =
            Confirm(options, true, "Wipe the free space of " + names + "?", console, output)) {
        return *status;
    }
    if (console.catchInterrupts != nullptr) {
        console.catchInterrupts();
    }
    // Made only after the user agreed.
    JobRecorder recorder(options, "wipe-free", method, false);
    std::vector<fs::path> roots;
    // A drive without a root path is left out of the drives the recorder lists.
    for (const char letter : drives) {
        if (const auto root = platform::DriveRootPath(letter)) {
            roots.push_back(*root);
        }
    }
    recorder.AddDrivesUnder(roots);
    // Finish receives RunWipe's status and gives the final exit status.
    return recorder.Finish(RunWipe(drives, method, options, console, &recorder), output);
}

// The disk wiper over `drives`, with the console as its window; the exit
// status.
int RunWipe(const std::string& drives, std::int32_t method, const Options& options,
            Console& console, JobRecorder* recorder) {
    platform::Registry& registry = app::ProgramRegistry();
    const ProgressMode mode = ModeFor(options, console);
    ConsoleOutput live(console.out, console.error, mode == ProgressMode::Live, console.columns);
    ConsoleWipeWindow window(live, mode, platform::systemClock(), kProgram);
    // The wiper is handed this queue, and this thread runs it with window.ended() as the end test
    // and the lambda as a step repeated every 100 ms.
    StepQueue windowThread;
    freespace::DiskWiperServices services;
    services.registry = &registry;
    // Trim and cluster tips come from the option or the stored setting; the change journal is
    // cleared only when asked on the command line.
    services.trimAfterFill = options.trim || common::ActiveSettings.TrimFreeSpace;
    services.clusterTips = options.clusterTips || common::ActiveSettings.WipeClusterTips;
    services.clearChangeJournal = options.clearChangeJournal;
    const freespace::WipeRun run =
        freespace::TDiskWiper::Start(drives, method, window, windowThread, std::move(services));
    // The count at start is the baseline, so only interrupts during the wipe count; the first rise
    // requests a stop and prints once, and later rises only move the baseline.
    int interruptsSeen = console.interruptCount ? console.interruptCount() : 0;
    windowThread.runUntil(
        [&] { return window.ended(); },
        [&] {
            if (console.interruptCount != nullptr && console.interruptCount() != interruptsSeen) {
                interruptsSeen = console.interruptCount();
                if (!window.StopRequested()) {
                    window.requestStop();
                    live.errorLine(std::string(kProgram) +
                                   ": stopping; the temporary files are being removed");
                }
            }
            window.tick();
        },
        std::chrono::milliseconds(100));
    // The thread ends right after its last step; it must not outlive the
    // window and the queue it used.
    run.wait();
    if (recorder != nullptr) {
        RecordWipe(window, *recorder);
    }
    // Any warning from the wipe makes the run incomplete.
    return window.warnings() > 0 ? kExitIncomplete : kExitDone;
}

// Each drive's free space as an entry of the report: wiped, or why not
// (the run's warnings, which name their drive).
void RecordWipe(const ConsoleWipeWindow& window, JobRecorder& recorder) {
    // Warnings are joined with "; ", so "a" and "b" give "a; b", and each failed drive gets the
    // whole joined text.
    std::string warnings;
    for (const std::string& line : window.WarningLines()) {
        warnings += (warnings.empty() ? "" : "; ") + line;
    }
    for (const ConsoleWipeWindow::DriveResult& result : window.DriveResults()) {
        report::EntryRecord entry;
        entry.path = platform::DriveRootPath(result.letter).value_or(fs::path());
        entry.kind = "free-space";
        // A negative byte count is clamped to 0 before the conversion to unsigned.
        entry.bytesWritten =
            static_cast<std::uint64_t>(std::max<std::int64_t>(result.bytesWritten, 0));
        // A requested stop marks every drive Kept with "cancelled by the user", even a wiped one;
        // otherwise an unwiped drive is Failed, and a wiped drive keeps the EntryRecord's own
        // outcome.
        if (!result.wiped || window.StopRequested()) {
            entry.outcome =
                window.StopRequested() ? report::Outcome::Kept : report::Outcome::Failed;
            entry.reasonText = window.StopRequested() ? "cancelled by the user" : warnings;
        }
        recorder.AddEntry(std::move(entry));
    }
}

// Any drive type other than Removable is shown as "fixed".
const char* TypeName(platform::DriveType type) {
    return type == platform::DriveType::Removable ? "removable" : "fixed";
}

int ListDrives(Console& console) {
    sysinfo::TtvAPIThing information;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> remnants;  // below the table: what file systems keep
    for (const freespace::OfferedDrive& drive :
         freespace::OfferedDrives(information.LogicalDrives(), information)) {
        const auto root = platform::DriveRootPath(drive.letter);
        const auto space = platform::GetDiskFreeSpaceEx(drive.letter);
        // Storage facts are looked up only for drives with a root path, and show "-" otherwise.
        const auto facts = root ? platform::StorageFactsOf(*root) : std::nullopt;
        // Nine columns per row, matching the nine widths below.
        rows.push_back({std::string(1, drive.letter) + ":",
                        root ? Printable(platform::pathToNativeText(*root)) : "-",
                        TypeName(drive.type), Printable(drive.caption),
                        drive.fileSystem.empty() ? "-" : Printable(drive.fileSystem),
                        space ? freespace::SizeText(space->freeToCaller) + " free" : "no medium",
                        facts ? wipe::MediumText(facts->medium) : "-",
                        facts ? "overwrites " + wipe::OverwriteText(*facts) : "-",
                        facts ? (facts->discard ? "trim" : "no trim") : "-"});
        if (facts) {
            const std::string below =
                facts->keptBelow.empty() ? "" : facts->keptBelow + ": old data stays there";
            // Up to four caveats per drive, empty ones skipped, each printed below the table with
            // its drive letter.
            for (std::string caveat : {wipe::KeptDataCaveat(*facts), wipe::RemnantsCaveat(*facts),
                                       below, wipe::NtfsRecordsCaveat(*facts)}) {
                if (!caveat.empty()) {
                    remnants.push_back(std::string(1, drive.letter) + ": " + caveat + ".");
                }
            }
        }
    }
    // Each width is the longest cell of its column over all rows.
    std::vector<std::size_t> widths(9, 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                // Each column is padded to its width plus two spaces; the last is not, so no line
                // ends in spaces.
                line += std::string(widths[i] - row[i].size() + 2, ' ');
            }
        }
        console.out << line << '\n';
    }
    for (const std::string& remnant : remnants) {
        console.out << remnant << '\n';
    }
    return kExitDone;
}

// The file managers' menus are the qnshell helper's, found where it lies
// beside this program (or in its installed place).
int FileManagerMenus(const Options& options, Console& console) {
    // Without an operand the helper is asked for its status; any operand other than "on" or "off"
    // is also mapped to --status.
    const std::string what = options.operands.empty() ? "status" : options.operands[0];
    const fs::path helper = app::HelperBeside(platform::executablePath().parent_path());
    // Flushed first, so anything already written comes before the helper's own output.
    console.out.flush();
    const int status = platform::runToEnd(helper, {what == "on"    ? "--register"
                                                   : what == "off" ? "--unregister"
                                                                   : "--status"});
    // A negative status means the helper could not be run at all; a nonzero exit from it is also
    // incomplete.
    if (status < 0) {
        console.error << kProgram << ": cannot run " << Quoted(helper) << '\n';
        return kExitIncomplete;
    }
    return status == 0 ? kExitDone : kExitIncomplete;
}

int ListMethods(Console& console) {
    for (const wipe::WipeMethodInfo& method : wipe::WipeMethods()) {
        // The method's own number indexes kMethodNames and starts the row.
        const auto index = static_cast<std::size_t>(method.method);
        std::string name(kMethodNames[index]);
        std::string text(method.listText);
        // resize pads short names and texts with spaces and cuts longer ones, keeping the columns
        // at 10 and 40 characters.
        name.resize(10, ' ');
        text.resize(40, ' ');
        console.out << index << "  " << name << text << method.passes.size()
                    << (method.passes.size() == 1 ? " pass" : " passes") << '\n';
    }
    return kExitDone;
}

}  // namespace

// DriveLetter applied to the drives offered right now; it throws UsageError in the same cases.
char OfferedDriveLetter(const std::string& operand) {
    sysinfo::TtvAPIThing information;
    return DriveLetter(operand, freespace::OfferedDrives(information.LogicalDrives(), information));
}

namespace {

// A Free-space wipe that was killed left a file-system reserve released or
// its temporary files filling a drive: put right now, and said.
void RecoverInterruptedWipes(Console& console) {
    // Reserves and tip sizes are put back first, then each temporary folder left is removed, every
    // outcome said on standard error.
    freespace::WipeJournal journal(app::ProgramRegistry());
    for (const std::string& line : journal.RestoreReserves()) {
        console.error << kProgram << ": " << line << '\n';
    }
    for (const std::string& line : journal.RestoreTipSizes()) {
        console.error << kProgram << ": " << line << '\n';
    }
    for (const fs::path& folder : journal.LeftTemporaryFolders()) {
        freespace::TempFolderLeftovers left;
        const bool removed = journal.RemoveLeftTemporaryFolder(folder, &left);
        console.error << kProgram << ": "
                      << (removed ? "removed the temporary files an interrupted Free-space wipe "
                                    "left in "
                                  : "cannot remove the temporary files an interrupted "
                                    "Free-space wipe left in ")
                      << Quoted(folder);
        if (removed && !left.empty()) {
            console.error << "; " << freespace::LeftText(left);
        }
        console.error << '\n';
    }
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, Console& console) {
    try {
        const Options options = ParseArguments(arguments);
        // Every command but help recovers first, including drives and methods.
        if (options.command != Command::Help) {
            RecoverInterruptedWipes(console);
        }
        // Each case returns, so the final return is reached only for a Command value the switch
        // does not list.
        switch (options.command) {
            case Command::Help:
                console.out << HelpText();
                return kExitDone;
            case Command::Shred:
                return Shred(options, console);
            case Command::WipeFree:
                return WipeFree(options, console);
            case Command::ShredTrash:
                return ShredTrash(options, console);
            case Command::Report:
                return ReportCommand(options, console);
            case Command::Schedule:
                return ScheduleCommand(options, console);
            case Command::Drives:
                return ListDrives(console);
            case Command::Methods:
                return ListMethods(console);
            case Command::Menus:
                return FileManagerMenus(options, console);
        }
    } catch (const UsageError& error) {
        // A usage error gets the --help hint and kExitUsage; any other std::exception gives
        // kExitIncomplete.
        console.error << kProgram << ": " << error.what() << " (see " << kProgram << " --help)\n";
        return kExitUsage;
    } catch (const std::exception& error) {
        console.error << kProgram << ": " << error.what() << '\n';
        return kExitIncomplete;
    }
    return kExitUsage;
}

}  // namespace quenlo::cli
