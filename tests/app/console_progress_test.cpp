// quenlo-cli's progress over a real job: small files go in groups, which
// name each file again before every pass; files, passes and bytes still
// mean what they mean for one file.

#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/ConsoleShredProgress.h"
#include "common/ActiveSettings.h"
#include "platform/Clock.h"
#include "shredlist/ShredJob.h"
#include "tests/support/PosixFixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace quenlo::cli {
namespace {

// Shreds 40 files of 16 KiB each with the DoD method, then reads the console's "shredding" lines
// and the progress counter's byte total.
TEST(ConsoleShredProgress, GroupedFilesAreCountedOnceWithTheBytesOfEveryPass) {
    test::TempDir dir;
    constexpr int kFiles = 40;
    constexpr std::uint64_t kSize = 16 * 1024;
    std::filesystem::create_directories(dir / "many");
    for (int i = 0; i < kFiles; ++i) {
        test::WriteAll(dir / "many" / ("f" + std::to_string(i)), std::string(kSize, 's'));
    }
    std::ostringstream out, errors;
    ConsoleOutput output(out, errors, false);
    // The pass count comes from the method's own list, so the expected bytes follow whatever
    // passes the DoD method holds; the totals of files, bytes and passes are given to the progress
    // before the job starts.
    const int passes = static_cast<int>(wipe::FindWipeMethod(wipe::wmDoD)->passes.size());
    ConsoleShredProgress progress(output, ProgressMode::Lines, {kFiles, kFiles * kSize, passes},
                                  platform::systemClock(), nullptr);
    test::ScriptedPrompts prompts;
    wipe::ShredOptions options = shredlist::JobShredOptions(common::ActiveSettings);
    options.method = wipe::FindWipeMethod(wipe::wmDoD);
    options.progress = &progress;
    shredlist::ShredJob job(progress, prompts, options);

    job.Survey({dir / "many"});
    job.RunHandOffJob({dir / "many"});

    ASSERT_FALSE(std::filesystem::exists(dir / "many")) << errors.str();
    std::istringstream lines(out.str());
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("shredding ", 0) == 0) {
            ++number;
            // Each line must carry the next number in turn, e.g. the third "shredding 3 of 40:
            // f…", so a file named again before a later pass would push the count past 40.
            EXPECT_EQ(line.rfind("shredding " + std::to_string(number) + " of 40: f", 0), 0u)
                << line;
        }
    }
    EXPECT_EQ(number, kFiles) << out.str();
    // Per pass 40 × 16384 = 655360 bytes; with 3 passes the expected total would be 1966080.
    EXPECT_EQ(progress.bytesDone(), kFiles * kSize * static_cast<std::uint64_t>(passes));
}

}  // namespace
}  // namespace quenlo::cli
