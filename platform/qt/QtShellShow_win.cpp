// Showing an entry in Explorer: "explorer.exe /select,"<path>"", the entry
// selected in its folder. The command line is given as written: Explorer
// reads it by its own rules, which QProcess's quoting would break for a
// name with a space.

#include <QProcess>

#include "platform/qt/QtShell.h"
#include "platform/win32/WinText.h"

namespace quenlo::platform {

bool QtShell::showInFileManager(const std::filesystem::path& path) {
    QProcess explorer;
    explorer.setProgram("explorer.exe");
    explorer.setNativeArguments(QString::fromStdWString(win32::ExplorerSelectArguments(path)));
    return explorer.startDetached();
}

}  // namespace quenlo::platform
