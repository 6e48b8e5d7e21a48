// org.freedesktop.Notifications.Notify on the session bus. A program that
// has no QCoreApplication (the file-manager helper) gets one for the call.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <memory>

#include "platform/DesktopNotice.h"

namespace quenlo::platform {
namespace {

constexpr int kReplyTimeoutMs = 3000;

}  // namespace

bool ShowDesktopNotice(const std::string& summary, const std::string& body) {
    static int argc = 1;
    static char name[] = "quenlo";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // Asked directly: the bus starts a service that is only activatable, and
    // answers at once with an error where there is none.
    const QString service = "org.freedesktop.Notifications";
    const QString path = "/org/freedesktop/Notifications";
    // A service that reads markup in the body would take "<" and "&" of a
    // file's name for it: the body is escaped for such a service.
    const QDBusMessage capabilities =
        bus.call(QDBusMessage::createMethodCall(service, path, service, "GetCapabilities"),
                 QDBus::Block, kReplyTimeoutMs);
    QString text = QString::fromStdString(body);
    if (capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty() &&
        capabilities.arguments().front().toStringList().contains("body-markup")) {
        text.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, "Notify");
    call << QString("Quenlo") << 0u << QString("app.quenlo.Quenlo")
         << QString::fromStdString(summary) << text << QStringList() << QVariantMap() << -1;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace quenlo::platform
