#pragma once

// What a job of quenlo-cli reports (--report FILE, --report-dir DIR): the
// method, the drives under the job with every caveat the storage has, what
// came of each entry, the times and the exit status; written when the job
// ends, the writing's failure said and counted as the job's.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cli/CliOptions.h"
#include "app/cli/ConsoleOutput.h"
#include "app/report/JobReport.h"
#include "shredlist/ShredJob.h"

namespace quenlo::cli {

class JobRecorder {
public:
    JobRecorder(const Options& options, std::string job, std::int32_t method, bool verified);

    bool wanted() const { return !file_.empty(); }
    // The drive of each path (once), with what its storage keeps out of reach.
    void AddDrivesUnder(const std::vector<std::filesystem::path>& paths);
    // What came of each entry the job was given; `kind` names the entries
    // ("file"/"folder" when empty: each by what it was).
    void AddShredJob(const shredlist::ShredJob& job, const shredlist::JobSurvey& survey,
                     bool cancelled, const std::string& kind = "");
    void AddEntry(report::EntryRecord entry) { report_.entries.push_back(std::move(entry)); }
    // Writes the report (when one is wanted); returns the exit status the
    // command ends with: incomplete when the report could not be written.
    int Finish(int exitStatus, ConsoleOutput& output);

private:
    std::filesystem::path file_;
    report::JobReport report_;
    report::WriteOptions write_;
};

}  // namespace quenlo::cli
