/*
 * Turns a JobReport into the versioned JSON report and reads one back. ToJson builds the document
 * and WriteReport saves it whole under a .part name before putting it in place. ReportFileName
 * makes the default name, and ReadReport loads a saved report and checks it. Entry paths are
 * written as plain text only when names are wanted; otherwise each becomes a salted SHA-256 id and
 * the salt is stored in the report. Totals are recomputed from the entries at every write, and
 * times are written in UTC to the second.
 */
#include "app/report/JobReport.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstdio>
#include <stdexcept>

#include "app/FileVersion.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "shredlist/JobOutcome.h"
#include "wipe/ShredFile.h"

namespace quenlo::report {
namespace {

namespace fs = std::filesystem;

std::string Hex(const QByteArray& bytes) {
    return bytes.toHex().toStdString();
}

// Draws 16 random bytes from the system generator and returns them as 32 hex digits.
std::string RandomSalt() {
    QByteArray salt(16, '\0');
    for (char& byte : salt) {
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return Hex(salt);
}

// Hashes the salt first, then the path's native text. The same path under the same salt always
// gives the same id.
std::string SaltedHash(const std::string& salt, const fs::path& path) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const std::string text = platform::pathToNativeText(path);
    hash.addData(QByteArray::fromStdString(salt));
    hash.addData(QByteArray::fromStdString(text));
    return "sha256:" + Hex(hash.result());
}

std::string SystemText(std::optional<std::string> text) {
    return text.value_or("");
}

}  // namespace

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Shredded:
            return "shredded";
        case Outcome::Kept:
            return "kept";
        case Outcome::Refused:
            return "refused";
        case Outcome::Failed:
            return "failed";
    }
    // Reached only for a value outside the four enumerators.
    return "failed";
}

std::string Rfc3339(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Splits the time into the day and the time within that day, both floored, so fractions of a
    // second are dropped. For example, 13:05:09.75 prints as 13:05:09.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

nlohmann::ordered_json ToJson(const JobReport& report, const WriteOptions& options) {
    platform::SystemServices& system = platform::systemServices();
    // A salt given by the caller is used as it is, which keeps ids the same across writes;
    // otherwise a fresh salt is drawn on each call.
    const std::string salt = options.salt.empty() ? RandomSalt() : options.salt;
    nlohmann::ordered_json json;
    json["format"] = "quenlo-report";
    json["formatVersion"] = kFormatVersion;
    json["tool"] = {{"name", report.tool}, {"version", app::RunningFileVersionText()}};
    json["host"] = SystemText(system.computerName(256));
    json["user"] = SystemText(system.userName(256));
    json["elevated"] = platform::RunningElevated();
    json["startedBy"] = report.scheduled ? "schedule" : "user";
    json["job"] = report.job;
    json["method"] = {{"id", report.methodId},
                      {"name", report.methodName},
                      {"passes", report.passes},
                      {"verification", report.verified ? "read-back" : "none"}};
    json["started"] = Rfc3339(report.started);
    json["ended"] = Rfc3339(report.ended);
    // Set explicitly so that a job with no drives writes an empty array rather than null.
    json["drives"] = nlohmann::ordered_json::array();
    for (const DriveRecord& drive : report.drives) {
        json["drives"].push_back({{"name", drive.name},
                                  {"fileSystem", drive.fileSystem},
                                  {"medium", drive.medium},
                                  {"caveats", drive.caveats}});
    }
    json["names"] = options.names;
    if (!options.names) {
        json["salt"] = salt;
    }
    // The counter keys match OutcomeName's texts, so each entry increments its own outcome's
    // counter. For example, three entries, two shredded and one failed, give entries 3, shredded 2
    // and failed 1.
    nlohmann::ordered_json totals = {{"entries", 0}, {"shredded", 0}, {"kept", 0},
                                     {"refused", 0}, {"failed", 0},   {"bytesWritten", 0}};
    std::uint64_t bytes = 0;
    json["entries"] = nlohmann::ordered_json::array();
    for (const EntryRecord& entry : report.entries) {
        nlohmann::ordered_json item;
        if (options.names) {
            item["path"] = platform::pathToNativeText(entry.path);
        } else {
            item["id"] = SaltedHash(salt, entry.path);
        }
        item["kind"] = entry.kind;
        item["outcome"] = OutcomeName(entry.outcome);
        // Writes the reason code and text only for entries that were not shredded.
        if (entry.outcome != Outcome::Shredded) {
            item["reason"] = shredlist::ReasonCode(entry.reasonText);
            item["reasonText"] = entry.reasonText;
        }
        item["bytesWritten"] = entry.bytesWritten;
        json["entries"].push_back(std::move(item));
        totals["entries"] = totals["entries"].get<int>() + 1;
        totals[OutcomeName(entry.outcome)] = totals[OutcomeName(entry.outcome)].get<int>() + 1;
        bytes += entry.bytesWritten;
    }
    // Replaces the 0 placeholder with the sum taken as an unsigned 64-bit value.
    totals["bytesWritten"] = bytes;
    json["totals"] = totals;
    json["exitStatus"] = report.exitStatus;
    return json;
}

namespace {

// A report is a few hundred bytes an entry; a job over a million entries
// gives a few hundred megabytes, read whole to be parsed.
constexpr std::size_t kReportLimit = std::size_t{1} << 30;

// Opens `folder`, first making it and any folder above it that is missing.
std::unique_ptr<platform::Folder> OpenMakingFolders(const fs::path& folder,
                                                    std::error_code& error) {
    platform::FileSystem& files = platform::systemFileSystem();
    if (auto open = files.openContainingFolder(folder, error)) {
        return open;
    }
    // On a missing folder, opens its parent (recursively, making it if needed), creates this
    // folder and opens it. Any other error, a root, or a path with no final name (such as one
    // ending in a separator) stops the climb.
    const fs::path name = folder.filename();
    const fs::path above = folder.parent_path();
    if (error != std::errc::no_such_file_or_directory || name.empty() || above == folder) {
        return nullptr;
    }
    auto parent = OpenMakingFolders(above.empty() ? fs::path(".") : above, error);
    // A folder that already exists counts as made, as when another process creates it first.
    if (!parent || (!parent->createDirectory(name, error) && error != std::errc::file_exists)) {
        return nullptr;
    }
    return parent->openChild(name, error);
}

fs::path FolderOf(const fs::path& file) {
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

}  // namespace

bool WriteReport(const fs::path& file, const JobReport& report, const WriteOptions& options,
                 std::string& error) {
    const std::string text = ToJson(report, options).dump(2) + "\n";
    const fs::path name = file.filename();
    fs::path part = name;
    part += ".part";
    std::error_code why;
    // Written whole beside it, then put in its place: never half a report.
    const std::unique_ptr<platform::Folder> folder = OpenMakingFolders(FolderOf(file), why);
    // Creates the .part copy in the report's own folder, so putting it in place is a replace
    // within that folder.
    std::unique_ptr<platform::File> out = folder ? folder->createAlways(part, why) : nullptr;
    std::string unfinished;
    if (out) {
        // Each step runs only if the one before it succeeded, and the copy is put in place only
        // when all three did.
        const bool written = out->write(text.data(), text.size()) && out->flush() && out->close();
        // Takes the replace's error when the write succeeded, else the file's own failure, so the
        // message names the step that failed.
        why = written ? folder->replace(part, name).error() : out->failure();
        if (!why && written) {
            return true;
        }
        out.reset();
        const platform::Change dropped = folder->deleteFile(part);
        // A .part file that is already gone is not reported.
        if (!dropped.done() && dropped.error() != std::errc::no_such_file_or_directory) {
            unfinished = "; its unfinished copy " + platform::pathToNativeText(part) +
                         " could not be removed" + wipe::Because(dropped.error());
        }
    }
    error = "cannot write " + platform::pathToNativeText(file) + wipe::Because(why) + unfinished;
    return false;
}

fs::path ReportFileName(const std::string& job, std::chrono::system_clock::time_point started) {
    std::string stamp = Rfc3339(started);
    // Removes dashes and colons from the stamp, so hh:mm:ss becomes hhmmss and the name avoids
    // ':'.
    std::erase(stamp, '-');
    std::erase(stamp, ':');
    std::string host = SystemText(platform::systemServices().computerName(256));
    // Turns every character other than a letter, digit, '-' or '.' into '_'. For example, a host
    // "lab pc/1" gives "lab_pc_1", and an empty host name is written as "host".
    for (char& c : host) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
        c = plain ? c : '_';
    }
    return platform::nativeTextToPath("quenlo-" + (host.empty() ? "host" : host) + "-" + job + "-" +
                                      stamp + ".json");
}

nlohmann::json ReadReport(const fs::path& file) {
    std::error_code why;
    platform::EntryIdentity read;
    // Reads through the same folder-relative calls as the write, capped at kReportLimit (1 GiB).
    const auto folder = platform::systemFileSystem().openContainingFolder(FolderOf(file), why);
    const auto text =
        folder ? folder->readFile(file.filename(), kReportLimit, read, why) : std::nullopt;
    if (!text) {
        throw std::runtime_error("cannot read " + platform::pathToNativeText(file) +
                                 wipe::Because(why));
    }
    // Parses without exceptions, so a syntax error marks the result as discarded and ends in the
    // same runtime_error naming the file.
    nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.value("format", "") != "quenlo-report") {
        throw std::runtime_error(platform::pathToNativeText(file) + " is not a Quenlo report");
    }
    // Refuses any formatVersion other than kFormatVersion, so reports in another format are not
    // misread.
    if (json.value("formatVersion", 0) != kFormatVersion) {
        throw std::runtime_error(platform::pathToNativeText(file) +
                                 " is a report of another format version");
    }
    return json;
}

}  // namespace quenlo::report
