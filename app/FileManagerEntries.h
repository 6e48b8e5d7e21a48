#pragma once

// The context-menu entries of the desktop's file managers, each in the
// format its current version reads, all calling the qnshell helper with the
// selected paths as separate arguments:
//
//   Dolphin 6 and 5 (KF5 5.85+)  $XDG_DATA_HOME/kio/servicemenus/quenlo.desktop, executable,
//                                and quenlo-trash.desktop: "Shred Trash" in the Trash view
//   Nautilus 43+                 $XDG_DATA_HOME/nautilus/scripts/<label>, a link to qnshell
//   Caja                         $XDG_CONFIG_HOME/caja/scripts/<label>, a link to qnshell
//   Nemo                         $XDG_DATA_HOME/nemo/actions/quenlo-*.nemo_action
//   Thunar                       two actions merged into $XDG_CONFIG_HOME/Thunar/uca.xml
//   PCManFM-Qt (LXQt)            $XDG_DATA_HOME/file-manager/actions/quenlo-*.desktop
//
// A package installs Dolphin's and Nemo's entries for all users under the
// system data folders; a user's registration then leaves those two out, so
// no menu shows an entry twice.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ShellContract.h"
#include "platform/UserFolders.h"

namespace quenlo::app {

using shell::kListLabel;
using shell::kShredLabel;

// How each format's command line is quoted for its own rules of expansion.
// An argument for a desktop entry's Exec key as KDE and the other desktops
// split it: in double quotes, `"` `` ` `` `$` `\` escaped, "%" doubled;
// before the key file's own escapes.
std::string DesktopExecArgument(const std::string& argument);
// An argument as GLib's g_shell_parse_argv reads it back (g_shell_quote:
// single quotes, a quote inside as '\''), "%" doubled for the field codes.
std::string ShellArgument(const std::string& argument);
// A value as a key file stores it: backslash, newline, tab and carriage
// return escaped, a leading blank as \s.
std::string KeyFileValue(const std::string& value);

// The content of each file-manager entry for `helper`; empty for the
// scripts, which are links to the helper itself.
std::string DolphinServiceMenu(const std::filesystem::path& helper);
// Dolphin's menu in its Trash view (the trash: protocol): "Shred Trash",
// which runs `qnshell shred-trash`.
std::string DolphinTrashServiceMenu(const std::filesystem::path& helper);
std::string NemoAction(const std::filesystem::path& helper, bool shred);
std::string FileManagerAction(const std::filesystem::path& helper, bool shred);

// uca.xml with Quenlo's two actions put in (install) or taken out, every
// other byte as it was. `existing` empty: no file yet. Empty with `error`
// set when the file is not Thunar's action list.
std::optional<std::string> MergeThunarActions(const std::optional<std::string>& existing,
                                              const std::filesystem::path& helper, bool install,
                                              std::string& error);

// Installs (or removes) the user's entries; a line for each change or
// problem. Returns false when anything failed.
bool RegisterFileManagers(const std::filesystem::path& helper, bool install, bool quiet,
                          const platform::UserFolders& where);

// File managers that read their entries only when they start (Thunar,
// PCManFM-Qt) and run now: a line for each, saying how to restart it so
// that it shows a change. Empty when none runs.
std::string RestartNotice();

// Writes the entries a package installs for all users under `dataFolder`
// (normally /usr/share), calling `helper`.
bool WriteSystemEntries(const std::filesystem::path& dataFolder,
                        const std::filesystem::path& helper);

// Which file managers have Quenlo's entries: for all users (from a
// package) and for the user.
struct InstalledIntegration {
    std::vector<std::string> forAllUsers;
    std::vector<std::string> forUser;
};
InstalledIntegration FindInstalledIntegration(const platform::UserFolders& where);

// "Installed for all users: Dolphin, Nemo. Installed for you: Thunar." or
// "Not installed in any file manager."
std::string InstalledIntegrationText(const InstalledIntegration& installed);

}  // namespace quenlo::app
