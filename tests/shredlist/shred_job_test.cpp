#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>

#include "common/ActiveSettings.h"
#include "common/ShellContract.h"
#include "shredlist/ShredJob.h"
#include "tests/freespace/FillFixture.h"
#include "tests/support/FakeShell.h"
#include "tests/support/NamedData.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/RecordingFileSystem.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"
#include "wipe/ShredState.h"

namespace quenlo::shredlist {
namespace {

namespace fs = std::filesystem;
using test::WriteAll;

// What the job left, as paths and as reasons, in the order met.
std::vector<fs::path> StayedPaths(const ShredJob& job) {
    std::vector<fs::path> paths;
    for (const Stayed& stayed : job.WhatStayed()) {
        paths.push_back(stayed.path);
    }
    return paths;
}
std::vector<std::string> StayedReasons(const ShredJob& job) {
    std::vector<std::string> reasons;
    for (const Stayed& stayed : job.WhatStayed()) {
        reasons.push_back(stayed.reason);
    }
    return reasons;
}

class RecordingJobProgress : public wipe::ShredProgress {
public:
    std::vector<std::string> events;
    std::vector<std::int64_t> positions;
    std::vector<std::string> processed;
    std::function<void()> onMessages;

    void showWindow() override { events.push_back("show"); }
    void closeWindow() override { events.push_back("close"); }
    void startJobBar(std::int64_t count) override {
        events.push_back("bar " + std::to_string(count));
    }
    void setJobPosition(std::int64_t position) override { positions.push_back(position); }
    void resetPassPosition() override {}
    void setFolderText(const std::string& text) override { events.push_back(text); }
    void setTitleText(const std::string&) override {}
    void setProcessedText(const std::string& text) override { processed.push_back(text); }
    void setPassText(std::string_view) override {}
    void startPassBar(std::int64_t) override {}
    void setPassPosition(std::int64_t) override {}
    void processPendingMessages() override {
        if (onMessages) {
            onMessages();
        }
    }
};

class ShredJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        common::ActiveSettings = {};
        common::ActiveSettings.DefaultAlgorithm = wipe::wmSimpleOnePass;  // fast
        // Questions must not depend on the storage of the machine the tests run on.
        ShredJob::SetStorageCaveatSource(
            [](const std::vector<fs::path>&) { return std::vector<std::string>{}; });
    }
    void TearDown() override {
        ShredJob::SetStorageCaveatSource(nullptr);
        wipe::ShredCancelled = false;
    }
    fs::path File(const fs::path& path, const std::string& content = "secret") {
        fs::create_directories(path.parent_path());
        WriteAll(path, content);
        return path;
    }
    std::vector<std::string> ListKey() {
        return registry->openKey(shell::kShredListKey)->valueNames();
    }

    test::TempDir dir;
    test::RecordingFileSystem files;
    test::FakeShell shell;
    std::unique_ptr<platform::Registry> registry = platform::openRegistryStore(dir / "r.sqlite3");
    ShredList list{platform::systemFileSystem(), shell, *registry};
    RecordingJobProgress progress;
    test::ScriptedPrompts prompts;
    // The options of the settings SetUp makes (one pass, fast), through the
    // recording layer.
    wipe::ShredOptions Options() {
        wipe::ShredOptions options = JobShredOptions(common::ActiveSettings);
        options.method = wipe::FindWipeMethod(wipe::wmSimpleOnePass);
        options.files = &files;
        return options;
    }
    ShredJob job{progress, prompts, Options()};
};

// An empty list is said to be empty: no question to answer for nothing,
// no progress window.
TEST_F(ShredJobTest, EmptyListIsSaidWithoutAQuestion) {
    job.RunListJob(list);
    EXPECT_EQ(prompts.asked, std::vector<std::string>{std::string("info:") + kNothingInTheList});
    EXPECT_EQ(progress.events, std::vector<std::string>{});
}

TEST_F(ShredJobTest, TheQuestionSaysWhatTheStorageKeepsOutOfReach) {
    ShredJob::SetStorageCaveatSource([](const std::vector<fs::path>& paths) {
        return std::vector<std::string>{std::to_string(paths.size()) +
                                        " path: E:\\ (btrfs, flash): kept."};
    });
    const auto file = File(dir / "w" / "a");
    list.AddEntries({file});
    prompts.answers = {false};
    job.RunListJob(list);
    EXPECT_EQ(prompts.asked,
              std::vector<std::string>{"ok?Are you sure to shred file(s)?\n1 file and 0 folders, "
                                       "6 bytes in all:\n" +
                                       file.string() + "\n1 path: E:\\ (btrfs, flash): kept."});
    EXPECT_EQ(prompts.cancelByDefault, std::vector<bool>{false});
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ShredJobTest, DeclinedConfirmationChangesNothing) {
    const auto file = File(dir / "w" / "a");
    list.AddEntries({file});
    prompts.answers = {false};
    job.RunListJob(list);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(progress.events.empty());
    common::ActiveSettings.ConfirmShreddFiles = false;
    prompts.asked.clear();
    job.RunListJob(list);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ShredJobTest, UnshreddableMiddleFileStaysWithOneWarning) {
    const auto a = File(dir / "w" / "a"), b = File(dir / "w" / "b"), c = File(dir / "w" / "c");
    for (const auto& path : {a, b, c}) {
        registry->openKey(shell::kShredListKey)->writeString(path.string(), "");
    }
    list.AddEntries({a, b, c});
    files.failOpenOf = b;  // as if another program held it without sharing

    job.RunListJob(list);

    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_FALSE(fs::exists(c));
    ASSERT_EQ(list.topLevelCount(), 1u);
    EXPECT_EQ(list.topLevel(0).data().FullPath, b);
    EXPECT_EQ(ListKey(), std::vector<std::string>{b.string()});
    EXPECT_EQ(progress.processed, (std::vector<std::string>{"1  of  3", "2  of  3", "3  of  3"}));
    EXPECT_EQ(std::count(prompts.asked.begin(), prompts.asked.end(),
                         std::string("warning:") + kShredWarning),
              1);
}

TEST_F(ShredJobTest, FolderOfTenAndAFileInBothJobs) {
    for (bool listJob : {true, false}) {
        SCOPED_TRACE(listJob ? "list job" : "hand-off job");
        progress = {};
        const auto folder = dir / "ten";
        for (int i = 0; i < 10; ++i) {
            File(folder / ("f" + std::to_string(i)));
        }
        const auto single = File(dir / "single");
        if (listJob) {
            list.AddEntries({folder, single});
            job.RunListJob(list);
            EXPECT_EQ(list.topLevelCount(), 0u);
            EXPECT_EQ(progress.positions, (std::vector<std::int64_t>{1, 1}));
        } else {
            job.RunHandOffJob({folder, single});
            EXPECT_EQ(progress.positions, (std::vector<std::int64_t>{1, 2}));
        }
        ASSERT_EQ(progress.processed.size(), 11u);
        EXPECT_EQ(progress.processed[0], "1  of  10");
        EXPECT_EQ(progress.processed[9], "10  of  10");
        EXPECT_EQ(progress.processed[10], "1  of  1");
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_FALSE(fs::exists(single));
    }
}

// A shredded folder leaves the list and its key, and so does every value
// naming something beneath it that went with it; a value of something
// beneath it that is still there stays.
TEST_F(ShredJobTest, NestedFoldersAreRenamedNumericallyAndLeaveNoKeyValue) {
    const auto folder = dir / "tree";
    File(folder / "x" / "y" / "deep.txt");
    File(folder / "top.txt");
    const auto elsewhere = File(dir / "tree-not-beneath");
    for (const fs::path& value :
         {folder, folder / "x" / "y" / "deep.txt", folder / "x", elsewhere}) {
        registry->openKey(shell::kShredListKey)->writeString(value.string(), "");
    }
    list.AddEntries({folder});
    job.RunListJob(list);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(list.topLevelCount(), 0u);
    EXPECT_EQ(ListKey(), std::vector<std::string>{elsewhere.string()});
    std::vector<std::string> renamedTo;
    for (const auto& [from, to] : files.moves) {
        renamedTo.push_back(to.filename().string());
    }
    ASSERT_GE(renamedTo.size(), 3u);  // two files' throw-away names, then three folders
    for (std::size_t i = renamedTo.size() - 3; i < renamedTo.size(); ++i) {
        EXPECT_EQ(renamedTo[i].find_first_not_of("0123456789"), std::string::npos) << renamedTo[i];
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path() != elsewhere) {
            EXPECT_EQ(entry.path().filename().string().rfind("r.sqlite3", 0), 0u) << entry.path();
        }
    }
    // Every folder beneath had its throw-away name when the emptied blocks
    // were written to the medium, and none was removed before; the listed
    // folder is renamed last, in the folder that holds it.
    ASSERT_FALSE(files.checkpoints.empty());
    EXPECT_EQ(files.checkpoints[0].step, platform::JournalStep::Checkpoint);
    EXPECT_EQ(files.checkpoints[0].movesBefore, files.moves.size() - 1);
    EXPECT_EQ(files.checkpoints[0].removalsBefore, 0u);
    EXPECT_EQ(files.moves.back().first, folder);
}

// A folder filled between its rename and its removal gets its own name
// back; the folder above keeps its name too, and what was put there stays.
TEST_F(ShredJobTest, AFolderFilledAfterItsRenameGetsItsNameBack) {
    const auto folder = dir / "tree";
    File(folder / "x" / "deep.txt");
    list.AddEntries({folder});
    common::ActiveSettings.ConfirmShreddFiles = false;
    fs::path added;
    files.beforeStep = [&](std::string_view call, const fs::path&) {
        if (call != "removeDirectory" || !added.empty()) {
            return;
        }
        for (const auto& renamed : fs::directory_iterator(folder)) {
            added = File(renamed.path() / "new.txt", "put there meanwhile");
        }
    };
    job.RunListJob(list);
    EXPECT_FALSE(added.empty());
    EXPECT_EQ(test::ReadAll(folder / "x" / "new.txt"), "put there meanwhile");
    EXPECT_FALSE(fs::exists(folder / "x" / "deep.txt"));
    EXPECT_EQ(StayedPaths(job), std::vector<fs::path>{folder / "x"});
}

// A cancel while the third file is written: small files share their passes
// in a group, and every file of the group stays whole under its name; a
// large file goes on its own, and the files before it are gone.
TEST_F(ShredJobTest, CancelDuringTheThirdFileOfAFolder) {
    struct Case {
        const char* folder;
        std::size_t size;
        std::size_t left;
    };
    for (const Case& c :
         {Case{"small", 100'000, 5}, Case{"large", wipe::kGroupedFileBytes + 1, 3}}) {
        SCOPED_TRACE(c.folder);
        const auto folder = dir / c.folder;
        for (int i = 0; i < 5; ++i) {
            File(folder / ("f" + std::to_string(i)), std::string(c.size, 'c'));
        }
        list.AddEntries({folder});
        int seen = 0;
        progress.onMessages = [&] {
            if (++seen == 3) {
                wipe::ShredCancelled = true;
            }
        };
        job.RunListJob(list);
        EXPECT_TRUE(fs::exists(folder));
        EXPECT_EQ(list.topLevelCount(), 1u);
        std::size_t left = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.file_size(), c.size) << entry.path();  // whole
            left += entry.is_regular_file() ? 1u : 0u;
        }
        EXPECT_EQ(left, c.left);
        // The files after the third were never written.
        EXPECT_EQ(test::ReadAll(folder / "f4"), std::string(c.size, 'c'));
        EXPECT_EQ(StayedPaths(job).size(), c.left == 5 ? 5u : 1u);
        EXPECT_EQ(prompts.asked.back(), std::string("warning:") + kShredWarning);
        EXPECT_EQ(progress.events.back(), "close");
        list.RemoveAllEntries();
    }
}

// Small files of a folder share their flushes: pass k is written over every
// file, one flush of the volume makes it durable for all, then pass k + 1;
// no file's next pass starts, and no file is renamed, before its last pass
// is on the medium. Each file gets its own passes (DoD's complement of its
// own random block), and is read back on its own.
TEST_F(ShredJobTest, SmallFilesShareOneFlushPerPass) {
    const auto folder = dir / "group";
    for (int i = 0; i < 6; ++i) {
        // One of them spans several blocks of a pass.
        File(folder / ("f" + std::to_string(i)), std::string(i == 3 ? 40'000 : 4096, 's'));
    }
    files.beforeStep = [&](std::string_view call, const fs::path& path) {
        if (call == "move") {
            files.fileSteps.push_back({path, "move"});
        }
    };
    wipe::ShredOptions options = Options();
    options.method = wipe::FindWipeMethod(wipe::wmDoD);
    options.verify = true;
    ShredJob dod{progress, prompts, options};
    dod.RunHandOffJob({folder});
    EXPECT_FALSE(fs::exists(folder));

    std::map<fs::path, std::vector<unsigned char>> passes;  // each pass's first byte
    std::set<fs::path> notYetDurable;
    std::set<fs::path> passStarted;
    int volumeFlushes = 0;
    for (const test::FileStep& step : files.fileSteps) {
        if (step.call == "pass") {
            EXPECT_EQ(notYetDurable.count(step.file), 0u)
                << step.file << ": a pass began before the one before it reached the medium";
            passStarted.insert(step.file);
        } else if (step.call == "write") {
            notYetDurable.insert(step.file);
            if (passStarted.erase(step.file) > 0) {
                passes[step.file].push_back(step.first);
            }
        } else if (step.call == "flushVolume") {
            ++volumeFlushes;
            notYetDurable.clear();
        } else if (step.call == "flush") {
            notYetDurable.erase(step.file);
        } else if (step.call == "move") {
            EXPECT_EQ(notYetDurable.count(step.file), 0u) << step.file << ": renamed too early";
        }
    }
    EXPECT_EQ(volumeFlushes, 3);
    ASSERT_EQ(passes.size(), 6u);
    for (const auto& [file, written] : passes) {
        ASSERT_EQ(written.size(), 3u) << file;
        EXPECT_EQ(written[1], 255 - written[0]) << file;
    }
    EXPECT_EQ(StayedPaths(dod), std::vector<fs::path>{});
    EXPECT_EQ(dod.Verified(), 6);  // each read back after its own last pass
}

// Named streams (as Windows keeps them beside a file's or a folder's data)
// get every pass the data gets, in the same order, and are removed once the
// passes are durable: before the file is renamed and the folder removed. A
// stream that cannot be overwritten keeps its file, and so the folder.
TEST_F(ShredJobTest, NamedStreamsGetEveryPassAndGoBeforeWhatCarriesThem) {
    const auto folder = dir / "downloads";
    const auto big = File(folder / "big.pdf", std::string(40'000, 'b'));
    const auto small = File(folder / "small.txt", std::string(100, 's'));
    const auto held = File(folder / "held.txt", "held");
    const std::string zone = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.org/\r\n";
    files.namedData[big] = {{"Zone.Identifier", zone}, {"summary", std::string(9000, 'x')}};
    files.namedData[small] = {{"Zone.Identifier", zone}};
    files.namedData[held] = {{"Zone.Identifier", zone}};
    files.namedData[folder] = {{"note", "folder's own stream"}};
    files.namedData[folder / "sub"] = {{"note", "a subfolder's stream"}};
    File(folder / "sub" / "inner", "inner");
    files.failNamedDataOf = held;
    files.beforeStep = [&](std::string_view call, const fs::path& path) {
        if (call == "move" || call == "removeDirectory") {
            files.fileSteps.push_back({path, std::string(call)});
        }
    };
    wipe::ShredOptions options = Options();
    options.method = wipe::FindWipeMethod(wipe::wmDoD);
    ShredJob dod{progress, prompts, options};
    dod.RunHandOffJob({folder});

    EXPECT_EQ(StayedPaths(dod), std::vector<fs::path>{held});
    EXPECT_EQ(test::ReadAll(held), "held");  // refused before its data was touched
    EXPECT_EQ(dod.NamedData(), 4);           // the folder stayed, and so did its stream
    EXPECT_EQ(files.namedData[folder].size(), 1u);

    // Per stream, the first byte of each overwrite; per file, of each pass.
    std::map<fs::path, std::vector<unsigned char>> streamPasses;
    std::map<fs::path, std::vector<unsigned char>> dataPasses;
    std::set<fs::path> passStarted;
    std::set<fs::path> removed;
    int folderRemovals = 0;
    for (const test::FileStep& step : files.fileSteps) {
        if (step.call == "pass") {
            passStarted.insert(step.file);
        } else if (step.call == "write" && passStarted.erase(step.file) > 0) {
            dataPasses[step.file].push_back(step.first);
        } else if (step.call == "overwriteNamedData") {
            EXPECT_EQ(removed.count(step.file), 0u);
            streamPasses[step.file].push_back(step.first);
        } else if (step.call == "removeNamedData") {
            removed.insert(step.file);
        } else if (step.call == "move" && step.file.parent_path() == folder) {
            EXPECT_TRUE(step.file == held || step.file.filename() == "sub" ||
                        removed.count(step.file / "Zone.Identifier") > 0)
                << step.file << " renamed before its stream went";
        } else if (step.call == "removeDirectory") {
            ++folderRemovals;
            EXPECT_EQ(removed.count(step.file / "note"), 1u) << step.file;
            EXPECT_EQ(streamPasses[step.file / "note"].size(), 3u) << step.file;
        }
    }
    EXPECT_EQ(folderRemovals, 1);  // the subfolder; its parent keeps the held file
    for (const fs::path& file : {big, small}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(dataPasses[file].size(), 3u);
        EXPECT_EQ(streamPasses[file / "Zone.Identifier"], dataPasses[file]);
        EXPECT_EQ(removed.count(file / "Zone.Identifier"), 1u);
        EXPECT_TRUE(files.namedData[file].empty());
    }
    EXPECT_EQ(streamPasses[big / "summary"], dataPasses[big]);
    EXPECT_EQ(streamPasses[held / "Zone.Identifier"].size(), 1u);  // refused at once
    EXPECT_EQ(removed.count(held / "Zone.Identifier"), 0u);
}

// Files listed one by one in the same folder go as a group as well: one
// flush of the volume a pass, each file named and counted as its turn, the
// list and its key emptied of them.
TEST_F(ShredJobTest, ListedFilesOfOneFolderShareTheirFlushesToo) {
    std::vector<fs::path> listed;
    for (int i = 0; i < 5; ++i) {
        listed.push_back(File(dir / "w" / ("f" + std::to_string(i)), std::string(4096, 'l')));
    }
    list.AddEntries(listed);
    common::ActiveSettings.ConfirmShreddFiles = false;
    wipe::ShredOptions options = Options();
    options.method = wipe::FindWipeMethod(wipe::wmDoD);
    ShredJob dod{progress, prompts, options};
    dod.RunListJob(list);

    EXPECT_EQ(list.topLevelCount(), 0u);
    EXPECT_EQ(ListKey(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(dir / "w"));
    EXPECT_EQ(std::count_if(files.fileSteps.begin(), files.fileSteps.end(),
                            [](const test::FileStep& step) { return step.call == "flushVolume"; }),
              3);
    // Named in turn before the first pass, then before each later pass.
    ASSERT_GE(progress.processed.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(progress.processed.begin(), progress.processed.begin() + 5),
        (std::vector<std::string>{"1  of  5", "2  of  5", "3  of  5", "4  of  5", "5  of  5"}));
    EXPECT_EQ(std::vector<std::int64_t>(progress.positions.end() - 5, progress.positions.end()),
              (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

// A file of a group that cannot be written stays whole under its name and
// is named; the others of its group go.
TEST_F(ShredJobTest, AFileOfAGroupThatFailsLeavesTheOthersGoing) {
    const auto folder = dir / "group";
    for (int i = 0; i < 4; ++i) {
        File(folder / ("f" + std::to_string(i)), std::string(4096, 'k'));
    }
    files.failWritesOf = folder / "f2";
    wipe::ShredOptions options = Options();
    options.method = wipe::FindWipeMethod(wipe::wmDoD);
    ShredJob dod{progress, prompts, options};
    dod.RunHandOffJob({folder});
    EXPECT_EQ(StayedPaths(dod), std::vector<fs::path>{folder / "f2"});
    EXPECT_EQ(StayedReasons(dod), std::vector<std::string>{"could not be overwritten"});
    EXPECT_EQ(test::ReadAll(folder / "f2"), std::string(4096, 'k'));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// One outcome for each entry given, in the order given: what happened, why,
// what stayed of it, and the bytes its passes wrote. A cancel keeps the
// entries it never reached.
TEST_F(ShredJobTest, EachEntryGivenHasOneOutcome) {
    const fs::path lone = File(dir / "lone", std::string(5000, 'l'));
    const fs::path folder = dir / "folder";
    File(folder / "goes", std::string(300, 'g'));
    File(folder / "sub" / "stuck", std::string(700, 's'));
    const fs::path later = File(dir / "later", "later");
    files.failWritesOf = folder / "sub" / "stuck";
    files.writeError = std::make_error_code(std::errc::no_space_on_device);
    job.RunHandOffJob({lone, folder, "/", lone});
    const std::vector<EntryOutcome>& outcomes = job.Outcomes();
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].result, EntryResult::Shredded);
    EXPECT_EQ(outcomes[0].bytes, 5000u);
    EXPECT_TRUE(outcomes[0].stayed.empty());
    EXPECT_EQ(outcomes[1].result, EntryResult::Failed);
    EXPECT_TRUE(outcomes[1].folder);
    EXPECT_EQ(outcomes[1].reason,
              "stuck beneath it stayed: could not be overwritten: the disk is full");
    EXPECT_EQ(outcomes[1].reasonCode, "write-error");
    ASSERT_EQ(outcomes[1].stayed.size(), 1u);  // the folders above it keep their names
    EXPECT_EQ(outcomes[1].stayed[0].path, folder / "sub" / "stuck");
    EXPECT_EQ(outcomes[1].bytes, 300u);
    EXPECT_EQ(outcomes[2].result, EntryResult::Refused);
    EXPECT_EQ(outcomes[2].reasonCode, "file-system-root");
    EXPECT_TRUE(outcomes[3].duplicate);
    EXPECT_EQ(StayedPaths(job), (std::vector<fs::path>{folder / "sub" / "stuck", "/"}));

    files.failWritesOf.clear();
    int seen = 0;
    progress.onMessages = [&] {
        if (++seen == 1) {
            wipe::ShredCancelled = true;
        }
    };
    job.RunHandOffJob({folder, later});
    ASSERT_EQ(job.Outcomes().size(), 2u);
    for (const EntryOutcome& outcome : job.Outcomes()) {
        EXPECT_EQ(outcome.result, EntryResult::Kept) << outcome.path;
        EXPECT_EQ(outcome.reasonCode, "cancelled") << outcome.path;
    }
    EXPECT_EQ(test::ReadAll(later), "later");
    // Only the file the cancel stopped is named; "later" was never touched.
    ASSERT_EQ(job.Outcomes()[0].stayed.size(), 1u);
    EXPECT_EQ(job.Outcomes()[0].stayed[0].reasonCode, "cancelled");
    EXPECT_TRUE(job.Outcomes()[1].stayed.empty());
}

// What reaches the device: every pass of every file of a group, not the
// last alone merged in the cache.
TEST_F(ShredJobTest, EveryPassOfAGroupReachesTheDevice) {
    test::LoopMount mount("ext4", 64);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    constexpr int kFiles = 128;
    constexpr std::uint64_t kFileBytes = 64 * 1024;
    const auto folder = mount.root() / "many";
    for (int i = 0; i < kFiles; ++i) {
        File(folder / ("f" + std::to_string(i)), std::string(kFileBytes, 'g'));
    }
    ASSERT_TRUE(test::Run("sync"));
    const auto before = mount.sectorsWritten();
    ASSERT_TRUE(before.has_value());
    wipe::ShredOptions options = Options();
    options.method = wipe::FindWipeMethod(wipe::wmDoD);
    options.files = &platform::systemFileSystem();
    ShredJob dod{progress, prompts, options};
    dod.RunHandOffJob({folder});
    EXPECT_FALSE(fs::exists(folder));
    const auto after = mount.sectorsWritten();
    ASSERT_TRUE(after.has_value());
    EXPECT_GE((*after - *before) * 512, 3 * kFiles * kFileBytes);
}

TEST_F(ShredJobTest, VanishedAndDuplicatePathsCountAsShredded) {
    const auto file = File(dir / "twice");
    list.AddEntries({dir / "vanished", file, file});
    job.RunListJob(list);
    EXPECT_EQ(list.topLevelCount(), 0u);
    EXPECT_EQ(std::count_if(prompts.asked.begin(), prompts.asked.end(),
                            [](const std::string& s) { return s.rfind("warning:", 0) == 0; }),
              0);
}

// The root of a file system is refused before anything is searched or
// opened for writing.
TEST_F(ShredJobTest, TheRootIsRefusedBeforeAnySearch) {
    std::vector<std::string> steps;
    files.beforeStep = [&](std::string_view call, const fs::path&) { steps.emplace_back(call); };
    files.refuseChanges = true;
    job.RunHandOffJob({"/"});
    EXPECT_EQ(StayedPaths(job), std::vector<fs::path>{"/"});
    EXPECT_EQ(StayedReasons(job), std::vector<std::string>{"the root of a file system"});
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "search"), 0);
    EXPECT_TRUE(files.refused.empty());
}

// A file whose other name lies outside the job stays whole and is named
// behind the warning; an error thrown while a file is handled names it too,
// and the job goes on with the next.
TEST_F(ShredJobTest, WhatStaysIsNamedWithItsReason) {
    const auto linked = File(dir / "w" / "linked", "shared");
    fs::create_hard_link(linked, dir / "elsewhere");
    const auto thrown = File(dir / "w" / "thrown");
    const auto fine = File(dir / "w" / "fine");
    int messages = 0;
    progress.onMessages = [&] {
        if (++messages == 2) {
            throw std::runtime_error("the window went away");
        }
    };
    common::ActiveSettings.ConfirmShreddFiles = false;
    list.AddEntries({linked, thrown, fine});
    job.RunListJob(list);
    EXPECT_EQ(StayedPaths(job), (std::vector<fs::path>{linked, thrown}));
    EXPECT_EQ(StayedReasons(job),
              (std::vector<std::string>{"has 1 other names (hard links)",
                                        "an unexpected error: the window went away"}));
    EXPECT_EQ(test::ReadAll(dir / "elsewhere"), "shared");
    EXPECT_EQ(test::ReadAll(linked), "shared");
    EXPECT_FALSE(fs::exists(fine));
    EXPECT_EQ(prompts.asked.back(), std::string("warning:") + kShredWarning);
}

TEST_F(ShredJobTest, TrailingSeparatorNamesTheFolderItself) {
    const auto folder = dir / "slash";
    File(folder / "inner" / "f");
    job.RunHandOffJob({folder.string() + "//"});
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(StayedPaths(job), std::vector<fs::path>{});
}

// "qnshell list dir/" writes the value "dir/"; the list names the entry
// "dir", and removing or shredding it takes out the value it came from.
TEST_F(ShredJobTest, AListKeyValueWithATrailingSeparatorGoesWithItsEntry) {
    const auto removed = dir / "removed";
    const auto shredded = dir / "shredded";
    File(removed / "f");
    File(shredded / "f");
    auto key = registry->openKey(shell::kShredListKey);
    key->writeString(removed.string() + "/", "");
    key->writeString(shredded.string() + "//", "");
    key->writeString((dir / "other").string(), "");
    list.AddEntries({removed.string() + "/", shredded.string() + "//"});
    EXPECT_EQ(list.topLevel(0).data().FullPath, removed);
    list.RemoveFromListKey(list.topLevel(0).data().FullPath);
    list.Remove(list.topLevel(0));
    job.RunListJob(list);
    EXPECT_FALSE(fs::exists(shredded));
    EXPECT_TRUE(fs::exists(removed / "f"));
    EXPECT_EQ(ListKey(), (std::vector<std::string>{(dir / "other").string()}));
}

// Points HOME and the desktop folders at a folder of the test's own for its
// lifetime.
class DesktopHome {
public:
    explicit DesktopHome(const fs::path& home) : home_(home) {
        for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        test::SetEnvironment("HOME", home);
        test::SetEnvironment("XDG_CACHE_HOME", cache());
        test::SetEnvironment("XDG_DATA_HOME", data());
    }
    ~DesktopHome() {
        for (const auto& [name, value] : saved_) {
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        }
    }
    fs::path cache() const { return home_ / ".cache"; }
    fs::path data() const { return home_ / ".local" / "share"; }

private:
    fs::path home_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::string Bookmark(const fs::path& file) {
    return "  <bookmark href=\"" + FileUri(file) +
           "\" added=\"2026-12-01T10:00:00Z\" modified=\"2026-12-01T10:00:00Z\" "
           "visited=\"2026-12-01T10:00:00Z\">\n"
           "    <info>\n      <metadata owner=\"http://freedesktop.org\">\n"
           "        <mime:mime-type type=\"image/jpeg\"/>\n        <bookmark:applications>\n"
           "          <bookmark:application name=\"Image Viewer\" exec=\"&apos;viewer %u&apos;\" "
           "modified=\"2026-12-01T10:00:00Z\" count=\"2\"/>\n"
           "        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n";
}

TEST_F(ShredJobTest, DesktopTracesOfShreddedFilesGoAndNothingElse) {
    DesktopHome home(dir / "home");
    const fs::path gone = File(dir / "photos" / "gone photo \xC3\xA4.jpg");
    const fs::path kept = File(dir / "photos" / "kept.jpg");
    std::vector<fs::path> goneThumbnails, keptThumbnails;
    for (const fs::path& folder :
         {home.cache() / "thumbnails" / "normal", home.cache() / "thumbnails" / "x-large",
          home.cache() / "thumbnails" / "fail" / "some-thumbnailer",
          home.data().parent_path().parent_path() / ".thumbnails" / "large"}) {
        goneThumbnails.push_back(File(folder / ThumbnailName(gone), "PNG of the gone photo"));
        keptThumbnails.push_back(File(folder / ThumbnailName(kept), "PNG of the kept photo"));
    }
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
        "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
        "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n";
    const fs::path recent = File(home.data() / "recently-used.xbel",
                                 head + Bookmark(kept) + Bookmark(gone) + "</xbel>");
    // A second name of the list's old copy shows what became of its bytes.
    fs::create_hard_link(recent, dir / "old list");

    job.RunHandOffJob({gone});
    EXPECT_FALSE(fs::exists(gone));
    for (const fs::path& thumbnail : goneThumbnails) {
        EXPECT_FALSE(fs::exists(thumbnail)) << thumbnail;
    }
    for (const fs::path& thumbnail : keptThumbnails) {
        EXPECT_EQ(test::ReadAll(thumbnail), "PNG of the kept photo") << thumbnail;
    }
    EXPECT_EQ(test::ReadAll(recent), head + Bookmark(kept) + "</xbel>");
    EXPECT_EQ(fs::file_size(dir / "old list"), 0u);
    EXPECT_EQ(job.Traces().thumbnails, 4);
    EXPECT_EQ(job.Traces().recentEntries, 1);
    EXPECT_TRUE(job.Traces().problems.empty());
    // The thumbnails were shredded (renamed before they went), not plainly deleted.
    EXPECT_TRUE(std::any_of(files.moves.begin(), files.moves.end(),
                            [&](const auto& move) { return move.first == goneThumbnails[0]; }));

    // Turned off, the traces stay; a list that is not XML stays as it was.
    const fs::path second = File(dir / "photos" / "second.jpg");
    const fs::path secondThumbnail =
        File(home.cache() / "thumbnails" / "normal" / ThumbnailName(second), "PNG");
    common::ActiveSettings.ShredTraces = false;
    job.RunHandOffJob({second});
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(secondThumbnail));
    const std::string broken = head + Bookmark(kept) + "<bookmark href=\"" + FileUri(kept);
    WriteAll(recent, broken);
    common::ActiveSettings.ShredTraces = true;
    job.RunHandOffJob({kept});
    EXPECT_EQ(test::ReadAll(recent), broken);
    ASSERT_EQ(job.Traces().problems.size(), 1u);
    EXPECT_NE(job.Traces().problems[0].find("left as it is"), std::string::npos);
    EXPECT_EQ(job.Traces().thumbnails, 4);
}

// On the medium: the recently-used list's old copy, which named the
// shredded file and the program that opened it, is overwritten before it is
// let go, not just replaced by a rename.
TEST_F(ShredJobTest, TheOldRecentlyUsedListIsOverwrittenOnTheMedium) {
    test::LoopMount mount("ext4", 32);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    DesktopHome home(mount.root() / "home");
    const fs::path photo = File(mount.root() / "photo.jpg");
    const fs::path kept = File(mount.root() / "kept.jpg");
    const std::string marker = "quenlo-recent-viewer-5d1e";
    std::string gone = Bookmark(photo);
    gone.replace(gone.find("Image Viewer"), 12, marker);
    File(home.data() / "recently-used.xbel",
         "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n" + Bookmark(kept) + gone + "</xbel>\n");
    ASSERT_TRUE(test::Run("sync"));
    // The control: the marker is on the device before the job.
    ASSERT_TRUE(mount.unmount());
    ASSERT_GT(test::CountInFile(mount.image(), marker), 0u);
    ASSERT_TRUE(mount.remount());

    job.RunHandOffJob({photo});
    EXPECT_EQ(job.Traces().recentEntries, 1);
    EXPECT_EQ(test::ReadAll(home.data() / "recently-used.xbel").find(marker), std::string::npos);
    ASSERT_TRUE(mount.unmount());
    EXPECT_EQ(test::CountInFile(mount.image(), marker), 0u);
}

TEST_F(ShredJobTest, LinksInsideAFolderAreRemovedAndTheirTargetsKept) {
    test::TempDir outside;
    File(outside / "inner" / "precious", "precious");
    const auto folder = dir / "with-link";
    File(folder / "own");
    fs::create_directory_symlink(outside / "inner", folder / "link-to-folder");
    fs::create_symlink(outside / "inner" / "precious", folder / "link-to-file");
    job.RunHandOffJob({folder});
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_EQ(test::ReadAll(outside / "inner" / "precious"), "precious");
}

TEST_F(ShredJobTest, MountPointInsideIsLeftAndCountsAsAFailure) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to mount a tmpfs";
    }
    const auto folder = dir / "has-mount";
    File(folder / "own");
    fs::create_directories(folder / "mnt");
    ASSERT_TRUE(test::Run("mount -t tmpfs -o size=1m tmpfs " + test::Quote(folder / "mnt")));
    File(folder / "mnt" / "other-fs", "other");
    list.AddEntries({folder});
    job.RunListJob(list);
    const std::string other = test::ReadAll(folder / "mnt" / "other-fs");
    test::Run("umount " + test::Quote(folder / "mnt"));
    EXPECT_EQ(other, "other");
    EXPECT_FALSE(fs::exists(folder / "own"));
    EXPECT_EQ(list.topLevelCount(), 1u);
    EXPECT_EQ(prompts.asked.back(), std::string("warning:") + kShredWarning);
}

TEST_F(ShredJobTest, FileSystemRootIsRefused) {
    // Every change is refused by the layer: were the guard ever to fail, this
    // test could not harm the machine it runs on.
    files.refuseChanges = true;
    job.RunHandOffJob({"/"});
    EXPECT_EQ(files.refused, std::vector<std::string>{});
    EXPECT_EQ(StayedPaths(job), std::vector<fs::path>{"/"});
    EXPECT_EQ(prompts.asked.back(), std::string("warning:") + kShredWarning);
}

TEST_F(ShredJobTest, MethodOutOfRangeMeansTheDefault) {
    common::ActiveSettings.DefaultAlgorithm = 7;
    wipe::ShredOptions options = JobShredOptions(common::ActiveSettings);
    options.files = &files;
    ShredJob badMethod{progress, prompts, options};
    const auto folder = dir / "m";
    File(folder / "f", std::string(10, 'q'));
    badMethod.RunHandOffJob({folder});
    EXPECT_EQ(wipe::ShredMethod, wipe::kDefaultWipeMethod);
    EXPECT_EQ(files.events.passes.size(), 3u);  // DoD's three passes really written
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ShredJobTest, ListJobLeavesNoMarkerOnTheDevice) {
    test::LoopMount mount("ext4", 32);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    wipe::ShredOptions options = Options();
    options.method = wipe::FindWipeMethod(wipe::wmDoD);
    ShredJob dod{progress, prompts, options};
    const std::string marker = "<<quenlo-job-marker-51c2>>";
    std::string content;
    while (content.size() < 100'000) {
        content += marker;
    }
    const auto folder = mount.root() / "secrets";
    for (int i = 0; i < 4; ++i) {
        File(folder / ("nested" + std::to_string(i % 2)) / ("f" + std::to_string(i)), content);
    }
    ASSERT_TRUE(test::Run("sync"));
    list.AddEntries({folder});
    dod.RunListJob(list);
    EXPECT_FALSE(fs::exists(folder));
    ASSERT_TRUE(mount.unmount());
    const std::string image = test::ReadAll(mount.image());
    EXPECT_EQ(image.find(marker), std::string::npos);
}

}  // namespace
}  // namespace quenlo::shredlist

namespace quenlo::shredlist {
namespace {

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST_F(ShredJobTest, AwkwardNamesAndATreeBeyondTheLongestPath) {
    const auto folder = dir / "awkward";
    File(folder / "new\nline");
    File(folder / "bad\xff\xfe");
    File(folder / "-dash");
    const std::string name(40, 'd');
    ASSERT_TRUE(test::MakeDeepTree(folder, name, 300, "bottom"));
    list.AddEntries({folder});
    const int before = OpenDescriptors();
    int most = before;
    int filesSeen = 0;
    progress.onMessages = [&] {
        ++filesSeen;
        most = std::max(most, OpenDescriptors());
    };

    job.RunListJob(list);

    // Everything went, the file 300 folders down (beyond the longest path
    // the system takes) included, through a handful of open folders.
    EXPECT_EQ(filesSeen, 4);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(list.topLevelCount(), 0u);
    EXPECT_EQ(StayedPaths(job), std::vector<fs::path>{});
    EXPECT_EQ(prompts.asked,
              std::vector<std::string>{
                  "ok?Are you sure to shred file(s)?\n4 files and 301 folders, "
                  "18 bytes in all:\n" +
                  folder.string() + " (folder with 4 files and 300 folders, 18 bytes)"});
    EXPECT_EQ(prompts.cancelByDefault, std::vector<bool>{true});  // a folder: Return cancels
    // A handful of folders, and the three files of the one group.
    EXPECT_LE(most - before, 4 + 3);
    EXPECT_EQ(progress.events.back(), "close");
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().rfind("r.sqlite3", 0), 0u) << entry.path();
    }
}

}  // namespace
}  // namespace quenlo::shredlist

namespace quenlo::shredlist {
namespace {

TEST_F(ShredJobTest, ImmutableFileAndReadOnlySubfolderInsideAFolder) {
    test::LoopMount mount("ext4", 16);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    const auto folder = mount.root() / "mixed";
    File(folder / "plain", "plain");
    File(folder / "frozen", "frozen");
    File(folder / "ro" / "inside", "inside");
    fs::permissions(folder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_TRUE(test::SetImmutable(folder / "frozen", true));
    list.AddEntries({folder});

    job.RunListJob(list);

    // The immutable file stays where the user put it, whole, and is named;
    // the folder above it keeps its name.
    const fs::path frozen = folder / "frozen";
    ASSERT_TRUE(fs::exists(frozen));
    EXPECT_EQ(test::ReadAll(frozen), "frozen");
    test::SetImmutable(frozen, false);
    const auto stayed = StayedPaths(job);
    EXPECT_NE(std::find(stayed.begin(), stayed.end(), frozen), stayed.end());
    EXPECT_EQ(list.topLevelCount(), 1u);
    EXPECT_EQ(prompts.asked.back(), std::string("warning:") + kShredWarning);
    EXPECT_FALSE(fs::exists(folder / "plain"));
}

// A folder emptied in a folder that may not change (immutable) stays, and
// what the user reads says why, in the system's words.
TEST_F(ShredJobTest, AFolderThatCannotBeRemovedSaysWhy) {
    test::LoopMount mount("ext4", 16);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    const auto listed = mount.root() / "listed";
    File(listed / "frozen parent" / "emptied" / "file", "x");
    ASSERT_TRUE(test::SetImmutable(listed / "frozen parent", true));
    // An empty folder whose attribute cannot be overwritten: it stays.
    const fs::path noted = listed / "frozen with a note";
    fs::create_directories(noted);
    ASSERT_TRUE(test::AddNamedData(noted, "note", "kept beside the folder"));
    ASSERT_TRUE(test::SetImmutable(noted, true));
    list.AddEntries({listed});

    job.RunListJob(list);
    test::SetImmutable(listed / "frozen parent", false);
    test::SetImmutable(noted, false);

    EXPECT_FALSE(fs::exists(listed / "frozen parent" / "emptied" / "file"));
    const auto stayed = job.WhatStayed();
    const auto reasonOf = [&](const fs::path& path) {
        const auto at = std::find_if(stayed.begin(), stayed.end(),
                                     [&](const Stayed& item) { return item.path == path; });
        return at != stayed.end() ? at->reason : "(not named)";
    };
    EXPECT_EQ(reasonOf(listed / "frozen parent" / "emptied"),
              "could not be removed: not permitted (immutable or append-only)");
    EXPECT_EQ(reasonOf(noted),
              "could not be removed: a named stream or attribute of it could not be "
              "overwritten: not permitted (immutable or append-only)");
    EXPECT_EQ(test::ReadNamedData(noted, "note"), "kept beside the folder");
}

}  // namespace
}  // namespace quenlo::shredlist

namespace quenlo::shredlist {
namespace {

// Whatever lies beneath `root`, name by name, with each file's bytes; links
// are listed as links, never followed.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        seen[name] = entry.is_symlink()        ? "link"
                     : entry.is_regular_file() ? test::ReadAll(entry.path())
                                               : "folder";
    }
    return seen;
}

// Someone who may write into a folder being shredded swaps part of it, at a
// chosen step of the job, for a link to a folder or file outside it, or for
// a hard link of an outside file. Nothing outside may change, and the job
// must say it did not finish.
TEST_F(ShredJobTest, SwapsAtEveryStepCannotRedirectTheJob) {
    struct SwapCase {
        const char* name;
        const char* call;  // the layer call before which the swap is made
        const char* at;    // the path below the tree that call names
        int occurrence;    // which such call
        const char* swap;  // "sub-link", "file-link", "file-hardlink", "tree-link"
        const char* reported;
    };
    const SwapCase cases[] = {
        {"subfolder for a link before the search enters it", "openChild", "sub", 1, "sub-link",
         "sub"},
        {"subfolder for a link after the search, before its files", "openChild", "sub", 2,
         "sub-link", "sub/s0"},
        {"file for a link between listing and opening", "openFile", "f2", 1, "file-link", "f2"},
        {"file for a hard link of an outside file", "openFile", "f2", 1, "file-hardlink", "f2"},
        {"the tree itself for a link while its files are shredded", "openFile", "f2", 1,
         "tree-link", ""},
        {"the tree itself for a link between the last file and the renames", "move", "sub/deep", 1,
         "tree-link", ""},
    };
    int round = 0;
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = dir / ("round" + std::to_string(round++));
        const fs::path tree = base / "T";
        const fs::path outside = base / "OUT";
        for (int i = 0; i < 5; ++i) {
            File(tree / ("f" + std::to_string(i)), std::string(20000, 'm'));
            File(outside / ("o" + std::to_string(i)), "outside " + std::to_string(i));
        }
        for (int i = 0; i < 3; ++i) {
            File(tree / "sub" / ("s" + std::to_string(i)), "mine");
        }
        File(tree / "sub" / "deep" / "d0", "mine");
        File(outside / "deep" / "od", "outside deep");
        const auto before = Snapshot(outside);

        int seen = 0;
        files.beforeStep = [&](std::string_view call, const fs::path& path) {
            if (call != c.call || path != tree / c.at || ++seen != c.occurrence) {
                return;
            }
            const std::string swap = c.swap;
            if (swap == "sub-link") {
                fs::rename(tree / "sub", base / "sub.moved");
                fs::create_directory_symlink(outside, tree / "sub");
            } else if (swap == "file-link") {
                fs::remove(tree / "f2");
                fs::create_symlink(outside / "o2", tree / "f2");
            } else if (swap == "file-hardlink") {
                fs::remove(tree / "f2");
                fs::create_hard_link(outside / "o2", tree / "f2");
            } else {
                fs::rename(tree, base / "T.old");
                fs::create_directory_symlink(outside, tree);
            }
        };
        prompts.asked.clear();
        job.RunHandOffJob({tree});
        files.beforeStep = nullptr;

        EXPECT_EQ(seen >= c.occurrence, true) << "the step never came";
        EXPECT_EQ(Snapshot(outside), before);
        ASSERT_FALSE(prompts.asked.empty());
        EXPECT_EQ(prompts.asked.back(), std::string("warning:") + kShredWarning);
        const fs::path reported = *c.reported ? tree / c.reported : tree;
        const auto stayed = job.WhatStayed();
        const auto at = std::find_if(stayed.begin(), stayed.end(),
                                     [&](const Stayed& item) { return item.path == reported; });
        ASSERT_NE(at, stayed.end()) << reported;
        EXPECT_FALSE(at->reason.empty());
        // The tree's own files went wherever the tree now is.
        const fs::path now = fs::exists(base / "T.old") ? base / "T.old" : tree;
        EXPECT_FALSE(fs::exists(fs::symlink_status(now / "f0")));
    }
}

}  // namespace
}  // namespace quenlo::shredlist

namespace quenlo::shredlist {
namespace {

// Where the passes went, on real file systems: btrfs writes them to new
// blocks, a copy made with reflink on xfs shares the file's blocks, ext4
// overwrites in place. The end of the job says so, per drive, and offers
// the free-space wizard for the drives whose free space now holds the data.
// `text` with each "@" replaced by the folder that names a drive on Linux.
std::string NamedBy(std::string text, const fs::path& folder) {
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, folder.string());
        at += folder.string().size();
    }
    return text;
}

TEST_F(ShredJobTest, WhereThePassesWentIsSaidPerDrive) {
    struct Case {
        const char* type;
        int mib;
        const char* said;   // what the end of the job says; "" nothing; "@": the drive's folder
        const char* names;  // what it says of the names before that; "" nothing
    };
    const Case cases[] = {
        {"btrfs", 128,
         "yes?1 file on drive @ (btrfs) was overwritten elsewhere: the file system wrote the "
         "passes to new blocks, so the old data now lies in its free space. A Free-space wipe of "
         "@ removes it.\n\nOpen the free-space wizard with these drives checked?",
         "warning:@ (btrfs): deleted names may remain in old copies of the file system's "
         "metadata until their blocks are reused; a Free-space wipe overwrites them."},
        {"xfs", 300,
         "warning:1 file on drive @ (xfs) shares its blocks with a copy or a snapshot, which "
         "still holds the old data; no overwrite can reach it.",
         "warning:@ (xfs): deleted names may remain in the file system's log until it is "
         "reused; a Free-space wipe does not reach it."},
        {"ext4", 32, "", ""},
    };
    common::ActiveSettings.ConfirmShreddFiles = false;
    job.SetRelocationNotice(RelocationNotice::Ask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        test::LoopMount mount(c.type, c.mib);
        if (!mount.mounted()) {
            std::cout << "skipped " << c.type << ": " << mount.whyNot() << "\n";
            continue;
        }
        test::DriveMap drives("E=" + mount.root().string());
        const auto file = File(mount.root() / "secret", std::string(800'000, 's'));
        if (std::string(c.type) == "xfs") {
            ASSERT_TRUE(test::Run("cp --reflink=always " + test::Quote(file) + " " +
                                  test::Quote(mount.root() / "copy")));
        }
        ASSERT_TRUE(test::Run("sync"));
        prompts.asked.clear();
        list.AddEntries({file});

        job.RunListJob(list);

        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(list.topLevelCount(), 0u) << "the file is gone, as the user asked";
        if (*c.said == '\0') {
            EXPECT_TRUE(job.Relocations().empty());
            EXPECT_TRUE(prompts.asked.empty());
            // The journal was cleared once, after the file's last change.
            ASSERT_FALSE(files.checkpoints.empty());
            EXPECT_EQ(files.checkpoints.back().step, platform::JournalStep::Clear);
            EXPECT_EQ(files.checkpoints.back().movesBefore, files.moves.size());
            continue;
        }
        ASSERT_EQ(prompts.asked.size(), 2u);
        EXPECT_EQ(prompts.asked.front(), NamedBy(c.names, mount.root()));
        ASSERT_EQ(job.Relocations().size(), 1u);
        EXPECT_EQ(job.Relocations()[0].drive, 'E');
        ASSERT_FALSE(prompts.asked.empty());
        EXPECT_EQ(prompts.asked.back(), NamedBy(c.said, mount.root()));
        EXPECT_EQ(job.WipeFreeWanted(), std::string(c.type) == "btrfs" ? "E" : "");
    }
}

}  // namespace
}  // namespace quenlo::shredlist

namespace quenlo::shredlist {
namespace {

// The question names what the file system keeps of names; the end of the
// job does not say it again (a modal box the desktop notice waits for), only
// what went otherwise. Without a question it is said at the end (above).
TEST_F(ShredJobTest, TheEndRepeatsNoCaveatTheQuestionGave) {
    test::LoopMount mount("xfs", 300);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    test::DriveMap drives("E=" + mount.root().string());
    ShredJob::SetStorageCaveatSource(nullptr);
    common::ActiveSettings.ConfirmShreddFiles = true;
    job.SetRelocationNotice(RelocationNotice::Ask);
    const auto file = File(mount.root() / "secret", std::string(80'000, 's'));
    list.AddEntries({file});

    job.RunListJob(list);

    EXPECT_FALSE(fs::exists(file));
    ASSERT_EQ(prompts.asked.size(), 1u) << testing::PrintToString(prompts.asked);
    EXPECT_NE(prompts.asked[0].find("\n" + mount.root().string() + " (xfs, "), std::string::npos)
        << prompts.asked[0];
    EXPECT_NE(prompts.asked[0].find("file system's log"), std::string::npos) << prompts.asked[0];
    ASSERT_EQ(job.JournalNotices().size(), 1u) << "known to the job all the same";
    EXPECT_TRUE(job.JournalNotices()[0].foreseen);
}

}  // namespace
}  // namespace quenlo::shredlist

namespace quenlo::shredlist {
namespace {

// A btrfs snapshot keeps the blocks of the files it was taken from: a file
// shredded in the original is said to share its blocks, and a snapshot
// inside a listed folder is never entered, changed or removed.
TEST_F(ShredJobTest, SnapshotsAreNeverTouchedAndTheirHoldIsSaid) {
    test::LoopMount mount("btrfs", 128);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    test::DriveMap drives("E=" + mount.root().string());
    const auto tree = mount.root() / "T";
    File(tree / "own", "own");
    ASSERT_TRUE(
        test::Run("btrfs -q subvolume create " + test::Quote(tree / "data") + " >/dev/null"));
    File(tree / "data" / "secret", std::string(100'000, 'x'));
    ASSERT_TRUE(test::Run("sync && btrfs -q subvolume snapshot " + test::Quote(tree / "data") +
                          " " + test::Quote(tree / "snapshot") + " >/dev/null"));

    job.RunHandOffJob({tree / "data" / "secret", tree});

    EXPECT_EQ(test::ReadAll(tree / "snapshot" / "secret"), std::string(100'000, 'x'));
    EXPECT_FALSE(fs::exists(tree / "own"));
    const auto left = StayedPaths(job);
    EXPECT_NE(std::find(left.begin(), left.end(), tree / "snapshot"), left.end());
    ASSERT_EQ(job.Relocations().size(), 1u);
    EXPECT_EQ(job.Relocations()[0].shared, 1);
    EXPECT_NE(prompts.asked.back().find("shares its blocks with a copy or a snapshot"),
              std::string::npos)
        << prompts.asked.back();
}

}  // namespace
}  // namespace quenlo::shredlist
