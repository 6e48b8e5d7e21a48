/*
 * Checks how the main window's store reads the shred list from a registry held in a temporary
 * SQLite file, and how it records the program's location. Each test writes value names under the
 * shred list key, calls ListedPathsToLoad against the real file system and compares the paths it
 * returns.
 */
#include <gtest/gtest.h>

#include "app/MainWindowStore.h"
#include "common/ShellContract.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "tests/support/TempDir.h"

namespace quenlo {
namespace {

namespace fs = std::filesystem;

class MainWindowStore : public ::testing::Test {
protected:
    test::TempDir dir;
    // Each test gets a fresh registry file in its own temporary folder, so no values carry over
    // between tests.
    std::unique_ptr<platform::Registry> registry = platform::openRegistryStore(dir / "r.sqlite3");
};

// Writes the names as the file-manager integration does: full paths in the
// registry's text.
void List(platform::RegistryKey& key, const fs::path& folder, const std::vector<fs::path>& names) {
    for (const fs::path& name : names) {
        // The path goes in the value name; the data is just 0.
        key.writeDword(platform::pathToNativeText(folder / name), 0);
    }
}

TEST_F(MainWindowStore, LoadsExistingPathsInCaseInsensitiveOrderAndKeepsTheKey) {
    const fs::path nonAscii = fs::path(u8"J\u00f6rg \u00fc.txt");
    fs::create_directory(dir / "Beta folder");
    for (const fs::path& name : {fs::path("alpha.txt"), fs::path("Zeta.txt"), nonAscii}) {
        test::WriteAll(dir / name, "x");
    }
    auto key = registry->openKey(shell::kShredListKey);
    // gone.txt is listed but never created, so it must drop out of the result.
    List(*key, dir.path(), {"Zeta.txt", "gone.txt", "Beta folder", "alpha.txt", nonAscii});
    const auto paths = app::ListedPathsToLoad(*registry, platform::systemFileSystem());
    EXPECT_EQ(paths, (std::vector<fs::path>{dir / "alpha.txt", dir / "Beta folder", dir / nonAscii,
                                            dir / "Zeta.txt"}));
    EXPECT_EQ(key->valueNames().size(), 5u);  // the missing one's value stays
}

TEST_F(MainWindowStore, NamesThatDifferOnlyInLetterCaseAreTwoFiles) {
    auto key = registry->openKey(shell::kShredListKey);
    List(*key, dir.path(), {"same", "Same"});
    // One value after writing two means the store merged them, so the expected two-path result
    // cannot hold.
    if (key->valueNames().size() == 1) {
        GTEST_SKIP() << "this registry folds letter case in value names, as Windows' does";
    }
    for (const char* name : {"same", "Same"}) {
        test::WriteAll(dir / name, name);
    }
    // The case-insensitive tie leaves "Same" ahead of "same".
    EXPECT_EQ(app::ListedPathsToLoad(*registry, platform::systemFileSystem()),
              (std::vector<fs::path>{dir / "Same", dir / "same"}));
}

TEST_F(MainWindowStore, AnEmptyKeyGivesNothing) {
    EXPECT_TRUE(app::ListedPathsToLoad(*registry, platform::systemFileSystem()).empty());
}

TEST_F(MainWindowStore, LocationIsTheRunningExecutable) {
    // A stale value is written first, so the test shows that SaveLocation replaces it.
    registry->openKey(shell::kProgramKey)->writeString(shell::kLocationValue, "old");
    app::SaveLocation(*registry);
    EXPECT_EQ(registry->openKey(shell::kProgramKey)->readString(shell::kLocationValue),
              platform::pathToNativeText(platform::executablePath()));
}

}  // namespace
}  // namespace quenlo
