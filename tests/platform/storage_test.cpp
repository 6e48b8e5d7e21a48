// Storage facts of real mounts the test makes: an ext4 image on a loop
// device over a file on this machine's disk, a tmpfs, a btrfs image (also
// remounted with compression) and an ext4 image that journals its data.

#include <gtest/gtest.h>

#include "platform/Storage.h"
#include "tests/support/PosixFixtures.h"
#include "wipe/StorageCaveats.h"

namespace quenlo::platform {
namespace {

TEST(StorageFacts, OfLoopDevicesTmpfsAndCopyOnWrite) {
    test::LoopMount ext4("ext4", 16);
    if (!ext4.mounted()) {
        GTEST_SKIP() << ext4.whyNot();
    }
    // A loop device is as good as the disk its image lies on.
    const auto disk = StorageFactsOf(ext4.image());
    ASSERT_TRUE(disk.has_value());
    auto facts = StorageFactsOf(ext4.root());
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->fileSystem, "ext4");
    EXPECT_FALSE(facts->writesElsewhere);
    EXPECT_FALSE(facts->journalsData);
    EXPECT_FALSE(facts->remote);
    EXPECT_EQ(facts->medium, disk->medium);
    EXPECT_TRUE(facts->discard) << "a loop device takes discard requests";
    EXPECT_EQ(wipe::OverwriteText(*facts), "in place");

    test::LoopMount memory("tmpfs", 1);
    ASSERT_TRUE(memory.mounted());
    facts = StorageFactsOf(memory.root());
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->fileSystem, "tmpfs");
    EXPECT_EQ(facts->medium, Medium::Unknown);
    EXPECT_FALSE(facts->writesElsewhere);

    test::LoopMount btrfs("btrfs", 128);
    if (!btrfs.mounted()) {
        GTEST_SKIP() << btrfs.whyNot();
    }
    facts = StorageFactsOf(btrfs.root());
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->fileSystem, "btrfs");
    EXPECT_TRUE(facts->writesElsewhere);
    EXPECT_FALSE(facts->compresses);
    EXPECT_NE(wipe::ShredCaveat(*facts).find("writes every overwrite to new blocks"),
              std::string::npos);
    EXPECT_NE(wipe::FreeSpaceCaveat(*facts).find("at least once"), std::string::npos);
    ASSERT_TRUE(test::Run("mount -o remount,compress=zlib " + test::Quote(btrfs.root())));
    facts = StorageFactsOf(btrfs.root());
    ASSERT_TRUE(facts.has_value());
    EXPECT_TRUE(facts->compresses);

    // Data journalling is chosen when mounting, not on a remount.
    ASSERT_TRUE(ext4.unmount());
    ASSERT_TRUE(test::Run("mount -o loop,data=journal " + test::Quote(ext4.image()) + " " +
                          test::Quote(ext4.root())));
    facts = StorageFactsOf(ext4.root());
    test::Run("umount " + test::Quote(ext4.root()));
    ASSERT_TRUE(facts.has_value());
    EXPECT_TRUE(facts->journalsData);
    EXPECT_NE(wipe::ShredCaveat(*facts).find("journal"), std::string::npos);
}

}  // namespace
}  // namespace quenlo::platform
