// An image control: a small widget that owns a picture canvas and shows it. Mouse events are
// offered as signals so the owner can implement its handlers (click, double-click, drag).
#pragma once

#include <QImage>
#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    QImage Picture;     // the canvas; draw on it, then call update()
    bool Transparent = false;
    bool Stretch = false;

    // Replaces the picture and sizes the control to it unless Stretch is set.
    void SetPicture(const QImage& picture);

signals:
    void Clicked();
    void DoubleClicked();
    void MouseDown(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers);
    void MouseMove(Qt::MouseButtons buttons, QPoint pos, Qt::KeyboardModifiers modifiers);
    void MouseUp(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
