#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Drives.h"
#include "platform/Storage.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo::platform {
namespace {

class DrivesTest : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("QUENLO_DRIVES"); }
};

TEST_F(DrivesTest, OverrideReplacesTheMap) {
    test::TempDir dir;
    const std::string value = "E=" + (dir / "stick").string() + ":removable;C=/;x=/nope";
    ::setenv("QUENLO_DRIVES", value.c_str(), 1);
    const auto drives = Drives();
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[1].letter, 'E');
    EXPECT_EQ(drives[1].root, dir / "stick");
    EXPECT_EQ(drives[2].letter, 'X');
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4) | (1u << 23));
    EXPECT_EQ(GetDriveType('e'), DriveType::Removable);
    EXPECT_EQ(GetDriveType('C'), DriveType::Fixed);
    EXPECT_EQ(GetDriveType('Q'), DriveType::NoRootDir);
    ::setenv("QUENLO_DRIVES", "D=/media/cd:cdrom;N=/net/share:remote;R=/dev/shm:ramdisk", 1);
    EXPECT_EQ(GetDriveType('D'), DriveType::CdRom);
    EXPECT_EQ(GetDriveType('N'), DriveType::Remote);
    EXPECT_EQ(GetDriveType('R'), DriveType::RamDisk);
    EXPECT_EQ(DriveRootPath('D'), std::filesystem::path("/media/cd"));
    EXPECT_FALSE(GetVolumeInformation('Q').has_value());
}

TEST_F(DrivesTest, SystemMapStartsWithTheRootAsC) {
    const auto drives = Drives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].root, "/");
    EXPECT_LE(drives.size(), 24u);
}

// One file system, one drive: bind mounts of a drive (the whole of it or a
// folder of it) and of "/" are no drives of their own, so a Free-space wipe
// never fills one file system twice. Made in a mount namespace of its own.
TEST_F(DrivesTest, ABindMountIsNoDriveOfItsOwn) {
    test::LoopMount mount("ext4", 32);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    std::filesystem::create_directories(mount.root() / "sub");
    test::TempDir binds;
    for (const char* name : {"a-whole", "a-part", "a-root"}) {
        std::filesystem::create_directories(binds / name);
    }
    constexpr int kNoNamespace = 77;
    const int child = test::InChild([&] {
        // Inside a chroot "/" is no mount point of its own and cannot be
        // made private: the binds would reach the host's mounts.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return kNoNamespace;
        }
        if (::mount(mount.root().c_str(), (binds / "a-whole").c_str(), nullptr, MS_BIND, nullptr) !=
                0 ||
            ::mount((mount.root() / "sub").c_str(), (binds / "a-part").c_str(), nullptr, MS_BIND,
                    nullptr) != 0 ||
            ::mount("/", (binds / "a-root").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return 9;
        }
        ::unsetenv("QUENLO_DRIVES");
        int views = 0;
        for (const Drive& drive : Drives()) {
            if (drive.root == binds / "a-root" || drive.root == binds / "a-part") {
                return 1;  // "/" twice, or a folder of the image as a drive
            }
            views += drive.root == mount.root() || drive.root == binds / "a-whole" ? 1 : 0;
        }
        return views == 1 ? 0 : 2;
    });
    if (child == kNoNamespace) {
        GTEST_SKIP() << "a private mount namespace cannot be made here (in a chroot, say)";
    }
    EXPECT_EQ(child, 0);
}

TEST_F(DrivesTest, VolumeAndFreeSpaceOfAMountedImage) {
    test::LoopMount mount("ext4", 32, "QNTEST", "1234abcd-0000-4000-8000-000000000001");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    const std::string value = "C=/;F=" + mount.root().string() + ";G=/nonexistent/card";
    ::setenv("QUENLO_DRIVES", value.c_str(), 1);
    const auto info = GetVolumeInformation('F');
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->fileSystemName, "ext4");
    EXPECT_EQ(info->label, "QNTEST");
    EXPECT_EQ(info->serialNumber, 0x1234abcdu);
    // A drive whose medium is missing tells nothing.
    EXPECT_FALSE(GetVolumeInformation('G').has_value());
    EXPECT_EQ(info->maximumComponentLength, 255u);
    const auto space = GetDiskFreeSpaceEx('F');
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->total, 20u << 20);
    EXPECT_LE(space->free, space->total);
    EXPECT_EQ(space->freeToCaller, space->free);  // root may write the reserved blocks
    test::WriteAll(mount.root() / "eight-mib", std::string(8u << 20, 'x'));
    test::Run("sync");
    const auto after = GetDiskFreeSpaceEx('F');
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(after->free + (7u << 20), space->free);

    // A drive root that is a plain folder of the file system, not its mount
    // point, and the same folder as the root of a chroot, whose mount table
    // does not list "/" at all (a chroot or a container's root).
    const auto inner = mount.root() / "system";
    std::filesystem::create_directories(inner / "proc");
    ::setenv("QUENLO_DRIVES", ("C=" + inner.string()).c_str(), 1);
    const auto plain = GetVolumeInformation('C');
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->fileSystemName, "ext4");
    EXPECT_EQ(plain->label, "QNTEST");
    // 0 all told, 1 the fs name wrong, 2 the label wrong, 3 no volume, 4 the
    // map without "/" as C, 5 no storage facts of "/", 9 setup. The image's
    // own mount is made private (it is a mount point wherever the tests run,
    // "/" need not be: in a build chroot it is a plain folder).
    const int child = test::InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, mount.root().c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", (inner / "proc").c_str(), "proc", 0, nullptr) != 0 ||
            ::chroot(inner.c_str()) != 0 || ::chdir("/") != 0) {
            return 9;
        }
        ::unsetenv("QUENLO_DRIVES");
        const auto map = Drives();
        if (map.empty() || map[0].letter != 'C' || map[0].root != "/") {
            return 4;
        }
        const auto facts = StorageFactsOf("/");
        if (!facts || facts->fileSystem != "ext4") {
            return 5;
        }
        const auto own = GetVolumeInformation('C');
        if (!own) {
            return 3;
        }
        return own->fileSystemName != "ext4" ? 1 : own->label != "QNTEST" ? 2 : 0;
    });
    EXPECT_EQ(child, 0);
}

}  // namespace
}  // namespace quenlo::platform
