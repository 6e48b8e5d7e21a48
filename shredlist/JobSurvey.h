#pragma once

// What a Shred job is about to destroy, looked at once before it starts: the
// question shows it, the progress counts it, and the job walks the trees it
// found instead of searching them again. Entries that are refused for what
// they are (the root of a file system, a mount point) are never searched, and
// an entry listed twice is shredded once.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "shredlist/FileSearch.h"

namespace quenlo::shredlist {

struct SurveyedEntry {
    std::filesystem::path path;  // as listed, without trailing separators
    // The entry as the folder that holds it showed it; empty when it could not
    // be looked at (`error` says why).
    std::optional<platform::FindData> seen;
    std::error_code error;
    // Why the entry is not shredded at all ("the root of a file system");
    // empty when it is.
    std::string refusal;
    // The same entry was listed before: it is shredded there, once.
    bool duplicate = false;
    bool folder = false;
    FileSearchResult tree;  // a folder's contents, as searched
};

class JobSurvey {
public:
    JobSurvey() = default;
    JobSurvey(const std::vector<std::filesystem::path>& paths, platform::FileSystem& files);

    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    std::vector<SurveyedEntry>& entries() { return entries_; }
    const std::vector<SurveyedEntry>& entries() const { return entries_; }

    // Totals over everything that will be shredded: files (links and other
    // entries that are not folders included), folders (listed ones and those
    // beneath them) and the files' bytes.
    std::int64_t files() const { return files_; }
    std::int64_t folders() const { return folders_; }
    std::uint64_t bytes() const { return bytes_; }
    // The listed entries that will be shredded (not refused, not repeated).
    std::int64_t items() const { return items_; }
    // Named streams on NTFS (of the files and of the folders), counted for
    // the question.
    std::int64_t namedData() const { return namedData_; }
    bool anyFolder() const { return folders_ > 0; }
    // What went, as the end of a job says it: "2 items", or "1 item (18
    // files)" when listed folders held files.
    std::string ItemsText() const;

    // How many of the names of the file `identity` the job holds and has not
    // dealt with yet (1 for a file with one name); TookName counts one off.
    std::uint32_t NamesInJob(const platform::EntryIdentity& identity) const;
    void TookName(const platform::EntryIdentity& identity);

    // The lines shown below a question: the totals, then the first few
    // listed entries, a folder with what it holds.
    std::string Text() const;

private:
    void Count(const platform::EntryIdentity& identity, std::uint32_t links);

    std::vector<std::filesystem::path> paths_;
    std::vector<SurveyedEntry> entries_;
    std::int64_t files_ = 0;
    std::int64_t folders_ = 0;
    std::uint64_t bytes_ = 0;
    std::int64_t items_ = 0;
    std::int64_t namedData_ = 0;
    std::map<platform::EntryIdentity, std::uint32_t> names_;
};

// True for the root of a file system: "/" (or a drive's root), or a folder on
// which another file system is mounted.
bool IsFileSystemRoot(const std::filesystem::path& path, platform::FileSystem& files);

}  // namespace quenlo::shredlist
