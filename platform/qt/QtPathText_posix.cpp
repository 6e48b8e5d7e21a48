// Paths as the windows show them, on Linux: a name's bytes decoded as Qt
// decodes file names (UTF-8), and back.

#include <QFile>

#include "platform/PathText.h"
#include "platform/qt/QtShell.h"

namespace quenlo::platform {

QString displayText(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(pathToNativeText(path)));
}

std::filesystem::path pathFromText(const QString& text) {
    return nativeTextToPath(QFile::encodeName(text).toStdString());
}

}  // namespace quenlo::platform
