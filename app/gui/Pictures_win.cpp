/*
 * Loads the PNG resources, which the build draws four times larger, and scales them down smoothly
 * to the shown size times the device pixel ratio. The program icon collects six sizes of the same
 * picture.
 */
#include "app/gui/Pictures.h"

#include <QGuiApplication>
#include <QImage>

namespace quenlo::gui {

namespace {

// The build draws every picture at this many times its own size.
constexpr int kDrawnScale = 4;

}  // namespace

QPixmap Picture(const char* name, QSize size) {
    const QImage drawn(QString(":/pictures/%1.png").arg(name));
    if (drawn.isNull()) {
        return {};
    }
    if (size.isEmpty()) {
        // With no size asked, a 64-pixel drawing gives a 16-pixel picture.
        size = drawn.size() / kDrawnScale;
    }
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    QPixmap picture = QPixmap::fromImage(
        drawn.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 256}) {
        icon.addPixmap(Picture("app.quenlo.Quenlo", QSize(side, side)));
    }
    return icon;
}

}  // namespace quenlo::gui
