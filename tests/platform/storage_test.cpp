// Storage facts of real mounts the test makes: an ext4 image on a loop
// device over a file on this machine's disk, a tmpfs, a btrfs image (also
// remounted with compression) and an ext4 image that journals its data.

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/Storage.h"
#include "tests/support/Environment.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"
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
    // The administrator's job clears the journal's copies; anyone else's
    // leaves them there, and says so before it starts.
    EXPECT_EQ(facts->journal, ::geteuid() == 0 ? StorageFacts::Journal::Clearable
                                               : StorageFacts::Journal::NeedsAdministrator);
    facts->journal = StorageFacts::Journal::NeedsAdministrator;
    EXPECT_NE(wipe::KeptDataCaveat(*facts).find("copies of file data in its journal"),
              std::string::npos);
    EXPECT_NE(wipe::ShredCaveat(*facts).find("deleted names may remain"), std::string::npos);
    facts->journal = StorageFacts::Journal::Clearable;
    EXPECT_EQ(wipe::KeptDataCaveat(*facts), "");
    EXPECT_EQ(wipe::ShredCaveat(*facts).find("journal"), std::string::npos);
}

// A deleted name stays in ext4's journal (its copy of the folder's block)
// until the journal is cleared; cleared, the raw image holds it nowhere.
// Only the administrator may clear it.
// Caveats are told once a file system, whatever drive letter its paths
// fall under: a btrfs mounted inside the folder of drive C (itself a btrfs)
// gets its own note, named by its mount folder, in either order; C's note
// by C's folder (a drive is named by its folder on Linux); a link is told by the file system it
// lies on, not its target's.
TEST(StorageCaveats, EachFileSystemOnceNamedByItsDriveOrItsMountFolder) {
    test::LoopMount drive("btrfs", 120);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    test::LoopMount inner("btrfs", 120, "", "", drive.root());
    if (!inner.mounted()) {
        GTEST_SKIP() << inner.whyNot();
    }
    test::WriteAll(drive.root() / "outer.txt", "c");
    test::WriteAll(inner.root() / "inner.txt", "i");
    test::TempDir elsewhere;
    std::filesystem::create_symlink(inner.root() / "inner.txt", elsewhere / "link");
    test::SetVariable("QUENLO_DRIVES", "C=" + drive.root().string());
    const std::string said = " (btrfs, ";
    const std::string cNote = drive.root().string() + said;  // named by its folder
    const std::string innerNote = inner.root().string() + said;
    const auto startsWith = [](const std::string& text, const std::string& start) {
        return text.rfind(start, 0) == 0;
    };
    for (const bool innerFirst : {true, false}) {
        SCOPED_TRACE(innerFirst ? "the inner file first" : "C's file first");
        std::vector<std::filesystem::path> paths = {inner.root() / "inner.txt",
                                                    drive.root() / "outer.txt"};
        if (!innerFirst) {
            std::swap(paths[0], paths[1]);
        }
        paths.push_back(drive.root() / "outer.txt");  // said once, not again
        const auto caveats = wipe::ShredCaveats(paths);
        ASSERT_EQ(caveats.size(), 2u);
        EXPECT_TRUE(startsWith(caveats[innerFirst ? 0 : 1], innerNote)) << caveats[0];
        EXPECT_TRUE(startsWith(caveats[innerFirst ? 1 : 0], cNote)) << caveats[1];
    }
    // The link lies on the machine's own file system: no btrfs note.
    for (const std::string& caveat : wipe::ShredCaveats({elsewhere / "link"})) {
        EXPECT_EQ(caveat.find("(btrfs"), std::string::npos) << caveat;
    }
    test::ClearVariable("QUENLO_DRIVES");
}

TEST(JournalClearing, DeletedNamesLeaveTheRawImageOfExt4) {
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "not cleared");
        test::LoopMount image("ext4", 16);
        if (!image.mounted()) {
            GTEST_SKIP() << image.whyNot();
        }
        const std::string marker =
            "QUENLO-JOURNAL-NAME-" + std::to_string(::getpid()) + (clear ? "-C" : "-K");
        std::filesystem::create_directory(image.root() / "stays");
        test::WriteAll(image.root() / "stays" / marker, "x");
        ::sync();
        std::filesystem::remove(image.root() / "stays" / marker);
        ::sync();
        if (clear) {
            const JournalClearing result = ClearJournal(image.root());
            if (result == JournalClearing::NotSupported) {
                GTEST_SKIP() << "this kernel has no EXT4_IOC_CHECKPOINT (Linux 5.14)";
            }
            ASSERT_EQ(result, JournalClearing::Cleared);
            const int asUser = test::InChild([&] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                    return 2;
                }
                return ClearJournal(image.root()) == JournalClearing::NotPermitted ? 0 : 1;
            });
            EXPECT_EQ(asUser, 0) << "an ordinary user is refused";
        }
        ASSERT_TRUE(image.unmount());
        EXPECT_EQ(test::CountInFile(image.image(), marker) > 0, !clear);
    }
}

TEST(JournalClearing, AFileSystemWithoutAnExt4JournalIsNotSupported) {
    // The machine's own file systems are spared in tests: nothing is done.
    test::TempDir dir;
    EXPECT_EQ(ClearJournal(dir.path()), JournalClearing::NoJournal);
    test::LoopMount tmpfs("tmpfs", 2);
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << tmpfs.whyNot();
    }
    EXPECT_EQ(ClearJournal(tmpfs.root()), JournalClearing::NotSupported);
}

}  // namespace
}  // namespace quenlo::platform
