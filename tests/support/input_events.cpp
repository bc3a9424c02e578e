#include "support/input_events.h"

#include <QtTest/qtestspontaneevent.h>

#include <QApplication>
#include <QCloseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

void WheelOver(QWidget* widget, int notches) {
    const QPoint centre = widget->rect().center();
    // The innermost widget there (a list's or a field's text box) gets it first, as a window
    // hands it on; asking the widget rather than its window keeps a control that another one
    // covers reachable.
    QWidget* under = widget->childAt(centre);
    if (!under) under = widget;
    const QPoint at = under->mapFrom(widget, centre);
    QWheelEvent wheel(QPointF(at), QPointF(under->mapToGlobal(at)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(under, &wheel);
}

void PressCloseBox(QWidget* window) {
    // What the platform sends the window for its close box; QWindow::close() would count as the
    // program's own close.
    if (QWindow* handle = window->windowHandle()) {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QApplication::instance()->notify(handle, &close);
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

bool WheelCounter::eventFilter(QObject*, QEvent* event) {
    count += event->type() == QEvent::Wheel;
    return false;
}
