#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "freespace/DiskWiper.h"
#include "freespace/WipeEstimate.h"
#include "freespace/WipeJournal.h"
#include "platform/PathText.h"
#include "tests/freespace/FillFixture.h"
#include "tests/support/FakeWipeWindow.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/RecordingFileSystem.h"
#include "tests/support/TempDir.h"
#include "wipe/WipeMethods.h"

namespace quenlo::freespace {
namespace {

namespace fs = std::filesystem;

// Two small drives E and F, a private registry, no pause between drives.
class DiskWiperTest : public ::testing::Test {
protected:
    void SetUp() override {
        e_ = std::make_unique<test::LoopMount>("tmpfs", 2);
        f_ = std::make_unique<test::LoopMount>("tmpfs", 2);
        if (!e_->mounted() || !f_->mounted()) {
            GTEST_SKIP() << e_->whyNot();
        }
        map_ = std::make_unique<test::DriveMap>("E=" + e_->root().string() +
                                                ";F=" + f_->root().string());
        registry_ = platform::openRegistryStore(store_ / "registry.sqlite3");
        services_.registry = registry_.get();
        services_.fill.fileSizeLimit = 512 * 1024;
        services_.sleep = [](std::chrono::milliseconds) {};
    }

    std::optional<std::uint32_t> Policy() {
        return registry_->openKey(kPolicyKey)->readDword(kPolicyValue);
    }

    void Run(const std::string& drives, int method = 0) {
        TDiskWiper::Start(drives, method, window_, thread_, services_);
        ASSERT_TRUE(window_.waitForEnd());
        EXPECT_EQ(window_.wrongThreadCalls(), 0);
    }

    std::vector<std::string> Flushes(std::size_t count) {
        return std::vector<std::string>(count, "0 Flushing disk buffers");
    }

    std::unique_ptr<test::LoopMount> e_, f_;
    std::unique_ptr<test::DriveMap> map_;
    test::TempDir store_;
    std::unique_ptr<platform::Registry> registry_;
    DiskWiperServices services_;
    test::FakeWindowThread thread_;
    test::RecordingWipeWindow window_{thread_};
};

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST_F(DiskWiperTest, RunOverTwoDrivesLogsPolicyAndProgress) {
    registry_->openKey(kPolicyKey)->writeDword(kPolicyValue, 7);  // whatever was there before
    std::vector<std::optional<std::uint32_t>> policyAtStart;
    window_.onEvent = [&](const std::string& event) {
        if (event.rfind("caption DRIVE", 0) == 0) {
            policyAtStart.push_back(Policy());
        }
    };
    Run("EF");

    const auto lines = window_.logLines();
    // 2 MiB in files of 512 KiB + 1 KiB: four full files and a last one.
    const std::size_t flushesE = Count(lines, "0 Flushing disk buffers");
    ASSERT_GE(flushesE, 8u);
    std::vector<std::string> expected = {"0 Start Wiping disk E:\\"};
    auto flushes = Flushes(flushesE / 2);
    expected.insert(expected.end(), flushes.begin(), flushes.end());
    expected.push_back("0 Disk wiped E:\\");
    expected.push_back("0 Start Wiping disk F:\\");
    expected.insert(expected.end(), flushes.begin(), flushes.end());
    expected.push_back("0 Disk wiped F:\\");
    expected.push_back("0 Wipe finshed.");
    EXPECT_EQ(lines, expected);

    EXPECT_EQ(policyAtStart, (std::vector<std::optional<std::uint32_t>>{1u, 0u}));
    EXPECT_FALSE(Policy().has_value()) << "deleted at the end of the run";

    const auto events = window_.events();
    // The caption names the disk while it is cleared and the drive once filled.
    const auto diskE = std::find(events.begin(), events.end(), "caption DISK E");
    const auto driveE = std::find(events.begin(), events.end(), "caption DRIVE E:");
    ASSERT_NE(diskE, events.end());
    ASSERT_NE(driveE, events.end());
    EXPECT_LT(diskE, driveE);
    // Running state at the fill's start, idle with a full bar after each drive.
    const std::vector<std::string> started = {"running 1", "start 0", "stop 1", "time start",
                                              "back 0"};
    EXPECT_TRUE(std::search(events.begin(), events.end(), started.begin(), started.end()) !=
                events.end());
    const std::vector<std::string> finished = {"stop 0",    "start 1",     "time stop",   "back 1",
                                               "running 0", "range 0 100", "position 100"};
    std::size_t finishes = 0;
    for (auto it = events.begin();
         (it = std::search(it, events.end(), finished.begin(), finished.end())) != events.end();
         ++it) {
        ++finishes;
    }
    EXPECT_EQ(finishes, 2u);
    EXPECT_EQ(events.back(), "ended");
    EXPECT_FALSE(fs::exists(e_->root() / "$clean_tmp"));
    EXPECT_FALSE(fs::exists(f_->root() / "$clean_tmp"));
}

TEST_F(DiskWiperTest, StopEndsEachRemainingDriveAtItsFirstTick) {
    window_.onEvent = [&](const std::string& event) {
        if (event == "caption DRIVE E:") {
            window_.stopRequested = true;
        }
    };
    Run("EF", 2);
    EXPECT_EQ(window_.logLines(),
              (std::vector<std::string>{
                  "0 Start Wiping disk E:\\", "1 Wipe cancelled by user", "0 Flushing disk buffers",
                  "0 Disk wiped E:\\", "0 Start Wiping disk F:\\", "1 Wipe cancelled by user",
                  "0 Flushing disk buffers", "0 Disk wiped F:\\", "0 Wipe finshed."}));
    const auto events = window_.events();
    // A stopped drive's bar goes back to 0.
    const std::vector<std::string> stopped = {"running 0", "position 0"};
    EXPECT_TRUE(std::search(events.begin(), events.end(), stopped.begin(), stopped.end()) !=
                events.end());
    EXPECT_EQ(std::count(events.begin(), events.end(), "position 100"), 0);
    EXPECT_FALSE(fs::exists(e_->root() / "$clean_tmp"));
}

TEST_F(DiskWiperTest, DriveWithoutRoomNeverShowsTheRunningState) {
    services_.fill.freeSpace = [](char) {
        return std::optional<platform::DiskFreeSpace>({100, 1 << 20, 100});
    };
    Run("E");
    EXPECT_EQ(window_.logLines(),
              (std::vector<std::string>{"0 Start Wiping disk E:\\", "0 Disk wiped E:\\",
                                        "0 Wipe finshed."}));
    const auto events = window_.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "running 1"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "position 100"), 1);
}

TEST_F(DiskWiperTest, ReadOnlyDriveFinishesWithNothingLeft) {
    ASSERT_TRUE(e_->setReadOnly(true));
    Run("EF");
    const auto lines = window_.logLines();
    EXPECT_EQ(lines.back(), "0 Wipe finshed.");
    // The drive that could not be written is said to be so and is not
    // called wiped; the other is.
    const std::string notWiped =
        "1 Free space not wiped on E:\\: the temporary folder $clean_tmp cannot be made: "
        "read-only file system";
    EXPECT_EQ(Count(lines, notWiped), 1u);
    EXPECT_EQ(Count(lines, "0 Disk wiped E:\\"), 0u);
    EXPECT_EQ(Count(lines, "0 Disk wiped F:\\"), 1u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("1 ", 0) == 0; }),
              1);
    EXPECT_FALSE(fs::exists(e_->root() / "$clean_tmp"));
    EXPECT_FALSE(fs::exists(f_->root() / "$clean_tmp"));
    EXPECT_FALSE(Policy().has_value());
}

// Nothing could be written where "$clean_tmp" is taken by a file or a
// FIFO: such a drive is named with the reason and never called wiped.
TEST_F(DiskWiperTest, ADriveThatCouldNotBeFilledIsNeverCalledWiped) {
    test::WriteAll(e_->root() / "$clean_tmp", "the user's");
    ASSERT_TRUE(test::MakeFifo(f_->root() / "$clean_tmp"));
    Run("EF");
    const auto lines = window_.logLines();
    for (const char* drive : {"E:\\", "F:\\"}) {
        EXPECT_EQ(Count(lines, std::string("1 Free space not wiped on ") + drive +
                                   ": the temporary folder $clean_tmp cannot be made: a file "
                                   "of that name is in the way"),
                  1u);
        EXPECT_EQ(Count(lines, std::string("0 Disk wiped ") + drive), 0u);
    }
    EXPECT_EQ(lines.back(), "1 No drive was wiped.");
    EXPECT_EQ(Count(lines, "0 Wipe finshed."), 0u);
    EXPECT_EQ(test::ReadAll(e_->root() / "$clean_tmp"), "the user's");
}

// A "$clean_tmp" the user made holds their files: the fill works beside
// them, its own files go, theirs stay, and the log says so.
TEST_F(DiskWiperTest, TheUsersOwnFilesInTheTemporaryFolderStay) {
    const fs::path folder = e_->root() / "$clean_tmp";
    fs::create_directory(folder);
    for (int i = 0; i < 200; ++i) {
        test::WriteAll(folder / ("mine" + std::to_string(i)), "mine " + std::to_string(i));
    }
    test::WriteAll(folder / "tmp0001", "named like the fill's first file");
    Run("E");
    const auto lines = window_.logLines();
    EXPECT_EQ(Count(lines,
                    "1 E:\\$clean_tmp: 201 files that no wipe made were left in it, "
                    "untouched"),
              1u);
    EXPECT_EQ(Count(lines, "0 Disk wiped E:\\"), 1u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(test::ReadAll(folder / ("mine" + std::to_string(i))),
                  "mine " + std::to_string(i));
    }
    EXPECT_EQ(test::ReadAll(folder / "tmp0001"), "named like the fill's first file");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 201);
}

// A device that stops answering part-way: its writes fail, and then so do
// the deletes. The fill's own file is named as the fill's, never as the
// user's; the drive is not called wiped; the journal keeps the folder, and
// the next start deletes the file once the drive takes changes again.
TEST_F(DiskWiperTest, AFillFileADeviceWouldNotLetGoIsKeptForTheNextStart) {
    test::RecordingFileSystem files;
    files.failWriteFrom = 3;
    files.failDelete = true;
    services_.fill.files = &files;
    Run("E");
    const auto lines = window_.logLines();
    const fs::path folder = e_->root() / "$clean_tmp";
    EXPECT_EQ(Count(lines,
                    "1 E:\\$clean_tmp: 2 files of the fill (1.0 MB) could not be "
                    "deleted; the next start of Quenlo deletes it"),
              1u)
        << testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("no wipe made") != std::string::npos;
                            }),
              0);
    EXPECT_EQ(Count(lines, "0 Disk wiped E:\\"), 0u);
    EXPECT_EQ(lines.back(), "1 No drive was wiped.");
    ASSERT_TRUE(fs::exists(folder / "tmp0001"));

    // The next start, in another process: the entry is there and, the drive
    // answering again, the file goes with its folder.
    const auto owner =
        registry_->openKey(kPendingKey)->readString("folder " + platform::pathToNativeText(folder));
    ASSERT_TRUE(owner.has_value()) << "the journal kept the folder";
    registry_->openKey(kPendingKey)
        ->writeString("folder " + platform::pathToNativeText(folder), "999999999");
    WipeJournal journal(*registry_);
    ASSERT_EQ(journal.LeftTemporaryFolders(), std::vector<fs::path>{folder});
    EXPECT_TRUE(journal.RemoveLeftTemporaryFolder(folder));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(journal.LeftTemporaryFolders().empty());
}

// A run killed while files stood extended to their clusters' ends: the next
// start cuts back the very file it extended, and leaves a file that took
// its name since.
TEST_F(DiskWiperTest, AFileAKilledTipWipeLeftLongerIsCutBackOnlyWhereItStillStands) {
    const fs::path extended = e_->root() / "extended.txt";
    const fs::path replaced = e_->root() / "replaced.txt";
    test::WriteAll(extended, std::string(2000, 'k'));
    test::WriteAll(replaced, std::string(2000, 'o'));
    WipeJournal journal(*registry_);
    const auto root = platform::systemFileSystem().openFolder(e_->root());
    ASSERT_NE(root, nullptr);
    for (const fs::path& file : {extended, replaced}) {
        std::error_code error;
        const auto seen = root->entry(file.filename(), error);
        ASSERT_TRUE(seen.has_value()) << error.message();
        journal.TipExtended(file, seen->identity, 2000);
        // Written by a run that no longer runs.
        auto key = registry_->openKey(kPendingKey);
        const std::string name = "tip " + platform::pathToNativeText(file);
        std::string value = *key->readString(name);
        key->writeString(name, value.substr(0, value.rfind(' ')) + " 999999999");
    }
    test::WriteAll(extended, std::string(2000, 'k') + std::string(2096, 'p'));
    fs::remove(replaced);
    test::WriteAll(replaced, std::string(4096, 'n'));

    EXPECT_EQ(journal.RestoreTipSizes().size(), 1u);
    EXPECT_EQ(test::ReadAll(extended), std::string(2000, 'k'));
    EXPECT_EQ(test::ReadAll(replaced), std::string(4096, 'n'));
    EXPECT_TRUE(registry_->openKey(kPendingKey)->valueNames().empty());
}

TEST_F(DiskWiperTest, FolderOfAKilledRunIsRemovedBeforeTheFill) {
    // What a run killed mid-fill leaves: "$clean_tmp" holding the whole
    // free space.
    const fs::path folder = e_->root() / "$clean_tmp";
    fs::create_directory(folder);
    {
        std::ofstream out(folder / "tmp0001", std::ios::binary);
        const std::string block(1 << 16, 'L');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    int filesAtStart = -1;
    window_.onEvent = [&](const std::string& event) {
        if (event == "caption DRIVE E:") {
            filesAtStart = static_cast<int>(std::distance(fs::directory_iterator(folder), {}));
        }
    };
    Run("E");
    EXPECT_EQ(filesAtStart, 0) << "the fill started on an emptied folder";
    EXPECT_GE(Count(window_.logLines(), "0 Flushing disk buffers"), 4u) << "and filled the drive";
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DiskWiperTest, ErrorEscapingTheRunReturnsTheWindowToIdle) {
    registry_->openKey(kPolicyKey)->writeDword(kPolicyValue, 1);
    int measurements = 0;
    services_.fill.freeSpace = [&](char letter) -> std::optional<platform::DiskFreeSpace> {
        if (++measurements > 3) {
            throw std::runtime_error("device vanished");
        }
        return platform::GetDiskFreeSpaceEx(letter);
    };
    Run("E");
    const auto lines = window_.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "1 Wipe stopped by an error: device vanished");
    const auto events = window_.events();
    const std::vector<std::string> idle = {"stop 0", "start 1", "time stop", "back 1", "running 0"};
    EXPECT_TRUE(std::search(events.begin(), events.end(), idle.begin(), idle.end()) !=
                events.end());
    EXPECT_EQ(events.back(), "ended");
    EXPECT_FALSE(Policy().has_value());
    EXPECT_FALSE(fs::exists(e_->root() / "$clean_tmp"));
}

TEST(DiskWiperStart, RefusesAMethodOutOfRange) {
    test::FakeWindowThread thread;
    test::RecordingWipeWindow window(thread);
    EXPECT_THROW(TDiskWiper::Start("E", 5, window, thread), std::invalid_argument);
    EXPECT_EQ(TDiskWiper::RunningThreads(), 0);
}

// A clock on which half a second passes between any two readings.
class HalfSecondClock : public platform::Clock {
public:
    std::uint32_t tickCount() override { return now_ += 500; }
    bool performanceCounter(std::int64_t&) override { return false; }

private:
    std::atomic<std::uint32_t> now_{0xFFFFF000u};  // wraps during the run
};

TEST_F(DiskWiperTest, RunningFillTellsTheWindowItsRate) {
    HalfSecondClock clock;
    services_.fill.clock = &clock;
    Run("E", wipe::wmDoD);
    const std::vector<double> rates = window_.rates();
    ASSERT_FALSE(rates.empty()) << "once two seconds have passed, each tick says the rate";
    for (const double rate : rates) {
        EXPECT_GT(rate, 0.0);
        EXPECT_LT(rate, 3.0 * (2 << 20) * 1000.0 / 2000.0);  // 3 passes of 2 MiB in 2 s at most
    }
}

TEST_F(DiskWiperTest, FinishedFillsLeaveTheirRateForTheNextEstimate) {
    Run("E", wipe::wmGutmann);  // 35 passes over 2 MiB: enough to measure
    const auto rate = StoredWriteRate(*registry_);
    ASSERT_TRUE(rate.has_value());
    EXPECT_GT(*rate, 1 << 20);
}

}  // namespace
}  // namespace quenlo::freespace
