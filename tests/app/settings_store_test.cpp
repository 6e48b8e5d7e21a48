/*
 * Tests the dialog settings' round trip through a registry store held in a temporary SQLite file.
 * StoreSettings writes the states of a FakeControls into the store, RestoreSettings reads them
 * back into the controls, and ReadShellSettings fills the process-wide common::ActiveSettings for
 * "-shell" mode. ReadBooleanText is the word-and-number table both readers lean on. Each test gets
 * a fresh store and controls at the dialog defaults, and tests that touch ActiveSettings reset it
 * afterwards because that state is shared between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <stdexcept>

#include "app/SettingsStore.h"
#include "common/ActiveSettings.h"
#include "common/ShellContract.h"
#include "tests/support/TempDir.h"

namespace quenlo::app {
namespace {

// Controls with the dialog's built-in defaults that record every click.
class FakeControls : public SettingsControls {
public:
    // The transparent std::less<> comparator lets find take the std::string_view from the
    // interface without building a std::string.
    std::map<std::string, bool, std::less<>> boxes = {
        {"AskAlgorithm", true},     {"ConfirmAddRemoveFiles", true}, {"ConfirmShreddFiles", true},
        {"TopTitle", true},         {"WindowsShell", true},          {"Maximized", false},
        {"VerifyShredding", false}, {"TrimFreeSpace", false},        {"ShredTraces", true},
        {"WipeClusterTips", false}, {"KeepReports", false}};
    // Index 2 is the default method, which restore falls back to when a stored index is out of
    // range.
    std::int32_t index = 2;
    std::string folder;
    // Every setChecked call is appended here in call order, so tests can see which boxes restore
    // actually clicked.
    std::vector<std::string> clicks;
    // When set, clicking WindowsShell throws to simulate a control whose change fails.
    bool failWindowsShell = false;

    bool checked(std::string_view box) const override { return boxes.find(box)->second; }
    void setChecked(std::string_view box, bool state) override {
        boxes.find(box)->second = state;
        clicks.emplace_back(box);
        // The throw comes after the state change and the record, so the box is already flipped
        // when restore sees the failure.
        if (failWindowsShell && box == "WindowsShell") {
            throw std::runtime_error("cannot start");
        }
    }
    std::int32_t itemIndex() const override { return index; }
    void setItemIndex(std::int32_t value) override { index = value; }
    std::string reportFolder() const override { return folder; }
    void setReportFolder(const std::string& value) override { folder = value; }
};

class SettingsStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // This member is declared after dir, so the temporary folder exists before the store file is
    // opened inside it.
    std::unique_ptr<platform::Registry> registry = platform::openRegistryStore(dir / "r.sqlite3");
    FakeControls controls;
    std::unique_ptr<platform::RegistryKey> settings() {
        return registry->openKey(shell::kSettingsKey);
    }
};

TEST_F(SettingsStoreTest, StoreWritesElevenValuesAndTheFormVersion) {
    controls.boxes["Maximized"] = true;
    controls.boxes["TrimFreeSpace"] = true;
    controls.boxes["AskAlgorithm"] = false;
    controls.boxes["ShredTraces"] = false;
    controls.index = 4;
    controls.boxes["KeepReports"] = true;
    controls.folder = "/srv/reports/été";
    StoreSettings(*registry, controls);
    // Storing also writes FormVersion 0 under the program key; a negative version makes restore
    // skip everything (see NegativeFormVersionRestoresNothing).
    EXPECT_EQ(registry->openKey(shell::kProgramKey)->readDword("FormVersion"), 0u);
    auto key = settings();
    const std::vector<std::string> storeOrder = {
        "AskAlgorithm_Checked",      "ConfirmAddRemoveFiles_Checked", "ConfirmShreddFiles_Checked",
        "TopTitle_Checked",          "WindowsShell_Checked",          "Maximized_Checked",
        "VerifyShredding_Checked",   "TrimFreeSpace_Checked",         "ShredTraces_Checked",
        "WipeClusterTips_Checked",   "KeepReports_Checked",           "ReportFolder_Text",
        "DefaultAlgorithm_ItemIndex"};
    // A store that lists values in the order they were written (the Linux
    // store) shows the order they were stored in; the Windows registry lists
    // them in an order of its own.
    auto probe = registry->openKey("Software\\Order probe");
    // Writing "b" before "a" reveals whether this store lists values in write order; only then can
    // the exact order be checked.
    probe->writeString("b", "");
    probe->writeString("a", "");
    auto names = key->valueNames();
    if (probe->valueNames() == std::vector<std::string>{"b", "a"}) {
        EXPECT_EQ(names, storeOrder);
    }
    // The sorted comparison holds on any store: exactly these thirteen names were written, no more
    // and no fewer.
    std::sort(names.begin(), names.end());
    std::vector<std::string> sorted = storeOrder;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    // Boxes are stored as the words "TRUE"/"FALSE", while the method index is stored as a DWORD.
    EXPECT_EQ(key->readString("ShredTraces_Checked"), "FALSE");
    EXPECT_EQ(key->readString("VerifyShredding_Checked"), "FALSE");
    EXPECT_EQ(key->readString("TrimFreeSpace_Checked"), "TRUE");
    EXPECT_EQ(key->readString("WipeClusterTips_Checked"), "FALSE");
    EXPECT_EQ(key->readString("AskAlgorithm_Checked"), "FALSE");
    EXPECT_EQ(key->readString("Maximized_Checked"), "TRUE");
    EXPECT_EQ(key->readString("TopTitle_Checked"), "TRUE");
    EXPECT_EQ(key->readDword("DefaultAlgorithm_ItemIndex"), 4u);
    EXPECT_EQ(key->readString("KeepReports_Checked"), "TRUE");
    // The folder comes back as it went, to the dialog and to a hand-off job.
    FakeControls restored;
    RestoreSettings(*registry, restored);
    EXPECT_EQ(restored.folder, "/srv/reports/été");
    EXPECT_TRUE(restored.boxes["KeepReports"]);
    ReadShellSettings(*registry);
    EXPECT_TRUE(common::ActiveSettings.KeepReports);
    EXPECT_EQ(common::ActiveSettings.ReportFolder, "/srv/reports/été");
    // ActiveSettings is global, so it is reset to keep later tests from seeing this test's values.
    common::ActiveSettings = {};
}

TEST_F(SettingsStoreTest, RestoreReadsTheWordTable) {
    auto key = settings();
    // "no", "n" and "0" read false, "1" reads true, and the unrecognised "maybe" leaves its box as
    // it was.
    key->writeString("TopTitle_Checked", "no");
    key->writeString("Maximized_Checked", "1");
    key->writeString("ConfirmShreddFiles_Checked", "maybe");
    key->writeString("ConfirmAddRemoveFiles_Checked", "n");
    key->writeString("AskAlgorithm_Checked", "0");
    // An index stored as the text "3" is still accepted as the number 3.
    key->writeString("DefaultAlgorithm_ItemIndex", "3");
    RestoreSettings(*registry, controls);
    EXPECT_FALSE(controls.boxes["TopTitle"]);
    EXPECT_TRUE(controls.boxes["Maximized"]);
    EXPECT_TRUE(controls.boxes["ConfirmShreddFiles"]);  // unchanged
    EXPECT_FALSE(controls.boxes["ConfirmAddRemoveFiles"]);
    EXPECT_FALSE(controls.boxes["AskAlgorithm"]);
    EXPECT_EQ(controls.index, 3);
    // Only boxes whose state changed were clicked.
    EXPECT_EQ(controls.clicks, (std::vector<std::string>{"AskAlgorithm", "ConfirmAddRemoveFiles",
                                                         "TopTitle", "Maximized"}));
}

TEST_F(SettingsStoreTest, WordsAndNumbers) {
    // An empty optional means the text is unrecognised; any integer other than zero reads true,
    // including "-7" and " 2 " with its spaces, but "1.5" and "T" do not.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"TRUE", true}, {"yes", true}, {"Y", true},  {"False", false}, {"NO", false},
        {"n", false},   {"1", true},   {"-7", true}, {"0", false},     {" 2 ", true},
        {"maybe", {}},  {"", {}},      {"1.5", {}},  {"T", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ReadBooleanText(text), expected) << '"' << text << '"';
    }
}

TEST_F(SettingsStoreTest, NegativeFormVersionRestoresNothing) {
    // Read as a signed 32-bit value, 0xFFFFFFFF is -1, so restore skips every value and clicks
    // nothing.
    registry->openKey(shell::kProgramKey)->writeDword("FormVersion", 0xFFFFFFFFu);
    settings()->writeString("TopTitle_Checked", "FALSE");
    RestoreSettings(*registry, controls);
    EXPECT_TRUE(controls.boxes["TopTitle"]);
    EXPECT_TRUE(controls.clicks.empty());
}

TEST_F(SettingsStoreTest, IndexOutOfRangeSelectsTheDefault) {
    controls.index = 0;
    // 9 lies outside the method list, so the index becomes 2 rather than staying at 0; 0xFFFFFFFF,
    // which is -1, does the same.
    settings()->writeDword("DefaultAlgorithm_ItemIndex", 9);
    RestoreSettings(*registry, controls);
    EXPECT_EQ(controls.index, 2);
    settings()->writeDword("DefaultAlgorithm_ItemIndex", 0xFFFFFFFFu);
    controls.index = 0;
    RestoreSettings(*registry, controls);
    EXPECT_EQ(controls.index, 2);
}

TEST_F(SettingsStoreTest, OneFailingValueNeverStopsTheOthers) {
    // WindowsShell is restored before Maximized and the index, so those later values show that the
    // throw did not end the restore.
    controls.failWindowsShell = true;
    settings()->writeString("WindowsShell_Checked", "FALSE");
    settings()->writeString("Maximized_Checked", "TRUE");
    settings()->writeDword("DefaultAlgorithm_ItemIndex", 1);
    RestoreSettings(*registry, controls);
    EXPECT_TRUE(controls.boxes["Maximized"]);
    EXPECT_EQ(controls.index, 1);
}

TEST_F(SettingsStoreTest, EmptyStoreChangesNothing) {
    const auto before = controls.boxes;
    RestoreSettings(*registry, controls);
    EXPECT_EQ(controls.boxes, before);
    EXPECT_EQ(controls.index, 2);
    // A path below a file cannot be a folder, so this store cannot open; restore and store must
    // both return quietly and leave the controls unchanged.
    auto broken = platform::openRegistryStore(dir / "r.sqlite3" / "not-a-folder");
    RestoreSettings(*broken, controls);
    StoreSettings(*broken, controls);  // silent
    EXPECT_EQ(controls.boxes, before);
}

}  // namespace
}  // namespace quenlo::app

namespace quenlo::app {
namespace {

// "-shell" mode reads the settings itself: the question is switched off by
// "FALSE", "false" or "0" only; other words, an empty text or a value of the
// wrong type leave it on; a missing index gives method 2.
TEST_F(SettingsStoreTest, ShellModeReadsTheQuestionAndTheMethodByItsOwnTable) {
    struct Case {
        const char* name;
        // Whether the value is written as REG_SZ text or as a REG_DWORD 0 of the wrong type.
        std::optional<std::string> text;  // REG_SZ; empty: a REG_DWORD 0 instead
        bool asks;
    };
    const Case cases[] = {
        {"FALSE", "FALSE", false}, {"false", "false", false}, {"0", "0", false},
        {"no", "no", true},        {"N", "N", true},          {"empty", "", true},
        {"TRUE", "TRUE", true},    {"7", "7", true},          {"REG_DWORD", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting the key for each case leaves only the one value under test, so the index is
        // always missing.
        registry->deleteKeyTree(shell::kSettingsKey);
        if (c.text) {
            settings()->writeString("ConfirmShreddFiles_Checked", *c.text);
        } else {
            settings()->writeDword("ConfirmShreddFiles_Checked", 0);
        }
        common::ActiveSettings = {};
        // Starting from 0 proves that ReadShellSettings itself sets the method to 2 when no index
        // is stored.
        common::ActiveSettings.DefaultAlgorithm = 0;
        ReadShellSettings(*registry);
        EXPECT_EQ(common::ActiveSettings.ConfirmShreddFiles, c.asks);
        EXPECT_EQ(common::ActiveSettings.DefaultAlgorithm, 2) << "no index stored";
        EXPECT_TRUE(common::ActiveSettings.ShredTraces) << "on unless stored off";
    }
    // Unlike RestoreSettings, shell mode keeps 9 as it is, without checking the range.
    settings()->writeDword("DefaultAlgorithm_ItemIndex", 9);
    ReadShellSettings(*registry);
    EXPECT_EQ(common::ActiveSettings.DefaultAlgorithm, 9) << "taken as read, without a range check";
    // ShredTraces stays on in every case above and turns off only once "FALSE" is stored.
    settings()->writeString("ShredTraces_Checked", "FALSE");
    ReadShellSettings(*registry);
    EXPECT_FALSE(common::ActiveSettings.ShredTraces);
    common::ActiveSettings = {};
}

}  // namespace
}  // namespace quenlo::app
