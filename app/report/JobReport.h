#pragma once

// The report of one job, written as JSON (docs/report.schema.json, format
// version 1): who ran what, with which method, on which drives, what came
// of each entry, and how the job ended. A report is itself a list of what
// was destroyed, so by default it names no path: each entry is a salted
// SHA-256 of its path (the salt is in the report, so whoever still knows a
// path can show it was among them); paths only when asked for.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quenlo::report {

inline constexpr int kFormatVersion = 1;

enum class Outcome { Shredded, Kept, Refused, Failed };
const char* OutcomeName(Outcome outcome);

struct EntryRecord {
    std::filesystem::path path;
    // "file", "folder", "trash" (an item of a trash or its record),
    // "free-space" (a drive's free space).
    std::string kind = "file";
    Outcome outcome = Outcome::Shredded;
    std::string reasonText;  // as the user read it; empty when shredded
    std::uint64_t bytesWritten = 0;
};

struct DriveRecord {
    std::string name;  // "E:\" on Windows, the mount point on Linux
    std::string fileSystem;
    std::string medium;
    std::vector<std::string> caveats;  // every caveat said of it
};

struct JobReport {
    std::string job;  // "shred", "wipe-free", "shred-trash"
    std::string tool = "quenlo-cli";
    bool scheduled = false;  // started by a schedule, else by the user
    std::string methodId;    // "dod"
    std::string methodName;  // as the windows list it
    int passes = 0;
    bool verified = false;  // every file read back after its last pass
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
    std::vector<DriveRecord> drives;
    std::vector<EntryRecord> entries;
    int exitStatus = 0;
};

// "2026-12-14T01:02:03Z".
std::string Rfc3339(std::chrono::system_clock::time_point time);

struct WriteOptions {
    bool names = false;  // paths in the report, not salted hashes
    std::string salt;    // hex; a random one when empty
};

nlohmann::ordered_json ToJson(const JobReport& report, const WriteOptions& options);

// Writes the report to `file` (replacing it whole, never half-written);
// the error in words on failure.
bool WriteReport(const std::filesystem::path& file, const JobReport& report,
                 const WriteOptions& options, std::string& error);

// A file name for a report in a folder of reports:
// "quenlo-HOST-JOB-20261214T010203Z.json".
std::filesystem::path ReportFileName(const std::string& job,
                                     std::chrono::system_clock::time_point started);

// Reads a report; throws std::runtime_error naming the file and what is wrong.
nlohmann::json ReadReport(const std::filesystem::path& file);

}  // namespace quenlo::report
