/*
 * Shows the main window's selected display at the size of its type, beside the size the display
 * reported, and offers to adopt the reported size when a type slot has a palette picture of
 * exactly that size. FormActivate runs on every show. It fills both pictures, stacks the rows
 * under them, sizes the dialog to fit and sets the record's SizeWarning. Accept copies the
 * matching type, the reported size and a line count into the record and marks the location
 * modified. Reject disconnects unless the settings allow an unavailable display.
 */
#include "locations/unitdisplayresize.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/inputrules.h"
#include "shell/timage.h"
#include "shell/unitfixwin.h"
#include "shell/unitsettings.h"

TFormResizeDisplay* FormResizeDisplay = nullptr;

namespace {

constexpr int FormWidth = 360;

// Places a label at the left margin, as wide as the form less 32 pixels; the plain-text format
// shows display names and location titles literally.
QLabel* MakeLabel(QWidget* parent, const char* text, int top) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(16, top, FormWidth - 32, 18);
    return label;
}

std::string PixelsText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Keeps the y position; an image 200 pixels wide gets its left edge at (360 - 200) / 2 = 80.
void CentreHorizontally(QWidget* w) {
    w->move((FormWidth - w->width()) / 2, w->y());
}

// The main window's selected record, or nullptr when there is no main window or the index lies
// outside 0..MaxDisplays-1, as -1 for no selection does.
display* SelectedRecord() {
    if (!FormKVR || FormKVR->SelectedDisplay < 0 || FormKVR->SelectedDisplay >= MaxDisplays)
        return nullptr;
    return &FormKVR->Displays[FormKVR->SelectedDisplay];
}

}  // namespace

TFormResizeDisplay::TFormResizeDisplay(QWidget* parent) : QDialog(parent) {
    FormResizeDisplay = this;  // created with the main window: its global is set first
    setWindowTitle("Display Inconsistency");
    // No border icons, and a border the user cannot drag.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Label1 = MakeLabel(this, "You specified: ", 12);
    Label1->setGeometry(16, 12, 110, 18);
    LabelSpecified = MakeLabel(this, "", 12);
    LabelSpecified->setGeometry(126, 12, FormWidth - 142, 18);
    ImageSpecified = new TImage(this);
    ImageSpecified->move(16, 36);
    LabelDisplayReported = MakeLabel(this, "Display reported:", 100);
    LabelDisplayReported->setGeometry(16, 100, 110, 18);
    LabelReported = MakeLabel(this, "", 100);
    LabelReported->setGeometry(126, 100, FormWidth - 142, 18);
    ImageReturned = new TImage(this);
    ImageReturned->move(16, 118);
    LabelAvailableDisplays = MakeLabel(this, "", 180);
    LabelAccept = MakeLabel(this, "Accept returned display?", 200);
    BitBtnAccept = new QPushButton("Yes", this);
    BitBtnAccept->setGeometry(FormWidth / 2 - 110, 220, 100, 28);
    BitBtnReject = new QPushButton("No", this);
    BitBtnReject->setGeometry(FormWidth / 2 + 10, 220, 100, 28);
    connect(BitBtnAccept, &QPushButton::clicked, this, [this] { BitBtnAcceptClick(); });
    connect(BitBtnReject, &QPushButton::clicked, this, [this] { BitBtnRejectClick(); });
    // Closed without a choice, the dialog answers No: a display that does not match stays
    // connected only when the settings allow it.
    inputrules::CloseWith(this, BitBtnReject);
    setFixedSize(FormWidth, 268);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormResizeDisplay::~TFormResizeDisplay() = default;

void TFormResizeDisplay::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (FormKVR) {
        const QRect main = FormKVR->frameGeometry();
        // Centres the dialog over the main window's frame, then refills it, on every show.
        move(main.center() - rect().center());
    }
    FormActivate();
}

int TFormResizeDisplay::MatchingType() const {
    if (!FormDefine) return -1;
    // Slots without a palette picture are passed over; when two types share the reported size, the
    // lower slot wins.
    for (int t = 0; t < MaxDisplayTypes; ++t) {
        const TImage* palette = FormDefine->PaletteImages[t];
        if (palette && palette->Picture.width() == ImageReturned->width() &&
            palette->Picture.height() == ImageReturned->height())
            return t;
    }
    return -1;
}

void TFormResizeDisplay::FormActivate() {
    display* d = SelectedRecord();
    if (!d || !FormDefine) return;
    const int type = d->TypeIndex;
    QImage specified;
    if (type >= 0 && type < MaxDisplayTypes && FormDefine->TypeImages[type])
        specified = FormDefine->TypeImages[type]->Picture;
    // The type picture is scaled to the icon's current size, ignoring aspect ratio; without a type
    // picture the left image stays empty.
    if (d->Icon && !specified.isNull())
        specified = specified.scaled(d->Icon->size(), Qt::IgnoreAspectRatio);
    ImageSpecified->SetPicture(specified);
    CentreHorizontally(ImageSpecified);
    LabelSpecified->setText(L1(PixelsText(d->Width, d->Height)));

    LabelReported->setText(L1(PixelsText(FormKVR->ReportedWidth, FormKVR->ReportedHeight)));
    // DrawDisplayPicture draws the reported size into the components window's ImageTheDisplay, and
    // a copy of that picture is shown here.
    FormKVR->DrawDisplayPicture(FormKVR->ReportedWidth, FormKVR->ReportedHeight);
    ImageReturned->SetPicture(FormComponents->ImageTheDisplay
                                  ? FormComponents->ImageTheDisplay->Picture.copy()
                                  : QImage());
    CentreHorizontally(ImageReturned);

    // The reported row sits 20 pixels below the specified picture, whose height follows the icon,
    // so every row below it is placed again on each show.
    const int reportedTop = ImageSpecified->y() + ImageSpecified->height() + 20;
    LabelDisplayReported->move(LabelDisplayReported->x(), reportedTop);
    LabelReported->move(LabelReported->x(), reportedTop);
    ImageReturned->move(ImageReturned->x(), reportedTop + 18);

    const int match = MatchingType();
    if (match >= 0) {
        LabelAvailableDisplays->setText(
            L1("Available as: " + FormDefine->DisplayTypes[match].Name));
    } else {
        const QString location = FormKVR->EditLocation ? FormKVR->EditLocation->text() : "";
        LabelAvailableDisplays->setText("Unavailable for " + location);
    }
    // Accept and its question are enabled and shown only when a slot matches; otherwise No is the
    // only choice.
    BitBtnAccept->setEnabled(match >= 0);
    BitBtnAccept->setVisible(match >= 0);
    LabelAccept->setEnabled(match >= 0);
    LabelAccept->setVisible(match >= 0);

    LabelAvailableDisplays->move(LabelAvailableDisplays->x(),
                                 ImageReturned->y() + ImageReturned->height() + 20);
    LabelAccept->move(LabelAccept->x(), LabelAvailableDisplays->y() + 20);
    BitBtnAccept->move(BitBtnAccept->x(), LabelAccept->y() + 20);
    BitBtnReject->move(BitBtnReject->x(), LabelAccept->y() + 20);
    // The height ends 20 pixels below the button row whether or not Accept is visible, since both
    // buttons share that row.
    setFixedSize(FormWidth, BitBtnAccept->y() + BitBtnAccept->height() + 20);

    d->SizeWarning = true;
}

void TFormResizeDisplay::BitBtnAcceptClick() {
    display* d = SelectedRecord();
    const int match = MatchingType();
    if (d && match >= 0) {
        d->SizeWarning = false;
        d->TypePicture = FormDefine->PaletteImages[match];
        d->TypeIndex = match;
        d->Width = FormKVR->ReportedWidth;
        d->Height = FormKVR->ReportedHeight;
        // One line per 8 pixels of height: 64 pixels give 8 lines, and 60 give 7 because the
        // remainder is dropped.
        d->Lines = FormKVR->ReportedHeight / 8;
        // The display's type and line count are saved with the location.
        FormKVR->LocationModified = true;
        // The icon is resized only after the record holds the new type and size.
        FormKVR->ResizeDisplayIcon(FormKVR->SelectedDisplay);
    }
    // The answer is Accepted only when a slot matched at the time of the click.
    done(match >= 0 ? Accepted : Rejected);
}

void TFormResizeDisplay::BitBtnRejectClick() {
    // Disconnects the selected display unless the settings checkbox allows staying connected to an
    // unavailable display.
    if (FormKVR && !(FormSettings && FormSettings->CheckBoxConnectToUnavailable->isChecked()))
        FormKVR->BitBtnDisconnectClick();
    done(Rejected);
}
