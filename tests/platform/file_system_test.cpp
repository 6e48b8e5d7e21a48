/*
 * Tests the path-based file services through test::ByPath on a POSIX system: moves that never
 * replace, DOS-style attributes derived from permissions, leading dots and file types, opening
 * only regular files, handle sizes that follow the open file, listings, and folder create and
 * delete. The vfat cases need a loop-mounted image and are skipped when none can be mounted; there
 * the attributes are the volume's own bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/FileSystem.h"
#include "tests/support/ByPath.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo::platform {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

test::ByPath fs() {
    return test::ByPath();
}

TEST(FileSystem, MoveNeverReplacesAnExistingEntry) {
    TempDir dir;
    WriteAll(dir / "a", "a");
    WriteAll(dir / "b", "b");
    std::filesystem::create_directory(dir / "folder");
    // A move onto an existing file or folder fails and leaves both sides as they were.
    EXPECT_FALSE(fs().move(dir / "a", dir / "b"));
    EXPECT_FALSE(fs().move(dir / "a", dir / "folder"));
    EXPECT_EQ(ReadAll(dir / "a"), "a");
    EXPECT_EQ(ReadAll(dir / "b"), "b");
    EXPECT_TRUE(fs().move(dir / "a", dir / "c"));
    EXPECT_EQ(ReadAll(dir / "c"), "a");
    // A folder moves too, as long as the new name is free.
    EXPECT_TRUE(fs().move(dir / "folder", dir / "renamed"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "renamed"));
}

TEST(FileSystem, MoveNeverReplacesOnVfatEither) {
    test::LoopMount mount("vfat", 16);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    WriteAll(mount.root() / "a", "a");
    WriteAll(mount.root() / "b", "b");
    EXPECT_FALSE(fs().move(mount.root() / "a", mount.root() / "b"));
    EXPECT_EQ(ReadAll(mount.root() / "b"), "b");
    EXPECT_TRUE(fs().move(mount.root() / "a", mount.root() / "c"));
}

TEST(FileSystem, AttributesMapToPermissionsNamesAndTypes) {
    TempDir dir;
    WriteAll(dir / "plain", "x");
    WriteAll(dir / ".hidden", "x");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "folder", dir / "link");
    ASSERT_TRUE(test::MakeFifo(dir / "fifo"));

    using namespace FileAttribute;
    // A plain file reads as Archive alone; a leading dot adds Hidden; a link reads as
    // ReparsePoint, not as its target folder; a FIFO as System; a missing path as
    // InvalidFileAttributes.
    EXPECT_EQ(fs().getAttributes(dir / "plain"), Archive);
    EXPECT_EQ(fs().getAttributes(dir / ".hidden"), Archive | Hidden);
    EXPECT_EQ(fs().getAttributes(dir / "folder"), Directory);
    EXPECT_EQ(fs().getAttributes(dir / "link"), ReparsePoint);
    EXPECT_EQ(fs().getAttributes(dir / "fifo"), System);
    EXPECT_EQ(fs().getAttributes(dir / "missing"), InvalidFileAttributes);

    // ReadOnly removes every write bit, for owner, group and others; setting Archive alone then
    // reads back without ReadOnly.
    EXPECT_TRUE(fs().setAttributes(dir / "plain", ReadOnly | Archive));
    EXPECT_EQ(fs().getAttributes(dir / "plain"), ReadOnly | Archive);
    EXPECT_EQ(std::filesystem::status(dir / "plain").permissions() &
                  (std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                   std::filesystem::perms::others_write),
              std::filesystem::perms::none);
    EXPECT_TRUE(fs().setAttributes(dir / "plain", Archive));
    EXPECT_EQ(fs().getAttributes(dir / "plain"), Archive);
}

TEST(FileSystem, SetAttributesNeverChangesALinksTarget) {
    TempDir dir;
    WriteAll(dir / "target", "x");
    std::filesystem::permissions(dir / "target", std::filesystem::perms::owner_read);
    std::filesystem::create_symlink(dir / "target", dir / "link");
    // The target was made owner-read-only, so it reads ReadOnly; had the link been followed,
    // setting plain Archive would have cleared that.
    EXPECT_TRUE(fs().setAttributes(dir / "link", FileAttribute::Archive));
    EXPECT_EQ(fs().getAttributes(dir / "target"), FileAttribute::ReadOnly | FileAttribute::Archive);
}

TEST(FileSystem, VfatKeepsRealDosAttributes) {
    test::LoopMount mount("vfat", 16);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    using namespace FileAttribute;
    const auto file = mount.root() / "file.txt";
    WriteAll(file, "x");
    // On vfat Hidden and System are real bits, so they are kept on a name with no leading dot and
    // can be cleared again.
    ASSERT_TRUE(fs().setAttributes(file, Hidden | System | Archive));
    EXPECT_EQ(fs().getAttributes(file), Hidden | System | Archive);
    std::filesystem::create_directory(mount.root() / "dir");
    ASSERT_TRUE(fs().setAttributes(mount.root() / "dir", Hidden));
    EXPECT_EQ(fs().getAttributes(mount.root() / "dir"), Hidden | Directory);
    ASSERT_TRUE(fs().setAttributes(file, Archive));
    EXPECT_EQ(fs().getAttributes(file), Archive);
}

TEST(FileSystem, OpenExistingRefusesWhatIsNotARegularFile) {
    TempDir dir;
    WriteAll(dir / "target", "x");
    std::filesystem::create_symlink(dir / "target", dir / "link");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_TRUE(test::MakeFifo(dir / "fifo"));
    // A link to a regular file, a folder, a FIFO and a missing name each return null with an error
    // set.
    for (const char* name : {"link", "folder", "fifo", "missing"}) {
        std::error_code error;
        EXPECT_EQ(fs().openExisting(dir / name, error), nullptr) << name;
        EXPECT_TRUE(error) << name;
    }
    std::error_code error;
    // A character device is refused as well.
    EXPECT_EQ(fs().openExisting("/dev/null", error), nullptr);
}

TEST(FileSystem, FileHandleWritesSeeksSizesAndCuts) {
    TempDir dir;
    WriteAll(dir / "f", "0123456789");
    std::error_code error;
    auto file = fs().openExisting(dir / "f", error);
    ASSERT_NE(file, nullptr) << error.message();
    EXPECT_EQ(file->size(), 10u);
    ASSERT_TRUE(file->seek(2));
    ASSERT_TRUE(file->write("ab", 2));
    EXPECT_TRUE(file->flush());
    EXPECT_EQ(ReadAll(dir / "f"), "01ab456789");
    // The size belongs to the open file even when the path moves on.
    std::filesystem::rename(dir / "f", dir / "g");
    WriteAll(dir / "f", "a different, longer file");
    EXPECT_EQ(file->size(), 10u);
    EXPECT_TRUE(file->setSize(0));
    EXPECT_TRUE(file->close());
    EXPECT_EQ(std::filesystem::file_size(dir / "g"), 0u);

    // createNew fails on a name already taken and succeeds on a free one.
    EXPECT_EQ(fs().createNew(dir / "g", error), nullptr);
    auto created = fs().createNew(dir / "new", error);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->write("n", 1));
}

TEST(FileSystem, FindListsEveryEntryWithItsOwnType) {
    TempDir dir;
    // A name with a newline and a byte that is not valid UTF-8 must come back unchanged as its
    // native bytes.
    const std::string odd = "odd\n\xff name";
    WriteAll(dir / ".hidden", "12345");
    WriteAll(dir / odd, "");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory_symlink(dir / "sub", dir / "sublink");

    auto search = fs().findFirst(dir.path());
    ASSERT_NE(search, nullptr);
    std::map<std::string, FindData> found;
    FindData entry;
    while (search->next(entry)) {
        found[entry.name.native()] = entry;
    }
    // Four entries exactly, so '.' and '..' are not listed.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[".hidden"].attributes, FileAttribute::Archive | FileAttribute::Hidden);
    EXPECT_EQ(found[".hidden"].size, 5u);
    EXPECT_EQ(found[odd].attributes, FileAttribute::Archive);
    EXPECT_EQ(found["sub"].attributes, FileAttribute::Directory);
    // A link to a folder reads as ReparsePoint, not Directory.
    EXPECT_EQ(found["sublink"].attributes, FileAttribute::ReparsePoint);
    EXPECT_EQ(fs().findFirst(dir / "missing"), nullptr);
}

TEST(FileSystem, FoldersAndDeletes) {
    TempDir dir;
    EXPECT_TRUE(fs().createDirectory(dir / "d"));
    // createDirectory fails on an existing folder; a folder with a file in it is neither removed
    // nor deleted as a file.
    EXPECT_FALSE(fs().createDirectory(dir / "d"));
    WriteAll(dir / "d" / "f", "x");
    EXPECT_FALSE(fs().removeDirectory(dir / "d"));
    EXPECT_FALSE(fs().deleteFile(dir / "d"));
    EXPECT_TRUE(fs().deleteFile(dir / "d" / "f"));
    EXPECT_TRUE(fs().removeDirectory(dir / "d"));
    EXPECT_FALSE(std::filesystem::exists(dir / "d"));
}

}  // namespace
}  // namespace quenlo::platform
