/*
 * Looks once at every path a Shred job is given and totals what the job would destroy. The
 * constructor refuses file-system roots, marks repeated entries by identity, and counts a file
 * from what its containing folder shows. A folder is searched through a FolderCursor opened
 * relative to its containing folder, after checking that it is the folder that was seen. Files
 * with several names are tallied in names_, so NamesInJob and TookName can tell how many of a
 * file's names the job still holds. Text and ItemsText word the totals afterwards.
 */
#include "shredlist/JobSurvey.h"

#include <algorithm>

#include "platform/PathText.h"
#include "platform/ReadableName.h"
#include "platform/Storage.h"
#include "shredlist/PathInfo.h"
#include "wipe/FileSystemKinds.h"

namespace quenlo::shredlist {
namespace {

// How many listed entries the question names one by one.
constexpr std::size_t kEntriesShown = 5;

// Counted(1, "file", "files") gives "1 file"; 0 and 2 take the plural.
std::string Counted(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A path as one line of a question, as every other place shows it.
std::string Shown(const std::filesystem::path& path) {
    return platform::ReadablePath(path);
}

// Sizes above INT64_MAX are clamped, so the cast to the signed type FormatSize takes cannot turn
// negative.
std::string Size(std::uint64_t bytes) {
    return FormatSize(static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX)));
}

// False when the storage facts cannot be read, so named streams are then not counted.
bool KeepsNamedStreams(const std::filesystem::path& path) {
    const auto facts = platform::StorageFactsOf(path);
    return facts && wipe::IsNtfs(facts->fileSystem);
}

// Sums only the files' sizes; folders add nothing.
std::uint64_t TreeBytes(const FileSearchResult& tree) {
    std::uint64_t bytes = 0;
    for (const FoundFolder& folder : tree.Folders) {
        for (const FoundFile& file : folder.files) {
            bytes += file.size;
        }
    }
    return bytes;
}

}  // namespace

// The parenthesis appears only when some folder was listed or found, e.g. "1 item (18 files)";
// files_ then includes listed files too.
std::string JobSurvey::ItemsText() const {
    std::string text = Counted(items_, "item", "items");
    if (folders_ > 0) {
        text += " (" + Counted(files_, "file", "files") + ")";
    }
    return text;
}

bool IsFileSystemRoot(const std::filesystem::path& path, platform::FileSystem& files) {
    // A path that normalizes to its own root is a root without asking the file system. Otherwise
    // the mount-point attribute decides, and attributes that cannot be read count as not a root.
    const std::filesystem::path normal = path.lexically_normal();
    if (!normal.empty() && normal == normal.root_path()) {
        return true;
    }
    const std::uint32_t attributes = files.getAttributes(path);
    return attributes != platform::InvalidFileAttributes && platform::IsMountPoint(attributes);
}

JobSurvey::JobSurvey(const std::vector<std::filesystem::path>& paths, platform::FileSystem& files)
    : paths_(paths) {
    std::map<std::uint64_t, bool> namedStreamVolumes;
    for (const std::filesystem::path& path : paths) {
        SurveyedEntry& entry = entries_.emplace_back();
        entry.path = WithoutTrailingSeparators(path);
        // Checked on the path as given, before anything is opened, so a root is never searched and
        // never counts in items_.
        if (IsFileSystemRoot(path, files)) {
            entry.refusal = "the root of a file system";  // never searched
            continue;
        }
        const std::filesystem::path parentPath = entry.path.parent_path();
        // A bare name has no parent path, so its folder is opened as ".".
        std::unique_ptr<platform::Folder> parent =
            files.openContainingFolder(parentPath.empty() ? "." : parentPath, entry.error);
        if (parent) {
            entry.seen = parent->entry(entry.path.filename(), entry.error);
        }
        if (entry.seen) {
            // Only earlier entries are in entries_ yet. Refused, unseen and already-duplicate ones
            // are skipped, so the first listing of a file or folder keeps its counts.
            const auto same = [&](const SurveyedEntry& other) {
                return &other != &entry && other.seen && other.refusal.empty() &&
                       !other.duplicate && other.seen->identity == entry.seen->identity;
            };
            entry.duplicate = std::any_of(entries_.begin(), entries_.end(), same);
            if (entry.duplicate) {
                continue;
            }
        }
        // An entry that could not be looked at still counts as an item. Not being a folder, it
        // adds no file and no bytes.
        ++items_;
        entry.folder = entry.seen && platform::IsRealFolder(entry.seen->attributes);
        // NTFS's named streams are data of their own: the question counts
        // them there (one look at each file; elsewhere attributes are notes).
        // Looked up once per volume: a hand-off may list thousands of paths.
        bool countNamedData = false;
        if (entry.seen) {
            // try_emplace stores false first, so each volume's file system is asked once and later
            // entries on it reuse the answer.
            const auto [known, added] =
                namedStreamVolumes.try_emplace(entry.seen->identity.volume, false);
            if (added) {
                known->second = KeepsNamedStreams(entry.path);
            }
            countNamedData = known->second;
        }
        if (!entry.folder) {
            if (entry.seen) {
                ++files_;
                bytes_ += entry.seen->size;
                Count(entry.seen->identity, entry.seen->links);
                // Named data is not counted for links.
                if (countNamedData && !platform::IsLink(entry.seen->attributes)) {
                    namedData_ +=
                        static_cast<std::int64_t>(parent->namedDataCount(entry.path.filename()));
                }
            }
            continue;
        }
        ++folders_;
        std::error_code error;
        std::unique_ptr<platform::Folder> root = parent->openChild(entry.path.filename(), error);
        // The folder is already counted. If it cannot be opened, or is no longer the folder seen,
        // it keeps an empty tree.
        if (!root || root->identity() != entry.seen->identity) {
            continue;  // its turn in the job finds out why and says so
        }
        FolderCursor cursor(std::move(root));
        entry.tree = FileSearch::Search(cursor, entry.path, countNamedData);
        namedData_ += static_cast<std::int64_t>(entry.tree.NamedData);
        // The search leaves the root's name empty; the job needs it under the name it was listed
        // by.
        entry.tree.Folders[0].name = entry.path.filename();
        // FolderCount leaves out the root, which was counted above.
        folders_ += static_cast<std::int64_t>(entry.tree.FolderCount);
        for (const FoundFolder& folder : entry.tree.Folders) {
            for (const FoundFile& file : folder.files) {
                ++files_;
                bytes_ += file.size;
                Count(file.identity, file.links);
            }
        }
    }
}

// Only files with more than one name are tallied, once per name met in the job; other files are
// absent from names_.
void JobSurvey::Count(const platform::EntryIdentity& identity, std::uint32_t links) {
    if (links > 1) {
        ++names_[identity];
    }
}

std::uint32_t JobSurvey::NamesInJob(const platform::EntryIdentity& identity) const {
    const auto it = names_.find(identity);
    // Example: a file with three names, two of them in the job, is tallied 2. After two TookName
    // calls the tally is 0, and this still returns 1.
    return it == names_.end() ? 1 : std::max<std::uint32_t>(it->second, 1);
}

void JobSurvey::TookName(const platform::EntryIdentity& identity) {
    const auto it = names_.find(identity);
    // Stops at zero, so extra calls never wrap the unsigned count.
    if (it != names_.end() && it->second > 0) {
        --it->second;
    }
}

std::string JobSurvey::Text() const {
    std::string text =
        Counted(files_, "file", "files") + " and " + Counted(folders_, "folder", "folders") + ", " +
        Size(bytes_) + " in all" +
        (namedData_ > 0 ? ", and " + Counted(namedData_, "named stream", "named streams") : "") +
        ":";
    std::size_t shown = 0;
    std::size_t more = 0;
    // Duplicates and refused entries are neither shown nor counted in "more". After five shown
    // entries, the rest are only counted.
    for (const SurveyedEntry& entry : entries_) {
        if (entry.duplicate || !entry.refusal.empty()) {
            continue;
        }
        if (shown == kEntriesShown) {
            ++more;
            continue;
        }
        ++shown;
        text += "\n" + Shown(entry.path);
        if (entry.folder) {
            text +=
                " (folder with " +
                Counted(static_cast<std::int64_t>(entry.tree.FileCount), "file", "files") +
                " and " +
                Counted(static_cast<std::int64_t>(entry.tree.FolderCount), "folder", "folders") +
                ", " + Size(TreeBytes(entry.tree)) + ")";
        }
    }
    if (more > 0) {
        text += "\nand " + Counted(static_cast<std::int64_t>(more), "more entry", "more entries");
    }
    // Refused entries come last, each on its own line, however many there are.
    for (const SurveyedEntry& entry : entries_) {
        if (!entry.refusal.empty()) {
            text += "\nLeft alone: " + Shown(entry.path) + " (" + entry.refusal + ")";
        }
    }
    return text;
}

}  // namespace quenlo::shredlist
