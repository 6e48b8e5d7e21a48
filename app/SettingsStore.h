#pragma once

// The settings store: the settings controls of the settings dialog and
// their values under "Software\Quenlo\Settings" (value name = control name +
// "_" + property), with "FormVersion" under "Software\Quenlo".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace quenlo::app {

// The check boxes, in the order they are stored: the original six, then the
// three that say how thorough a job is (read-back verification of shredded
// files and trimming the free space after a Free-space wipe, both off unless
// chosen; shredding the desktop's traces of shredded files, on unless
// cleared), overwriting cluster tips before a Free-space wipe (off unless
// chosen), and keeping a report of each job (off unless chosen).
inline constexpr std::array<std::string_view, 11> kSettingsCheckBoxes = {
    "AskAlgorithm", "ConfirmAddRemoveFiles", "ConfirmShreddFiles", "TopTitle",    "WindowsShell",
    "Maximized",    "VerifyShredding",       "TrimFreeSpace",      "ShredTraces", "WipeClusterTips",
    "KeepReports"};
inline constexpr std::string_view kSettingsList = "DefaultAlgorithm";
// The folder the reports go to, stored as text ("ReportFolder_Text").
inline constexpr std::string_view kReportFolder = "ReportFolder";

// The controls that hold the settings. setChecked on a box whose state
// changes must run its click handler, as a user's click would; it may throw
// (a failed registration), which a restore swallows.
class SettingsControls {
public:
    virtual ~SettingsControls() = default;
    virtual bool checked(std::string_view box) const = 0;
    virtual void setChecked(std::string_view box, bool checked) = 0;
    virtual std::int32_t itemIndex() const = 0;
    virtual void setItemIndex(std::int32_t index) = 0;
    // The report folder's text (kReportFolder); controls without it keep none.
    virtual std::string reportFolder() const { return {}; }
    virtual void setReportFolder(const std::string& /*folder*/) {}
};

// Writes "FormVersion" = 0, then all ten values from the controls, the
// boxes as REG_SZ "TRUE"/"FALSE", the list index as REG_DWORD. Failures are
// silent.
void StoreSettings(platform::Registry& registry, const SettingsControls& controls);

// Sets the controls from the store: nothing when "FormVersion" is below 0;
// a missing or unreadable value leaves its control as it is; one failing
// value never stops the others. A list index outside 0..4 selects the
// default method. Never throws.
void RestoreSettings(platform::Registry& registry, SettingsControls& controls);

// "-shell" mode: fills ActiveSettings from the stored settings directly.
// Each value on its own; a missing or unreadable one gives its default
// (method 2, confirmations on, AskAlgorithm on). Booleans: a number (non-zero
// is true), else "True"/"False" in any letter case.
void ReadShellSettings(platform::Registry& registry);

// When the stored settings cannot be read, what the user is told: "The
// stored settings cannot be read (file is not a database); the default
// settings are used, and the Wipe method DoD 5220-22.M (3 passes)." with
// `method`, the method the job uses. Empty when they can be read.
std::string UnreadableSettingsNotice(platform::Registry& registry, std::int32_t method);

// A stored text as a check box state: "TRUE", "YES", "Y" / "FALSE", "NO",
// "N" in any letter case, or a whole number (non-zero is checked); empty for
// anything else.
std::optional<bool> ReadBooleanText(const std::string& text);

}  // namespace quenlo::app
