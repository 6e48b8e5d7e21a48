/*
 * Collects a job's report while the job runs and writes it when the job ends. The constructor
 * fixes the job name, the method, the verification flag and the start time, and it picks the
 * output file. AddDrivesUnder and AddShredJob (or AddEntry) fill the drive and entry lists. Finish
 * then stamps the end time and exit status and writes the report. When neither a report file nor a
 * report folder was given, file_ stays empty and Finish writes nothing.
 */
#include "app/cli/JobRecorder.h"

#include <algorithm>

#include "app/cli/Commands.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Storage.h"
#include "wipe/StorageCaveats.h"
#include "wipe/WipeMethods.h"

namespace quenlo::cli {
namespace {

namespace fs = std::filesystem;

// A path counts as present only when the file system returns attributes for it; any failure to
// read them reads as absent.
bool Exists(const fs::path& path) {
    return platform::systemFileSystem().getAttributes(path) != platform::InvalidFileAttributes;
}

}  // namespace

JobRecorder::JobRecorder(const Options& options, std::string job, std::int32_t method,
                         bool verified) {
    report_.job = std::move(job);
    report_.scheduled = options.scheduled;
    report_.started = std::chrono::system_clock::now();
    const wipe::WipeMethodInfo& info = *wipe::FindWipeMethod(method);
    report_.methodId = std::string(kMethodNames[static_cast<std::size_t>(method)]);
    report_.methodName = info.listText;
    report_.passes = static_cast<int>(info.passes.size());
    report_.verified = verified;
    write_.names = options.reportNames;
    // An explicit report file wins over a report folder. In the folder the name comes from the job
    // and its start time, so this step must follow the assignment of started above.
    if (!options.reportFile.empty()) {
        file_ = platform::nativeTextToPath(options.reportFile);
    } else if (!options.reportDir.empty()) {
        file_ = platform::nativeTextToPath(options.reportDir) /
                report::ReportFileName(report_.job, report_.started);
    }
}

void JobRecorder::AddDrivesUnder(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        // A path whose storage facts cannot be found adds no drive and raises no error.
        const auto facts = platform::StorageFactsOf(path);
        if (!facts) {
            continue;
        }
        const auto drive = platform::DriveOfPath(facts->mountPoint);
        // A path on no known drive is named by its mount point. That name is also the key for
        // leaving out drives already listed, so two paths on one drive give one record.
        const std::string name =
            drive ? platform::DriveName(*drive) : platform::pathToNativeText(facts->mountPoint);
        if (std::any_of(report_.drives.begin(), report_.drives.end(),
                        [&](const auto& known) { return known.name == name; })) {
            continue;
        }
        report::DriveRecord record{name, facts->fileSystem, wipe::MediumText(facts->medium), {}};
        // Each caveat check may return empty text for storage it does not concern. Empty caveats
        // and repeats are dropped, and the rest keep the order in which they are asked.
        for (std::string caveat :
             {wipe::KeptDataCaveat(*facts), wipe::ShredCaveat(*facts), wipe::RemnantsCaveat(*facts),
              wipe::FreeSpaceCaveat(*facts), wipe::NtfsRecordsCaveat(*facts)}) {
            if (!caveat.empty() && std::find(record.caveats.begin(), record.caveats.end(),
                                             caveat) == record.caveats.end()) {
                record.caveats.push_back(caveat);
            }
        }
        report_.drives.push_back(std::move(record));
    }
}

void JobRecorder::AddShredJob(const shredlist::ShredJob& job, const shredlist::JobSurvey& survey,
                              bool cancelled, const std::string& kind) {
    const auto& notShredded = job.NotShredded();
    const auto& reasons = job.NotShreddedReasons();
    // The reason the job gave for the entry itself, else for the first thing
    // beneath it that stayed.
    const auto reasonFor = [&](const fs::path& path) -> std::string {
        for (std::size_t i = 0; i < notShredded.size(); ++i) {
            if (notShredded[i] == path) {
                return reasons[i];
            }
        }
        const std::string prefix = platform::pathToNativeText(path);
        for (std::size_t i = 0; i < notShredded.size(); ++i) {
            const std::string below = platform::pathToNativeText(notShredded[i]);
            // Matches by text prefix. For a folder C:\a, a remaining C:\a\b.txt gives "b.txt
            // beneath it stayed: " followed by its reason.
            if (below.size() > prefix.size() && below.compare(0, prefix.size(), prefix) == 0) {
                return platform::pathToNativeText(notShredded[i].filename()) +
                       " beneath it stayed: " + reasons[i];
            }
        }
        // Reached only when the entry is still present yet the job listed neither it nor anything
        // under it.
        return "it is still there after the job";
    };
    const auto& entries = survey.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const shredlist::SurveyedEntry& entry = entries[i];
        // Duplicates get no record, but the index still advances, so byte counts stay paired with
        // survey positions.
        if (entry.duplicate) {
            continue;
        }
        report::EntryRecord record;
        record.path = entry.path;
        record.kind = !kind.empty() ? kind : entry.folder ? "folder" : "file";
        // Bytes written are looked up by survey index; an entry beyond the job's list gets zero.
        record.bytesWritten = i < job.EntryBytes().size() ? job.EntryBytes()[i] : 0;
        // A refusal outranks existence. An entry that is gone and was not refused keeps the
        // outcome and reason that an EntryRecord starts with.
        if (!entry.refusal.empty()) {
            record.outcome = report::Outcome::Refused;
            record.reasonText = entry.refusal;
        } else if (Exists(entry.path)) {
            // A cancelled job marks every entry still present as Kept rather than Failed.
            record.outcome = cancelled ? report::Outcome::Kept : report::Outcome::Failed;
            record.reasonText = cancelled ? "cancelled by the user" : reasonFor(entry.path);
        }
        report_.entries.push_back(std::move(record));
    }
}

int JobRecorder::Finish(int exitStatus, ConsoleOutput& output) {
    // With no report wanted, the status passes through untouched and no end time is stamped.
    if (!wanted()) {
        return exitStatus;
    }
    report_.ended = std::chrono::system_clock::now();
    report_.exitStatus = exitStatus;
    std::string error;
    // A failed write is reported on the error stream and turns any status, even success, into
    // kExitIncomplete.
    if (!report::WriteReport(file_, report_, write_, error)) {
        output.errorLine("quenlo-cli: the report was not written: " + error);
        report_.exitStatus = kExitIncomplete;
        return kExitIncomplete;
    }
    return exitStatus;
}

}  // namespace quenlo::cli
