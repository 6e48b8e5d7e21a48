// Shreds a file on a real file system and then reads the raw device image:
// the file's content must be gone from every block, not just from the file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fstream>

#include "tests/support/PosixFixtures.h"
#include "tests/support/RecordingFileSystem.h"
#include "tests/support/TempDir.h"
#include "wipe/ShredFile.h"
#include "wipe/ShredState.h"

namespace quenlo::wipe {
namespace {

TEST(Forensic, ShreddedContentIsNotOnTheDevice) {
    for (std::int32_t method = 0; method < kWipeMethodCount; ++method) {
        SCOPED_TRACE("method " + std::to_string(method));
        test::LoopMount mount("ext4", 32);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.whyNot();
        }
        const std::string marker = "<<quenlo-marker-" + std::to_string(method) + "-7f3a9c>>";
        std::string content;
        while (content.size() < 300'000) {
            content += marker;
        }
        const auto file = mount.root() / "secret.txt";
        {
            std::ofstream out(file, std::ios::binary);
            out << content;
        }
        ASSERT_TRUE(test::Run("sync"));
        // The control: before shredding the marker really is on the device.
        ASSERT_TRUE(mount.unmount());
        ASSERT_GT(test::CountInFile(mount.image(), marker), 0u);
        ASSERT_TRUE(mount.remount());

        ShredMethod = method;
        ShredRepeatCount = 1;
        ShredCancelled = false;
        ASSERT_TRUE(ShredFile(file));
        ASSERT_FALSE(std::filesystem::exists(file));

        ASSERT_TRUE(mount.unmount());
        EXPECT_EQ(test::CountInFile(mount.image(), marker), 0u);
    }
}

// The real file system with `progress` as the progress window, method DoD
// once; the shredding state as it was afterwards.
class DoDWithProgress {
public:
    explicit DoDWithProgress(ShredProgress* progress) : saved_(CurrentShredServices()) {
        CurrentShredServices().progress = progress;
        ShredMethod = wmDoD;
        ShredRepeatCount = 1;
        ShredCancelled = false;
    }
    ~DoDWithProgress() {
        CurrentShredServices() = saved_;
        ShredCancelled = false;
    }
    DoDWithProgress(const DoDWithProgress&) = delete;
    DoDWithProgress& operator=(const DoDWithProgress&) = delete;

private:
    ShredServices saved_;
};

std::uint64_t FreeBlocks(const std::filesystem::path& root) {
    struct statvfs info {};
    return ::statvfs(root.c_str(), &info) == 0 ? info.f_bfree : 0;
}

std::int64_t AllocatedBlocks(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_blocks : -1;
}

// A sparse file far larger than the drive: only the parts that hold data are
// overwritten, so no pass ever allocates a hole, fills the drive or fails,
// and the data beyond the point where the drive would have filled is gone.
TEST(Forensic, SparseFileOnlyItsDataIsOverwritten) {
    test::LoopMount mount("ext4", 32);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    const std::string marker = "<<quenlo-sparse-marker-e41b>>";
    std::string piece;
    while (piece.size() + marker.size() <= 4096) {
        piece += marker;
    }
    piece.resize(4096, '.');
    ASSERT_TRUE(test::Run("sync"));
    const std::uint64_t freeBefore = FreeBlocks(mount.root());
    const auto file = mount.root() / "sparse.img";
    {
        std::ofstream out(file, std::ios::binary);
        out << piece;                        // data at the start
        out.seekp(std::streamoff{3} << 29);  // and at 1.5 GiB
        out << piece;
    }
    std::filesystem::resize_file(file, std::uint64_t{2} << 30);  // 2 GiB apparent
    ASSERT_TRUE(test::Run("sync"));
    ASSERT_EQ(std::filesystem::file_size(file), std::uint64_t{2} << 30);
    const std::int64_t allocated = AllocatedBlocks(file);
    ASSERT_TRUE(mount.unmount());
    ASSERT_EQ(test::CountInFile(mount.image(), marker), 2 * (4096 / marker.size()));
    ASSERT_TRUE(mount.remount());

    test::RecordingProgress progress;
    std::int64_t mostAllocated = 0;
    progress.onMessages = [&] { mostAllocated = std::max(mostAllocated, AllocatedBlocks(file)); };
    bool shredded = false;
    {
        DoDWithProgress dod(&progress);
        shredded = ShredFile(file);
    }

    EXPECT_TRUE(shredded);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(mostAllocated, allocated);                               // no hole was ever filled
    EXPECT_EQ(progress.maxima, (std::vector<std::int64_t>{8, 8, 8}));  // the data only, in KB
    ASSERT_TRUE(test::Run("sync"));
    EXPECT_EQ(FreeBlocks(mount.root()), freeBefore);
    ASSERT_TRUE(mount.unmount());
    EXPECT_EQ(test::CountInFile(mount.image(), marker), 0u);
}

// A shred stopped in the middle of a pass leaves the file whole, under its
// name, so none of its data is freed unwritten; shredded again, nothing of it
// is left on the device.
TEST(Forensic, ACancelledFileKeepsItsDataWhereTheNextRunReachesIt) {
    test::LoopMount mount("ext4", 32);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    const std::string marker = "<<quenlo-cancelled-marker-77e1>>";
    std::string content;
    while (content.size() < (std::size_t{4} << 20)) {
        content += marker;
    }
    const auto file = mount.root() / "half.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << content;
    }
    ASSERT_TRUE(test::Run("sync"));
    test::RecordingProgress progress;
    progress.onMessages = [&] {
        if (!progress.positions.empty()) {
            ShredCancelled = true;  // Cancel, once the first pass is under way
        }
    };
    {
        DoDWithProgress dod(&progress);
        EXPECT_FALSE(ShredFile(file));
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), content.size());
    {
        DoDWithProgress dod(nullptr);
        EXPECT_TRUE(ShredFile(file));
    }
    ASSERT_TRUE(mount.unmount());
    EXPECT_EQ(test::CountInFile(mount.image(), marker), 0u);
}

}  // namespace
}  // namespace quenlo::wipe
