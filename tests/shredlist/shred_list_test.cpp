/*
 * Checks how entry sizes are formatted, how paths are classed as folders, and how ShredList fills,
 * sorts, expands and removes its top-level entries. Each fixture test builds a list over the real
 * file system, a FakeShell and a registry store kept inside a temporary directory. Entries are
 * filled lazily when topLevel(i) is read, and FakeShell records each path it was asked about. The
 * tests depend on that record to see when filling happens, while topLevelUnfilled reads an entry
 * without filling it.
 */
#include <gtest/gtest.h>

#include "common/ShellContract.h"
#include "shredlist/PathInfo.h"
#include "shredlist/ShredList.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TempDir.h"

namespace quenlo::shredlist {
namespace {

using test::TempDir;
using test::WriteAll;

// The table fixes the rounding rule: sizes are divided down to at most GB, shown with up to two
// decimals, and trailing zeros are dropped. For example, 1034 / 1024 ≈ 1.0097 shows as "1.01 KB",
// and 2047 gives "2 KB". GB is the largest unit, so INT64_MAX stays in GB.
TEST(PathInfo, FormatSizeTable) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {-1, "-1 bytes"},
        {0, "0 bytes"},
        {1, "1 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {1034, "1.01 KB"},
        {2047, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1 MB"},
        {1610612736, "1.5 GB"},
        {3LL << 30, "3 GB"},
        {5LL << 40, "5120 GB"},
        {(1LL << 30) + 6442451, "1.01 GB"},
        {(1LL << 30) + 4294967, "1 GB"},
        {INT64_MAX, "8589934592 GB"},
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(FormatSize(size), text) << size;
    }
    // The second argument replaces the decimal separator.
    EXPECT_EQ(FormatSize(1536, ","), "1,5 KB");
}

TEST(PathInfo, FolderSizeAndFiles) {
    TempDir dir;
    std::filesystem::create_directories(dir / "only-sub" / "sub");
    std::filesystem::create_directory(dir / "hidden-only");
    WriteAll(dir / "hidden-only" / ".h", "x");
    WriteAll(dir / "f", "12345");
    // A symlink to a folder is not itself counted as a folder.
    std::filesystem::create_directory_symlink(dir / "only-sub", dir / "link");
    EXPECT_TRUE(IsFolder(dir / "only-sub"));
    EXPECT_FALSE(IsFolder(dir / "f"));
    EXPECT_FALSE(IsFolder(dir / "link"));
    EXPECT_FALSE(IsFolder(dir / "missing"));
    EXPECT_EQ(GetEntrySize(dir / "f"), 5);
    // only-sub holds a subfolder but no files, so its size is 0. A missing path gives -1.
    EXPECT_EQ(GetEntrySize(dir / "only-sub"), 0);
    EXPECT_EQ(GetEntrySize(dir / "missing"), -1);
    // A hidden file counts as a file, but a subfolder alone does not.
    EXPECT_TRUE(FolderHasFiles(dir / "hidden-only"));
    EXPECT_FALSE(FolderHasFiles(dir / "only-sub"));
}

class ShredListTest : public ::testing::Test {
protected:
    TempDir dir;
    test::FakeShell shell;
    // Members are built in declaration order. dir must exist before the registry file is placed in
    // it, and registry must exist before list binds to *registry.
    std::unique_ptr<platform::Registry> registry = platform::openRegistryStore(dir / "reg.sqlite3");
    ShredList list{platform::systemFileSystem(), shell, *registry};

    // Reading topLevel(i) fills every entry, so this call has side effects on shell.asked.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < list.topLevelCount(); ++i) {
            names.push_back(list.topLevel(i).data().Name.string());
        }
        return names;
    }
};

// Filling follows access order and is not tied to insertion order. Reading c, a, b asks the shell
// in exactly that order.
TEST_F(ShredListTest, EachEntryGetsItsOwnPathWhateverOrderItIsFilledIn) {
    list.AddEntries({dir / "a", dir / "b", dir / "c"});
    EXPECT_TRUE(shell.asked.empty());  // adding fills nothing
    EXPECT_EQ(list.topLevel(2).data().FullPath, dir / "c");
    EXPECT_EQ(list.topLevel(0).data().FullPath, dir / "a");
    EXPECT_EQ(list.topLevel(1).data().FullPath, dir / "b");
    EXPECT_EQ(shell.asked, (std::vector<std::filesystem::path>{dir / "c", dir / "a", dir / "b"}));
    list.topLevel(2);
    EXPECT_EQ(shell.asked.size(), 3u);  // filled once
}

TEST_F(ShredListTest, FilledEntryDescribesItsPath) {
    WriteAll(dir / "report.pdf", std::string(1536, 'r'));
    shell.typeNames[".pdf"] = "PDF document";
    list.AddEntries({dir / "report.pdf", dir / "gone.tar.GZ", dir / "noext", dir / "report.pdf"});
    const auto& report = list.topLevel(0).data();
    EXPECT_EQ(report.Name, "report.pdf");
    // Path is the parent folder with a trailing separator, written here as dir / "".
    EXPECT_EQ(report.Path, dir.path() / "");
    EXPECT_EQ(report.Size, 1536);
    EXPECT_EQ(report.TypeName, "PDF document");
    const auto& gone = list.topLevel(1).data();
    EXPECT_EQ(gone.Size, -1);
    // An extension the shell has no name for becomes "<EXT> File", keeping its case as written. A
    // path with no extension becomes "File". Only the last extension, GZ, is used.
    EXPECT_EQ(gone.TypeName, "GZ File");
    EXPECT_EQ(list.topLevel(2).data().TypeName, "File");
    EXPECT_EQ(list.topLevel(3).data().FullPath, dir / "report.pdf");  // duplicates stay
}

TEST_F(ShredListTest, FoldersGetExpandButtonsByWhatTheyHold) {
    std::filesystem::create_directory(dir / "empty");
    std::filesystem::create_directory(dir / "hidden-only");
    WriteAll(dir / "hidden-only" / ".secret", "s");
    std::filesystem::create_directories(dir / "subs-only" / "inner");
    list.AddEntries({dir / "empty", dir / "hidden-only", dir / "subs-only"});
    // An empty folder gets no expand button. One holding only a hidden file or only a subfolder
    // does.
    EXPECT_FALSE(list.topLevel(0).hasChildren());
    EXPECT_TRUE(list.topLevel(1).hasChildren());
    EXPECT_TRUE(list.topLevel(2).hasChildren());

    ASSERT_TRUE(list.LoadChildren(list.topLevel(1)));
    ASSERT_EQ(list.topLevel(1).children().size(), 1u);
    EXPECT_EQ(list.topLevel(1).children()[0]->data().Name, ".secret");
    // Children are read once: what appears later is not picked up.
    WriteAll(dir / "hidden-only" / "later", "l");
    // A second load still reports success but does not reread the folder.
    EXPECT_TRUE(list.LoadChildren(list.topLevel(1)));
    EXPECT_EQ(list.topLevel(1).children().size(), 1u);
}

TEST_F(ShredListTest, SortingFlipsStartingDescendingAndIsStable) {
    std::filesystem::create_directory(dir / "Zeta");
    std::filesystem::create_directory(dir / "alpha");
    WriteAll(dir / "b.txt", std::string(10, 'x'));
    WriteAll(dir / "C.txt", std::string(30, 'x'));
    WriteAll(dir / "a.txt", std::string(20, 'x'));
    list.AddEntries({dir / "b.txt", dir / "Zeta", dir / "C.txt", dir / "alpha", dir / "a.txt"});
    Names();  // fills them all

    // Sizes here are C 30, a 20, b 10, so a descending sort puts the files first and the folders
    // last.
    list.HeaderClick(SortColumn::Size);  // first click: descending
    EXPECT_EQ(Names(), (std::vector<std::string>{"C.txt", "a.txt", "b.txt", "Zeta", "alpha"}));
    // Each click toggles the direction even when the column changes. Name order ignores case, so
    // alpha comes before Zeta and a.txt comes before C.txt.
    list.HeaderClick(SortColumn::Name);  // flips: ascending, folders first
    EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "Zeta", "a.txt", "b.txt", "C.txt"}));
    list.HeaderClick(SortColumn::Name);  // descending: files first, reversed
    EXPECT_EQ(Names(), (std::vector<std::string>{"C.txt", "b.txt", "a.txt", "Zeta", "alpha"}));
}

TEST_F(ShredListTest, EqualEntriesKeepTheirOrderAndUnfilledOnesCompareEmpty) {
    WriteAll(dir / "same", "1");
    list.AddEntries({dir / "same", dir / "same", dir / "same"});
    // Taking addresses through topLevel fills all three entries. The checks below then use
    // topLevelUnfilled, so reading does not fill anything more.
    const ShredListEntry* order[] = {&list.topLevel(0), &list.topLevel(1), &list.topLevel(2)};
    list.HeaderClick(SortColumn::Type);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(&list.topLevelUnfilled(i), order[i]);
    }
    // This entry is never read, so it stays unfilled and its name compares as empty.
    list.AddEntries({dir / "zzz-unfilled"});
    // HeaderClick sorts without filling, which is why the entry is still unfilled afterwards.
    list.HeaderClick(SortColumn::Name);  // ascending: the unfilled one ("") first
    EXPECT_FALSE(list.topLevelUnfilled(0).filled());
    EXPECT_EQ(list.topLevel(0).data().FullPath, dir / "zzz-unfilled");
}

TEST_F(ShredListTest, RemoveAllDeletesEveryKeyValueShownOrNot) {
    auto key = registry->openKey(shell::kShredListKey);
    ASSERT_NE(key, nullptr);
    key->writeString((dir / "shown").string(), "");
    key->writeString("/no/longer/exists", "");
    list.AddEntries({dir / "shown"});
    // Removing a path that has no value in the key is silent.
    list.RemoveFromListKey(dir / "not-there");  // no error
    list.RemoveAllEntries();
    EXPECT_EQ(list.topLevelCount(), 0u);
    EXPECT_TRUE(key->valueNames().empty());
}

}  // namespace
}  // namespace quenlo::shredlist
