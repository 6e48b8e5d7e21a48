// Showing an entry in the file manager on the Linux desktops: the
// freedesktop FileManager1 interface over D-Bus, else the folder that holds
// it opened with the default handler.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QUrl>

#include "platform/qt/QtShell.h"

namespace quenlo::platform {

bool QtShell::showInFileManager(const std::filesystem::path& path) {
    const QUrl url = QUrl::fromLocalFile(displayText(path));
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{url.toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(displayText(path.parent_path())));
}

}  // namespace quenlo::platform
