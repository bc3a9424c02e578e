// User input as the windowing system delivers it: the event goes through the application, so
// its own handling runs (focus by the wheel, passing an ignored event on to the parents).
#pragma once

#include <QObject>

class QEvent;
class QWidget;

// Turns the wheel by `notches` (negative: towards the user) with the pointer over the middle of
// `widget`: the application first gives the focus as the widgets' policies ask, then offers the
// event to the widget under the pointer and its parents in turn until one takes it.
void WheelOver(QWidget* widget, int notches);

// Presses the close box of `window` as the window system does (a spontaneous close), then lets
// the event loop deliver what the close posted.
void PressCloseBox(QWidget* window);

// Counts the wheel events that reach the widgets it watches.
class WheelCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override;
};
