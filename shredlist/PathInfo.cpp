/*
 * Answers the Shred list's questions about paths: whether an entry is itself a folder, its size,
 * and whether a folder directly holds any entry that is not a folder. It also splits a path's text
 * into folder part and name, compares texts with A-Z folded, and writes the Size column's text.
 * Each query makes its own lookup through the given platform::FileSystem and shares no state; the
 * splitting, comparing and formatting work on text alone.
 */
#include "shredlist/PathInfo.h"

#include <algorithm>

namespace quenlo::shredlist {

std::filesystem::path WithoutTrailingSeparators(std::filesystem::path path) {
    // Each turn drops the empty last element a trailing separator leaves, until a name ends the
    // path: "dir//" becomes "dir". A root such as "/" has no relative path, so the loop never
    // starts for it.
    while (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return path;
}

bool IsFolder(const std::filesystem::path& path, platform::FileSystem& files) {
    const auto entry = files.findEntry(path);
    return entry && platform::IsFolder(entry->attributes);
}

std::int64_t GetEntrySize(const std::filesystem::path& path, platform::FileSystem& files) {
    const auto entry = files.findEntry(path);
    // A found entry's unsigned size is returned as signed, which frees -1 to mean that nothing was
    // found.
    return entry ? static_cast<std::int64_t>(entry->size) : -1;
}

bool FolderHasFiles(const std::filesystem::path& path, platform::FileSystem& files) {
    // A folder that cannot be searched counts as holding no files. The loop stops at the first
    // entry that is not a folder, and sub-folders are never opened.
    auto search = files.findFirst(path);
    if (!search) {
        return false;
    }
    platform::FindData entry;
    while (search->next(entry)) {
        if (!platform::IsFolder(entry.attributes)) {
            return true;
        }
    }
    return false;
}

namespace {

// The last separator of a path's text: '/' everywhere, and the system's own
// where that is another ('\\' on Windows).
std::size_t LastSeparator(const std::filesystem::path::string_type& text) {
    // The trailing 0 ends the set for find_last_of; where the preferred separator is '/', that
    // character appears twice, which changes nothing.
    const std::filesystem::path::value_type separators[] = {
        '/', std::filesystem::path::preferred_separator, 0};
    return text.find_last_of(separators);
}

}  // namespace

std::filesystem::path FolderPart(const std::filesystem::path& path) {
    const auto& text = path.native();
    const auto slash = LastSeparator(text);
    // The folder part keeps its separator: "/a/b" gives "/a/", and "b" with no separator gives an
    // empty path.
    return slash == text.npos ? std::filesystem::path()
                              : std::filesystem::path(text.substr(0, slash + 1));
}

std::filesystem::path NamePart(const std::filesystem::path& path) {
    const auto& text = path.native();
    const auto slash = LastSeparator(text);
    // With no separator, the whole path is the name.
    return slash == text.npos ? path : std::filesystem::path(text.substr(slash + 1));
}

int CompareFolded(const std::string& a, const std::string& b) {
    // Only ASCII lower case folds, to upper case, so "_" (above "Z") sorts after letters: "ax"
    // comes before "_x". Bytes of multi-byte characters compare raw.
    auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : int{c}; };
    const std::size_t size = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < size; ++i) {
        const int x = fold(static_cast<unsigned char>(a[i]));
        const int y = fold(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // With an equal common prefix the shorter text comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string FormatSize(std::int64_t size, const std::string& decimalSeparator) {
    struct Unit {
        std::uint64_t bytes;
        const char* name;
    };
    constexpr Unit kUnits[] = {{1ull << 30, " GB"}, {1ull << 20, " MB"}, {1ull << 10, " KB"}};
    for (const Unit& unit : kUnits) {
        // Units are tried from GB down. A negative size skips every unit and prints as "-1 bytes".
        if (size < 0 || static_cast<std::uint64_t>(size) < unit.bytes) {
            continue;
        }
        // Whole units and hundredths in integers, so no size is misrounded.
        const auto value = static_cast<std::uint64_t>(size);
        std::uint64_t whole = value / unit.bytes;
        // Hundredths round half up: 1536 bytes gives whole 1 and (512*100+512)/1024 = 50, so "1.5
        // KB". 2047 bytes rounds to 100 hundredths, which carries to "2 KB".
        std::uint64_t hundredths = ((value % unit.bytes) * 100 + unit.bytes / 2) / unit.bytes;
        if (hundredths == 100) {
            ++whole;
            hundredths = 0;
        }
        std::string text = std::to_string(whole);
        if (hundredths != 0) {
            text += decimalSeparator;
            // The tenths digit is always written once there are hundredths, so 5 hundredths gives
            // "1.05" and 50 gives "1.5".
            text += static_cast<char>('0' + hundredths / 10);
            if (hundredths % 10 != 0) {
                text += static_cast<char>('0' + hundredths % 10);
            }
        }
        return text + unit.name;
    }
    // Anything below 1024 bytes, or negative, lands here: 1023 gives "1023 bytes".
    return std::to_string(size) + " bytes";
}

}  // namespace quenlo::shredlist
