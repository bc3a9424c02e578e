/*
 * Builds the about box: an emblem tile, plain-text captions at fixed places, two hidden user lines
 * and an OK button that only closes it. Once the controls exist, the shared window scaler fits the
 * box to them and fixes its size.
 */
#include "shell/unitabout.h"

#include <QPainter>

#include "shell/unitfixwin.h"

TFormAbout* FormAbout = nullptr;

namespace {

// Plain text keeps any markup-like characters in a caption shown literally; every caption is a
// strip 18 pixels high.
QLabel* Caption(const char* text, int x, int y, int width, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, width, 18);
    return label;
}

// The box's own emblem: a blue tile with the program's initial.
QImage Emblem() {
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(0, 84, 160));
    QPainter p(&picture);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.drawText(picture.rect(), Qt::AlignCenter, "K");
    return picture;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    ImageAbout = new TImage(this);
    ImageAbout->move(16, 16);
    ImageAbout->SetPicture(Emblem());
    LabelRelease = Caption("Release 1.02.01", 96, 16, 300, this);
    LabelDateTimeStamp = Caption("ZQDTS 201804301030", 96, 38, 300, this);
    LabelCopyright = Caption("Copyright (c) Quillmoore. All rights reserved.", 96, 60, 300, this);
    LabelUserLine1 = Caption("", 96, 86, 300, this);
    LabelUserLine1->hide();
    LabelUserLine2 = Caption("", 96, 106, 300, this);
    LabelUserLine2->hide();
    ButtonOK = new QPushButton("OK", this);
    ButtonOK->setGeometry(164, 132, 75, 25);
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormAbout::ButtonOKClick);
    // AllowResize is true only for the length of FixForm, so FormCanResize answers false at every
    // other time; without a scaler the box keeps its set geometry.
    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
}

TFormAbout::~TFormAbout() = default;

void TFormAbout::ButtonOKClick() {
    close();
}
