// Paths as the windows show them, on Windows: the UTF-16 name itself (Qt's
// file-name encoding there is the ANSI code page, which loses letters),
// with backslashes: Qt's file dialogs answer with forward slashes, which
// Windows accepts but never shows.

#include <QDir>

#include "platform/qt/QtShell.h"

namespace quenlo::platform {

QString displayText(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QString::fromStdWString(path.native()));
}

std::filesystem::path pathFromText(const QString& text) {
    return std::filesystem::path(text.toStdWString()).make_preferred();
}

}  // namespace quenlo::platform
