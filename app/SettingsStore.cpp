/*
 * Moves the settings dialog's values between its controls and the registry. StoreSettings writes
 * each check box as "TRUE"/"FALSE" text, the report folder as text and the method list's index as
 * a DWORD, under names built by ValueName. RestoreSettings reads them back into the controls,
 * skipping missing or unreadable values and catching every exception. ReadShellSettings fills the
 * process-wide ActiveSettings with no controls at all, and UnreadableSettingsNotice words the
 * message shown when the registry cannot be used.
 */
#include "app/SettingsStore.h"

#include <charconv>

#include "common/ActiveSettings.h"
#include "common/ShellContract.h"
#include "wipe/WipeMethods.h"

namespace quenlo::app {
namespace {

// A DWORD under the program key: StoreSettings always writes 0, and RestoreSettings does nothing
// when it reads a negative one.
constexpr std::string_view kFormVersion = "FormVersion";

// For example, ("AskAlgorithm", "Checked") gives "AskAlgorithm_Checked".
std::string ValueName(std::string_view control, std::string_view property) {
    return std::string(control) + "_" + std::string(property);
}

// Trims spaces at both ends only, allows one leading '+', and rejects any trailing characters. For
// example, " +12 " gives 12, "-3" gives -3, and "12a" or a number outside int64 gives nothing.
std::optional<std::int64_t> ReadWholeNumber(std::string text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    // Empty or all-space text gives nothing; this also keeps text[0] from being read on an empty
    // string.
    if (first == std::string::npos) {
        return std::nullopt;
    }
    text = text.substr(first, last - first + 1);
    std::size_t start = text[0] == '+' ? 1 : 0;
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data() + start, end, value);
    if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// The words must match exactly once ASCII letters are upper-cased, so "yes" and "Yes" match but "
// yes" does not. Numbers go through ReadWholeNumber, which allows spaces, so " 0 " is false.
std::optional<bool> ReadBooleanText(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (std::string_view word : {"TRUE", "YES", "Y"}) {
        if (upper == word) {
            return true;
        }
    }
    for (std::string_view word : {"FALSE", "NO", "N"}) {
        if (upper == word) {
            return false;
        }
    }
    if (const auto number = ReadWholeNumber(text)) {
        return *number != 0;
    }
    return std::nullopt;
}

void ReadShellSettings(platform::Registry& registry) {
    // Starts from TActiveSettings' own defaults with AskAlgorithm on; when the settings key cannot
    // be opened, that is exactly what ActiveSettings gets.
    common::TActiveSettings settings;
    settings.AskAlgorithm = true;
    if (auto key = registry.openKey(shell::kSettingsKey)) {
        // Unlike ReadBooleanText, this takes only a number or TRUE/FALSE; any other text, such as
        // "YES", gives the fallback.
        auto boolean = [&](std::string_view box, bool fallback) {
            const auto text = key->readString(ValueName(box, "Checked"));
            if (!text) {
                return fallback;
            }
            if (const auto number = ReadWholeNumber(*text)) {
                return *number != 0;
            }
            std::string upper = *text;
            for (char& c : upper) {
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
            return upper == "TRUE" ? true : upper == "FALSE" ? false : fallback;
        };
        // Only a DWORD is read here; an index stored as text, which RestoreSettings accepts,
        // leaves the default.
        if (const auto index = key->readDword(ValueName(kSettingsList, "ItemIndex"))) {
            settings.DefaultAlgorithm = static_cast<std::int32_t>(*index);
        }
        settings.ConfirmShreddFiles = boolean("ConfirmShreddFiles", true);
        settings.ConfirmAddRemoveFiles = boolean("ConfirmAddRemoveFiles", true);
        settings.AskAlgorithm = boolean("AskAlgorithm", true);
        settings.VerifyShredding = boolean("VerifyShredding", false);
        settings.TrimFreeSpace = boolean("TrimFreeSpace", false);
        settings.ShredTraces = boolean("ShredTraces", true);
        settings.WipeClusterTips = boolean("WipeClusterTips", false);
        settings.KeepReports = boolean("KeepReports", false);
        settings.ReportFolder = key->readString(ValueName(kReportFolder, "Text")).value_or("");
    }
    // Assigned once at the end, so ActiveSettings is replaced as a whole and never holds a
    // half-read set.
    common::ActiveSettings = settings;
}

std::string UnreadableSettingsNotice(platform::Registry& registry, std::int32_t method) {
    const std::string why = registry.unusableBecause();
    // An empty reason means the registry is usable, and so there is nothing to tell.
    if (why.empty()) {
        return {};
    }
    const wipe::WipeMethodInfo* info = wipe::FindWipeMethod(method);
    std::string text =
        "The stored settings cannot be read (" + why + "); the default settings are used";
    // A method that FindWipeMethod does not know leaves out the method part; a one-pass method
    // reads "(1 pass)".
    if (info != nullptr) {
        text += ", and the Wipe method " + std::string(info->listText) + " (" +
                std::to_string(info->passes.size()) +
                (info->passes.size() == 1 ? " pass)" : " passes)");
    }
    return text + ".";
}

void StoreSettings(platform::Registry& registry, const SettingsControls& controls) {
    // FormVersion goes under the program key first, and is written even when the settings key then
    // fails to open.
    if (auto program = registry.openKey(shell::kProgramKey)) {
        program->writeDword(kFormVersion, 0);
    }
    auto settings = registry.openKey(shell::kSettingsKey);
    if (!settings) {
        return;
    }
    for (std::string_view box : kSettingsCheckBoxes) {
        settings->writeString(ValueName(box, "Checked"), controls.checked(box) ? "TRUE" : "FALSE");
    }
    settings->writeString(ValueName(kReportFolder, "Text"), controls.reportFolder());
    // A negative index is stored as its two's-complement DWORD. RestoreSettings casts it back to
    // int32, so -1 comes back as -1 and then selects the default method.
    settings->writeDword(ValueName(kSettingsList, "ItemIndex"),
                         static_cast<std::uint32_t>(controls.itemIndex()));
}

void RestoreSettings(platform::Registry& registry, SettingsControls& controls) {
    try {
        auto program = registry.openKey(shell::kProgramKey);
        if (!program) {
            return;
        }
        const auto version = program->readDword(kFormVersion);
        // A missing FormVersion does not stop the restore; only one that is present and negative
        // does.
        if (version && static_cast<std::int32_t>(*version) < 0) {
            return;
        }
        auto settings = registry.openKey(shell::kSettingsKey);
        if (!settings) {
            return;
        }
        for (std::string_view box : kSettingsCheckBoxes) {
            try {
                const auto text = settings->readString(ValueName(box, "Checked"));
                if (!text) {
                    continue;
                }
                // setChecked runs only when the state differs, because it fires the box's click
                // handler. Text that reads as no boolean leaves the box as it is.
                if (const auto state = ReadBooleanText(*text);
                    state && *state != controls.checked(box)) {
                    controls.setChecked(box, *state);
                }
            } catch (...) {
                // One value's failure (a registration that could not start)
                // never stops the others.
            }
        }
        // An empty stored folder leaves the control's text in place.
        if (const auto folder = settings->readString(ValueName(kReportFolder, "Text"));
            folder && !folder->empty()) {
            controls.setReportFolder(*folder);
        }
        const std::string indexName = ValueName(kSettingsList, "ItemIndex");
        std::optional<std::int64_t> index;
        // The DWORD form is tried first; otherwise a text value such as "3" is parsed as a whole
        // number.
        if (const auto dword = settings->readDword(indexName)) {
            index = static_cast<std::int32_t>(*dword);
        } else if (const auto text = settings->readString(indexName)) {
            index = ReadWholeNumber(*text);
        }
        if (index) {
            // A negative index, or one at or past kWipeMethodCount, selects kDefaultWipeMethod
            // rather than being passed to the list.
            const bool known = *index >= 0 && *index < wipe::kWipeMethodCount;
            controls.setItemIndex(known ? static_cast<std::int32_t>(*index)
                                        : wipe::kDefaultWipeMethod);
        }
    } catch (...) {
        // A restore never raises.
    }
}

}  // namespace quenlo::app
