/*
 * Checks how byte counts, seconds and pass counts become the wizard's estimate sentence, how many
 * passes each fill method makes, and that a measured write rate is stored only from fills that
 * were long enough and timed.
 */
#include <gtest/gtest.h>

#include "freespace/FreeSpaceFill.h"
#include "freespace/WipeEstimate.h"
#include "tests/support/TempDir.h"

namespace quenlo::freespace {
namespace {

namespace fs = std::filesystem;

TEST(WipeEstimate, Texts) {
    EXPECT_EQ(SizeText(512), "512 bytes");
    EXPECT_EQ(SizeText(1536), "1.5 KB");
    // 12 GiB plus 410 MiB is about 12.40 GiB, shown to one decimal.
    EXPECT_EQ(SizeText((std::uint64_t{12} << 30) + (std::uint64_t{410} << 20)), "12.4 GB");
    EXPECT_EQ(SizeText(std::uint64_t{500} << 30), "500 GB");
    EXPECT_EQ(DurationText(20), "less than a minute");
    EXPECT_EQ(DurationText(60), "about 1 minute");
    EXPECT_EQ(DurationText(25 * 60), "about 25 minutes");
    EXPECT_EQ(DurationText(3 * 3600 + 10 * 60), "about 3 hours 10 minutes");
    EXPECT_EQ(DurationText(2 * 86400 + 4 * 3600), "about 2 days 4 hours");
    EXPECT_EQ(DurationText(86400), "about 1 day");
    // 35 passes over 10 GiB at 100 MiB/s: 3584 s.
    EXPECT_EQ(EstimateText(std::uint64_t{10} << 30, 35, 100.0 * (1 << 20)),
              "Free space to wipe: 10.0 GB. With 35 passes this takes about 1 hour.");
    // Three passes: 30720 MiB at 100 MiB/s is 307.2 s, which reads as about 5 minutes.
    EXPECT_EQ(EstimateText(std::uint64_t{10} << 30, 3, 100.0 * (1 << 20)),
              "Free space to wipe: 10.0 GB. With 3 passes this takes about 5 minutes.");
    EXPECT_EQ(EstimateText(1 << 20, 1, std::nullopt),
              "Free space to wipe: 1.0 MB. With 1 pass the time it takes is not known yet.");
}

TEST(WipeEstimate, PassCountsOfTheFills) {
    // Methods 0 to 4 in order; 5 is past the last and gives 0.
    const int expected[] = {1, 2, 3, 8, 35};
    for (std::int32_t method = 0; method < 5; ++method) {
        EXPECT_EQ(FillPassCount(method), expected[method]) << method;
    }
    EXPECT_EQ(FillPassCount(5), 0);
}

TEST(WipeEstimate, RateOfEarlierFillsIsKept) {
    test::TempDir dir;
    auto registry = platform::openRegistryStore(dir / "r.sqlite3");
    EXPECT_FALSE(StoredWriteRate(*registry).has_value());
    RecordWriteRate(*registry, kMinimumRecordedBytes - 1, 1000);  // too short to say much
    // A zero duration gives no rate and stores nothing.
    RecordWriteRate(*registry, std::uint64_t{1} << 30, 0);
    EXPECT_FALSE(StoredWriteRate(*registry).has_value());
    // 1 GiB in 4000 gives 256 MiB/s, so the duration is in milliseconds: 1024 MiB over 4 s.
    RecordWriteRate(*registry, std::uint64_t{1} << 30, 4000);  // 256 MiB/s
    EXPECT_DOUBLE_EQ(*StoredWriteRate(*registry), 256.0 * (1 << 20));
}

}  // namespace
}  // namespace quenlo::freespace
