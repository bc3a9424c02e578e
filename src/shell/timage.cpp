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

void TImage::mouseDoubleClickEvent(QMouseEvent*) { emit DoubleClicked(); }
