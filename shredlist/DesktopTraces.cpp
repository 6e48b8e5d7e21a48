/*
 * Erases the desktop traces of shredded files. Their thumbnails in the shared thumbnail cache are
 * shredded, and their bookmarks are cut out of recently-used.xbel. A file is known by a TraceKey
 * taken from an MD5 of its file URI. ForgetDesktopTraces sorts the keys once so that both passes
 * can find them by binary search, and runs the thumbnail pass before the list. Problems are
 * gathered as text in the report and do not stop the work.
 */
#include "shredlist/DesktopTraces.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/XmlSpans.h"
#include "shredlist/Md5.h"
#include "wipe/ShredFile.h"

namespace quenlo::shredlist {
namespace {

constexpr const char* kRecentlyUsed = "recently-used.xbel";
// The new list is written under a hidden name in the same folder, so the replace stays within that
// folder.
constexpr const char* kRewriting = ".recently-used.xbel.quenlo-new";
// A recently-used list is a few hundred kilobytes; anything far larger is
// not one to rewrite in memory.
constexpr std::size_t kListLimit = 64u << 20;

// The thumbnail `name` ("<32 hex digits>.png") as a key of the file it shows.
std::optional<TraceKey> KeyOfThumbnail(const std::filesystem::path& name) {
    // Only names of 36 characters qualify: 32 lowercase hex digits, with the dot of ".png" as the
    // first non-hex character at 32. The key is the first 16 hex digits, read as a 64-bit number.
    const std::string& text = name.native();
    if (text.size() != 36 || text.compare(32, 4, ".png") != 0 ||
        text.find_first_not_of("0123456789abcdef") != 32) {
        return std::nullopt;
    }
    return std::stoull(text.substr(0, 16), nullptr, 16);
}

bool Holds(const std::vector<TraceKey>& sorted, TraceKey key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

// Shreds the thumbnails of the `shredded` files in one folder of the cache.
void ShredThumbnailsIn(platform::Folder& folder, const std::vector<TraceKey>& shredded,
                       const std::filesystem::path& shown, TraceReport& report) {
    // Matches are collected before any is shredded, so the folder does not change while it is
    // being listed. Folders and links are skipped.
    std::vector<platform::FindData> thumbnails;
    if (auto search = folder.search()) {
        platform::FindData entry;
        while (search->next(entry)) {
            const auto key = KeyOfThumbnail(entry.name);
            if (key && Holds(shredded, *key) && !platform::IsFolder(entry.attributes) &&
                !platform::IsLink(entry.attributes)) {
                thumbnails.push_back(entry);
            }
        }
    }
    for (const platform::FindData& thumbnail : thumbnails) {
        wipe::ShredReport shred;
        // The identity seen in the listing goes with the name. A failure is reported under the
        // path shown to the user and does not stop the rest.
        if (wipe::ShredFileIn(folder, thumbnail.name, thumbnail.identity, &shred)) {
            ++report.thumbnails;
        } else {
            report.problems.push_back((shown / thumbnail.name).string() + ": " + shred.failure);
        }
    }
}

void ShredThumbnails(const std::vector<TraceKey>& shredded, platform::FileSystem& files,
                     const platform::UserFolders& where, TraceReport& report) {
    // The shared thumbnail cache, and the folder it used to live in, which
    // older programs still fill.
    for (const auto& cache : {where.cacheHome / "thumbnails", where.home / ".thumbnails"}) {
        // An empty cacheHome or home leaves a path with no parent, and that cache is skipped. A
        // cache or size folder that cannot be opened is skipped without a report.
        if (cache.parent_path().empty()) {
            continue;
        }
        auto root = files.openFolder(cache);
        if (!root) {
            continue;
        }
        for (const char* size : {"normal", "large", "x-large", "xx-large"}) {
            std::error_code error;
            if (auto folder = root->openChild(size, error)) {
                ShredThumbnailsIn(*folder, shredded, cache / size, report);
            }
        }
        // fail/ holds a folder for each program that failed to make one.
        std::error_code error;
        auto failed = root->openChild("fail", error);
        if (!failed) {
            continue;
        }
        std::vector<std::filesystem::path> programs;
        if (auto search = failed->search()) {
            platform::FindData entry;
            while (search->next(entry)) {
                if (platform::IsRealFolder(entry.attributes)) {
                    programs.push_back(entry.name);
                }
            }
        }
        for (const auto& program : programs) {
            if (auto folder = failed->openChild(program, error)) {
                ShredThumbnailsIn(*folder, shredded, cache / "fail" / program, report);
            }
        }
    }
}

void ForgetRecentlyUsed(const std::vector<TraceKey>& shredded, platform::FileSystem& files,
                        const platform::UserFolders& where, TraceReport& report) {
    if (where.dataHome.empty()) {
        return;
    }
    const std::string shown = (where.dataHome / kRecentlyUsed).string();
    auto folder = files.openFolder(where.dataHome);
    if (!folder) {
        return;
    }
    std::error_code error;
    platform::EntryIdentity identity;
    // Reads at most kListLimit bytes and records the file's identity, which is checked again
    // before the replace.
    const auto content = folder->readFile(kRecentlyUsed, kListLimit, identity, error);
    if (!content) {
        // A missing list is not a problem. Any other read error is reported, and nothing is
        // changed.
        if (error != std::errc::no_such_file_or_directory) {
            report.problems.push_back(shown + ": " + wipe::FailureReason(error) +
                                      "; left as it is");
        }
        return;
    }
    std::string parseError;
    const auto elements = common::ParseXmlSpans(*content, parseError);
    if (!elements) {
        report.problems.push_back(shown + ": " + parseError + "; left as it is");
        return;
    }
    std::vector<std::size_t> remove;
    for (std::size_t i = 0; i < elements->size(); ++i) {
        const common::XmlElement& element = (*elements)[i];
        const auto href = element.attributes.find("href");
        // Only bookmark elements whose parent is element 0 and that carry an href are considered.
        // An href that is not a local file URI becomes an empty, relative path and never matches.
        if (element.name != "bookmark" || element.parent != 0 || href == element.attributes.end()) {
            continue;
        }
        const std::filesystem::path path = LocalPathOfFileUri(href->second).value_or("");
        if (path.is_absolute() && Holds(shredded, TraceKeyOf(path))) {
            remove.push_back(i);
        }
    }
    if (remove.empty()) {
        return;
    }
    const std::string rewritten = common::WithoutElements(*content, *elements, remove);
    // The old copy is held open so that its bytes can be overwritten once
    // the new one has taken its name.
    auto old = folder->openFile(kRecentlyUsed, identity, error);
    auto fresh = folder->createAlways(kRewriting, error);
    // Each step runs only if the one before it succeeded. Afterwards the identity is read again; a
    // different one means the list was replaced meanwhile, so the new copy is dropped.
    const bool written = old && fresh && fresh->write(rewritten.data(), rewritten.size()) &&
                         fresh->flush() && fresh->close();
    const auto now = written ? folder->entry(kRecentlyUsed, error) : std::nullopt;
    if (!now || now->identity != identity || !folder->replace(kRewriting, kRecentlyUsed).done()) {
        const platform::Change dropped = folder->deleteFile(kRewriting);
        // The unfinished copy is mentioned only when deleting it failed for a reason other than
        // its being gone already.
        const bool copyStays =
            !dropped.done() && dropped.error() != std::errc::no_such_file_or_directory;
        report.problems.push_back(
            shown + ": " +
            (written ? "changed while it was rewritten" : wipe::FailureReason(error)) +
            "; left as it is" +
            (copyStays ? std::string("; its unfinished copy ") + kRewriting +
                             " could not be removed: " + wipe::FailureReason(dropped.error())
                       : std::string()));
        return;
    }
    // Entries count as forgotten once the replace is done, even if the old bytes cannot be
    // overwritten afterwards.
    report.recentEntries += static_cast<int>(remove.size());
    // The old copy, still held open, is zeroed over its full read length and then truncated.
    const std::string zeros(content->size(), '\0');
    if (!old->seek(0) || !old->write(zeros.data(), zeros.size()) || !old->flush() ||
        !old->setSize(0)) {
        report.problems.push_back(shown + ": the old copy could not be overwritten" +
                                  wipe::Because(old->failure()));
    }
}

}  // namespace

std::string DesktopTracesOutOfReach() {
    return {};
}

TraceKey TraceKeyOf(const std::filesystem::path& absolute) {
    return Md5Prefix(FileUri(absolute));
}

TraceReport ForgetDesktopTraces(std::vector<TraceKey> shredded, platform::FileSystem& files,
                                const platform::UserFolders& where) {
    TraceReport report;
    // With no keys or no home folder, nothing is looked at and the report stays empty.
    if (shredded.empty() || where.home.empty()) {
        return report;
    }
    std::sort(shredded.begin(), shredded.end());
    ShredThumbnails(shredded, files, where, report);
    ForgetRecentlyUsed(shredded, files, where, report);
    return report;
}

}  // namespace quenlo::shredlist
