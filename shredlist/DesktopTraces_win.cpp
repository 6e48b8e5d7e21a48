// Windows keeps a file's recent use as a shortcut in the user's Recent
// Items (one .lnk per file opened lately, named after it). After a Shred
// job the shortcuts that point at a file it shredded are shredded too, with
// the same method, matched by the target stored in each link (not by the
// shortcut's name, which another file of that name would share). Explorer's
// thumbnail cache (thumbcache_*.db) and the jump lists are databases of
// Explorer's own with no entry a program may take out: said, not touched.

#include <algorithm>
#include <cwctype>
#include <string_view>

#include "platform/ShellLinks.h"
#include "shredlist/DesktopTraces.h"
#include "shredlist/Md5.h"
#include "wipe/ShredFile.h"

namespace quenlo::shredlist {
namespace {

// Windows compares names without regard to letter case.
std::wstring Folded(const std::filesystem::path& path) {
    std::wstring text = path.lexically_normal().native();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

bool IsShortcutName(const std::filesystem::path& name) {
    return Folded(name.extension()) == L".lnk";
}

void ShredRecentShortcuts(const std::vector<TraceKey>& shredded, platform::FileSystem& files,
                          const std::filesystem::path& recent, TraceReport& report) {
    auto folder = files.openFolder(recent);
    if (!folder) {
        return;
    }
    std::vector<platform::FindData> shortcuts;
    if (auto search = folder->search()) {
        platform::FindData entry;
        while (search->next(entry)) {
            if (!platform::IsFolder(entry.attributes) && IsShortcutName(entry.name)) {
                shortcuts.push_back(entry);
            }
        }
    }
    for (const platform::FindData& shortcut : shortcuts) {
        const auto target = platform::ShellLinkTarget(recent / shortcut.name);
        if (!target || !target->is_absolute() ||
            !std::binary_search(shredded.begin(), shredded.end(), TraceKeyOf(*target))) {
            continue;
        }
        wipe::ShredReport shred;
        if (wipe::ShredFileIn(*folder, shortcut.name, shortcut.identity, &shred)) {
            ++report.recentEntries;
        } else {
            report.problems.push_back((recent / shortcut.name).string() + ": " + shred.failure);
        }
    }
}

}  // namespace

std::string DesktopTracesOutOfReach() {
    return "Explorer's thumbnail cache (thumbcache_*.db) and the jump lists may keep pictures and "
           "names of these files; they cannot be taken out entry by entry (shortcuts in Recent "
           "Items are shredded)";
}

TraceKey TraceKeyOf(const std::filesystem::path& absolute) {
    const std::wstring folded = Folded(absolute);
    return Md5Prefix(std::string_view(reinterpret_cast<const char*>(folded.data()),
                                      folded.size() * sizeof(wchar_t)));
}

TraceReport ForgetDesktopTraces(std::vector<TraceKey> shredded, platform::FileSystem& files,
                                const platform::UserFolders& where) {
    TraceReport report;
    if (!shredded.empty() && !where.recent.empty()) {
        std::sort(shredded.begin(), shredded.end());
        ShredRecentShortcuts(shredded, files, where.recent, report);
    }
    return report;
}

}  // namespace quenlo::shredlist
