// Showing an entry in Explorer: "explorer.exe /select,<path>", the entry
// selected in its folder.

#include <QDir>
#include <QProcess>

#include "platform/qt/QtShell.h"

namespace quenlo::platform {

bool QtShell::showInFileManager(const std::filesystem::path& path) {
    return QProcess::startDetached("explorer.exe",
                                   {"/select," + QDir::toNativeSeparators(displayText(path))});
}

}  // namespace quenlo::platform
