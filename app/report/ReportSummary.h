#pragma once

// Totals over many job reports, per host and overall, with every entry that
// was not destroyed listed: what an operator of many machines reads after a
// round of jobs.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quenlo::report {

struct ReadReportFile {
    std::filesystem::path file;
    nlohmann::json report;
};

// The summary as text: a table (host, jobs, entries by outcome, bytes
// written, jobs that did not end with 0), a line "All", then the failures.
std::string SummaryText(const std::vector<ReadReportFile>& reports);

}  // namespace quenlo::report
