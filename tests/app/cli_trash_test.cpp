// The Trash shredded as the desktop keeps it: items thrown away with the
// desktop's own tool (gio trash) from the home and from a mounted volume,
// then `quenlo-cli shred-trash`; the desktop's own view (gio list trash://)
// is empty afterwards, and the raw images hold no content, no name and no
// original path of them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "tests/support/ChildProcess.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/TempDir.h"

namespace quenlo::cli {
namespace {

namespace fs = std::filesystem;

// The name's UTF-16LE form, as names stand on NTFS and exFAT.
std::string Utf16(const std::string& ascii) {
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

class ShredTrash : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::IsRoot()) {
            GTEST_SKIP() << "mounting images needs root";
        }
        if (!test::Run("command -v gio >/dev/null && command -v dbus-run-session >/dev/null")) {
            GTEST_SKIP() << "gio and dbus-run-session are not installed";
        }
    }

    std::map<std::string, std::string> Environment(const fs::path& home,
                                                   const fs::path& volume) const {
        return {{"HOME", home.string()},
                {"XDG_DATA_HOME", (home / ".local/share").string()},
                {"QUENLO_REGISTRY", (store / "store.sqlite3").string()},
                {"QUENLO_DRIVES", "D=" + home.string() + ";E=" + volume.string()}};
    }

    // What the desktop lists in its Trash, through its own service.
    std::string TrashListing(const std::map<std::string, std::string>& environment) const {
        std::vector<std::string> arguments = {"--", "gio", "list", "trash://"};
        return test::RunToEnd("/usr/bin/dbus-run-session", arguments, environment).output;
    }

    test::TempDir store;
    const std::string marker = "qntrash" + std::to_string(::getpid());
};

TEST_F(ShredTrash, ItemsFromTheHomeAndAVolumeLeaveNothingOnTheImages) {
    test::LoopMount home("ext4", 32);
    test::LoopMount volume("ext4", 32);
    ASSERT_TRUE(home.mounted() && volume.mounted()) << home.whyNot() << volume.whyNot();
    const auto environment = Environment(home.root(), volume.root());
    const auto gio = [&](const fs::path& path) {
        return test::RunToEnd("/usr/bin/gio", {"trash", path.string()}, environment).status == 0;
    };
    // A file and a folder from the home, a file from the volume; each
    // original folder's name is a marker too, since the records hold it.
    const fs::path homeFolder = home.root() / (marker + "-homefolder");
    const fs::path volumeFolder = volume.root() / (marker + "-volfolder");
    fs::create_directories(homeFolder / (marker + "-dir"));
    fs::create_directories(volumeFolder);
    test::WriteAll(homeFolder / (marker + "-file"), marker + "-content-home");
    test::WriteAll(homeFolder / (marker + "-dir") / (marker + "-inner"), marker + "-content-inner");
    test::WriteAll(volumeFolder / (marker + "-onvolume"), marker + "-content-volume");
    ASSERT_TRUE(gio(homeFolder / (marker + "-file")));
    ASSERT_TRUE(gio(homeFolder / (marker + "-dir")));
    ASSERT_TRUE(gio(volumeFolder / (marker + "-onvolume")));
    ASSERT_TRUE(fs::exists(volume.root() / (".Trash-" + std::to_string(::getuid())) / "files" /
                           (marker + "-onvolume")))
        << "gio put the volume's item in the volume's own trash";
    // A shared .Trash without the sticky bit is not to be trusted: left.
    const fs::path untrusted = volume.root() / ".Trash" / std::to_string(::getuid()) / "files";
    fs::create_directories(untrusted);
    ::chmod((volume.root() / ".Trash").c_str(), 01777 & ~S_ISVTX);
    test::WriteAll(untrusted / "left-alone", "kept");
    const std::string before = TrashListing(environment);
    ASSERT_NE(before.find(marker + "-file"), std::string::npos) << before;
    // The emptied original folders go as a shred takes them, so their
    // names (which the records hold too) leave no plain deletion behind.
    ASSERT_EQ(test::RunToEnd(QUENLO_CLI_EXECUTABLE,
                             {"shred", "--yes", "--method", "one-pass", homeFolder.string(),
                              volumeFolder.string()},
                             environment)
                  .status,
              0);

    const auto run = test::RunToEnd(QUENLO_CLI_EXECUTABLE,
                                    {"shred-trash", "--yes", "--method", "one-pass"}, environment);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    // What the desktop still lists is the untrusted folder's, said as left.
    const std::string after = TrashListing(environment);
    EXPECT_EQ(after.find(marker), std::string::npos) << after;
    EXPECT_NE(after.find("left-alone"), std::string::npos) << after;
    EXPECT_TRUE(fs::exists(untrusted / "left-alone"));
    EXPECT_NE(run.errors.find("without the sticky bit, which anyone could have made: left as it "
                              "is"),
              std::string::npos)
        << run.errors;
    // The trash folders themselves stay, as the desktop expects them.
    EXPECT_TRUE(fs::is_directory(home.root() / ".local/share/Trash/files"));

    for (test::LoopMount* mount : {&home, &volume}) {
        ASSERT_TRUE(mount->unmount());
        EXPECT_EQ(test::CountInFile(mount->image(), marker), 0u) << mount->image();
        EXPECT_EQ(test::CountInFile(mount->image(), Utf16(marker)), 0u) << mount->image();
        const auto names = test::RunToEnd("/usr/bin/fls", {"-r", "-d", mount->image().string()});
        EXPECT_EQ(names.output.find(marker), std::string::npos) << names.output;
    }
}

TEST_F(ShredTrash, TheQuestionNamesWhatGoesAndAnEmptyTrashIsSaid) {
    test::TempDir home;
    test::TempDir volume;
    const auto environment = Environment(home.path(), volume.path());
    const auto empty = test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"shred-trash", "--yes"}, environment);
    EXPECT_EQ(empty.status, 0);
    EXPECT_NE(empty.output.find("The Trash is empty: there is nothing to shred."),
              std::string::npos)
        << empty.output;

    // A trash record as the desktops write it: the path percent-encoded.
    const fs::path trash = home / ".local/share/Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    test::WriteAll(trash / "files" / "a b.txt", "12345");
    test::WriteAll(trash / "info" / "a b.txt.trashinfo",
                   "[Trash Info]\nPath=/home/u/%C3%A9t%C3%A9/a%20b.txt\n"
                   "DeletionDate=2026-12-01T10:00:00\n");
    // A volume's record holds a path relative to the volume.
    const fs::path own = volume / (".Trash-" + std::to_string(::getuid()));
    fs::create_directories(own / "files");
    fs::create_directories(own / "info");
    test::WriteAll(own / "files" / "v", "");
    test::WriteAll(own / "info" / "v.trashinfo", "[Trash Info]\nPath=docs/v\n");
    const auto asked = test::RunToEnd(QUENLO_CLI_EXECUTABLE, {"shred-trash"}, environment, "n\n");
    EXPECT_EQ(asked.status, 2) << "nobody can answer without a terminal";
    std::uintmax_t bytes = 0;
    for (const fs::path& file : {trash / "files" / "a b.txt", trash / "info" / "a b.txt.trashinfo",
                                 own / "files" / "v", own / "info" / "v.trashinfo"}) {
        bytes += fs::file_size(file);
    }
    EXPECT_NE(
        asked.errors.find("\"Shred everything in the Trash?\n2 items, " + std::to_string(bytes) +
                          " bytes with their records, in 2 trash folders\n  "
                          "/home/u/été/a b.txt\n  " +
                          (volume / "docs/v").string()),
        std::string::npos)
        << asked.errors;
    EXPECT_TRUE(fs::exists(trash / "files" / "a b.txt"));
}

}  // namespace
}  // namespace quenlo::cli
