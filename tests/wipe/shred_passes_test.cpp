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

}  // namespace
}  // namespace quenlo::wipe
