// Deletes a file plainly on a real file system, checks that its content is
// still on the raw device, wipes the free space and reads the device again:
// the remains must be gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "freespace/DiskWiper.h"
#include "freespace/WipeJournal.h"
#include "platform/Storage.h"
#include "tests/freespace/FillFixture.h"
#include "tests/support/FakeWipeWindow.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo::freespace {
namespace {

// A one-pass Free-space wipe of `root` as drive E, over a registry store of
// the test's own: the log's lines, and whether the journal was left empty.
struct WipeRun {
    std::vector<std::string> lines;
    bool journalEmpty = false;
};

WipeRun WipeAsDriveE(const std::filesystem::path& root) {
    test::DriveMap map("E=" + root.string());
    test::TempDir store;
    auto registry = platform::openRegistryStore(store / "registry.sqlite3");
    DiskWiperServices services;
    services.registry = registry.get();
    services.sleep = [](std::chrono::milliseconds) {};
    test::FakeWindowThread thread;
    test::RecordingWipeWindow window(thread);
    TDiskWiper::Start("E", 0, window, thread, services);
    WipeRun run;
    if (window.waitForEnd()) {
        run.lines = window.logLines();
    }
    run.journalEmpty = registry->openKey(kPendingKey)->valueNames().empty();
    return run;
}

// Remains of a file of 400 KB, and of one that took the whole free space:
// then every block the fill leaves free held the marker. ext4 ends one file
// short of its last free blocks (its extent tree wants a block more than is
// left) while a new file still takes them.
class ForensicFill : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ForensicFill, RemainsOfADeletedFileAreOverwritten) {
    test::LoopMount mount("ext4", 24);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    // As root, the wipe releases ext4's reserve (below); so does the marker.
    const auto reserve = platform::FileSystemReserveOf(mount.root());
    ASSERT_TRUE(reserve.has_value());
    ASSERT_GT(reserve->clusters, 0u);
    ASSERT_TRUE(platform::SetFileSystemReserve(reserve->control, 0));
    const std::string marker = "<<quenlo-deleted-remains-51c2e8>>";
    std::string row;
    while (row.size() < 64 * 1024) {
        row += marker;
    }
    const auto file = mount.root() / "deleted-long-ago.txt";
    {
        std::ofstream out(file, std::ios::binary);
        for (std::size_t written = 0; written < GetParam() && out; written += row.size()) {
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
    ASSERT_TRUE(test::Run("sync"));
    std::filesystem::remove(file);  // a plain delete: the blocks keep the data
    ASSERT_TRUE(test::Run("sync"));
    ASSERT_TRUE(platform::SetFileSystemReserve(reserve->control, reserve->clusters));
    ASSERT_TRUE(mount.unmount());
    ASSERT_GT(test::CountInFile(mount.image(), marker), 0u)
        << "the control: remains are on the device";
    ASSERT_TRUE(mount.remount());
    // ext4 withholds a pool of clusters from every writer (a reserve for
    // metadata under delayed allocation: 2 % of the blocks, at most 4096
    // clusters); running as root, the wipe releases it for the fill and puts
    // it back afterwards.
    const auto remounted = platform::FileSystemReserveOf(mount.root());
    ASSERT_TRUE(remounted.has_value());

    const WipeRun run = WipeAsDriveE(mount.root());
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "0 Wipe finshed.");
    for (const std::string& line : run.lines) {
        EXPECT_EQ(line.rfind("1 ", 0), std::string::npos) << "no warning: " << line;
    }
    EXPECT_FALSE(std::filesystem::exists(mount.root() / "$clean_tmp"));
    EXPECT_EQ(platform::FileSystemReserveOf(mount.root())->clusters, remounted->clusters);
    EXPECT_TRUE(run.journalEmpty) << "the journal is empty";

    ASSERT_TRUE(mount.unmount());
    EXPECT_EQ(test::CountInFile(mount.image(), marker), 0u);
}

INSTANTIATE_TEST_SUITE_P(Remains, ForensicFill,
                         ::testing::Values(std::size_t{400'000}, std::size_t{64} << 20));

// NTFS through ntfs-3g: 20 small files (their data inside their file-table
// records) and a 63 KB file deleted with rm leave their contents in those
// records and their names in the records and in the root folder's index.
// After a Free-space wipe none of it is on the raw image, nor among the
// deleted entries The Sleuth Kit lists.
TEST(ForensicFill, NtfsKeepsNoDeletedNameOrSmallFileAfterAWipe) {
    test::LoopMount mount("ntfs", 64);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    const std::string name = "QNDELNAME";
    for (int i = 1; i <= 20; ++i) {
        test::WriteAll(mount.root() / ("small_" + name + "_" + std::to_string(i) + ".txt"),
                       "QNSM" + std::to_string(100 + i));
    }
    std::string big;
    while (big.size() < 63'000) {
        big += "QNBIGMARK";
    }
    test::WriteAll(mount.root() / ("big_" + name + ".bin"), big);
    ASSERT_TRUE(test::Run("sync"));
    for (const auto& entry : std::filesystem::directory_iterator(mount.root())) {
        std::filesystem::remove(entry.path());
    }
    ASSERT_TRUE(test::Run("sync"));
    // UTF-16LE, as NTFS keeps names.
    std::string wideName;
    for (const char c : name) {
        wideName += c;
        wideName += '\0';
    }
    ASSERT_TRUE(mount.unmount());
    ASSERT_GE(test::CountInFile(mount.image(), wideName), 21u) << "the control: names remain";
    ASSERT_EQ(test::CountInFile(mount.image(), "QNSM1"), 20u) << "and the small files' data";
    ASSERT_TRUE(mount.remount());

    const WipeRun run = WipeAsDriveE(mount.root());
    ASSERT_FALSE(run.lines.empty());
    const auto& lines = run.lines;
    EXPECT_EQ(lines.back(), "0 Wipe finshed.");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.rfind("0 The file table's free records: ", 0) == 0;
                            }),
              1)
        << testing::PrintToString(lines);
    EXPECT_TRUE(std::filesystem::is_empty(mount.root())) << "nothing of the fill stays";

    ASSERT_TRUE(mount.unmount());
    EXPECT_EQ(test::CountInFile(mount.image(), wideName), 0u);
    EXPECT_EQ(test::CountInFile(mount.image(), "QNSM1"), 0u);
    EXPECT_EQ(test::CountInFile(mount.image(), "QNBIGMARK"), 0u);
    if (test::Run("command -v fls >/dev/null")) {
        EXPECT_TRUE(test::Run("! fls -r -d " + test::Quote(mount.image()) + " | grep -q " + name))
            << "The Sleuth Kit lists a deleted name";
    }
}

}  // namespace
}  // namespace quenlo::freespace
