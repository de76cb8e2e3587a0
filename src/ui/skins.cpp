/*
 * Maps each Skin to its file name, loads the picture from a data folder or the built-in resources,
 * paints it, and derives from it an edge colour and a window-shape region.
 */
#include "ui/skins.h"

#include <QBitmap>
#include <QFile>
#include <QPainter>
#include <QStandardPaths>

namespace tessaly::ui {

QString skin_file_name(Skin skin) {
    switch (skin) {
        case Skin::Main:
            return QStringLiteral("Tessaly-Access1.png");
        case Skin::Small:
            return QStringLiteral("Skin2.png");
        case Skin::Splash:
            return QStringLiteral("Flash.png");
    }
    // Reached only for a value outside the enum; gives an empty name.
    return {};
}

QPixmap load_skin(Skin skin) {
    const QString name = skin_file_name(skin);
    QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                          QStringLiteral("tessaly/skins/") + name);
    // When no data folder has the file, the resource of the same name is used.
    if (file.isEmpty()) file = QStringLiteral(":/skins/") + name;
    return QPixmap(file);
}

bool paint_skin(QPainter& painter, const QPixmap& skin) {
    if (skin.isNull()) return false;
    painter.drawPixmap(0, 0, skin);
    return true;
}

QColor skin_edge_colour(const QPixmap& skin) {
    if (skin.isNull()) return {};
    const QImage image = skin.toImage();
    // The bottom-right pixel is taken as the colour the picture continues in to the right and
    // below.
    return image.pixelColor(image.width() - 1, image.height() - 1);
}

QRegion build_bitmap_region(const QImage& image, QRgb key) {
    if (image.isNull()) return {};
    // Converting to RGB32 drops alpha, so pixels are compared with the key by colour alone.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    const QBitmap inside = QBitmap::fromImage(opaque.createMaskFromColor(key, Qt::MaskInColor));
    return QRegion(inside);
}

}  // namespace tessaly::ui
