/*
 * Exercises the free-space fill: the temporary file naming and rounding helpers, fills driven by
 * scripted free-space figures, and fills of small real tmpfs, ext4 and vfat mounts mapped to drive
 * E. RecordingFill records starts, log lines, ticks, the divisor and failures, while
 * RecordingFileSystem hooks let a test watch or fail each write, flush, create and delete. Every
 * fill on a real mount ends with CleanTempFolder, which must delete only the fill's own files in
 * $clean_tmp, and the folder once nothing else is left in it. The byte-level checks pin the pass
 * patterns of methods 0 to 4 at one sampled chunk position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "freespace/DiskWiper.h"
#include "tests/freespace/FillFixture.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/RecordingFileSystem.h"
#include "tests/support/TempDir.h"
#include "wipe/RandomSource.h"
#include "wipe/WipeMethods.h"

namespace quenlo::freespace {
namespace {

namespace fs = std::filesystem;
using test::RecordingFill;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> TempFiles(const fs::path& root) {
    std::vector<fs::path> files;
    // Lists the fill's folder only, without recursing, and throws if $clean_tmp does not exist.
    for (const auto& entry : fs::directory_iterator(root / "$clean_tmp")) {
        files.push_back(entry.path());
    }
    // Sorted, so tmp0001 comes first while numbers stay four digits wide, which lets callers
    // compare index i with TempFileName(i + 1).
    std::sort(files.begin(), files.end());
    return files;
}

bool Uniform(const std::string& chunk, unsigned char value) {
    return std::all_of(chunk.begin(), chunk.end(),
                       [value](char c) { return static_cast<unsigned char>(c) == value; });
}

bool UniformBelow255(const std::string& chunk) {
    // An empty chunk is rejected before chunk[0] is read, and 255 is excluded because the random
    // passes draw bytes below 255.
    return !chunk.empty() && static_cast<unsigned char>(chunk[0]) != 255 &&
           Uniform(chunk, static_cast<unsigned char>(chunk[0]));
}

std::string TripleChunk(const wipe::TriplePattern& pattern, std::size_t size) {
    std::string chunk;
    for (std::size_t i = 0; i < size; ++i) {
        // Each 16-bit unit of the pattern fills two bytes, low byte first, and the three units
        // repeat every six bytes: bytes 0 and 1 come from unit 0, bytes 2 and 3 from unit 1, and
        // byte 6 starts over at unit 0.
        const char16_t unit = pattern[(i / 2) % 3];
        chunk += static_cast<char>(i % 2 == 0 ? unit & 0xFF : unit >> 8);
    }
    return chunk;
}

TEST(FillNames, TemporaryFileNamesAndRounding) {
    // Numbers are zero-padded to four digits, and wider numbers are written out in full.
    EXPECT_EQ(TempFileName(1), "tmp0001");
    EXPECT_EQ(TempFileName(9999), "tmp9999");
    EXPECT_EQ(TempFileName(10000), "tmp10000");
    EXPECT_EQ(TempFileName(123456), "tmp123456");
    // The table expects halves to go to the even neighbour: 5/2 = 2.5 gives 2 and 7/2 = 3.5 gives
    // 4, while 1536/1024 = 1.5 gives 2 and 2560/1024 = 2.5 gives 2. Just above a half, 2561/1024
    // gives 3, and 511/1024 = 0.499 gives 0.
    const std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> cases = {
        {{5, 2}, 2},       {{7, 2}, 4},       {{1536, 1024}, 2}, {{2560, 1024}, 2},
        {{2561, 1024}, 3}, {{1023, 1024}, 1}, {{511, 1024}, 0},  {{0, 1024}, 0}};
    for (const auto& [operands, expected] : cases) {
        EXPECT_EQ(RoundedQuotient(operands.first, operands.second), expected)
            << operands.first << " / " << operands.second;
    }
}

// Free space handed in by the test: `figures` one after the other, the last
// one for every later measurement.
FillServices ScriptedSpace(const fs::path& root, std::vector<platform::DiskFreeSpace> figures) {
    FillServices services;
    services.rootPath = [root](char) { return std::optional<fs::path>(root); };
    // The counter sits behind a shared pointer, so every copy of the lambda the services make
    // advances the same index.
    auto index = std::make_shared<std::size_t>(0);
    services.freeSpace = [figures, index](char) {
        // Once the figures run out, the last one is repeated for every later measurement.
        const auto& value = figures[std::min(*index, figures.size() - 1)];
        ++*index;
        return std::optional<platform::DiskFreeSpace>(value);
    };
    return services;
}

TEST(FillScripted, LessThanOneChunkGivesAnEmptyFolderAndNoStart) {
    test::TempDir dir;
    // 1023 bytes free is less than the 1024-byte chunk, so the fill makes the folder and then
    // stops before any start, log line or failure.
    RecordingFill fill(ScriptedSpace(dir.path(), {{1023, 1'000'000, 1023}}));
    fill.DriveRoot = "E:\\";
    fill.FillSimpleOnePass();
    EXPECT_EQ(fill.started, 0);
    EXPECT_TRUE(fill.log.empty());
    EXPECT_TRUE(fill.Failure.empty()) << "a drive with no room is not a failure";
    ASSERT_TRUE(fs::is_directory(dir / "$clean_tmp"));
    EXPECT_TRUE(fs::is_empty(dir / "$clean_tmp"));
    fill.CleanTempFolder('E');
    EXPECT_FALSE(fs::exists(dir / "$clean_tmp"));
}

TEST(FillScripted, DivisorChangesAboveOneBillionBytes) {
    for (const auto& [total, divisor] : std::vector<std::pair<std::uint64_t, std::int32_t>>{
             {1'000'000'000, 1024}, {1'000'000'001, 10240}}) {
        test::TempDir dir;
        // Room for the start, then nothing: one empty file, flushed and closed.
        RecordingFill fill(ScriptedSpace(dir.path(), {{4096, total, 4096}, {0, total, 0}}));
        fill.DriveRoot = "E:\\";
        fill.FillDoD();
        EXPECT_EQ(fill.divisorAtStart, divisor) << total;
        EXPECT_EQ(fill.log, std::vector<std::string>{"Flushing disk buffers"});
        EXPECT_EQ(fs::file_size(dir / "$clean_tmp" / "tmp0001"), 0u);
    }
}

TEST(FillScripted, UnmeasurableDriveIsNotFilled) {
    test::TempDir dir;
    FillServices services;
    services.rootPath = [&](char) { return std::optional<fs::path>(dir.path()); };
    // An empty optional stands for a drive whose free space cannot be measured. The fill must then
    // create no file and not start.
    services.freeSpace = [](char) { return std::optional<platform::DiskFreeSpace>(); };
    RecordingFill fill(services);
    fill.DriveRoot = "E:\\";
    fill.FillSimpleOnePass();
    EXPECT_EQ(fill.started, 0);
    EXPECT_TRUE(fs::is_empty(dir / "$clean_tmp"));
}

TEST(FillScripted, WriteErrorFinishesTheFileAndEndsTheFill) {
    test::TempDir dir;
    test::RecordingFileSystem files;
    // Writes 1 and 2 succeed, so the error strikes in the middle of the first file.
    files.failWriteFrom = 3;  // the third positional write and all after it
    FillServices services = ScriptedSpace(dir.path(), {{1 << 30, 1 << 30, 1 << 30}});
    services.files = &files;
    RecordingFill fill(services);
    fill.DriveRoot = "E:\\";
    fill.FillSimpleOnePass();
    EXPECT_EQ(fill.started, 1);
    ASSERT_EQ(files.created.size(), 1u) << "no further file after an error";
    EXPECT_EQ(fill.log, std::vector<std::string>{"Flushing disk buffers"});
    const auto& calls = files.events.calls;
    ASSERT_GE(calls.size(), 2u);
    // The failed file is still flushed and then closed, in that order, as the last two calls on
    // it.
    EXPECT_EQ(calls[calls.size() - 2], "flush");
    EXPECT_EQ(calls.back(), "close");
    EXPECT_EQ(fill.Failure,
              "a write failed: " + std::make_error_code(std::errc::io_error).message())
        << "an ended fill is not a filled drive";
}

TEST(FillScripted, FileThatCannotBeCreatedEndsCleanly) {
    test::TempDir dir;
    test::RecordingFileSystem files;
    // Only one creation is attempted, and since no file was opened, no file call is recorded and
    // nothing is logged.
    files.failCreate = true;
    FillServices services = ScriptedSpace(dir.path(), {{1 << 30, 1 << 30, 1 << 30}});
    services.files = &files;
    RecordingFill fill(services);
    fill.DriveRoot = "E:\\";
    fill.FillGutmann();
    EXPECT_EQ(fill.started, 1);
    EXPECT_EQ(files.created.size(), 1u);
    EXPECT_TRUE(fill.log.empty()) << "nothing logged for a file never opened";
    EXPECT_TRUE(files.events.calls.empty());
    EXPECT_EQ(fill.Failure.rfind("a temporary file cannot be made: ", 0), 0u) << fill.Failure;
}

// The clean-up deletes what a fill wrote and nothing of the user's: a
// "$clean_tmp" can be a folder the user made, or hold files they put there.
TEST(FillScripted, CleanTempFolderDeletesOnlyFillFilesAndNeverFollowsALink) {
    test::TempDir dir;
    const fs::path folder = dir / "$clean_tmp";
    fs::create_directories(folder / "kept");
    // All zeros, like a method 0 fill, but kept because the name is not a fill name.
    test::WriteAll(folder / "users-own-file", std::string(4096, '\0'));
    test::WriteAll(folder / "tmp0001", std::string(4096, '\0'));  // a killed fill's, method 0
    std::string dod;
    for (int i = 0; i < 1024; ++i) {
        dod += static_cast<char>(i * 37 % 251);
    }
    // Four equal 1 KiB chunks, which is how a single pass of the same chunk looks when it is
    // repeated across the file.
    test::WriteAll(folder / "tmp0002", dod + dod + dod + dod);  // DoD's random chunk
    test::WriteAll(folder / "tmp0003", "a letter of the user's, named like a fill file");
    // 4097 bytes, with two different halves and a trailing byte: no run of equal chunks, so the
    // file is treated as the user's in spite of its name.
    test::WriteAll(folder / "tmp0004", std::string(2048, 'a') + std::string(2048, 'b') + "x");
    // A killed fill's, cut off three chunks into a pass: the next pass's
    // chunk, then the last pass's.
    std::string other = dod;
    std::reverse(other.begin(), other.end());
    // Three chunks of one pass followed by three of the next: two runs of equal chunks are still
    // recognised as a fill file cut off mid-pass.
    test::WriteAll(folder / "tmp0005", other + other + other + dod + dod + dod);
    // The user's: no chunk like the one beside it.
    std::string unlike;
    for (int i = 0; i < 4096; ++i) {
        // A sequence that does not repeat every 1024 bytes, so no chunk matches its neighbour.
        unlike += static_cast<char>(i * 7 / 3 % 253);
    }
    test::WriteAll(folder / "tmp0006", unlike);
    RecordingFill fill(ScriptedSpace(dir.path(), {{0, 0, 0}}));
    fill.CleanTempFolder('E');
    EXPECT_FALSE(fs::exists(folder / "tmp0001"));
    EXPECT_FALSE(fs::exists(folder / "tmp0002"));
    EXPECT_FALSE(fs::exists(folder / "tmp0005"));
    EXPECT_EQ(ReadFile(folder / "tmp0006"), unlike);
    EXPECT_EQ(ReadFile(folder / "users-own-file"), std::string(4096, '\0'));
    EXPECT_TRUE(fs::exists(folder / "tmp0003"));
    EXPECT_TRUE(fs::exists(folder / "tmp0004"));
    EXPECT_TRUE(fs::exists(folder / "kept"));
    // Four files are counted (users-own-file, tmp0003, tmp0004 and tmp0006) and one folder (kept).
    // The fill files that were deleted are not counted.
    EXPECT_EQ(fill.LeftInTempFolder,
              "4 files and 1 folder that no wipe made were left in it, untouched");
    for (const char* name : {"kept"}) {
        fs::remove(folder / name);
    }
    for (const char* name : {"users-own-file", "tmp0003", "tmp0004", "tmp0006"}) {
        fs::remove(folder / name);
    }
    // With only fill files gone and the user's entries removed, a second clean-up removes the
    // empty folder and clears the message.
    fill.CleanTempFolder('E');
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(fill.LeftInTempFolder, "");

    // "$clean_tmp" as a link to the user's files: neither the clean-up nor
    // the fill reach through it.
    fs::create_directory(dir / "documents");
    test::WriteAll(dir / "documents" / "letter.txt", "keep me");
    // $clean_tmp now names a directory symlink, and neither the clean-up nor a fill may reach the
    // files behind it.
    fs::create_directory_symlink(dir / "documents", folder);
    fill.CleanTempFolder('E');
    EXPECT_EQ(ReadFile(dir / "documents" / "letter.txt"), "keep me");
    RecordingFill writer(ScriptedSpace(dir.path(), {{1 << 20, 1 << 20, 1 << 20}}));
    writer.DriveRoot = "E:\\";
    writer.FillSimpleOnePass();
    // A fill facing a linked $clean_tmp never starts and writes no tmp0001 into the link's target.
    EXPECT_EQ(writer.started, 0);
    EXPECT_FALSE(fs::exists(dir / "documents" / "tmp0001"));
}

// A real small file system for the fills below.
class FillOnDrive : public ::testing::Test {
protected:
    void Mount(const std::string& type, int mib) {
        mount_ = std::make_unique<test::LoopMount>(type, mib);
        if (!mount_->mounted()) {
            // Without a mount the test is skipped; each test checks IsSkipped() because GTEST_SKIP
            // inside a helper returns only from the helper.
            GTEST_SKIP() << mount_->whyNot();
        }
        // Maps drive letter E to the mount root, so that fills given "E:\\" write into the mount.
        map_ = std::make_unique<test::DriveMap>("E=" + mount_->root().string());
    }
    std::unique_ptr<test::LoopMount> mount_;
    std::unique_ptr<test::DriveMap> map_;
};

class FillEveryMethod : public FillOnDrive, public ::testing::WithParamInterface<int> {};

// What the passes at one chunk position must be, in order.
void ExpectPassSequence(int method, const std::vector<std::string>& passes, std::size_t chunk) {
    const auto triple = [chunk](int index) {
        return TripleChunk(wipe::kTriplePatterns[static_cast<std::size_t>(index)], chunk);
    };
    switch (method) {
        case 0:
            ASSERT_EQ(passes.size(), 1u);
            EXPECT_TRUE(Uniform(passes[0], 0x00));
            break;
        case 1:
            ASSERT_EQ(passes.size(), 2u);
            EXPECT_TRUE(Uniform(passes[0], 0x00));
            EXPECT_TRUE(Uniform(passes[1], 0xFF));
            break;
        case 2:
            ASSERT_EQ(passes.size(), 3u);
            for (std::size_t i = 0; i < chunk; ++i) {
                const auto r1 = static_cast<unsigned char>(passes[0][i]);
                // Pass 2 is the byte-wise complement of pass 1, and pass 3 is an independent draw,
                // so it must differ from pass 1.
                EXPECT_EQ(static_cast<unsigned char>(passes[1][i]), 255 - r1);
                EXPECT_LT(r1, 255);
                EXPECT_LT(static_cast<unsigned char>(passes[2][i]), 255);
            }
            EXPECT_NE(passes[0], passes[2]);
            break;
        case 3: {
            const unsigned char bytes[] = {0x00, 0xFF, 0x55, 0xAA, 0x00, 0xFF, 0x55, 0xAA};
            ASSERT_EQ(passes.size(), 8u);
            for (std::size_t p = 0; p < 8; ++p) {
                EXPECT_TRUE(Uniform(passes[p], bytes[p])) << "pass " << p + 1;
            }
            break;
        }
        case 4: {
            // Gutmann layout: pass 1 is triple 0; passes 2 to 4 and 32 to 35 are random uniform
            // bytes; passes 5 and 6 are 0x55 and 0xAA; passes 7 to 9 are triples 0 to 2; passes 10
            // to 25 step by 0x11 from 0x00 (pass 10) to 0xFF (pass 25); passes 26 to 31 are
            // triples 0 to 5.
            ASSERT_EQ(passes.size(), 35u);
            EXPECT_EQ(passes[0], triple(0));
            for (const int p : {2, 3, 4, 32, 33, 34, 35}) {
                EXPECT_TRUE(UniformBelow255(passes[static_cast<std::size_t>(p - 1)]))
                    << "pass " << p;
            }
            EXPECT_TRUE(Uniform(passes[4], 0x55));
            EXPECT_TRUE(Uniform(passes[5], 0xAA));
            for (int p = 7; p <= 9; ++p) {
                EXPECT_EQ(passes[static_cast<std::size_t>(p - 1)], triple(p - 7)) << "pass " << p;
            }
            for (int p = 10; p <= 25; ++p) {
                EXPECT_TRUE(Uniform(passes[static_cast<std::size_t>(p - 1)],
                                    static_cast<unsigned char>((p - 10) * 0x11)))
                    << "pass " << p;
            }
            for (int p = 26; p <= 31; ++p) {
                EXPECT_EQ(passes[static_cast<std::size_t>(p - 1)], triple(p - 26)) << "pass " << p;
            }
            break;
        }
        default:
            FAIL();
    }
}

TEST_P(FillEveryMethod, FillsTheDriveAndCleansUp) {
    Mount("tmpfs", 4);
    if (IsSkipped()) {
        return;
    }
    const int method = GetParam();
    constexpr std::size_t kChunk = 1024;
    constexpr std::uint64_t kLimit = 1 << 20;
    test::RecordingFileSystem files;
    RecordingFill* fillPointer = nullptr;
    // The passes received by chunk position 300 of the first file.
    constexpr std::uint64_t kSample = 300 * kChunk;
    std::vector<std::string> samplePasses;
    files.onWriteAt = [&](std::uint64_t offset, const unsigned char* data, std::size_t size) {
        // A write records the sampled chunk only while it lies in the first file and the write
        // covers the whole chunk, so samplePasses receives one entry per pass over that position.
        if (fillPointer->filesFinished == 0 && offset <= kSample &&
            offset + size >= kSample + kChunk) {
            samplePasses.emplace_back(reinterpret_cast<const char*>(data + (kSample - offset)),
                                      kChunk);
        }
    };
    FillServices services;
    services.files = &files;
    services.fileSizeLimit = kLimit;
    RecordingFill fill(services);
    // The pointer is set after the fill is built because the hook needs the fill, and the hook
    // runs only once the fill starts writing.
    fillPointer = &fill;
    fill.DriveRoot = "E:\\";
    ASSERT_TRUE(fill.FillWithMethod(method));

    EXPECT_EQ(fill.started, 1);
    EXPECT_EQ(fill.divisorAtStart, 1024);
    ExpectPassSequence(method, samplePasses, kChunk);

    const auto temp = TempFiles(mount_->root());
    ASSERT_GE(temp.size(), 3u);
    EXPECT_EQ(fill.log.size(), temp.size()) << "one flush line per file";
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < temp.size(); ++i) {
        EXPECT_EQ(temp[i].filename(), TempFileName(static_cast<int>(i + 1)));
        const auto size = fs::file_size(temp[i]);
        total += size;
        if (i + 1 < temp.size()) {
            // Every file except the last stops one chunk past the limit, at 1 MiB + 1 KiB.
            EXPECT_EQ(size, kLimit + kChunk) << temp[i];
        }
        // Every position ends with the method's last pass.
        const std::string content = ReadFile(temp[i]);
        const std::string first = content.substr(0, kChunk);
        // Samples every 97th chunk; each must equal the file's first chunk, since the last pass
        // writes the same bytes at every position.
        for (std::size_t position = 0; position + kChunk <= content.size();
             position += 97 * kChunk) {
            ASSERT_EQ(content.substr(position, kChunk), first) << temp[i] << " at " << position;
        }
        if (i == 0) {
            // The first chunk of the first file must match the last pass recorded at the sample
            // position.
            EXPECT_EQ(first, samplePasses.back());
        }
    }
    EXPECT_GE(fill.BytesWritten, static_cast<std::int64_t>(total));
    // The drive is full: what is left is less than what a file system keeps
    // for itself.
    const auto space = platform::GetDiskFreeSpaceEx('E');
    ASSERT_TRUE(space.has_value());
    EXPECT_LT(space->freeToCaller, 64u * 1024);
    // With 4 MiB mounted, the files together must hold more than 4 MiB less 64 KiB.
    EXPECT_GT(total, (4u << 20) - (64u << 10));

    fill.CleanTempFolder('E');
    EXPECT_FALSE(fs::exists(mount_->root() / "$clean_tmp"));
}

INSTANTIATE_TEST_SUITE_P(Methods, FillEveryMethod, ::testing::Range(0, 5));

// The random draws of methods 2 and 4, byte for byte, against the generator
// as documented run from a known state: a change of draw order or count
// would pass the "complement" and "uniform below 255" checks above, not this.
TEST_F(FillOnDrive, RandomPassesAreTheDocumentedDraws) {
    Mount("tmpfs", 2);
    if (IsSkipped()) {
        return;
    }
    struct Reference {
        std::uint32_t state;
        std::uint32_t below(std::uint32_t n) {
            // One step of a 32-bit linear congruential generator, wrapping mod 2^32. Multiplying
            // the new state by n and keeping the top 32 bits gives a value from 0 to n - 1, so
            // below(255) never gives 255.
            state = state * 134775813u + 1u;
            return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
        }
    };
    constexpr std::size_t kChunk = 1024;
    for (const int method : {wipe::wmDoD, wipe::wmGutmann}) {
        SCOPED_TRACE(method);
        test::RecordingFileSystem files;
        std::vector<std::string> passes;  // what chunk position 3 of the first file received
        RecordingFill* fillPointer = nullptr;
        files.onWriteAt = [&](std::uint64_t offset, const unsigned char* data, std::size_t size) {
            if (fillPointer->filesFinished == 0 && offset <= 3 * kChunk &&
                offset + size >= 4 * kChunk) {
                passes.emplace_back(reinterpret_cast<const char*>(data + (3 * kChunk - offset)),
                                    kChunk);
            }
        };
        test::FixedClock clock;
        FillServices services;
        services.files = &files;
        services.clock = &clock;
        services.fileSizeLimit = 64 * 1024;
        RecordingFill fill(services);
        fillPointer = &fill;
        fill.DriveRoot = "E:\\";
        // Both methods get the same seed, but DoD reseeds from the clock, so the seed only drives
        // the Gutmann draws.
        wipe::RandomSeed = 0x2468ACE0u;  // method 4 draws from the state as it is
        fill.FillWithMethod(method);
        fill.CleanTempFolder('E');

        if (method == wipe::wmDoD) {
            // Reseeded from the counter's low 32 bits; per byte c, then d.
            Reference random{static_cast<std::uint32_t>(clock.counter)};
            std::string r1, complement, r2;
            for (std::size_t i = 0; i < kChunk; ++i) {
                const auto c = static_cast<unsigned char>(random.below(255));
                r1 += static_cast<char>(c);
                complement += static_cast<char>(255 - c);
                r2 += static_cast<char>(random.below(255));
            }
            EXPECT_EQ(passes, (std::vector<std::string>{r1, complement, r2}));
        } else {
            // No reseed: one value per random-byte pass, in pass order.
            Reference random{0x2468ACE0u};
            ASSERT_EQ(passes.size(), 35u);
            // Seven draws, one per random pass and in pass order, each filling the whole chunk
            // with a single byte.
            for (const int pass : {2, 3, 4, 32, 33, 34, 35}) {
                const auto value = static_cast<char>(random.below(255));
                EXPECT_EQ(passes[static_cast<std::size_t>(pass - 1)], std::string(kChunk, value))
                    << "pass " << pass;
            }
        }
    }
}

TEST_F(FillOnDrive, TickCadenceOnFixedAndRemovableDrivesAcrossFiles) {
    Mount("tmpfs", 2);
    if (IsSkipped()) {
        return;
    }
    for (const bool removable : {false, true}) {
        test::RecordingFileSystem files;
        std::set<std::size_t> sizes;
        files.onWriteAt = [&](std::uint64_t, const unsigned char*, std::size_t size) {
            sizes.insert(size);
        };
        FillServices services;
        services.files = &files;
        // 100 KiB files end long before a tick is due, so the spacing checked below only holds if
        // the tick counter runs on across files.
        services.fileSizeLimit = 100 * 1024;  // the tick counter runs on across files
        RecordingFill fill(services);
        fill.DriveRoot = "E:\\";
        fill.Removable = removable;
        fill.RemovableChunk = 64;
        fill.FillSimpleOnePass();
        const std::int64_t chunk = removable ? 64 : 1024;
        const std::int64_t interval = removable ? 16 : 256;
        EXPECT_EQ(fill.TickInterval, interval);
        ASSERT_GE(fill.tickBytes.size(), 3u);
        // For a fixed drive the first tick comes after 257 chunks (263168 bytes) and each later
        // tick 256 chunks on (262144 bytes). A removable drive with 64-byte chunks ticks after 17
        // × 64 = 1088 bytes, then every 1024.
        EXPECT_EQ(fill.tickBytes[0], (interval + 1) * chunk);
        for (std::size_t i = 1; i < fill.tickBytes.size(); ++i) {
            EXPECT_EQ(fill.tickBytes[i] - fill.tickBytes[i - 1], interval * chunk) << "tick " << i;
        }
        for (const std::size_t size : sizes) {
            EXPECT_EQ(size % static_cast<std::size_t>(chunk), 0u) << size;
        }
        const auto temp = TempFiles(mount_->root());
        ASSERT_GE(temp.size(), 2u);
        // The first file is the largest multiple of the chunk not above the limit, plus one chunk:
        // 103424 bytes for a fixed drive and 102464 for a removable one.
        EXPECT_EQ(fs::file_size(temp[0]), 100u * 1024 / static_cast<std::uint64_t>(chunk) *
                                                  static_cast<std::uint64_t>(chunk) +
                                              static_cast<std::uint64_t>(chunk));
        fill.CleanTempFolder('E');
    }
}

// Between two passes over the same position there is always a flush that
// returned, so no pass can merge with the next in a cache.
TEST_F(FillOnDrive, EachPassOfARegionIsFlushedBeforeTheNextIsWritten) {
    Mount("tmpfs", 2);
    if (IsSkipped()) {
        return;
    }
    constexpr std::uint64_t kChunk = 1024;
    test::RecordingFileSystem files;
    int flushes = 0;
    std::map<std::uint64_t, int> flushesAtLastWrite;  // position -> flushes seen then
    std::map<std::uint64_t, int> writesTo;
    int unflushedRewrites = 0;
    RecordingFill* fillPointer = nullptr;
    files.onWriteAt = [&](std::uint64_t offset, const unsigned char*, std::size_t size) {
        for (std::uint64_t at = offset; at < offset + size; at += kChunk) {
            // The file index in the high 32 bits keeps equal chunk indexes in different files
            // apart.
            const std::uint64_t position =
                (static_cast<std::uint64_t>(fillPointer->filesFinished) << 32) + at / kChunk;
            auto last = flushesAtLastWrite.find(position);
            // A position rewritten while the flush count is unchanged since its last write means
            // two passes reached it without a flush between them.
            if (last != flushesAtLastWrite.end() && last->second == flushes) {
                ++unflushedRewrites;
            }
            flushesAtLastWrite[position] = flushes;
            ++writesTo[position];
        }
    };
    files.onFlush = [&] { ++flushes; };
    FillServices services;
    services.files = &files;
    services.fileSizeLimit = 512 * 1024;
    services.regionBytes = 96 * 1024;  // many regions on a small drive
    RecordingFill fill(services);
    fillPointer = &fill;
    fill.DriveRoot = "E:\\";
    fill.FillMilitary();

    EXPECT_EQ(unflushedRewrites, 0);
    ASSERT_GT(writesTo.size(), 1000u);
    for (const auto& [position, writes] : writesTo) {
        // The military method has eight passes, so each position is written exactly eight times.
        ASSERT_EQ(writes, 8) << "position " << position;
    }
    // Regions are flushed pass by pass: at least seven flushes per region.
    EXPECT_GE(flushes, 7 * static_cast<int>(writesTo.size() / 96));
    // The journal is written to its place once the fill is done, while its
    // files (and their metadata's blocks) are still there.
    ASSERT_EQ(files.checkpoints.size(), 1u);
    EXPECT_EQ(files.checkpoints[0].step, platform::JournalStep::Checkpoint);
    fill.CleanTempFolder('E');
    EXPECT_FALSE(files.deletes.empty());
    // The checkpoint must come before any delete the clean-up makes.
    EXPECT_EQ(files.checkpoints[0].deletesBefore, 0u);
}

// Every pass reaches the medium: the loop device under a small ext4 drive
// receives at least (passes x 0.9) x the free space filled, and after the
// drive is mounted again the temporary files hold the last pass.
TEST_F(FillOnDrive, EveryPassReachesTheDevice) {
    for (int method = 0; method < wipe::kWipeMethodCount; ++method) {
        SCOPED_TRACE("method " + std::to_string(method));
        Mount("ext4", 32);
        if (IsSkipped()) {
            return;
        }
        const auto before = mount_->sectorsWritten();
        ASSERT_TRUE(before.has_value());
        RecordingFill fill;
        fill.DriveRoot = "E:\\";
        ASSERT_TRUE(fill.FillWithMethod(method));
        const auto after = mount_->sectorsWritten();
        ASSERT_TRUE(after.has_value());
        // The device counts 512-byte sectors, so the difference in sectors converts to bytes.
        const double received = static_cast<double>(*after - *before) * 512.0;
        const double filled = static_cast<double>(fill.BytesWritten);
        EXPECT_GT(filled, 16.0 * (1 << 20));
        // Passes that reached the device must account for at least 90% of the pass count times the
        // bytes filled; passes that merged or stayed in a cache would fall short.
        EXPECT_GE(received, FillPassCount(method) * 0.9 * filled)
            << received / (1 << 20) << " MiB received for " << filled / (1 << 20) << " MiB";

        // Unmounting and mounting again drops cached pages, so the file contents below are read
        // from the device.
        ASSERT_TRUE(mount_->unmount());
        ASSERT_TRUE(mount_->remount());
        const auto temp = TempFiles(mount_->root());
        ASSERT_FALSE(temp.empty());
        const std::string content = ReadFile(temp.front());
        std::string last;
        // Samples every 997th chunk; each must equal the first sample.
        for (std::size_t at = 0; at + 1024 <= content.size(); at += 997 * 1024) {
            const std::string chunk = content.substr(at, 1024);
            if (last.empty()) {
                last = chunk;
            }
            ASSERT_EQ(chunk, last) << "at " << at;
        }
        if (method == 2) {  // R2: random bytes below 255
            EXPECT_TRUE(std::none_of(last.begin(), last.end(),
                                     [](char c) { return static_cast<unsigned char>(c) == 255; }));
        } else if (method == 4) {  // a random byte below 255
            EXPECT_TRUE(UniformBelow255(last));
        } else {
            // Read only for methods 0, 1 and 3; methods 2 and 4 are handled above.
            const unsigned char lastByte[] = {0x00, 0xFF, 0, 0xAA};
            EXPECT_TRUE(Uniform(last, lastByte[method]));
        }
        fill.CleanTempFolder('E');
        // The drive map is dropped before the mount it points at, so the next method starts on a
        // fresh file system. A skip inside the loop ends the whole test.
        map_.reset();
        mount_.reset();
    }
}

// "$clean_tmp" is reached through the drive root's handle only: one that
// another user made is refused with a warning and left as it is; one that is
// swapped for a link to another folder while the clean-up begins leads it
// nowhere.
TEST_F(FillOnDrive, TheTemporaryFolderCannotBeTurnedAgainstOtherFiles) {
    Mount("tmpfs", 2);
    if (IsSkipped()) {
        return;
    }
    const fs::path temporary = mount_->root() / "$clean_tmp";
    fs::create_directory(temporary);
    test::WriteAll(temporary / "tmp0001", "theirs");
    // A folder owned by someone else must make the fill refuse to start, while the clean-up warns
    // and leaves its file.
    ASSERT_TRUE(test::Run("chown -R 65534:65534 " + test::Quote(temporary)));
    RecordingFill fill;
    fill.DriveRoot = "E:\\";
    fill.FillSimpleOnePass();
    EXPECT_NE(fill.Failure.find("belongs to another user"), std::string::npos) << fill.Failure;
    EXPECT_EQ(fill.started, 0);
    fill.CleanTempFolder('E');
    EXPECT_EQ(ReadFile(temporary / "tmp0001"), "theirs");
    EXPECT_NE(fill.CleanupWarning.find("another user"), std::string::npos);
    fs::remove_all(temporary);

    // Our own folder, swapped for a link to a folder of precious files just
    // as the clean-up opens it.
    const fs::path precious = mount_->root() / "precious";
    fs::create_directory(precious);
    test::WriteAll(precious / "tmp0001", "precious");
    fs::create_directory(temporary);
    test::WriteAll(temporary / "tmp0001", "ours");
    test::RecordingFileSystem files;
    files.beforeStep = [&](std::string_view call, const fs::path& path) {
        const bool aboutToDelete = call == "deleteFile" && path == temporary / "tmp0001";
        if ((aboutToDelete || (call == "openChild" && path == temporary)) &&
            fs::is_directory(fs::symlink_status(temporary))) {
            fs::rename(temporary, mount_->root() / "moved");
            fs::create_directory_symlink(precious, temporary);
        }
    };
    FillServices services;
    services.files = &files;
    RecordingFill cleaner(services);
    cleaner.CleanTempFolder('E');
    EXPECT_EQ(ReadFile(precious / "tmp0001"), "precious");
    EXPECT_TRUE(fs::is_symlink(temporary)) << "the link itself is left for the user to see";
}

TEST_F(FillOnDrive, StopAtATickFinishesTheFileAndStartsNoOther) {
    Mount("tmpfs", 4);
    if (IsSkipped()) {
        return;
    }
    FillServices services;
    services.fileSizeLimit = 512 * 1024;
    RecordingFill fill(services);
    fill.DriveRoot = "E:\\";
    // Stopping at the second tick finishes the current file to its full size (512 KiB limit + 1
    // KiB chunk = 513 KiB) and starts no other file.
    fill.cancelAtTick = 2;
    fill.FillDoD();
    EXPECT_EQ(fill.log, (std::vector<std::string>{"cancel", "Flushing disk buffers"}));
    const auto temp = TempFiles(mount_->root());
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_EQ(fs::file_size(temp[0]), 513u * 1024);
    fill.CleanTempFolder('E');
}

TEST_F(FillOnDrive, DriveThatStillReportsFreeSpaceButTakesNothingEnds) {
    Mount("tmpfs", 1);
    if (IsSkipped()) {
        return;
    }
    FillServices services;
    // The drive keeps claiming a gigabyte free while it is full.
    services.freeSpace = [](char) {
        // The figures never shrink, so only a second file that stays empty ends the fill on a 1
        // MiB mount.
        return std::optional<platform::DiskFreeSpace>({1 << 30, 1 << 30, 1 << 30});
    };
    RecordingFill fill(services);
    fill.DriveRoot = "E:\\";
    fill.FillSimpleOnePass();
    EXPECT_EQ(fill.started, 1);
    // Asked once more after the flush (which can give back blocks a drive
    // held for metadata); a round that adds nothing is the last.
    EXPECT_EQ(fill.log, std::vector<std::string>(2, "Flushing disk buffers"));
    const auto files = TempFiles(mount_->root());
    ASSERT_EQ(files.size(), 2u);
    // The extra round after the flush makes one more file; since it stays empty, the fill ends.
    EXPECT_EQ(fs::file_size(files[1]), 0u);
    fill.CleanTempFolder('E');
}

TEST_F(FillOnDrive, TemporaryFilesAreHiddenOnFat) {
    Mount("vfat", 8);
    if (IsSkipped()) {
        return;
    }
    FillServices services;
    services.fileSizeLimit = 1 << 20;
    RecordingFill fill(services);
    fill.DriveRoot = "E:\\";
    fill.FillSimpleOnePass();
    auto& files = platform::systemFileSystem();
    const fs::path folder = mount_->root() / "$clean_tmp";
    EXPECT_EQ(files.getAttributes(folder), platform::FileAttribute::Directory | 0x22u);
    EXPECT_EQ(files.getAttributes(folder / "tmp0001"), 0x22u);
    fill.CleanTempFolder('E');
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace quenlo::freespace
