// qnshell: the file-manager integration of Quenlo on Linux, standing where
// the Explorer extension stands on Windows.
//
//   qnshell --register [--quiet]    install the context-menu entries
//   qnshell --unregister [--quiet]  remove exactly what --register installed
//   qnshell --status                which file managers have the entries
//   qnshell --system-entries FOLDER HELPER
//                                   write the entries a package installs for
//                                   all users into the data folder FOLDER
//   qnshell shred PATH...           hand the paths over and start "quenlo -shell"
//   qnshell shred-trash             hand over everything in the user's trash
//                                   folders (Dolphin's Trash view runs it)
//   qnshell list PATH...            add the paths to the Shred list, start "quenlo -list"
//   qnshell open [PATH...]          the desktop entry: "list" for files dropped
//                                   on it, else start quenlo plainly
//
// Paths travel as separate arguments and registry value names only, never
// through a shell, so any name the file system allows arrives intact. The
// entries installed call qnshell with the selected paths as arguments; the
// scripts of GNOME Files and Caja are qnshell itself under the entry's
// name, and take the selection from the environment those set. A name
// that is not taken is named on the desktop with its reason.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/FileManagerEntries.h"
#include "app/HandOff.h"
#include "app/InstallLayout.h"
#include "app/ScriptSelection.h"
#include "common/ShellContract.h"
#include "platform/DesktopNotice.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/ReadableName.h"
#include "platform/Registry.h"
#include "platform/Trash.h"
#include "platform/UserFolders.h"
#include "shredlist/Trash.h"

namespace fs = std::filesystem;
using namespace quenlo;

namespace {

// How many refused names a notice lists before "and N more".
constexpr std::size_t kRefusedNamesShown = 5;

// Why the helper does not take `given` (empty when it does), `absolute`
// the full path it stands for.
std::string RefusalReason(const std::string& given, const fs::path& absolute, bool madeAbsolute) {
    if (given.empty()) {
        return "an empty name (the file manager's launcher left nothing of it)";
    }
    if (!madeAbsolute || !shell::IsHandOffPath(platform::nativeTextToPath(given), true)) {
        // "." and ".." would name a folder by way of another: refused,
        // never resolved.
        return "not a path of a file or folder of its own";
    }
    // Looked at as the program will: the entry itself, a link not followed.
    if (platform::systemFileSystem().getAttributes(absolute) == platform::InvalidFileAttributes) {
        return "no such file or folder";
    }
    return {};
}

// The desktop notice naming what was not taken; the same lines on stderr,
// which a file manager sends to a log nobody reads.
void TellRefused(const std::vector<app::RefusedName>& refused, std::size_t given) {
    std::string lines;
    for (std::size_t i = 0; i < refused.size(); ++i) {
        const std::string line =
            "'" + platform::ReadableName(refused[i].name) + "': " + refused[i].reason;
        std::fprintf(stderr, "qnshell: refusing %s\n", line.c_str());
        if (i < kRefusedNamesShown) {
            lines += "\n" + line;
        } else if (i == kRefusedNamesShown) {
            lines += "\nand " + std::to_string(refused.size() - kRefusedNamesShown) + " more";
        }
    }
    const bool none = refused.size() == given;
    platform::ShowDesktopNotice(
        none ? "Nothing was handed to Quenlo"
             : std::to_string(refused.size()) + " of " + std::to_string(given) +
                   " names were not handed to Quenlo",
        (none ? std::string("Not one of the names the file manager gave can be taken:")
              : std::string("Quenlo took the others. Not taken:")) +
            lines);
}

// Writes the paths, made absolute, into the key of `kind` and starts quenlo
// in the matching mode. Every name not taken (and the file manager's own
// `refused`) is named on the desktop with its reason.
int HandOver(const fs::path& helper, app::HandOffKind kind, const std::vector<std::string>& paths,
             std::vector<app::RefusedName> refused = {}) {
    if (paths.empty() && refused.empty()) {
        // A file manager's script run on a folder's empty space: the user
        // hears why nothing happened, on the desktop (stderr goes to a log).
        std::fprintf(stderr, "qnshell: no paths given\n");
        platform::ShowDesktopNotice(
            "Nothing was handed to Quenlo",
            std::string("No file or folder was selected. Select what to ") +
                (kind == app::HandOffKind::Shred ? "shred" : "add to the Shred list") +
                ", then choose \"" +
                (kind == app::HandOffKind::Shred ? app::kShredLabel : app::kListLabel) +
                "\" again.");
        return 2;
    }
    const std::size_t given = paths.size() + refused.size();
    std::vector<fs::path> absolutePaths;
    for (const std::string& path : paths) {
        // A file manager gives full paths, or names in the folder it runs us
        // in.
        std::error_code error;
        const fs::path absolute = fs::absolute(platform::nativeTextToPath(path), error);
        std::string reason = RefusalReason(path, absolute, !error);
        if (!reason.empty()) {
            refused.push_back({path, std::move(reason)});
            continue;
        }
        absolutePaths.push_back(absolute);
    }
    if (!refused.empty()) {
        TellRefused(refused, given);
    }
    if (absolutePaths.empty()) {
        return 2;
    }
    if (!app::WriteHandOff(platform::currentUserRegistry(), kind, absolutePaths)) {
        std::fprintf(stderr, "qnshell: the registry store cannot be written\n");
        return 1;
    }
    const fs::path quenlo = app::ProgramBeside(helper.parent_path(), "quenlo");
    if (!platform::startDetached(quenlo, {std::string(app::StartArgumentFor(kind))})) {
        std::fprintf(stderr, "qnshell: cannot start %s\n", quenlo.c_str());
        return 1;
    }
    return 0;
}

void Usage() {
    std::printf(
        "usage: qnshell --register|--unregister [--quiet]\n"
        "       qnshell --status\n"
        "       qnshell --system-entries FOLDER HELPER\n"
        "       qnshell shred PATH...\n"
        "       qnshell shred-trash\n"
        "       qnshell list PATH...\n"
        "       qnshell open [PATH...]\n");
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path helper = platform::executablePath();
    std::vector<std::string> args(argv + 1, argv + argc);
    // Started as a file manager's script: the name says the command.
    const std::string invokedAs = fs::path(argv[0]).filename().string();
    if (invokedAs == app::kShredLabel) {
        args.insert(args.begin(), "shred");
    } else if (invokedAs == app::kListLabel) {
        args.insert(args.begin(), "list");
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        Usage();
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    if (command == "--register" || command == "--unregister") {
        const bool quiet = args.size() > 1 && args[1] == "--quiet";
        return app::RegisterFileManagers(helper, command == "--register", quiet,
                                         platform::userFolders())
                   ? 0
                   : 1;
    }
    if (command == "--status") {
        std::printf("%s\n", app::InstalledIntegrationText(
                                app::FindInstalledIntegration(platform::userFolders()))
                                .c_str());
        return 0;
    }
    if (command == "--system-entries" && args.size() == 3) {
        return app::WriteSystemEntries(platform::nativeTextToPath(args[1]),
                                       platform::nativeTextToPath(args[2]))
                   ? 0
                   : 1;
    }
    std::vector<std::string> paths(args.begin() + 1, args.end());
    std::vector<app::RefusedName> refused;
    // From a terminal "--" ends the options; a file manager's script gets
    // nothing but paths, and a file may well be called "--".
    const bool fromFileManager = invokedAs == app::kShredLabel || invokedAs == app::kListLabel;
    if (!fromFileManager && !paths.empty() && paths[0] == "--") {
        paths.erase(paths.begin());
    }
    if (fromFileManager) {
        // GNOME Files and Caja expand '%' codes in a script's arguments;
        // the selection they set in the environment is exact.
        const bool caja = std::string(argv[0]).find("/caja/") != std::string::npos;
        if (auto selection = app::ScriptSelectionFromEnvironment(std::getenv, caja)) {
            paths = std::move(selection->paths);
            refused = std::move(selection->refused);
        }
    }
    if (command == "shred") {
        return HandOver(helper, app::HandOffKind::Shred, paths, refused);
    }
    if (command == "shred-trash" && paths.empty()) {
        // Every entry of the user's trash folders, handed over as a shred:
        // the program asks, naming them, before anything goes.
        const shredlist::TrashContents trash(platform::UserTrashFolders(),
                                             platform::systemFileSystem());
        std::vector<std::string> entries;
        for (const fs::path& entry : trash.entries()) {
            entries.push_back(platform::pathToNativeText(entry));
        }
        return HandOver(helper, app::HandOffKind::Shred, entries, refused);
    }
    if (command == "open" && paths.empty()) {
        // The program takes no file names on its command line: dropped
        // files reach it through the Shred list key, like the menu's.
        const fs::path quenlo = app::ProgramBeside(helper.parent_path(), "quenlo");
        if (!platform::startDetached(quenlo, {})) {
            std::fprintf(stderr, "qnshell: cannot start %s\n", quenlo.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "list" || command == "open") {
        return HandOver(helper, app::HandOffKind::AddToList, paths, refused);
    }
    std::fprintf(stderr, "qnshell: unknown command '%s'\n", command.c_str());
    Usage();
    return 2;
}
