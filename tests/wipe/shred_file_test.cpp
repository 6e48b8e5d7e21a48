/*
 * Tests ShredFile and ShredGroupIn through ShredFixture, whose fakes record the bytes of each
 * pass, moves, deletes, file steps and progress calls, and whose clock supplies a tick count and a
 * counter. Each test sets shred settings such as ShredMethod, ShredRepeatCount, ShredVerify or
 * ShredCancelled, calls the shred and then inspects the recordings and the folder. Fixture state
 * persists within a test, so loops reset files.events, progress or files.moves between cases. Some
 * tests need root or a loop-mounted ext4 file system and skip without it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "tests/support/PosixFixtures.h"
#include "tests/wipe/ExpectedPasses.h"
#include "tests/wipe/ShredFixture.h"
#include "wipe/ShredFile.h"
#include "wipe/ShredGroup.h"

namespace quenlo::wipe {
namespace {

using reference::ExpectedPasses;
using reference::ReferenceRandom;
using reference::Tile;
using test::ReadAll;
using test::ShredFixture;

class ShredFileTest : public ShredFixture {};

// The DoD passes are a random block with no 0xFF bytes, its complement (so never 0x00; for example
// 0x12 gives 0xED), then a fresh random block that also avoids 0xFF and differs from the first.
TEST_F(ShredFileTest, DoDBlocksAreComplementaryAndAvoidTheTopValues) {
    ShredMethod = wmDoD;
    ASSERT_TRUE(ShredFile(MakeFile("f", std::string(16384, 'x'))));
    const auto& passes = files.events.passes;
    ASSERT_EQ(passes.size(), 3u);
    for (std::size_t i = 0; i < 16384; ++i) {
        const auto r1 = static_cast<unsigned char>(passes[0][i]);
        const auto complement = static_cast<unsigned char>(passes[1][i]);
        const auto r2 = static_cast<unsigned char>(passes[2][i]);
        ASSERT_EQ(r1 + complement, 255);
        ASSERT_NE(r1, 0xFF);
        ASSERT_NE(r2, 0xFF);
        ASSERT_NE(complement, 0x00);
    }
    EXPECT_NE(passes[0], passes[2]);
}

// Both runs seed from the same clock counter, so their random passes match even though the
// contents differ.
TEST_F(ShredFileTest, SameSeedGivesSameRandomBlocks) {
    ShredMethod = wmDoD;
    ASSERT_TRUE(ShredFile(MakeFile("one", std::string(20000, 'a'))));
    const auto first = files.events.passes;
    // Cleared so the second run's passes are compared alone.
    files.events = {};
    ASSERT_TRUE(ShredFile(MakeFile("two", std::string(20000, 'b'))));
    EXPECT_EQ(files.events.passes, first);
}

// From RoundedKilobytes: 512 is 0 remainder 512 with an even quotient, giving 0; 1536 is 1
// remainder 512 with an odd quotient, giving 2; 2560 stays 2; 2561 rounds up to 3.
TEST_F(ShredFileTest, PassBarMaximumIsRoundedKilobytesHalvesToEven) {
    ShredMethod = wmSimpleOnePass;
    const std::pair<std::size_t, std::int64_t> cases[] = {
        {0, 0}, {1, 0}, {511, 0}, {512, 0}, {513, 1}, {1024, 1}, {1536, 2}, {2560, 2}, {2561, 3}};
    for (const auto& [size, maximum] : cases) {
        // Reset so maxima holds just this run's single pass.
        progress = {};
        ASSERT_TRUE(ShredFile(MakeFile("f", std::string(size, 'k'))));
        ASSERT_EQ(progress.maxima.size(), 1u);
        EXPECT_EQ(progress.maxima[0], maximum) << size << " bytes";
    }
}

// Positions are written/1024 after every 30 full 16384-byte blocks, giving 480 per 30 blocks; only
// a short last piece fills the bar, so exact multiples get no end update.
TEST_F(ShredFileTest, EmptyOneByteAndExactMultipleFiles) {
    ShredMethod = wmSimpleTwoPass;
    struct Case {
        std::size_t size;
        std::vector<std::int64_t> positions;  // per pass
    };
    const Case cases[] = {
        {0, {}},              // nothing to write, nothing to move
        {1, {0}},             // one byte, then the bar is filled (max 0)
        {45 * 16384, {480}},  // the 30-block update stays; no end update
        {60 * 16384, {480, 960}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        files.events = {};
        progress = {};
        const auto file = MakeFile("f", std::string(c.size, 'e'));
        ASSERT_TRUE(ShredFile(file));
        ASSERT_EQ(files.events.passes.size(), 2u);
        EXPECT_EQ(files.events.passes[0], std::string(c.size, '\0'));
        EXPECT_EQ(files.events.passes[1], std::string(c.size, '\xFF'));
        // Only the first pass's positions are checked.
        EXPECT_EQ(progress.positions[0], c.positions);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// The rename target is the tick count plus a draw from RandomBetween(1000, 9000), so it lies in
// [tick+1000, tick+9000) and sits in the file's own folder.
TEST_F(ShredFileTest, ThrowAwayNameIsDigitsAboveTheTickCountWithZzzInTheSameFolder) {
    ShredMethod = wmSimpleOnePass;
    const auto file = MakeFile("name.txt", "abc");
    ASSERT_TRUE(ShredFile(file));
    ASSERT_EQ(files.moves.size(), 1u);
    const auto& [from, to] = files.moves[0];
    EXPECT_EQ(from, file);
    EXPECT_EQ(to.parent_path(), dir.path());
    EXPECT_EQ(to.extension(), ".ZZZ");
    const std::string digits = to.stem().string();
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    const auto number = std::stoll(digits);
    EXPECT_GE(number, std::int64_t{clock.tick} + 1000);
    EXPECT_LT(number, std::int64_t{clock.tick} + 9000);
    // The delete goes to the throw-away name, so the rename happened first.
    EXPECT_EQ(files.deletes, std::vector<std::filesystem::path>{to});
}

// 0xFFFFFFF0 plus at least 1000 exceeds 32 bits, and the sum is formed in 64 bits, so the number
// must exceed 0xFFFFFFFF rather than wrap to a small value.
TEST_F(ShredFileTest, TickCountNearTheTopDoesNotWrapTheName) {
    ShredMethod = wmSimpleOnePass;
    clock.tick = 0xFFFFFFF0u;
    ASSERT_TRUE(ShredFile(MakeFile("f", "x")));
    ASSERT_EQ(files.moves.size(), 1u);
    EXPECT_GT(std::stoll(files.moves[0].second.stem().string()), 0xFFFFFFFFLL);
}

// Reproduces the draw ShredFile will make and puts a file at that name; the move must not replace
// it, so the victim is deleted under its own name instead.
TEST_F(ShredFileTest, ExistingFileWithTheThrowAwayNameSurvives) {
    ShredMethod = wmSimpleOnePass;
    // Method 0 draws nothing during its passes, so the name's random part is
    // the first draw after seeding from the counter.
    ReferenceRandom random{static_cast<std::uint32_t>(clock.counter)};
    const auto number = 1000 + random.below(8000) + std::int64_t{clock.tick};
    const auto bystander = MakeFile(std::to_string(number) + ".ZZZ", "not yours");
    const auto file = MakeFile("victim", "secret");

    // Still true: the victim is gone even though it was never renamed.
    EXPECT_TRUE(ShredFile(file));

    EXPECT_EQ(ReadAll(bystander), "not yours");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// One row per outcome: method, repeat count, which fake operations fail, the expected result, what
// remains and how many passes were recorded.
struct OutcomeCase {
    const char* name;
    std::int32_t method;
    std::int32_t repeatCount;
    bool failOpen, failMove, failDelete;
    bool expectedResult;
    // What stays in the folder: "" nothing, "own" the file under its name,
    // "other" one file under another name.
    const char* left;
    std::int64_t leftSize;  // -1: the original size
    // Number of pass buffers the fake recorded.
    std::size_t passesWritten;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

class ShredOutcome : public ShredFixture, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ShredOutcome, FileAndResultAfterwards) {
    const OutcomeCase& c = GetParam();
    ShredMethod = c.method;
    ShredRepeatCount = c.repeatCount;
    files.failOpen = c.failOpen;
    files.failMove = c.failMove;
    files.failDelete = c.failDelete;
    const std::string content(5000, 'c');
    const auto file = MakeFile("target.doc", content);
    // Made read-only so every case also shows the shred gets past that.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);  // read-only

    EXPECT_EQ(ShredFile(file), c.expectedResult);

    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        left.push_back(entry.path());
    }
    EXPECT_EQ(files.events.passes.size(), c.passesWritten);
    const std::string what = c.left;
    if (what.empty()) {
        EXPECT_TRUE(left.empty());
        return;
    }
    ASSERT_EQ(left.size(), 1u);
    // The remaining entry is the original path exactly when "own" is expected.
    EXPECT_EQ(left[0] == file, what == "own");
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(left[0]));
    // A leftSize of 0 means cut to nothing after the passes; -1 means untouched, so the content is
    // compared too.
    EXPECT_EQ(size, c.leftSize < 0 ? static_cast<std::int64_t>(content.size()) : c.leftSize);
    if (c.leftSize < 0) {
        EXPECT_EQ(ReadAll(left[0]), content);
    }
}

// Rows: a failed delete after the rename still counts as success but leaves the file, cut to 0,
// under another name. A failed move and delete gives false with the cut file under its own name. A
// failed open or a method of -1 or 5 leaves the file whole with no passes. Repeat count 0 removes
// the file without passes. Two-pass run twice records 4 passes, and Gutmann records 35 whatever
// the count.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ShredOutcome,
    ::testing::Values(
        OutcomeCase{"completed", wmDoD, 1, false, false, false, true, "", 0, 3},
        OutcomeCase{"renamedButNotDeleted", wmDoD, 1, false, false, true, true, "other", 0, 3},
        OutcomeCase{"neitherRenamedNorDeleted", wmDoD, 1, false, true, true, false, "own", 0, 3},
        OutcomeCase{"openFailed", wmDoD, 1, true, false, false, false, "own", -1, 0},
        OutcomeCase{"methodBelowRange", -1, 1, false, false, false, false, "own", -1, 0},
        OutcomeCase{"methodAboveRange", 5, 1, false, false, false, false, "own", -1, 0},
        OutcomeCase{"repeatCountZero", wmMilitary, 0, false, false, false, true, "", 0, 0},
        OutcomeCase{"repeatCountTwo", wmSimpleTwoPass, 2, false, false, false, true, "", 0, 4},
        OutcomeCase{"gutmannIgnoresRepeatCount", wmGutmann, 3, false, false, false, true, "", 0,
                    35}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Even when the open fails, the owner-write bit ends up set while the content stays.
TEST_F(ShredFileTest, OpenFailureStillClearsReadOnly) {
    files.failOpen = true;
    const auto file = MakeFile("locked", "data");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_FALSE(ShredFile(file));
    EXPECT_EQ(ReadAll(file), "data");
    EXPECT_NE(std::filesystem::status(file).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
}

// Read-back verification: a file whose medium does not give back the last
// pass is kept whole and counts as not shredded; one that does goes.
TEST_F(ShredFileTest, VerificationKeepsAFileTheMediumDoesNotConfirm) {
    ShredVerify = true;
    for (const int method : {wmSimpleOnePass, wmDoD, wmGutmann}) {
        SCOPED_TRACE(method);
        ShredMethod = method;
        // The fake's read-back returns other bytes, so verification fails and the file is kept
        // whole and unrenamed.
        files.corruptReadBack = true;
        const auto file = MakeFile("f", std::string(70000, 'v'));
        ShredReport report;
        EXPECT_FALSE(ShredFile(file, &report));
        EXPECT_FALSE(report.verified);
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(std::filesystem::file_size(file), 70000u) << "kept whole, not cut";
        EXPECT_TRUE(files.moves.empty());

        // Once the read-back is true, the same file verifies and goes; moves are cleared so the
        // next method's empty check holds.
        files.corruptReadBack = false;
        EXPECT_TRUE(ShredFile(file, &report));
        EXPECT_TRUE(report.verified);
        EXPECT_FALSE(std::filesystem::exists(file));
        files.moves.clear();
    }
    ShredVerify = false;
}

// As root, the blocks the data lay in are read from the device itself too:
// a file whose old blocks do not hold the last pass is kept.
TEST_F(ShredFileTest, VerificationReadsTheOldBlocksFromTheDevice) {
    test::LoopMount mount("ext4", 16);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    ShredVerify = true;
    ShredMethod = wmDoD;
    const auto file = mount.root() / "f";
    test::WriteAll(file, std::string(200'000, 'd'));
    // Only device reads are altered; the read through the file still matches, so the first failure
    // comes from the device check.
    files.corruptDeviceRead = true;
    EXPECT_FALSE(ShredFile(file));
    EXPECT_EQ(std::filesystem::file_size(file), 200'000u);
    files.corruptDeviceRead = false;
    ShredReport report;
    EXPECT_TRUE(ShredFile(file, &report));
    EXPECT_TRUE(report.verified);
    ShredVerify = false;
}

TEST_F(ShredFileTest, CancelInFirstPassOfMilitary) {
    ShredMethod = wmMilitary;
    constexpr std::size_t kSize = 100 * 32768;
    const auto file = MakeFile("big", std::string(kSize, 'm'));
    progress.onMessages = [this] {
        if (progress.messageRuns == 3) {  // text shown, two blocks written
            ShredCancelled = true;
        }
    };

    // Cancellation is checked after each full block, before messages run, so the block after the
    // third message run is still written: pass 1 holds 3 blocks. Each later pass writes one block,
    // sees the cancel and stops, yet all 8 passes and texts occur.
    EXPECT_FALSE(ShredFile(file));

    const auto& passes = files.events.passes;
    ASSERT_EQ(passes.size(), 8u);
    EXPECT_EQ(passes[0].size(), 3u * 32768);
    for (std::size_t p = 1; p < 8; ++p) {
        EXPECT_EQ(passes[p].size(), 32768u) << "pass " << p + 1;
    }
    EXPECT_EQ(progress.texts.size(), 8u);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), kSize) << "kept whole, to be shredded again";
    EXPECT_TRUE(files.moves.empty());
}

// A file shorter than a block is written in one short write, which is never followed by a cancel
// check, so both passes cover all 1000 bytes; the result is still false and the size kept.
TEST_F(ShredFileTest, FileShorterThanABlockIsOverwrittenWholeDespiteCancel) {
    ShredMethod = wmSimpleTwoPass;
    ShredCancelled = true;
    const auto file = MakeFile("small", std::string(1000, 's'));
    EXPECT_FALSE(ShredFile(file));
    ASSERT_EQ(files.events.passes.size(), 2u);
    EXPECT_EQ(files.events.passes[1], std::string(1000, '\xFF'));
    EXPECT_EQ(std::filesystem::file_size(file), 1000u);
}

// A file of the folder that is another file system's (mounted there) is
// made durable each pass by a flush of its own volume, not the folder's.
TEST_F(ShredFileTest, AGroupFlushesEveryVolumeItsFilesLieOn) {
    if (!test::IsRoot()) {
        GTEST_SKIP() << "needs root to mount";
    }
    test::TempDir other;
    ASSERT_TRUE(test::Run("mount -t tmpfs -o size=1m tmpfs " + test::Quote(other.path())));
    // Declared after the tmpfs guard, the bind guard is destroyed first, so the bound file is
    // unmounted before the tmpfs.
    struct Unmount {
        std::filesystem::path path;
        ~Unmount() { test::Run("umount " + test::Quote(path)); }
    } tmpfs{other.path()};
    test::WriteAll(other / "source", std::string(4096, 'o'));
    MakeFile("a", std::string(4096, 'a'));
    // An empty file serves as the mount point for binding a file from the tmpfs.
    MakeFile("bound", "");
    MakeFile("b", std::string(4096, 'b'));
    ASSERT_TRUE(test::Run("mount --bind " + test::Quote(other / "source") + " " +
                          test::Quote(dir / "bound")));
    Unmount bound{dir / "bound"};

    std::vector<GroupedFile> group(3);
    for (std::size_t i = 0; i < group.size(); ++i) {
        group[i].name = std::vector<std::string>{"a", "bound", "b"}[i];
        group[i].size = 4096;
    }
    // DoD has three passes, hence the expected count of 3 flushes.
    ShredOptions options = OptionsFromShredState();
    options.method = FindWipeMethod(wmDoD);
    auto folder = files.openFolder(dir.path());
    ASSERT_NE(folder, nullptr);
    ShredGroupIn(*folder, group, options, {});

    // Counts the recorded flushVolume steps for each file.
    std::map<std::filesystem::path, int> volumeFlushes;
    for (const test::FileStep& step : files.fileSteps) {
        volumeFlushes[step.file] += step.call == "flushVolume" ? 1 : 0;
    }
    EXPECT_EQ(volumeFlushes[dir / "bound"], 3);  // its own volume, every pass
    EXPECT_EQ(volumeFlushes[dir / "a"], 3);      // and the folder's, for a and b
    EXPECT_EQ(volumeFlushes[dir / "b"], 0);
    // Only a and b are checked as gone.
    EXPECT_TRUE(group[0].gone);
    EXPECT_TRUE(group[2].gone);
}

TEST_F(ShredFileTest, NoProgressWindowNoReports) {
    // With no progress service the shred still succeeds and reports nothing.
    wipe::CurrentShredServices().progress = nullptr;
    const auto file = MakeFile("quiet", std::string(70000, 'q'));
    EXPECT_TRUE(ShredFile(file));
    EXPECT_TRUE(progress.texts.empty());
    EXPECT_EQ(progress.messageRuns, 0);
}

// Links to a file and to a folder are removed as links, with no passes written, and their targets
// are intact.
TEST_F(ShredFileTest, LinkIsRemovedItselfAndItsTargetKeepsItsBytes) {
    test::TempDir outside;
    const auto target = outside / "precious";
    test::WriteAll(target, "precious bytes");
    std::filesystem::create_directory(outside / "folder");
    const auto fileLink = dir / "link";
    const auto folderLink = dir / "folderlink";
    std::filesystem::create_symlink(target, fileLink);
    std::filesystem::create_directory_symlink(outside / "folder", folderLink);

    EXPECT_TRUE(ShredFile(fileLink));
    EXPECT_TRUE(ShredFile(folderLink));

    EXPECT_FALSE(std::filesystem::is_symlink(fileLink));
    EXPECT_FALSE(std::filesystem::is_symlink(folderLink));
    EXPECT_EQ(ReadAll(target), "precious bytes");
    EXPECT_TRUE(std::filesystem::is_directory(outside / "folder"));
    EXPECT_TRUE(files.events.passes.empty());
}

TEST_F(ShredFileTest, FifoIsRefusedAtOnce) {
    const auto fifo = dir / "pipe";
    ASSERT_TRUE(test::MakeFifo(fifo));
    // Run on another thread with a time limit, since opening a FIFO can block until a reader
    // appears.
    auto result = std::async(std::launch::async, [&] { return ShredFile(fifo); });
    if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        ADD_FAILURE() << "ShredFile blocked on a FIFO";
        // Unblock it so the test can end: a reader lets the open finish.
        test::Run("cat " + test::Quote(fifo) + " >/dev/null &");
        return;
    }
    // Refused, the FIFO stays and nothing is written.
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(files.events.passes.empty());
}

TEST_F(ShredFileTest, MissingFileCountsAsGone) {
    // A path that does not exist counts as shredded.
    EXPECT_TRUE(ShredFile(dir / "never-there"));
}

TEST_F(ShredFileTest, AwkwardNamesAreShreddedAndNothingElseIsTouched) {
    // Includes a newline, bytes that are not valid UTF-8 and a 255-character name; the "keep" file
    // must be the only entry left.
    const std::string names[] = {" with spaces ", "new\nline", "-leading-dash", "bad\xff\xfeutf8",
                                 std::string(255, 'n')};
    test::WriteAll(dir / "keep", "keep");
    for (const std::string& name : names) {
        const auto file = MakeFile(name, "content of " + name);
        EXPECT_TRUE(ShredFile(file)) << name;
        EXPECT_FALSE(std::filesystem::exists(file)) << name;
    }
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::filesystem::path>{"keep"});
    EXPECT_EQ(ReadAll(dir / "keep"), "keep");
}

TEST_F(ShredFileTest, FileInAFolderThatForbidsRemovalIsCutButReportedLeft) {
    // As root permissions do not stop a rename, so the folder is made
    // immutable on a small ext4 file system instead.
    test::LoopMount mount("ext4", 16);
    // Without root, the folder is left read and execute only, so no entry in it can be renamed or
    // removed; as root, the immutable flag on the loop mount does that.
    std::filesystem::path folder = dir / "locked";
    if (test::IsRoot()) {
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.whyNot();
        }
        folder = mount.root() / "locked";
    }
    std::filesystem::create_directory(folder);
    const auto file = folder / "inside";
    test::WriteAll(file, std::string(3000, 'i'));
    if (test::IsRoot()) {
        ASSERT_TRUE(test::SetImmutable(folder, true));
    } else {
        std::filesystem::permissions(
            folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }

    // Permissions are restored before asserting so the folder can be cleaned up even when an
    // assertion fails.
    const bool result = ShredFile(file);

    if (test::IsRoot()) {
        test::SetImmutable(folder, false);
    } else {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    EXPECT_FALSE(result);
    ASSERT_TRUE(std::filesystem::exists(file));
    // All passes ran and the file was cut to 0, yet it stays and the result is false.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(files.events.passes.size(), 3u);
}

TEST_F(ShredFileTest, ImmutableFileIsLeftUntouched) {
    test::LoopMount mount("ext4", 16);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    const auto file = mount.root() / "frozen";
    test::WriteAll(file, "frozen content");
    ASSERT_TRUE(test::SetImmutable(file, true));

    const bool result = ShredFile(file);

    // The flag is cleared before asserting so the file can be removed afterwards.
    test::SetImmutable(file, false);
    EXPECT_FALSE(result);
    EXPECT_EQ(ReadAll(file), "frozen content");
}

}  // namespace
}  // namespace quenlo::wipe
