/*
 * Checks FileSearch's walk of a folder tree. It covers every file including hidden ones, a root's
 * entries before those of its subfolders, a link to an outside folder listed but not followed, a
 * tree deeper than the longest path, a mount point reported instead of entered, and a missing
 * root. Two helpers turn a FileSearchResult into full paths. FilePaths walks Folders in index
 * order and joins each folder's path to its files' names; FolderPaths skips entry 0, the root.
 * Each helper checks its count against the result's own FileCount or FolderCount.
 */
#include <gtest/gtest.h>

#include "shredlist/FileSearch.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo::shredlist {
namespace {

using test::TempDir;
using test::WriteAll;

// Gives paths relative to the root, sorted, so a comparison ignores the order the walk produced
// them in.
std::vector<std::string> Relative(const std::vector<std::filesystem::path>& paths,
                                  const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (const auto& path : paths) {
        out.push_back(path.lexically_relative(root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The tree's files and folders as full paths, node by node, each folder's
// files in listing order: the order a job shreds them in.
std::vector<std::filesystem::path> FilePaths(const FileSearchResult& result) {
    std::vector<std::filesystem::path> paths;
    for (std::size_t k = 0; k < result.Folders.size(); ++k) {
        for (const FoundFile& file : result.Folders[k].files) {
            paths.push_back(FolderPath(result, k) / file.name);
        }
    }
    // Ties the entries found in Folders to the result's own counter; a mismatch fails the calling
    // test without stopping it.
    EXPECT_EQ(paths.size(), result.FileCount);
    return paths;
}
std::vector<std::filesystem::path> FolderPaths(const FileSearchResult& result) {
    std::vector<std::filesystem::path> paths;
    // Starts at 1 because entry 0 is the root, which FolderCount leaves out: a root holding a,
    // a/deep and .hidden-dir gives three.
    for (std::size_t k = 1; k < result.Folders.size(); ++k) {
        paths.push_back(FolderPath(result, k));
    }
    EXPECT_EQ(paths.size(), result.FolderCount);
    return paths;
}

TEST(FileSearch, ListsEverythingHiddenIncludedFoldersBeforeTheirSubfolders) {
    TempDir dir;
    std::filesystem::create_directories(dir / "a" / "deep");
    std::filesystem::create_directories(dir / ".hidden-dir");
    WriteAll(dir / "top.txt", "");
    WriteAll(dir / ".dotfile", "");
    WriteAll(dir / "a" / "in-a", "");
    WriteAll(dir / "a" / "deep" / "in-deep", "");
    WriteAll(dir / ".hidden-dir" / "x", "");

    const auto result = FileSearch().Search(dir.path());
    const auto files = FilePaths(result);

    EXPECT_EQ(Relative(files, dir.path()),
              (std::vector<std::string>{".dotfile", ".hidden-dir/x", "a/deep/in-deep", "a/in-a",
                                        "top.txt"}));
    EXPECT_EQ(Relative(FolderPaths(result), dir.path()),
              (std::vector<std::string>{".hidden-dir", "a", "a/deep"}));
    // The root's own entries come before anything beneath a subfolder.
    const auto position = [&](const std::string& name) {
        // Gives the index in walk order; a name that is missing gives files.size(), which is past
        // every real position.
        return std::find(files.begin(), files.end(), dir / name) - files.begin();
    };
    EXPECT_LT(position("top.txt"), position("a/in-a"));
    EXPECT_LT(position(".dotfile"), position("a/deep/in-deep"));
    EXPECT_LT(position("a/in-a"), position("a/deep/in-deep"));
    EXPECT_TRUE(result.MountPoints.empty());
}

TEST(FileSearch, LinkToAFolderOutsideIsListedNotEntered) {
    TempDir dir, outside;
    WriteAll(outside / "must-not-appear", "");
    std::filesystem::create_directory_symlink(outside.path(), dir / "link");
    const auto result = FileSearch().Search(dir.path());
    // The link is the only entry, and no folder is counted, so nothing under the outside folder
    // was listed.
    EXPECT_EQ(FilePaths(result), std::vector<std::filesystem::path>{dir / "link"});
    EXPECT_EQ(result.FolderCount, 0u);
}

TEST(FileSearch, TreeDeeperThanTheLongestPathIsWalkedWhole) {
    TempDir dir;
    // 300 levels of 20-character names: some 6300 bytes, beyond PATH_MAX.
    const std::string name(20, 'd');
    // Built to match the nesting MakeDeepTree creates: each level adds 20 characters and a
    // separator, so 300 × 21 = 6300 bytes.
    std::filesystem::path relative;
    for (int i = 0; i < 300; ++i) {
        relative /= name;
    }
    ASSERT_TRUE(test::MakeDeepTree(dir.path(), name, 300, "bottom"));
    const auto result = FileSearch().Search(dir.path());
    EXPECT_EQ(FolderPaths(result).size(), 300u);
    const auto files = FilePaths(result);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], dir / relative / "bottom");
    // Confirms that the joined path really is longer than 4096 bytes.
    EXPECT_GT(files[0].native().size(), 4096u);
    EXPECT_TRUE(test::RemoveDeepTree(dir.path(), name, 300, "bottom"));
}

TEST(FileSearch, MountPointInsideIsReportedNotEntered) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to mount a tmpfs";
    }
    TempDir dir;
    std::filesystem::create_directory(dir / "mnt");
    WriteAll(dir / "beside", "");
    ASSERT_TRUE(test::Run("mount -t tmpfs -o size=1m tmpfs " + test::Quote(dir / "mnt")));
    WriteAll(dir / "mnt" / "on-other-fs", "");

    const auto result = FileSearch().Search(dir.path());

    // Unmounts straight after the search, before any check runs, so the tmpfs does not outlive the
    // test whatever the checks find.
    test::Run("umount " + test::Quote(dir / "mnt"));
    EXPECT_EQ(FilePaths(result), std::vector<std::filesystem::path>{dir / "beside"});
    EXPECT_EQ(result.FolderCount, 0u);
    // The file written inside the mount is absent from the files, yet the mount folder itself is
    // reported.
    EXPECT_EQ(result.MountPoints, std::vector<std::filesystem::path>{dir / "mnt"});
}

TEST(FileSearch, MissingRootGivesNothing) {
    TempDir dir;
    const auto result = FileSearch().Search(dir / "missing");
    // A root that does not exist yields no files and not even a root entry in Folders.
    EXPECT_EQ(result.FileCount, 0u);
    EXPECT_TRUE(result.Folders.empty());
}

}  // namespace
}  // namespace quenlo::shredlist
