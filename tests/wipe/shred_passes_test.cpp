// Every Wipe method, pass by pass, through the system's own file services
// (the POSIX layer on Linux, the Win32 layer on Windows).

#include <gtest/gtest.h>

#include "tests/wipe/ExpectedPasses.h"
#include "tests/wipe/ShredFixture.h"
#include "wipe/ShredFile.h"

namespace quenlo::wipe {
namespace {

using reference::ExpectedPasses;

class ShredPasses : public quenlo::test::ShredFixture {};

// Every method, pass by pass, on a file that ends in a shorter piece for
// every block size (40000 = 2 * 16384 + 7232 = 32768 + 7232 = 6 * 6002 + 3988).
TEST_F(ShredPasses, EveryPassLeavesItsPatternAndTheFileIsGone) {
    constexpr std::size_t kSize = 40000;
    for (std::int32_t method = 0; method < kWipeMethodCount; ++method) {
        SCOPED_TRACE("method " + std::to_string(method));
        files.events = {};
        progress = {};
        const auto file = MakeFile("victim.bin", std::string(kSize, 'Q'));
        ShredMethod = method;

        ASSERT_TRUE(ShredFile(file));

        const auto expected =
            ExpectedPasses(method, kSize, static_cast<std::uint32_t>(clock.counter));
        ASSERT_EQ(files.events.passes.size(), expected.size());
        for (std::size_t p = 0; p < expected.size(); ++p) {
            EXPECT_TRUE(files.events.passes[p] == expected[p]) << "pass " << p + 1;
        }
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

        const WipeMethodInfo& info = *FindWipeMethod(method);
        ASSERT_EQ(progress.texts.size(), expected.size());
        for (std::size_t p = 0; p < expected.size(); ++p) {
            EXPECT_EQ(progress.texts[p], PassProgressText(info, static_cast<int>(p + 1)));
            EXPECT_EQ(progress.maxima[p], 39);  // 40000 / 1024 = 39.06
            // Methods 0..3 fill the bar after the short last piece; 4 leaves it.
            EXPECT_EQ(progress.positions[p], method == wmGutmann ? std::vector<std::int64_t>{}
                                                                 : std::vector<std::int64_t>{39});
        }
    }
}

TEST_F(ShredPasses, EachPassIsFlushedBeforeTheNextStarts) {
    ShredMethod = wmMilitary;
    ASSERT_TRUE(ShredFile(MakeFile("f", std::string(100000, 'z'))));
    const auto& calls = files.events.calls;
    int seeks = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "seek" && seeks++ > 0) {
            EXPECT_EQ(calls[i - 1], "flush") << "pass " << seeks << " started before a flush";
        }
    }
    EXPECT_EQ(seeks, 8);
    // The final flush, the cut and the close follow the last pass.
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"flush", "flush", "setSize", "close"}));
}

TEST_F(ShredPasses, WriteFailureKeepsTheFileAndReportsIt) {
    files.failWriteFrom = 2;  // the first block goes through, then the medium fails
    const auto file = MakeFile("f", std::string(50000, 'w'));
    EXPECT_FALSE(ShredFile(file));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 50000u);  // not cut: it can be shredded again
    EXPECT_TRUE(files.moves.empty());
    EXPECT_TRUE(files.deletes.empty());
}

}  // namespace
}  // namespace quenlo::wipe
