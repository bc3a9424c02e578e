#include "link/unitethernetfail.h"

TFormEthernetFail* FormEthernetFail = nullptr;

TFormEthernetFail::TFormEthernetFail(QWidget* parent)
    : FailureHelpDialog(
          parent, "Ethernet Communications Failure",
          {{"Wrong IP address.", "Supply the correct IP address for the display."},
           {"Wrong IP port.", "Supply the correct port number for the IP to serial device."},
           {"Address/Port in use.",
            "Close the other application that is using this address/port combination."},
           {"No power/not turned on.", "Rectify the power issue or turn the display on."},
           {"Slow network.", "Adjust Ethernet time-out parameter in settings."},
           {"Communication hardware issue.", "Check communication cable."}}) {
    FormEthernetFail = this;  // created with the main window: its global is set first
    // Its own place on the screen, as designed.
    move(200, 150);
}

TFormEthernetFail::~TFormEthernetFail() = default;
