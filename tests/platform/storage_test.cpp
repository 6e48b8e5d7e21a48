// Storage facts of real mounts the test makes: an ext4 image on a loop
// device over a file on this machine's disk, a tmpfs, a btrfs image (also
// remounted with compression) and an ext4 image that journals its data.

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include "platform/Drives.h"
#include "platform/Storage.h"
#include "platform/posix/DeviceMapper_linux.h"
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
    ASSERT_TRUE(ext4.remount("data=journal"));
    facts = StorageFactsOf(ext4.root());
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
// NTFS and exFAT served by their FUSE drivers are local file systems that
// overwrite in place, named as what they are: the mount table says only
// "fuseblk". An ordinary user, who may not read the device, still gets a
// local file system.
TEST(StorageFacts, NtfsAndExfatThroughFuseAreLocalAndNamed) {
    for (const char* type : {"ntfs", "exfat"}) {
        SCOPED_TRACE(type);
        test::LoopMount mount(type, 32);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.whyNot();
        }
        const auto facts = StorageFactsOf(mount.root());
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->fileSystem, type);
        EXPECT_FALSE(facts->remote);
        EXPECT_EQ(wipe::OverwriteText(*facts), "in place");
        // What stays of names is said before a shred and a wipe.
        EXPECT_NE(wipe::ShredCaveat(*facts).find("removed names may remain in the "),
                  std::string::npos);
        EXPECT_NE(wipe::FreeSpaceCaveat(*facts).find("deleted names in "), std::string::npos);
        // The change journal Windows may have written is NTFS's alone; no
        // driver here offers to delete it.
        const bool ntfs = std::string(type) == "ntfs";
        const std::string journal = "the change journal ($UsnJrnl) that Windows keeps may hold";
        EXPECT_EQ(wipe::ShredCaveat(*facts).find(journal) != std::string::npos, ntfs);
        EXPECT_EQ(wipe::FreeSpaceCaveat(*facts).find(journal) != std::string::npos, ntfs);
        EXPECT_EQ(ClearChangeJournal(mount.root()), std::errc::operation_not_supported);
        test::SetVariable("QUENLO_DRIVES", "E=" + mount.root().string());
        const auto volume = GetVolumeInformation('E');
        test::ClearVariable("QUENLO_DRIVES");
        ASSERT_TRUE(volume.has_value());
        EXPECT_EQ(volume->fileSystemName, type);
        std::filesystem::permissions(mount.root().parent_path(),
                                     std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_exec);
        const int asUser = test::InChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                return 9;
            }
            const auto seen = StorageFactsOf(mount.root());
            return seen && !seen->remote && wipe::OverwriteText(*seen) == "in place" ? 0 : 1;
        });
        EXPECT_EQ(asUser, 0);
    }
}

// What NTFS keeps of names on Windows, said by what the volume answered.
TEST(StorageCaveats, NtfsRecordsAreSaidAsTheVolumeAnswers) {
    struct Case {
        StorageFacts::ChangeJournal journal;
        bool log;
        bool shadows;  // cannot be listed
        std::vector<std::string> listed;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {StorageFacts::ChangeJournal::Active,
         true,
         true,
         {},
         {"log ($LogFile) keeps recent names", "keeps the name of every file made",
          "--clear-change-journal", "Volume Shadow Copies, where the drive has any"}},
        {StorageFacts::ChangeJournal::MayExist, false, false, {}, {"that Windows keeps may hold"}},
        {StorageFacts::ChangeJournal::None, true, false, {}, {"log ($LogFile)"}},
        {StorageFacts::ChangeJournal::None,
         false,
         false,
         {"2026-11-02 09:15", "2026-12-01 10:00"},
         {"2 Volume Shadow Copies of the drive (made 2026-11-02 09:15 to 2026-12-01 10:00) keep",
          "vssadmin delete shadows"}},
        {StorageFacts::ChangeJournal::None,
         false,
         false,
         {"2026-12-01 10:00"},
         {"1 Volume Shadow Copy of the drive (made 2026-12-01 10:00) keeps"}},
    };
    for (const Case& each : cases) {
        StorageFacts facts;
        facts.fileSystem = "NTFS";
        facts.changeJournal = each.journal;
        facts.logKeepsNames = each.log;
        facts.mayHaveShadowCopies = each.shadows;
        facts.shadowCopies = each.listed;
        const std::string records = wipe::NtfsRecordsCaveat(facts);
        for (const std::string& part : each.said) {
            EXPECT_NE(records.find(part), std::string::npos) << part << " in " << records;
            EXPECT_NE(wipe::ShredCaveat(facts).find(part), std::string::npos) << part;
            EXPECT_NE(wipe::FreeSpaceCaveat(facts).find(part), std::string::npos) << part;
        }
        EXPECT_EQ(records.find("$UsnJrnl") != std::string::npos,
                  each.journal != StorageFacts::ChangeJournal::None)
            << records;
        EXPECT_EQ(records.find("Shadow") != std::string::npos, each.shadows || !each.listed.empty())
            << records;
    }
    EXPECT_EQ(wipe::NtfsRecordsCaveat(StorageFacts{}), "");
}

// What a device-mapper device keeps below it, read as an ordinary user can:
// from the devices it stands on, as LVM names them (a sysfs tree of the
// test's own, laid out as /sys/block/dm-N).
TEST(DeviceMapper, SnapshotsAndThinVolumesAreToldByWhatTheyStandOn) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> slaves;  // uuid, name
        const char* kept;  // a word of what is said; "" nothing
    };
    const Case cases[] = {
        {"vg-data", {{"LVM-aaaa-real", "vg-data-real"}}, "snapshot"},
        {"vg-snap", {{"", "vg-data-real"}, {"", "vg-snap-cow"}}, "snapshot"},
        {"vg-thin1", {{"LVM-bbbb-tpool", "vg-pool-tpool"}}, "thin volume"},
        {"vg-plain", {}, ""},
        {"luks-1234", {{"CRYPT-LUKS2-1234-luks", "luks-1234"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir sys;
        const std::filesystem::path node = sys / "dm-0";
        std::filesystem::create_directories(node / "dm");
        test::WriteAll(node / "dm" / "name", std::string(c.name) + "\n");
        std::filesystem::create_directories(node / "slaves");
        int number = 1;
        for (const auto& [uuid, name] : c.slaves) {
            const auto slave = node / "slaves" / ("dm-" + std::to_string(number++));
            std::filesystem::create_directories(slave / "dm");
            test::WriteAll(slave / "dm" / "uuid", uuid + "\n");
            test::WriteAll(slave / "dm" / "name", name + "\n");
        }
        const std::string kept = KeptBelowMappedDevice(node);
        if (*c.kept == '\0') {
            EXPECT_EQ(kept, "");
        } else {
            EXPECT_NE(kept.find(c.kept), std::string::npos) << kept;
        }
    }
}

// A real snapshot-origin, where the kernel has device mapper and dmsetup is
// there: the administrator reads its table.
TEST(DeviceMapper, AFileSystemOnASnapshotOriginIsSaidToKeepOldCopies) {
    if (!std::filesystem::exists("/dev/mapper/control") || !test::Run("command -v dmsetup")) {
        GTEST_SKIP() << "this kernel has no device mapper (or dmsetup is missing)";
    }
    test::TempDir dir;
    const std::string origin = "quenlo-test-origin-" + std::to_string(::getpid());
    const std::string script =
        "set -e; cd " + test::Quote(dir.path()) +
        "; truncate -s 32M base; truncate -s 8M cow; b=$(losetup -f --show base); "
        "c=$(losetup -f --show cow); echo $b > b; echo $c > c; s=$(blockdev --getsz $b); "
        "dmsetup create " +
        origin +
        "-real --table \"0 $s linear $b 0\"; "
        "dmsetup create " +
        origin + " --table \"0 $s snapshot-origin /dev/mapper/" + origin +
        "-real\"; dmsetup create " + origin + "-snap --table \"0 $s snapshot /dev/mapper/" +
        origin + "-real $c P 8\"; mkfs.ext4 -q /dev/mapper/" + origin +
        "; mkdir mnt; mount /dev/mapper/" + origin + " mnt";
    const bool made = test::Run(script);
    const auto facts = made ? StorageFactsOf(dir / "mnt") : std::nullopt;
    test::Run("cd " + test::Quote(dir.path()) + "; umount mnt; dmsetup remove " + origin +
              "-snap; dmsetup remove " + origin + "; dmsetup remove " + origin +
              "-real; losetup -d $(cat b) $(cat c)");
    ASSERT_TRUE(made);
    ASSERT_TRUE(facts.has_value());
    EXPECT_NE(facts->keptBelow.find("snapshot"), std::string::npos) << facts->keptBelow;
}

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
