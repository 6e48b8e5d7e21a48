/*
 * Merges many job reports into one text summary. SummaryText adds each report's "totals" object
 * into a Totals kept per host and into one kept over all hosts, and gathers a line for every entry
 * whose outcome is anything but "shredded". Table then lays out the header, one row per host and
 * the "All" row, and the failure lines or a closing sentence follow. Missing fields never throw:
 * each read falls back to a default.
 */
#include "app/report/ReportSummary.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "freespace/WipeEstimate.h"
#include "platform/PathText.h"

namespace quenlo::report {
namespace {

struct Totals {
    int jobs = 0;
    int incomplete = 0;
    std::int64_t entries = 0;
    std::int64_t shredded = 0;
    std::int64_t kept = 0;
    std::int64_t refused = 0;
    std::int64_t failed = 0;
    std::uint64_t bytes = 0;

    void Add(const nlohmann::json& report) {
        // A report without "totals" reads as an empty object, so each of its figures below adds
        // zero while the job is still counted.
        const nlohmann::json totals = report.value("totals", nlohmann::json::object());
        ++jobs;
        // A report with no "exitStatus" defaults to 1 and so counts as incomplete, the same as a
        // job that ended non-zero.
        incomplete += report.value("exitStatus", 1) != 0 ? 1 : 0;
        entries += totals.value("entries", std::int64_t{0});
        shredded += totals.value("shredded", std::int64_t{0});
        kept += totals.value("kept", std::int64_t{0});
        refused += totals.value("refused", std::int64_t{0});
        failed += totals.value("failed", std::int64_t{0});
        bytes += totals.value("bytesWritten", std::uint64_t{0});
    }
    std::vector<std::string> Row(const std::string& host) const {
        return {host,
                std::to_string(jobs),
                std::to_string(incomplete),
                std::to_string(entries),
                std::to_string(shredded),
                std::to_string(kept),
                std::to_string(refused),
                std::to_string(failed),
                freespace::SizeText(bytes)};
    }
};

// Needs at least one row, since widths come from rows.front(); SummaryText always passes the
// header. Each column is as wide as its longest cell.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // The host left-aligned, the figures right-aligned.
            const std::string pad(widths[i] - row[i].size(), ' ');
            // For example, under the 4-wide "Jobs" header the figure "12" gets two spaces before
            // it.
            line += i == 0 ? row[i] + pad : pad + row[i];
            // Two spaces between columns and none after the last, so lines carry no trailing
            // blanks.
            line += i + 1 < row.size() ? "  " : "";
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace

std::string SummaryText(const std::vector<ReadReportFile>& reports) {
    std::map<std::string, Totals> byHost;
    Totals all;
    std::vector<std::string> failures;
    for (const ReadReportFile& read : reports) {
        const nlohmann::json& report = read.report;
        // Reports without a host are all grouped under "?".
        const std::string host = report.value("host", "?");
        byHost[host].Add(report);
        all.Add(report);
        for (const nlohmann::json& entry : report.value("entries", nlohmann::json::array())) {
            // Kept, refused and failed entries all go into the list below.
            if (entry.value("outcome", "") == "shredded") {
                continue;
            }
            // Reports written with names carry "path"; otherwise the entry's "id" is shown.
            const std::string what =
                entry.contains("path") ? entry.value("path", "") : entry.value("id", "");
            // One line per entry: host, start time, job, outcome, path or id, reason with its
            // reasonText in parentheses, then the report's file name in brackets so the line can
            // be traced back.
            failures.push_back("  " + host + "  " + report.value("started", "") + "  " +
                               report.value("job", "") + "  " + entry.value("outcome", "") + "  " +
                               what + "  " + entry.value("reason", "") + " (" +
                               entry.value("reasonText", "") + ")  [" +
                               platform::pathToNativeText(read.file.filename()) + "]");
        }
    }
    std::vector<std::vector<std::string>> rows = {{"Host", "Jobs", "Incomplete", "Entries",
                                                   "Shredded", "Kept", "Refused", "Failed",
                                                   "Written"}};
    // std::map iterates in key order, so host rows come out sorted by host name, before the "All"
    // row.
    for (const auto& [host, totals] : byHost) {
        rows.push_back(totals.Row(host));
    }
    rows.push_back(all.Row("All"));
    std::string text = Table(rows);
    if (failures.empty()) {
        text += "Every entry of every job was destroyed.\n";
    } else {
        text += "Not destroyed (" + std::to_string(failures.size()) + "):\n";
        for (const std::string& line : failures) {
            text += line + "\n";
        }
    }
    return text;
}

}  // namespace quenlo::report
