#pragma once

// Collects the report of a job as it runs (quenlo-cli's --report and
// --report-dir, the windows' "Keep a report of each job"): the method, the
// drives under the job with every caveat the storage has, what came of each
// entry, the times and the exit status; written when the job ends.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/report/JobReport.h"
#include "shredlist/ShredJob.h"

namespace quenlo::report {

struct RecorderSetup {
    std::string job;  // "shred", "wipe-free", "shred-trash"
    std::string tool = "quenlo-cli";
    std::int32_t method = 2;
    bool verified = false;
    bool scheduled = false;
    // The report's file, or a folder a new file is made in; neither: no report.
    std::filesystem::path file;
    std::filesystem::path folder;
    bool names = false;
};

// The windows' setup: a report in ActiveSettings.ReportFolder when
// ActiveSettings.KeepReports is on, else none.
RecorderSetup SettingsSetup(const std::string& job, std::int32_t method, bool verified);

class JobRecorder {
public:
    explicit JobRecorder(const RecorderSetup& setup);

    bool wanted() const { return !file_.empty(); }
    // The drive of each path (once), with what its storage keeps out of reach.
    void AddDrivesUnder(const std::vector<std::filesystem::path>& paths);
    // What came of each entry the job was given (an entry given twice,
    // once); `kind` names the entries ("file"/"folder" when empty: each by
    // what it was).
    void AddShredJob(const shredlist::ShredJob& job, const std::string& kind = "");
    void AddEntry(EntryRecord entry) { report_.entries.push_back(std::move(entry)); }
    // Writes the report with the job's exit status (when one is wanted);
    // what went wrong in words, else empty.
    std::string Finish(int exitStatus);
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    JobReport report_;
    WriteOptions write_;
};

}  // namespace quenlo::report
