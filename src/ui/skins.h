// The skin pictures and how they are painted.
//
// Three pictures are built into the program as resources: the main-window
// skin, the small-dialog skin and the splash picture. A file of the same name
// under "tessaly/skins/" in a data folder ($XDG_DATA_HOME, then
// $XDG_DATA_DIRS) overrides the built-in one.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QString>

class QPainter;

namespace tessaly::ui {

enum class Skin {
    Main,    // main window and preview
    Small,   // Analysis, please-wait and About dialogs
    Splash,  // the splash window; RGB(255, 0, 240) outside its outline
};

// Height in pixels of the banner at the top of the main-window skin; the
// windows that wear it keep their controls below.
inline constexpr int kMainSkinBanner = 87;

// The colour that marks the outside of the splash picture's outline.
inline constexpr QRgb splash_key_colour = qRgb(255, 0, 240);

// The picture's file name, e.g. "Skin2.png".
QString skin_file_name(Skin skin);

// The overriding file when one exists, else the built-in picture. A file that
// cannot be read as a picture gives a null pixmap.
QPixmap load_skin(Skin skin);

// Copies `skin` unscaled to the painter's top-left corner. Returns false, and
// paints nothing, when there is no picture: the caller then erases its
// background the default way.
bool paint_skin(QPainter& painter, const QPixmap& skin);

// The colour a skin continues in beyond its right and bottom edges (its
// bottom-right pixel); invalid for a null pixmap.
QColor skin_edge_colour(const QPixmap& skin);

// The pixels of `image` whose colour is not exactly `key`, as a region; empty
// for a null image or one that is all key colour.
QRegion build_bitmap_region(const QImage& image, QRgb key);

}  // namespace tessaly::ui
