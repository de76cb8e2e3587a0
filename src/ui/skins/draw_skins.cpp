// draw_skins: draws the wizard's pictures (the main-window skin, the
// small-dialog skin, the splash picture and the program icon, also at the icon theme's
// sizes) and writes them as PNG files into
// the folder given, where the program's resources take them from.
//   draw_skins FOLDER
// Every picture fades into one flat colour at its right and bottom edges, so a
// window larger than its skin continues it in that colour. The splash picture
// is painted RGB(255, 0, 240) outside its outline, without blending at the edge.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kIconSize = 128;
// The further sizes of the icon the desktop's icon theme takes.
constexpr int kThemeIconSizes[] = {16, 24, 32, 48, 64, 256};

const QColor kFlat(0xE9, 0xEE, 0xF3);     // the edge colour of both skins
const QColor kDeep(0x0E, 0x3B, 0x5C);     // banner and splash ground
const QColor kSea(0x1F, 0x6F, 0x8B);      // its lighter end
const QColor kAmber(0xF2, 0xA5, 0x41);    // accent line and mending stitches
const QColor kLine(0x9F, 0xB4, 0xC6);     // tessellation on the light ground
constexpr QRgb kKey = qRgb(255, 0, 240);  // outside of the splash outline

// A field of hexagons whose strength falls to zero towards the right and the
// bottom edge of `area`.
void draw_tessellation(QPainter& p, const QRectF& area, double side, const QColor& colour,
                       double strength) {
    const double w = std::sqrt(3.0) * side, h = 1.5 * side;
    for (double y = area.top() - side, row = 0; y < area.bottom() + side; y += h, ++row) {
        const double offset = static_cast<int>(row) % 2 ? w / 2 : 0;
        for (double x = area.left() - w + offset; x < area.right() + w; x += w) {
            const double fx = 1.0 - std::clamp((x - area.left()) / area.width(), 0.0, 1.0);
            const double fy = 1.0 - std::clamp((y - area.top()) / area.height(), 0.0, 1.0);
            const double alpha = strength * std::pow(fx, 1.3) * std::pow(fy, 0.9);
            if (alpha < 0.01) continue;
            QPolygonF hex;
            for (int k = 0; k < 6; ++k) {
                const double a = (60.0 * k - 30.0) * M_PI / 180.0;
                hex << QPointF(x + side * std::cos(a), y + side * std::sin(a));
            }
            QColor c = colour;
            c.setAlphaF(alpha);
            p.setPen(QPen(c, 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(hex);
        }
    }
}

// A database drum with an amber stitch across it, centred on `centre`.
void draw_drum(QPainter& p, QPointF centre, double width, const QColor& body, const QColor& rim) {
    const double h = width * 1.05, e = width * 0.28;
    const QRectF top(centre.x() - width / 2, centre.y() - h / 2, width, e);
    for (int band = 2; band >= 0; --band) {
        const double y = centre.y() - h / 2 + band * (h - e) / 3.0;
        QPainterPath side;
        side.moveTo(centre.x() - width / 2, y + e / 2);
        side.lineTo(centre.x() - width / 2, y + e / 2 + (h - e) / 3.0);
        side.arcTo(QRectF(centre.x() - width / 2, y + (h - e) / 3.0, width, e), 180, 180);
        side.lineTo(centre.x() + width / 2, y + e / 2);
        side.arcTo(QRectF(centre.x() - width / 2, y, width, e), 0, -180);
        p.setPen(QPen(rim, 1.5));
        p.setBrush(body);
        p.drawPath(side);
    }
    p.setBrush(body.lighter(125));
    p.drawEllipse(top);
    // The mend: a zigzag seam with stitches across the drum.
    QPainterPath seam;
    const double left = centre.x() - width * 0.42, right = centre.x() + width * 0.42;
    const double mid = centre.y() + h * 0.12;
    seam.moveTo(left, mid);
    for (int k = 1; k <= 6; ++k)
        seam.lineTo(left + (right - left) * k / 6.0, mid + (k % 2 ? -width * 0.07 : width * 0.07));
    p.setPen(QPen(kAmber, width * 0.045, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(seam);
    for (int k = 1; k <= 5; ++k) {
        const double x = left + (right - left) * k / 6.0;
        p.drawLine(QPointF(x - width * 0.03, mid - width * 0.14),
                   QPointF(x + width * 0.03, mid + width * 0.14));
    }
}

QFont font_of(int pixels, int weight, bool italic = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    return f;
}

// The banner's height; the windows keep their controls below it.
constexpr int kBannerHeight = 84;

QImage main_skin() {
    const int w = 900, h = 560;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kFlat);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Body: a soft light ground with the tessellation fading out.
    QLinearGradient ground(0, kBannerHeight, 0, h);
    ground.setColorAt(0, QColor(0xF6, 0xF9, 0xFB));
    ground.setColorAt(1, kFlat);
    p.fillRect(QRectF(0, kBannerHeight, w, h - kBannerHeight), ground);
    draw_tessellation(p, QRectF(0, kBannerHeight + 6, w, h - kBannerHeight - 6), 22, kLine, 0.55);
    // Banner: deep at the left, fading into the flat colour at the right edge.
    QLinearGradient banner(0, 0, w, 0);
    banner.setColorAt(0, kDeep);
    banner.setColorAt(0.55, kSea);
    banner.setColorAt(1, kFlat);
    p.fillRect(QRectF(0, 0, w, kBannerHeight), banner);
    draw_tessellation(p, QRectF(0, 0, w * 0.8, kBannerHeight), 14, QColor(255, 255, 255), 0.12);
    QLinearGradient accent(0, 0, w, 0);
    accent.setColorAt(0, kAmber);
    accent.setColorAt(0.8, QColor(kAmber.red(), kAmber.green(), kAmber.blue(), 0));
    p.fillRect(QRectF(0, kBannerHeight, w, 3), accent);
    draw_drum(p, QPointF(48, 42), 44, QColor(0xD8, 0xE6, 0xF0), QColor(0x0A, 0x2A, 0x40));
    p.setPen(Qt::white);
    p.setFont(font_of(26, QFont::Bold));
    p.drawText(QPointF(86, 44), QStringLiteral("Tessaly for Access"));
    p.setPen(QColor(0xCF, 0xE3, 0xEF));
    p.setFont(font_of(13, QFont::Normal, true));
    p.drawText(QPointF(88, 66),
               QStringLiteral("Recovers damaged Access databases, table by table"));
    return img;
}

QImage small_skin() {
    const int w = 640, h = 280;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kFlat);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, h);
    ground.setColorAt(0, QColor(0xF8, 0xFA, 0xFC));
    ground.setColorAt(1, kFlat);
    p.fillRect(img.rect(), ground);
    draw_tessellation(p, QRectF(0, 6, w, h - 6), 16, kLine, 0.45);
    QLinearGradient band(0, 0, w, 0);
    band.setColorAt(0, kDeep);
    band.setColorAt(0.6, kSea);
    band.setColorAt(1, kFlat);
    p.fillRect(QRectF(0, 0, w, 6), band);
    return img;
}

QImage splash() {
    const QSize size(520, 330);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(20, 50, 480, 260), 30, 30);
    outline.addEllipse(QPointF(110, 92), 74, 74);
    outline.setFillRule(Qt::WindingFill);
    outline = outline.simplified();

    QImage art(size, QImage::Format_RGB32);
    art.fill(kDeep);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient ground(0, 0, 520, 330);
        ground.setColorAt(0, kDeep);
        ground.setColorAt(1, kSea);
        p.fillRect(art.rect(), ground);
        draw_tessellation(p, QRectF(0, 0, 700, 420), 18, QColor(255, 255, 255), 0.16);
        QRadialGradient glow(QPointF(110, 92), 74);
        glow.setColorAt(0, QColor(0xFF, 0xFF, 0xFF, 60));
        glow.setColorAt(1, QColor(0xFF, 0xFF, 0xFF, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(110, 92), 74, 74);
        p.setPen(QPen(kAmber, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
        draw_drum(p, QPointF(110, 94), 70, QColor(0xD8, 0xE6, 0xF0), QColor(0x0A, 0x2A, 0x40));
        p.setPen(Qt::white);
        p.setFont(font_of(34, QFont::Bold));
        p.drawText(QPointF(200, 140), QStringLiteral("Tessaly"));
        p.setFont(font_of(22, QFont::Normal));
        p.drawText(QPointF(202, 172), QStringLiteral("for Access"));
        p.setPen(QColor(0xCF, 0xE3, 0xEF));
        p.setFont(font_of(14, QFont::Normal, true));
        p.drawText(QPointF(60, 240),
                   QStringLiteral("Every table that can still be read, rebuilt."));
        p.setFont(font_of(12, QFont::Normal));
        p.drawText(QPointF(60, 280), QStringLiteral("Version 1.0"));
    }
    // The outline drawn without blending, then key colour outside it.
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(outline);
    }
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (qAlpha(mask.pixel(x, y)) == 0) art.setPixel(x, y, kKey);
    return art;
}

// The program icon: the mended drum on a rounded tile, drawn at `size` pixels
// square (the drawing is made for 128).
QImage icon(int size = kIconSize) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(size) / kIconSize, double(size) / kIconSize);
    QLinearGradient ground(0, 0, 128, 128);
    ground.setColorAt(0, kSea);
    ground.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 24, 24);
    draw_drum(p, QPointF(64, 66), 76, QColor(0xD8, 0xE6, 0xF0), QColor(0x0A, 0x2A, 0x40));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: draw_skins FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    bool ok = main_skin().save(folder.filePath(QStringLiteral("Tessaly-Access1.png"))) &&
              small_skin().save(folder.filePath(QStringLiteral("Skin2.png"))) &&
              splash().save(folder.filePath(QStringLiteral("Flash.png"))) &&
              icon().save(folder.filePath(QStringLiteral("tessaly-gui.png")));
    for (int size : kThemeIconSizes)
        ok = ok && icon(size).save(folder.filePath(QStringLiteral("tessaly-gui-%1.png").arg(size)));
    if (!ok) std::fputs("draw_skins: a picture could not be written\n", stderr);
    return ok ? 0 : 1;
}
