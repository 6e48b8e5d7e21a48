// What a shred leaves of names, extended attributes and journalled data on
// the medium, read from the raw images of file systems the tests mount:
// nothing where the program can clear it, and where it cannot, the program
// says so and the image shows what it said.

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>
#include <fstream>
#include <map>

#include "tests/support/ChildProcess.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo::cli {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups", "--"};

class Remnants : public ::testing::Test {
protected:
    // quenlo-cli with a store of its own and `drive` as E:, as root or as
    // the user nobody (who needs a copy of the program it may run).
    test::Finished QuenloCli(std::vector<std::string> arguments, const fs::path& drive,
                             bool asNobody = false) {
        const std::map<std::string, std::string> environment = {
            {"HOME", home.path().string()},
            {"QUENLO_REGISTRY", (home / (asNobody ? "nobody.sqlite3" : "root.sqlite3")).string()},
            {"QUENLO_DRIVES", "E=" + drive.string()}};
        if (!asNobody) {
            return test::RunToEnd(QUENLO_CLI_EXECUTABLE, arguments, environment);
        }
        fs::permissions(home.path(), fs::perms::all);
        arguments.insert(arguments.begin(), QUENLO_CLI_EXECUTABLE);
        arguments.insert(arguments.begin(), kAsNobody.begin() + 1, kAsNobody.end());
        return test::RunToEnd(kAsNobody[0], arguments, environment);
    }

    // A name no other test and no earlier run uses.
    std::string Marker(const std::string& what) const { return prefix + what + "-name"; }

    // Files named by markers in `folder`, listed for the job.
    std::vector<std::string> MarkedFiles(const fs::path& folder, const std::string& what,
                                         int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            const fs::path file = folder / Marker(what + std::to_string(i));
            test::WriteAll(file, "contents");
            paths.push_back(file.string());
        }
        return paths;
    }

    test::TempDir home;
    const std::string prefix = "qnremnant" + std::to_string(::getpid()) + "-";
};

// Names of files from a small and an indexed folder that stay, and of a
// listed folder and a folder inside it: none on the raw image afterwards, as
// the administrator; as an ordinary user the job says the journal may hold
// them, and the image shows it does.
TEST_F(Remnants, NoShreddedNameStaysOnExt4UnlessTheJobSaysSo) {
    for (const bool asNobody : {false, true}) {
        SCOPED_TRACE(asNobody ? "as nobody" : "as root");
        test::LoopMount drive("ext4", 64);
        if (!drive.mounted()) {
            GTEST_SKIP() << drive.whyNot();
        }
        const fs::path small = drive.root() / "small";
        const fs::path indexed = drive.root() / "indexed";
        const fs::path listed = drive.root() / Marker("listed-folder");
        fs::create_directories(small);
        fs::create_directories(indexed);
        fs::create_directories(listed / Marker("inner-folder"));
        std::vector<std::string> arguments = {"shred", "--method", "0", "--yes"};
        for (const auto& list :
             {MarkedFiles(small, "small", 8), MarkedFiles(indexed, "indexed", 8)}) {
            arguments.insert(arguments.end(), list.begin(), list.end());
        }
        for (int i = 0; i < 3000; ++i) {
            test::WriteAll(indexed / ("other" + std::to_string(i)), "");
        }
        MarkedFiles(listed, "in-folder", 4);
        MarkedFiles(listed / Marker("inner-folder"), "inner", 1);
        arguments.push_back(listed.string());
        // A listed folder that holds files only, no folder.
        const fs::path flat = drive.root() / Marker("flat-folder");
        fs::create_directories(flat);
        MarkedFiles(flat, "in-flat", 4);
        arguments.push_back(flat.string());
        if (asNobody) {
            ASSERT_TRUE(test::Run("chown -R 65534:65534 " + test::Quote(drive.root()) +
                                  " && chmod 0755 " + test::Quote(drive.root().parent_path())));
        }
        ASSERT_TRUE(test::Run("sync"));

        const auto run = QuenloCli(arguments, drive.root(), asNobody);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_FALSE(fs::exists(listed));
        EXPECT_FALSE(fs::exists(flat));
        const std::string said =
            drive.root().string() +
            " (ext4): deleted names may remain in the file system's journal until it is "
            "reused; shredding as administrator clears them";
        EXPECT_EQ(run.errors.find(said) != std::string::npos, asNobody) << run.errors;
        // Said before the job too, where it applies, and only there.
        EXPECT_EQ(run.output.find("deleted names may remain") != std::string::npos, asNobody)
            << run.output;
        // The listed folders held files: those are counted too.
        EXPECT_NE(run.output.find("Shredded 18 items ("), std::string::npos) << run.output;
        ASSERT_TRUE(drive.unmount());
        const std::size_t left = test::CountInFile(drive.image(), prefix);
        if (asNobody) {
            EXPECT_GT(left, 0u) << "the journal holds the names, as the job said";
        } else {
            EXPECT_EQ(left, 0u);
        }
    }
}

// Names of files deleted earlier with plain unlink and rmdir, in a folder
// that stays and in one removed: none left after a Free-space wipe.
TEST_F(Remnants, AFreeSpaceWipeClearsNamesDeletedEarlier) {
    test::LoopMount drive("ext4", 64);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    fs::create_directories(drive.root() / "stays");
    fs::create_directories(drive.root() / "goes");
    const auto stays = MarkedFiles(drive.root() / "stays", "stays", 5);
    MarkedFiles(drive.root() / "goes", "goes", 5);
    ASSERT_TRUE(test::Run("sync"));
    for (const std::string& file : stays) {
        ASSERT_EQ(::unlink(file.c_str()), 0);
    }
    fs::remove_all(drive.root() / "goes");
    ASSERT_TRUE(test::Run("sync"));

    const auto run = QuenloCli({"wipe-free", "--method", "0", "--yes", "E"}, drive.root());
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(run.output.find("journal"), std::string::npos) << run.output;
    ASSERT_TRUE(drive.unmount());
    EXPECT_EQ(test::CountInFile(drive.image(), prefix), 0u);
}

// NTFS's change journal, which only Windows writes, is said before a job
// and after it; asked to delete it where no driver can, the job says why
// and exits 1.
TEST_F(Remnants, NtfsChangeJournalIsSaidBeforeAndAfterAndItsDeletionRefusedHere) {
    test::LoopMount drive("ntfs", 32);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    const std::string journal = "the change journal ($UsnJrnl) that Windows keeps may hold";
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        for (auto at = text.find(journal); at != std::string::npos;
             at = text.find(journal, at + 1)) {
            ++found;
        }
        return found;
    };
    test::WriteAll(drive.root() / "said.txt", "contents");
    auto run = QuenloCli({"shred", "--method", "0", "--yes", (drive.root() / "said.txt").string()},
                         drive.root());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(count(run.output), 2u) << run.output;

    test::WriteAll(drive.root() / "asked.txt", "contents");
    run = QuenloCli({"shred", "--method", "0", "--yes", "--clear-change-journal",
                     (drive.root() / "asked.txt").string()},
                    drive.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(drive.root() / "asked.txt"));
    EXPECT_NE(run.errors.find("cannot delete the change journal of " + drive.root().string() +
                              ": Operation not supported"),
              std::string::npos)
        << run.errors;

    run = QuenloCli({"wipe-free", "--method", "0", "--yes", "--clear-change-journal", "E"},
                    drive.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("The change journal of E:\\ could not be deleted"), std::string::npos)
        << run.output;
}

// A file cut short keeps its old bytes past its new end in its last
// cluster, where no fill of the free space reaches. With --cluster-tips,
// none of the markers there stays on the raw image, while every file keeps
// its contents, size and modification time; a file another program holds
// open is left as it was, and named.
TEST_F(Remnants, ClusterTipsKeepNoOldBytesAndEveryFileAsItWas) {
    for (const char* type : {"ntfs", "exfat"}) {
        SCOPED_TRACE(type);
        test::LoopMount drive(type, 64);
        if (!drive.mounted()) {
            GTEST_SKIP() << drive.whyNot();
        }
        fs::create_directories(drive.root() / "docs" / "inner");
        const std::vector<std::pair<fs::path, std::size_t>> files = {
            {"cut.txt", 2000},    {"small.txt", 100},         {"two-clusters.bin", 5000},
            {"docs/a.txt", 3000}, {"docs/inner/b.txt", 4000}, {"docs/whole.bin", 8192},
        };
        const auto marked = [&](const std::string& what, std::size_t keep) {
            std::string content(keep, 'k');
            while (content.size() < 12'000) {
                content += prefix + what + "-tip|";
            }
            return content;
        };
        for (const auto& [name, keep] : files) {
            test::WriteAll(drive.root() / name, marked("tip", keep));
            fs::resize_file(drive.root() / name, keep);
        }
        // A sparse file's clusters are not its bytes one to one: left, and
        // named (NTFS keeps holes; exFAT has none).
        const bool ntfs = std::string(type) == "ntfs";
        if (ntfs) {
            std::ofstream sparse(drive.root() / "sparse.bin", std::ios::binary);
            sparse.seekp(1 << 20);
            sparse << "end";
        }
        const fs::path held = drive.root() / "held.txt";
        test::WriteAll(held, marked("held", 2000));
        fs::resize_file(held, 2000);
        ASSERT_TRUE(drive.unmount());
        ASSERT_GT(test::CountInFile(drive.image(), prefix + "tip-tip|"), 0u);
        ASSERT_TRUE(drive.remount());

        std::map<fs::path, std::pair<std::string, fs::file_time_type>> before;
        for (const auto& [name, keep] : files) {
            before[name] = {test::ReadAll(drive.root() / name),
                            fs::last_write_time(drive.root() / name)};
        }
        std::ifstream holder(held);  // another program has it open
        const auto run =
            QuenloCli({"wipe-free", "--method", "0", "--yes", "--cluster-tips", "E"}, drive.root());
        holder.close();
        EXPECT_EQ(run.status, 1) << "a tip left as it was is a wipe that fell short";
        EXPECT_NE(run.output.find("Cluster tips: 5 files"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("held.txt: in use"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("sparse.bin: sparse or compressed") != std::string::npos, ntfs)
            << run.output;
        for (const auto& [name, seen] : before) {
            EXPECT_EQ(test::ReadAll(drive.root() / name), seen.first) << name;
            EXPECT_EQ(fs::last_write_time(drive.root() / name), seen.second) << name;
        }
        ASSERT_TRUE(drive.unmount());
        EXPECT_EQ(test::CountInFile(drive.image(), prefix + "tip-tip|"), 0u);
        EXPECT_GT(test::CountInFile(drive.image(), prefix + "held-tip|"), 0u);
    }
}

// xfs's log and btrfs's old metadata keep names this program cannot clear:
// the job says so, and the image shows it. On btrfs a Free-space wipe
// overwrites them, as said; on xfs it does not reach the log, as said.
TEST_F(Remnants, XfsAndBtrfsKeepNamesAsTheJobSays) {
    struct Case {
        const char* type;
        int sizeMiB;
        const char* said;
        bool wipeReaches;
    };
    for (const Case& c : {Case{"xfs", 300,
                               " (xfs): deleted names may remain in the file "
                               "system's log until it is reused; a Free-space wipe "
                               "does not reach it.",
                               false},
                          Case{"btrfs", 128,
                               " (btrfs): deleted names may remain in old copies of the file "
                               "system's metadata until their blocks are reused; a Free-space "
                               "wipe overwrites them.",
                               true}}) {
        SCOPED_TRACE(c.type);
        test::LoopMount drive(c.type, c.sizeMiB);
        if (!drive.mounted()) {
            GTEST_SKIP() << drive.whyNot();
        }
        std::vector<std::string> arguments = {"shred", "--method", "0", "--yes"};
        const auto files = MarkedFiles(drive.root(), c.type, 6);
        arguments.insert(arguments.end(), files.begin(), files.end());
        ASSERT_TRUE(test::Run("sync"));
        auto run = QuenloCli(arguments, drive.root());
        // A drive is named by its folder on Linux.
        EXPECT_NE(run.errors.find(drive.root().string() + c.said), std::string::npos) << run.errors;
        ASSERT_TRUE(drive.unmount());
        EXPECT_GT(test::CountInFile(drive.image(), prefix), 0u);
        ASSERT_TRUE(drive.remount());

        run = QuenloCli({"wipe-free", "--method", "0", "--yes", "E"}, drive.root());
        EXPECT_EQ(run.output.find("log until it is reused") != std::string::npos, !c.wipeReaches)
            << run.output;
        ASSERT_TRUE(drive.unmount());
        EXPECT_EQ(test::CountInFile(drive.image(), prefix) == 0, c.wipeReaches);
    }
}

// Where a file came from and what was noted on it: no value left on the
// raw image after a shred as the administrator.
// NTFS keeps a removed entry's name in its folder's index (and, renamed
// away, in the slack behind the new one), exFAT in the folder's entries
// marked free. A folder shredded there (three small files, one of 240 KB, a
// subfolder of three) leaves none of its nine names on the raw image, as
// UTF-16LE, nor, on NTFS, among the deleted entries The Sleuth Kit lists.
TEST_F(Remnants, NtfsAndExfatKeepNoNameOfAShreddedFolder) {
    for (const char* type : {"ntfs", "exfat"}) {
        SCOPED_TRACE(type);
        test::LoopMount drive(type, 64);
        if (!drive.mounted()) {
            GTEST_SKIP() << drive.whyNot();
        }
        const fs::path top = drive.root() / Marker("dir");
        fs::create_directories(top / Marker("sub"));
        std::vector<std::string> names = {Marker("dir"), Marker("sub"), Marker("big")};
        for (int i = 0; i < 3; ++i) {
            names.push_back(Marker("file" + std::to_string(i)));
            names.push_back(Marker("inner" + std::to_string(i)));
            test::WriteAll(top / names[names.size() - 2], "small");
            test::WriteAll(top / Marker("sub") / names.back(), "s");
        }
        test::WriteAll(top / Marker("big"), std::string(240'000, 'b'));
        ASSERT_TRUE(drive.unmount());
        ASSERT_TRUE(drive.remount());
        const auto run =
            QuenloCli({"shred", "--quiet", "--method", "0", "--yes", top.string()}, drive.root());
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_FALSE(fs::exists(top));
        ASSERT_TRUE(drive.unmount());
        for (const std::string& name : names) {
            std::string wide;
            for (const char c : name) {
                wide += c;
                wide += '\0';
            }
            EXPECT_EQ(test::CountInFile(drive.image(), wide), 0u) << name;
        }
        if (std::string(type) == "ntfs" && test::Run("command -v fls >/dev/null")) {
            EXPECT_TRUE(
                test::Run("! fls -r -d " + test::Quote(drive.image()) + " | grep -q " + prefix))
                << "The Sleuth Kit lists a deleted name";
        }
    }
}

// Extended attributes on ext4, and on NTFS the named streams ntfs-3g shows
// as attributes (a browser's Zone.Identifier with the page a download came
// from; a stream too large to stay inside the file's record): no value on
// the raw image after the shred.
TEST_F(Remnants, ExtendedAttributesAndNamedStreamsLeaveNoValue) {
    struct Case {
        const char* type;
        std::vector<std::pair<std::string, std::string>> attributes;
    };
    const std::string url = "https://example.org/" + prefix + "origin-url";
    const std::string comment = prefix + "comment" + std::string(200, 'c');
    const std::string large = prefix + "large" + std::string(600, 'l');
    const std::string zone = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + url + "\r\n";
    std::string outside;
    while (outside.size() < 20'000) {
        outside += prefix + "outside-the-record ";
    }
    const std::vector<Case> cases = {
        {"ext4",
         {{"user.xdg.origin.url", url}, {"user.xdg.comment", comment}, {"user.large", large}}},
        {"ntfs", {{"user.Zone.Identifier", zone}, {"user.outside", outside}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.type);
        test::LoopMount drive(each.type, 32);
        if (!drive.mounted()) {
            GTEST_SKIP() << drive.whyNot();
        }
        const fs::path file = drive.root() / "download.pdf";
        test::WriteAll(file, std::string(5000, 'd'));
        for (const auto& [name, value] : each.attributes) {
            ASSERT_EQ(::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
                << name;
        }
        ASSERT_TRUE(drive.unmount());
        ASSERT_GT(test::CountInFile(drive.image(), url), 0u);
        ASSERT_TRUE(drive.remount());

        // The question counts NTFS's streams (asked with nobody to answer,
        // it is printed and nothing is done).
        const auto asked = QuenloCli({"shred", "--method", "0", file.string()}, drive.root());
        EXPECT_EQ(asked.errors.find(", and 2 named streams:") != std::string::npos,
                  std::string(each.type) == "ntfs")
            << asked.errors;
        const auto run =
            QuenloCli({"shred", "--method", "0", "--yes", file.string()}, drive.root());
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.output.find("Shredded 1 item with " + std::to_string(each.attributes.size()) +
                                  " named streams or attributes"),
                  std::string::npos)
            << run.output;
        ASSERT_TRUE(drive.unmount());
        EXPECT_EQ(test::CountInFile(drive.image(), prefix), 0u);
    }
}

// ext4 mounted with data=journal keeps copies of file data in its journal:
// as the administrator the job clears them; as an ordinary user it warns
// before it starts, names the journal at its end, and exits 1.
TEST_F(Remnants, JournalledDataIsClearedOrTheJobFallsShort) {
    for (const bool asNobody : {false, true}) {
        SCOPED_TRACE(asNobody ? "as nobody" : "as root");
        test::LoopMount drive("ext4", 64);
        if (!drive.mounted()) {
            GTEST_SKIP() << drive.whyNot();
        }
        ASSERT_TRUE(drive.unmount());
        ASSERT_TRUE(drive.remount("data=journal"));
        const fs::path file = drive.root() / "letter.odt";
        std::string content;
        for (int i = 0; i < 4000; ++i) {
            content += prefix + "data" + std::to_string(i) + "\n";
        }
        test::WriteAll(file, content);
        if (asNobody) {
            ASSERT_TRUE(test::Run("chown -R 65534:65534 " + test::Quote(drive.root()) +
                                  " && chmod 0755 " + test::Quote(drive.root().parent_path())));
        }
        ASSERT_TRUE(test::Run("sync"));

        const auto run = QuenloCli({"shred", "--quiet", "--method", "0", "--yes", file.string()},
                                   drive.root(), asNobody);
        EXPECT_EQ(run.status, asNobody ? 1 : 0) << run.errors;
        EXPECT_FALSE(fs::exists(file));
        const auto warned = run.errors.find("copies of file data in its journal");
        EXPECT_EQ(warned != std::string::npos, asNobody) << run.errors;
        if (asNobody) {
            EXPECT_LT(warned, run.errors.find("warning: " + drive.root().string() +
                                              " (ext4): deleted names"))
                << "said before the job, and again at its end" << run.errors;
        }
        ASSERT_TRUE(test::Run("umount " + test::Quote(drive.root())));
        EXPECT_EQ(test::CountInFile(drive.image(), prefix + "data") > 0, asNobody);
    }
}

// An overlay whose lower layer is an ext4 image: a file that lies below
// cannot be reached from the merged view; it is named, not shredded, the run
// exits 1, and the lower file is whole.
TEST_F(Remnants, AFileInAnOverlaysLowerLayerIsNamedAndLeftWhole) {
    test::LoopMount lower("ext4", 16);
    if (!lower.mounted()) {
        GTEST_SKIP() << lower.whyNot();
    }
    const std::string content = prefix + "lower-data";
    test::WriteAll(lower.root() / "report.pdf", content);
    test::TempDir layers;
    fs::create_directories(layers / "upper");
    fs::create_directories(layers / "work");
    fs::create_directories(layers / "merged");
    if (!test::Run("mount -t overlay overlay -o lowerdir=" + lower.root().string() + ",upperdir=" +
                   (layers / "upper").string() + ",workdir=" + (layers / "work").string() + " " +
                   test::Quote(layers / "merged"))) {
        GTEST_SKIP() << "cannot mount an overlay here";
    }
    const auto run =
        QuenloCli({"shred", "--method", "0", "--yes", (layers / "merged" / "report.pdf").string()},
                  layers / "merged");
    const auto drives = QuenloCli({"drives"}, layers / "merged");
    test::Run("umount " + test::Quote(layers / "merged"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("not shredded: '" + (layers / "merged" / "report.pdf").string() +
                              "' (its data lies in an overlay's lower layer (" +
                              lower.root().string() + ")"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.output.find("Shredded"), std::string::npos) << run.output;
    EXPECT_EQ(test::ReadAll(lower.root() / "report.pdf"), content);
    EXPECT_FALSE(fs::exists(layers / "upper" / "report.pdf"));
    EXPECT_NE(drives.output.find("overwrites the upper layer only"), std::string::npos)
        << drives.output;
}

// ext4 keeps a small file inside its inode (inline_data); the copy the
// journal holds goes with the journal.
TEST_F(Remnants, AFileKeptInsideItsInodeLeavesNoCopy) {
    test::LoopMount drive("ext4", 32);
    if (!drive.mounted()) {
        GTEST_SKIP() << drive.whyNot();
    }
    ASSERT_TRUE(drive.unmount());
    ASSERT_TRUE(test::Run("mkfs.ext4 -q -F -E nodiscard -O inline_data " +
                          test::Quote(drive.image()) + " >/dev/null 2>&1"));
    ASSERT_TRUE(drive.remount());
    const fs::path file = drive.root() / "note.txt";
    test::WriteAll(file, prefix + "inline-content");
    ASSERT_TRUE(test::Run("sync"));
    const auto run = QuenloCli({"shred", "--method", "0", "--yes", file.string()}, drive.root());
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(drive.unmount());
    EXPECT_EQ(test::CountInFile(drive.image(), prefix), 0u);
}

}  // namespace
}  // namespace quenlo::cli
