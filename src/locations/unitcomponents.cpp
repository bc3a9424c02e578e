/*
 * Builds a hidden window that holds every picture the main window draws with, each loaded from
 * compiled-in resources at a fixed size, plus eleven icons for the display popup menu, which it
 * then creates. Picture() loads one resource into a hidden TImage owned by this window, and
 * Tiles() gathers the eight sign tiles into canvas::DisplayTiles for the drawing code.
 */
#include "locations/unitcomponents.h"

#include <QPixmap>
#include <string>

#include "shell/timage.h"
#include "shell/unitfixwin.h"

// The pictures live in the static library; register them before the first use.
static void InitPictures() {
    // Q_INIT_RESOURCE must run before any ":/pictures/" path resolves, which is why the
    // constructor calls it first.
    Q_INIT_RESOURCE(kavera);
}

TFormComponents* FormComponents = nullptr;

namespace {

// A picture of the program's resources at the size the drawing code relies on; a blank one of
// that size should the resource be missing, so that geometry never depends on it.
TImage* Picture(QWidget* owner, const char* name, int w, int h) {
    auto* image = new TImage(owner);
    QImage picture(QString(":/pictures/") + name + ".png");
    // A missing resource loads as a null 0 x 0 image, so it fails this check too; a missing
    // icon_lock becomes a transparent 17 x 24 picture.
    if (picture.size() != QSize(w, h)) {
        picture = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
    }
    // Converting every picture to one premultiplied format gives the drawing code a single pixel
    // layout.
    image->SetPicture(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    image->hide();
    return image;
}

}  // namespace

TFormComponents::TFormComponents(QWidget* parent) : QDialog(parent) {
    InitPictures();
    setWindowTitle("FormComponents");
    resize(400, 300);
    ImageTopLeft = Picture(this, "tile_top_left", 21, 25);
    ImageTopRight = Picture(this, "tile_top_right", 21, 25);
    ImageBottomLeft = Picture(this, "tile_bottom_left", 21, 16);
    ImageBottomRight = Picture(this, "tile_bottom_right", 21, 16);
    ImageTopCentre = Picture(this, "tile_top_centre", 16, 25);
    ImageCentre = Picture(this, "tile_centre", 13, 13);
    ImageLeftCentre = Picture(this, "tile_left_centre", 21, 9);
    ImageRightCentre = Picture(this, "tile_right_centre", 21, 9);
    // Starts empty and hidden.
    ImageTheDisplay = new TImage(this);
    ImageTheDisplay->hide();
    IconLock = Picture(this, "icon_lock", 17, 24);
    IconWarningTriangle = Picture(this, "icon_warning", 35, 30);
    IconCommsSerial = Picture(this, "icon_comms_serial", 28, 32);
    IconCommsEthernet = Picture(this, "icon_comms_ethernet", 35, 32);
    IconCommsConnected = Picture(this, "icon_comms_connected", 35, 32);
    IconCommsDisconnected = Picture(this, "icon_comms_disconnected", 35, 32);
    IconCommsBridge = Picture(this, "icon_comms_bridge", 53, 32);
    ImageThumbsUp = Picture(this, "thumbs_up", 24, 24);
    ImageThumbsDown = Picture(this, "thumbs_down", 24, 24);
    // Eleven icons, popup_0 to popup_10, so each vector index matches its file's number; the
    // TImage behind each one stays a child of this window.
    for (int i = 0; i <= 10; ++i)
        ImageListPopup.emplace_back(QPixmap::fromImage(
            Picture(this, ("popup_" + std::to_string(i)).c_str(), 16, 16)->Picture));
    // Runs only after ImageListPopup is filled.
    CreatePopupMenu();
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormComponents::~TFormComponents() = default;

canvas::DisplayTiles TFormComponents::Tiles() const {
    // Positional initialisation: the order must match the field order of canvas::DisplayTiles.
    return {ImageTopLeft->Picture,     ImageTopRight->Picture,   ImageBottomLeft->Picture,
            ImageBottomRight->Picture, ImageTopCentre->Picture,  ImageCentre->Picture,
            ImageLeftCentre->Picture,  ImageRightCentre->Picture};
}
