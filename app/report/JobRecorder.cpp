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

bool Exists(const fs::path& path) {
    return platform::systemFileSystem().getAttributes(path) != platform::InvalidFileAttributes;
}

}  // namespace

RecorderSetup SettingsSetup(const std::string& job, std::int32_t method, bool verified) {
    RecorderSetup setup;
    setup.job = job;
    setup.tool = "quenlo";
    setup.method = method;
    setup.verified = verified;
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
    info = info != nullptr ? info : wipe::FindWipeMethod(wipe::kDefaultWipeMethod);
    report_.methodId =
        std::string(wipe::kWipeMethodShortNames[static_cast<std::size_t>(info->method)]);
    report_.methodName = info->listText;
    report_.passes = static_cast<int>(info->passes.size());
    report_.verified = setup.verified;
    write_.names = setup.names;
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
        const auto facts = platform::StorageFactsOf(path);
        if (!facts) {
            continue;
        }
        const auto drive = platform::DriveOfPath(facts->mountPoint);
        const std::string name =
            drive ? platform::DriveName(*drive) : platform::pathToNativeText(facts->mountPoint);
        if (std::any_of(report_.drives.begin(), report_.drives.end(),
                        [&](const auto& known) { return known.name == name; })) {
            continue;
        }
        DriveRecord record{name, facts->fileSystem, wipe::MediumText(facts->medium), {}};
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
    if (!wanted()) {
        return;
    }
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
            if (below.size() > prefix.size() && below.compare(0, prefix.size(), prefix) == 0) {
                return platform::pathToNativeText(notShredded[i].filename()) +
                       " beneath it stayed: " + reasons[i];
            }
        }
        return "it is still there after the job";
    };
    const auto& entries = survey.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const shredlist::SurveyedEntry& entry = entries[i];
        if (entry.duplicate) {
            continue;
        }
        EntryRecord record;
        record.path = entry.path;
        record.kind = !kind.empty() ? kind : entry.folder ? "folder" : "file";
        record.bytesWritten = i < job.EntryBytes().size() ? job.EntryBytes()[i] : 0;
        if (!entry.refusal.empty()) {
            record.outcome = Outcome::Refused;
            record.reasonText = entry.refusal;
        } else if (Exists(entry.path)) {
            record.outcome = cancelled ? Outcome::Kept : Outcome::Failed;
            record.reasonText = cancelled ? "cancelled by the user" : reasonFor(entry.path);
        }
        report_.entries.push_back(std::move(record));
    }
}

std::string JobRecorder::Finish(int exitStatus) {
    if (!wanted()) {
        return "";
    }
    report_.ended = std::chrono::system_clock::now();
    report_.exitStatus = exitStatus;
    std::string error;
    std::error_code made;
    fs::create_directories(file_.parent_path(), made);  // a report folder is made at first use
    WriteReport(file_, report_, write_, error);
    return error;
}

}  // namespace quenlo::report
