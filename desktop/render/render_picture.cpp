// Draws one of the program's SVG pictures as a raster image, at build time:
//   render_picture SVG PNG SIZE      a square PNG of SIZE pixels (the icon
//                                    theme's sizes)
//   render_picture SVG PNG xSCALE    a PNG of SCALE times the drawing's own
//                                    size (the Windows build's pictures)
//   render_picture SVG ICO S1,S2,... a Windows icon holding one PNG image of
//                                    each size (the executable's icon)
//   render_picture SVG BMP WxH       a W by H bitmap on white, the picture
//                                    fitted in a square at its right (wide)
//                                    or top (tall): the installer's pages
// Windows builds have no SVG renderer, so they get their pictures this way
// from the Linux build's own, drawn by the same code.

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QImage Draw(QSvgRenderer& renderer, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An .ico file: a header, one directory entry per image, the PNG images.
bool WriteIcon(QSvgRenderer& renderer, const std::vector<int>& sizes, const QString& out) {
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QDataStream stream(&file);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << quint16(0) << quint16(1) << quint16(sizes.size());
    std::vector<QByteArray> images;
    for (const int size : sizes) {
        images.push_back(Png(Draw(renderer, QSize(size, size))));
    }
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        const quint8 side = sizes[index] >= 256 ? 0 : quint8(sizes[index]);  // 0 means 256
        stream << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32)
               << quint32(images[index].size()) << offset;
        offset += quint32(images[index].size());
    }
    for (const QByteArray& image : images) {
        stream.writeRawData(image.constData(), int(image.size()));
    }
    return stream.status() == QDataStream::Ok;
}

// NSIS takes its pages' pictures as plain bitmaps with no transparency.
bool WriteBitmap(QSvgRenderer& renderer, const QString& dimensions, const QString& out) {
    const QStringList parts = dimensions.split('x');
    const QSize canvas = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
    if (canvas.isEmpty()) {
        std::fprintf(stderr, "render_picture: no bitmap of size %s\n", qPrintable(dimensions));
        return false;
    }
    const int margin = 4;
    const int side = std::min({canvas.width(), canvas.height(), 128 + 2 * margin}) - 2 * margin;
    const QPoint at = canvas.width() >= canvas.height()
                          ? QPoint(canvas.width() - side - margin, (canvas.height() - side) / 2)
                          : QPoint((canvas.width() - side) / 2, canvas.height() / 6);
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(at, Draw(renderer, QSize(side, side)));
    painter.end();
    return image.save(out, "BMP");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_picture SVG PNG|ICO SIZE|xSCALE|S1,S2,...\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString sizes = QString::fromLocal8Bit(argv[3]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_picture: cannot read %s\n", argv[1]);
        return 1;
    }
    QDir().mkpath(QFileInfo(out).path());
    if (out.endsWith(".ico")) {
        std::vector<int> iconSizes;
        for (const QString& size : sizes.split(',')) {
            iconSizes.push_back(size.toInt());
            if (iconSizes.back() <= 0 || iconSizes.back() > 256) {
                std::fprintf(stderr, "render_picture: no icon of size %s\n", qPrintable(size));
                return 1;
            }
        }
        return WriteIcon(renderer, iconSizes, out) ? 0 : 1;
    }
    if (out.endsWith(".bmp")) {
        return WriteBitmap(renderer, sizes, out) ? 0 : 1;
    }
    QSize size;
    if (sizes.startsWith('x')) {
        size = renderer.defaultSize() * sizes.mid(1).toInt();
    } else {
        size = QSize(sizes.toInt(), sizes.toInt());
    }
    if (size.isEmpty()) {
        std::fprintf(stderr, "render_picture: cannot draw %s at %s\n", argv[1], argv[3]);
        return 1;
    }
    return Draw(renderer, size).save(out, "PNG") ? 0 : 1;
}
