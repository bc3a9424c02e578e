/*
 * Builds the serial-failure help dialog from a fixed list of reason and remedy pairs handed to
 * FailureHelpDialog. It stores itself in the global FormSerialFail and stays above other windows.
 * Each time it is shown, it recentres itself over the main window unless that window is already
 * its parent.
 */
#include "link/unitserialfail.h"

#include "locations/unitkvrmain.h"

TFormSerialFail* FormSerialFail = nullptr;

TFormSerialFail::TFormSerialFail(QWidget* parent)
    : FailureHelpDialog(
          parent, "Serial Communications Failure",
          {{"Display still initialising.", "Wait a minute for the display to become ready."},
           {"Wrong address.", "Supply the correct address for the display."},
           {"Wrong communication speed.", "Supply the correct baud rate for the display."},
           {"No power/not turned on.", "Rectify the power issue or turn the display on."},
           {"Display in 'loader mode'.",
            "Wait for loader mode to time-out (10 mins) or power-cycle the display."},
           {"Communication hardware issue.", "Check communication cable."}}) {
    FormSerialFail = this;  // created with the main window: its global is set first
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

TFormSerialFail::~TFormSerialFail() = default;

void TFormSerialFail::showEvent(QShowEvent* event) {
    // Centred on the main window, which owns it.
    if (FormKVR && FormKVR != parentWidget()) {
        // rect() is the dialog's own size at 0,0; putting its centre on the main window's geometry
        // centre gives the top left to move to.
        QRect r = rect();
        r.moveCenter(FormKVR->geometry().center());
        move(r.topLeft());
    }
    // The base handler runs after the move so the normal show processing still happens.
    FailureHelpDialog::showEvent(event);
}
