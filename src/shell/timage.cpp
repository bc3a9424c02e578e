#include "shell/timage.h"

#include <QMouseEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture) {
    Picture = picture;
    if (!Stretch) resize(Picture.size());
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (Picture.isNull()) return;
    QPainter p(this);
    if (Stretch)
        p.drawImage(rect(), Picture);
    else
        p.drawImage(0, 0, Picture);
}

void TImage::mousePressEvent(QMouseEvent* e) {
    emit MouseDown(e->button(), e->position().toPoint(), e->modifiers());
}

void TImage::mouseMoveEvent(QMouseEvent* e) {
    emit MouseMove(e->buttons(), e->position().toPoint(), e->modifiers());
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
    emit MouseUp(e->button(), e->position().toPoint(), e->modifiers());
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Clicked();
}

// Only the left button double-clicks, as it alone clicks: a double press of the middle or right
// button is two presses and nothing more.
void TImage::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit DoubleClicked();
}
