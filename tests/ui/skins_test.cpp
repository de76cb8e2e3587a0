// Skin pictures, their painting, the splash outline and transparent labels.
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/skin_panel.h"
#include "ui/skins.h"
#include "ui/transparent_static.h"

using namespace tessaly::ui;

namespace {

// The colour that marks pixels outside a skin's outline.
constexpr QRgb kKey = splash_key_colour;
constexpr QRgb kInk = qRgb(10, 20, 30);

// A picture from rows of characters: 'k' key colour, anything else ink.
QImage picture(const QStringList& rows) {
    // The width comes from the first row, so every row must be at least that long. For
    // {"kkx","kkk"} this gives a 3x2 image whose only ink pixel is (2,0).
    QImage image(static_cast<int>(rows.first().size()), static_cast<int>(rows.size()),
                 QImage::Format_RGB32);
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x)
            image.setPixel(x, y, rows[y][x] == QLatin1Char('k') ? kKey : kInk);
    return image;
}

}  // namespace

class SkinsTest : public QObject {
    Q_OBJECT
  private slots:
    void region_of_a_picture_data();
    void region_of_a_picture();
    void built_in_pictures();
    void data_folder_overrides_a_picture();
    void paint_skin_copies_unscaled();
    void shorter_text_leaves_no_trace();
    void path_ellipsis_keeps_both_ends();
};

// Each row gives a picture and the rectangles of its non-key pixels. The expected region is built
// by adding them, so rows are compared as covered areas: "xxk","xxk" is two 2x1 runs that cover
// the same area as QRect(0,0,2,2).
void SkinsTest::region_of_a_picture_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<QRect>>("inside");
    QTest::newRow("all key colour") << QStringList{"kkk", "kkk"} << QList<QRect>{};
    QTest::newRow("last pixel of a row alone")
        << QStringList{"kkx", "kkk"} << QList<QRect>{QRect(2, 0, 1, 1)};
    QTest::newRow("row without key colour")
        << QStringList{"kkk", "xxx"} << QList<QRect>{QRect(0, 1, 3, 1)};
    QTest::newRow("key colour in the last column")
        << QStringList{"xxk", "xxk"} << QList<QRect>{QRect(0, 0, 2, 2)};
    QTest::newRow("runs do not join across rows")
        << QStringList{"xkx", "kxk"}
        << QList<QRect>{QRect(0, 0, 1, 1), QRect(2, 0, 1, 1), QRect(1, 1, 1, 1)};
}

// build_bitmap_region must cover exactly the ink pixels; key-coloured pixels are left out.
void SkinsTest::region_of_a_picture() {
    QFETCH(QStringList, rows);
    QFETCH(QList<QRect>, inside);
    QRegion expected;
    for (const QRect& r : inside)
        expected += r;
    QCOMPARE(build_bitmap_region(picture(rows), kKey), expected);
}

void SkinsTest::built_in_pictures() {
    // Each built-in skin must load and be at least 400x150.
    for (Skin skin : {Skin::Main, Skin::Small, Skin::Splash}) {
        const QPixmap p = load_skin(skin);
        QVERIFY2(!p.isNull(), qPrintable(skin_file_name(skin)));
        QVERIFY(p.width() >= 400 && p.height() >= 150);
    }
    // The splash outline: key colour in the corners, picture in the middle.
    const QImage splash = load_skin(Skin::Splash).toImage();
    QCOMPARE(splash.pixel(0, 0), kKey);
    QCOMPARE(splash.pixel(splash.width() - 1, splash.height() - 1), kKey);
    QVERIFY(splash.pixel(splash.width() / 2, splash.height() / 2) != kKey);
    const QRegion outline = build_bitmap_region(splash, kKey);
    QVERIFY(!outline.contains(QPoint(0, 0)));
    QVERIFY(outline.contains(QPoint(splash.width() / 2, splash.height() / 2)));
    // Key-coloured edges are cut away, so the outline is narrower than the picture.
    QVERIFY(outline.boundingRect().width() < splash.width());
    // Both skins continue in one flat colour beyond their edges.
    QCOMPARE(skin_edge_colour(load_skin(Skin::Main)), skin_edge_colour(load_skin(Skin::Small)));
}

void SkinsTest::data_folder_overrides_a_picture() {
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("tessaly/skins")));
    QImage own(40, 30, QImage::Format_RGB32);
    own.fill(Qt::darkGreen);
    QVERIFY(own.save(data.filePath(QStringLiteral("tessaly/skins/Skin2.png"))));
    // XDG_DATA_HOME is pointed at the temporary folder only for the two loads and restored before
    // any check, so a failing comparison does not leave it changed.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QPixmap small = load_skin(Skin::Small), main = load_skin(Skin::Main);
    qputenv("XDG_DATA_HOME", saved);
    // Skin2.png replaces the Small skin only; Main still comes from the built-in pictures and
    // stays wider than 40.
    QCOMPARE(small.size(), QSize(40, 30));
    QVERIFY(main.width() > 40);
}

void SkinsTest::paint_skin_copies_unscaled() {
    QImage target(30, 20, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPixmap skin(10, 5);
    skin.fill(Qt::red);
    {
        QPainter p(&target);
        QVERIFY(paint_skin(p, skin));
        // A null pixmap paints nothing and reports false.
        QVERIFY(!paint_skin(p, QPixmap()));
    }
    // The 10x5 skin is painted at the origin without scaling, so it covers x 0..9 and y 0..4:
    // (9,4) is red, while (10,4) and (9,5) just outside stay white.
    QCOMPARE(target.pixelColor(9, 4), QColor(Qt::red));
    QCOMPARE(target.pixelColor(10, 4), QColor(Qt::white));
    QCOMPARE(target.pixelColor(9, 5), QColor(Qt::white));
}

void SkinsTest::shorter_text_leaves_no_trace() {
    // Both panels get the same size and label geometry, so their grabs can be compared pixel by
    // pixel.
    auto make = [](SkinPanel& panel) {
        panel.resize(420, 120);
        auto* label = new CTransparentStatic(&panel);
        label->setGeometry(20, 40, 380, 24);
        return label;
    };
    SkinPanel changed(Skin::Small), fresh(Skin::Small);
    CTransparentStatic* label = make(changed);
    label->set_text(QStringLiteral("A long text that is replaced by a shorter one"));
    changed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&changed));
    QCoreApplication::processEvents();
    // The text shrinks after the long text was painted. If the grab equals that of a panel that
    // only ever showed "Short", no pixels of the long text remain.
    label->set_text(QStringLiteral("Short"));
    make(fresh)->set_text(QStringLiteral("Short"));
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QCoreApplication::processEvents();
    QCOMPARE(changed.grab().toImage(), fresh.grab().toImage());
    // The skin shows through the label.
    const QImage shot = changed.grab().toImage();
    // (390,50) lies inside the label (x 20..399, y 40..63), yet it must match the skin's pixel
    // there.
    QCOMPARE(shot.pixel(390, 50), load_skin(Skin::Small).toImage().pixel(390, 50));
}

void SkinsTest::path_ellipsis_keeps_both_ends() {
    CTransparentStatic label;
    label.set_path_ellipsis(true);
    // About 30 characters wide, far too narrow for the whole path.
    label.resize(label.fontMetrics().horizontalAdvance(QStringLiteral("x")) * 30, 20);
    const QString path =
        QStringLiteral("/home/user/a/very/long/folder/name/for/the/file/Orders <b>2024</b>.mdb");
    label.set_text(path);
    // full_text keeps the whole path while text() shows the shortened form with both ends kept.
    QCOMPARE(label.full_text(), path);
    QVERIFY(label.text().size() < path.size());
    QVERIFY(label.text().startsWith(QStringLiteral("/home")));
    QVERIFY(label.text().endsWith(QStringLiteral(".mdb")));
    // Plain text format, so the <b> tags in the file name are shown as characters, not as bold.
    QCOMPARE(label.textFormat(), Qt::PlainText);
}

QTEST_MAIN(SkinsTest)
#include "skins_test.moc"
