/*
 * Renders the SVG resources with Qt's SVG renderer into transparent pixmaps sized for the device
 * pixel ratio. The program icon comes from the desktop theme when the theme has one.
 */
#include "app/gui/Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include "app/InstallLayout.h"

namespace quenlo::gui {

QPixmap Picture(const char* name, QSize size) {
    QSvgRenderer renderer(QString(":/pictures/%1.svg").arg(name));
    if (!renderer.isValid()) {
        return {};
    }
    if (size.isEmpty()) {
        size = renderer.defaultSize();
    }
    // Before a QApplication exists, the ratio is 1; at a ratio of 2, a 16-pixel picture is drawn
    // into 32 device pixels.
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

QIcon ProgramIcon() {
    // The icon of the desktop's theme when installed, else the program's own.
    return QIcon::fromTheme(app::kDesktopId, QIcon(":/pictures/app.quenlo.Quenlo.svg"));
}

}  // namespace quenlo::gui
