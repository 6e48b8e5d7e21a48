// A stand-in for the desktop's notification service: owns
// org.freedesktop.Notifications on the session bus the environment names,
// writes each Notify call's summary and body to the file given as its
// argument ("summary\tbody" a line, the body as it came, markup escapes
// included), says it reads markup in bodies, says "ready" once it serves, and ends
// after the first call or after 60 seconds.
//   notification_recorder FILE

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

class Recorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit Recorder(QString file) : file_(std::move(file)) {}

public slots:
    // As the common services answer: the body may hold markup.
    QStringList GetCapabilities() { return {"body", "body-markup"}; }

    uint Notify(const QString& /*application*/, uint /*replaces*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& /*actions*/,
                const QVariantMap& /*hints*/, int /*timeout*/) {
        QFile out(file_);
        if (out.open(QIODevice::Append)) {
            out.write((summary + "\t" + body + "\n").toUtf8());
        }
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return 1;
    }

private:
    QString file_;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        return 2;
    }
    Recorder recorder(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/org/freedesktop/Notifications", &recorder,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.Notifications")) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(60000, &application, &QCoreApplication::quit);
    return application.exec();
}

#include "notification_recorder.moc"
