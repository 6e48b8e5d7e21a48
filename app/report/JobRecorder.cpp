/*
 * Turns a job's setup and results into a JobReport and hands it to WriteReport. The constructor
 * fixes the file, the method and the start time. AddDrivesUnder and AddShredJob then append to the
 * report while the job runs, and Finish stamps the end and writes the file. All three of those
 * return at once when no file was named, so callers can use a recorder whether or not a report is
 * wanted.
 */
#include "app/report/JobRecorder.h"

#include <algorithm>

#include "common/ActiveSettings.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Storage.h"
#include "wipe/StorageCaveats.h"
#include "wipe/WipeMethods.h"

namespace quenlo::report {
namespace {

namespace fs = std::filesystem;

// Reports any result other than the three named ones, Failed included, as failed.
Outcome ReportedOutcome(shredlist::EntryResult result) {
    switch (result) {
        case shredlist::EntryResult::Shredded:
            return Outcome::Shredded;
        case shredlist::EntryResult::Kept:
            return Outcome::Kept;
        case shredlist::EntryResult::Refused:
            return Outcome::Refused;
        case shredlist::EntryResult::Failed:
            break;
    }
    return Outcome::Failed;
}

}  // namespace

RecorderSetup SettingsSetup(const std::string& job, std::int32_t method, bool verified) {
    RecorderSetup setup;
    setup.job = job;
    setup.tool = "quenlo";
    setup.method = method;
    setup.verified = verified;
    // Leaves both file and folder empty when reports are off or no folder is set, which makes
    // wanted() false.
    if (common::ActiveSettings.KeepReports && !common::ActiveSettings.ReportFolder.empty()) {
        setup.folder = platform::nativeTextToPath(common::ActiveSettings.ReportFolder);
    }
    return setup;
}

JobRecorder::JobRecorder(const RecorderSetup& setup) {
    report_.job = setup.job;
    report_.tool = setup.tool;
    report_.scheduled = setup.scheduled;
    report_.started = std::chrono::system_clock::now();
    const wipe::WipeMethodInfo* info = wipe::FindWipeMethod(setup.method);
    // Falls back to the default method for an unknown method id, so the report still names a
    // method.
    info = info != nullptr ? info : wipe::FindWipeMethod(wipe::kDefaultWipeMethod);
    // Looks up the short name using the method's enum value as an index.
    report_.methodId =
        std::string(wipe::kWipeMethodShortNames[static_cast<std::size_t>(info->method)]);
    report_.methodName = info->listText;
    report_.passes = static_cast<int>(info->passes.size());
    report_.verified = setup.verified;
    write_.names = setup.names;
    // An explicit file wins over a folder. Inside a folder, the file name is built from the job
    // and the start time recorded just above.
    if (!setup.file.empty()) {
        file_ = setup.file;
    } else if (!setup.folder.empty()) {
        file_ = setup.folder / ReportFileName(report_.job, report_.started);
    }
}

void JobRecorder::AddDrivesUnder(const std::vector<fs::path>& paths) {
    if (!wanted()) {
        return;
    }
    for (const fs::path& path : paths) {
        // A path whose storage cannot be examined adds no drive.
        const auto facts = platform::StorageFactsOf(path);
        if (!facts) {
            continue;
        }
        const auto drive = platform::DriveOfPath(facts->mountPoint);
        const std::string name =
            drive ? platform::DriveName(*drive) : platform::pathToNativeText(facts->mountPoint);
        // Drives are matched by name, so several paths on one drive give a single record.
        if (std::any_of(report_.drives.begin(), report_.drives.end(),
                        [&](const auto& known) { return known.name == name; })) {
            continue;
        }
        DriveRecord record{name, facts->fileSystem, wipe::MediumText(facts->medium), {}};
        for (std::string caveat :
             {wipe::KeptDataCaveat(*facts), wipe::ShredCaveat(*facts), wipe::RemnantsCaveat(*facts),
              wipe::FreeSpaceCaveat(*facts), wipe::NtfsRecordsCaveat(*facts)}) {
            // Drops empty caveats, and keeps identical texts from different checks only once.
            if (!caveat.empty() && std::find(record.caveats.begin(), record.caveats.end(),
                                             caveat) == record.caveats.end()) {
                record.caveats.push_back(caveat);
            }
        }
        report_.drives.push_back(std::move(record));
    }
}

void JobRecorder::AddShredJob(const shredlist::ShredJob& job, const std::string& kind) {
    if (!wanted()) {
        return;
    }
    for (const shredlist::EntryOutcome& outcome : job.Outcomes()) {
        // Skips outcomes marked duplicate, so the totals count each entry once.
        if (outcome.duplicate) {
            continue;
        }
        EntryRecord record;
        record.path = outcome.path;
        // A non-empty kind replaces the per-entry choice between file and folder.
        record.kind = !kind.empty() ? kind : outcome.folder ? "folder" : "file";
        record.bytesWritten = outcome.bytes;
        record.outcome = ReportedOutcome(outcome.result);
        record.reasonText = outcome.reason;
        report_.entries.push_back(std::move(record));
    }
}

std::string JobRecorder::Finish(int exitStatus) {
    if (!wanted()) {
        return "";
    }
    // The end time and exit status are set only here, so a report is complete only once Finish
    // runs.
    report_.ended = std::chrono::system_clock::now();
    report_.exitStatus = exitStatus;
    std::string error;
    WriteReport(file_, report_, write_, error);  // a report folder is made at first use
    return error;
}

}  // namespace quenlo::report
