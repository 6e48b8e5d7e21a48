// Paths as the windows show them, on Windows: the UTF-16 name itself (Qt's
// file-name encoding there is the ANSI code page, which loses letters).

#include "platform/qt/QtShell.h"

namespace quenlo::platform {

QString displayText(const std::filesystem::path& path) {
    return QString::fromStdWString(path.native());
}

std::filesystem::path pathFromText(const QString& text) {
    return std::filesystem::path(text.toStdWString());
}

}  // namespace quenlo::platform
