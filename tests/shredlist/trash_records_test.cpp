// The records a trash keeps of each item, read as the desktop and Windows
// write them, and refused when they are not such records.

#include <gtest/gtest.h>

#include <string>

#include "shredlist/Trash.h"

namespace quenlo::shredlist {
namespace {

namespace fs = std::filesystem;

// The path is percent-decoded and CRLF line ends are accepted. A relative path is joined below the
// top directory. The record yields an empty path when Path lies outside the [Trash Info] group,
// even if such a group appears later without Path. It is also empty when an escape is cut short,
// when it decodes to NUL, or when the record is empty.
TEST(TrashRecords, TrashInfoPathIsDecodedAndRelativeOnesLieBelowTheTopdir) {
    const fs::path top = "/media/stick";
    const struct {
        const char* record;
        fs::path expected;
    } cases[] = {
        {"[Trash Info]\nPath=/home/u/a%20b.txt\nDeletionDate=2026-12-01T10:00:00\n",
         "/home/u/a b.txt"},
        {"[Trash Info]\r\nPath=/home/u/%C3%A9t%C3%A9\r\n", "/home/u/été"},
        {"[Trash Info]\nPath=docs/v\n", "/media/stick/docs/v"},
        {"[Other]\nPath=/not/this\n[Trash Info]\nDeletionDate=x\n", ""},
        {"Path=/outside/any/group\n", ""},
        {"[Trash Info]\nPath=/cut%2\n", ""},
        {"[Trash Info]\nPath=/nul%00here\n", ""},
        {"", ""},
    };
    for (const auto& [record, expected] : cases) {
        SCOPED_TRACE(record);
        EXPECT_EQ(TrashInfoPath(record, top), expected);
    }
}

// Builds a little-endian record: the version and two more 8-byte fields, then an optional 4-byte
// unit count that includes the terminator, then the UTF-16 path, then a 2-byte zero.
std::string Record(std::uint64_t version, const std::u16string& path, bool withLength) {
    std::string bytes;
    const auto put = [&bytes](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(version, 8);
    put(1234, 8);
    put(133000000000000000ULL, 8);
    if (withLength) {
        put(path.size() + 1, 4);
    }
    for (const char16_t unit : path) {
        put(unit, 2);
    }
    put(0, 2);
    return bytes;
}

TEST(TrashRecords, RecycleBinRecordsOfBothVersionsGiveTheirPath) {
    const std::u16string path = u"C:\\Users\\me\\été.txt";
    EXPECT_EQ(RecycleBinRecordPath(Record(2, path, true)), fs::path(path));
    std::string first = Record(1, path, false);
    // A version 1 record has no length field. It is padded with zeros to 24 + 520 bytes, after the
    // 24 bytes of the three header fields.
    first.resize(24 + 520, '\0');
    EXPECT_EQ(RecycleBinRecordPath(first), fs::path(path));
    EXPECT_EQ(RecycleBinRecordPath(Record(3, path, true)), fs::path()) << "no such version";
    // The 24-byte header plus 2 bytes cuts inside the 4-byte length field, so the path is empty.
    EXPECT_EQ(RecycleBinRecordPath(Record(2, path, true).substr(0, 26)), fs::path())
        << "cut before its length";
    // 31 bytes is 24 + 4 + 3: the whole unit 'C' and half of ':'. Only the complete units are
    // returned.
    EXPECT_EQ(RecycleBinRecordPath(Record(2, path, true).substr(0, 31)), fs::path(u"C"))
        << "cut inside the path: what is there";
    EXPECT_EQ(RecycleBinRecordPath(""), fs::path());
}

}  // namespace
}  // namespace quenlo::shredlist
