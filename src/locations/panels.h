// Decisions behind the in-window panels, the display popup menu and the link panel, kept free of
// widgets so each rule can be tested on its own.
#pragma once

#include <QRect>
#include <string>
#include <vector>

#include "locations/display.h"

// Places a panel next to an icon: its top-left corner at the icon's centre, pulled back inside
// the bevel on the right and bottom with a 5-pixel margin and pushed below the bevel's top + 5.
// The left edge is not held.
QPoint PlacePanel(const QRect& icon, const QRect& bevel, const QSize& panel);

struct PopupState {
    bool address = false;
    bool connected = false;
    bool locked = false;
    bool sizeWarning = false;
    bool admin = false;
    bool lockStopsConnect = false;  // "Lock stops connect/disconnect."
    bool recoveryTicked = false;    // "Show Recovery (emergency re-connect)."
};

struct PopupItems {
    bool deleteEnabled = false;
    bool editEnabled = false;
    bool lockEnabled = false;
    bool lockShowsUnlock = false;
    bool connectEnabled = false;
    bool connectShowsDisconnect = false;
    bool controlEnabled = false;
    bool diagnosticsEnabled = false;
    bool contentEnabled = false;
    bool uploadEnabled = false;
    bool recoveryVisible = false;
    bool recoveryEnabled = false;
};

// The popup menu's items for the selected display, applied in the menu's documented order.
PopupItems PopupEnabling(const PopupState& s);

// What the link panel shows for one display; RefreshCommControls applies it to the widgets.
struct LinkPanelView {
    bool bridgeVisible = false;
    bool bridgeChecked = false;
    bool thumbsUp = false;  // Done button picture: thumbs up (address) or down (none)
    bool connectedPictureVisible = false;
    bool disconnectedPictureVisible = false;
    bool radiosEnabled = false;  // both radio buttons and their pictures
    bool addressEnabled = true;
    bool serialConnectEnabled = false;
    bool serialConnectVisible = false;
    bool portEnabled = false;  // port combo
    bool baudEnabled = false;  // baud combo
    bool ethernetConnectEnabled = false;
    bool ethernetConnectVisible = false;
    bool ipEnabled = false;  // IP address and TCP port edits
    bool disconnectVisible = false;
    bool commandButtonsVisible = false;  // Diagnostics, Content, Firmware, Control
    bool commandButtonsEnabled = false;  // Diagnostics, Content, Control
    bool firmwareEnabled = false;
    bool serialKind = false;  // radio: serial (true) or Ethernet
    // Texts to put in the controls; empty optional = leave as is.
    bool setPortText = false;
    std::string portText;
    bool selectFirstPort = false;
    bool setBaudText = false;
    std::string baudText;
    bool selectBaudItem1 = false;
    bool setIpText = false;
    std::string ipText;
    bool setIpPortText = false;
    std::string ipPortText;
    bool notesChecked = false;
    // Reports.
    std::string status;           // status bar text logged as INFORMATION (empty = none)
    std::string portGoneWarning;  // message box text (empty = none)
};

// portCount: ports found by the last discovery pass; portList: their names.
LinkPanelView ComputeLinkPanel(const display& d, bool bridgeEnabled, int portCount,
                               const std::vector<std::string>& portList);

// The 52 display addresses "0A".."0Z", "1A".."1Z".
const std::vector<std::string>& DisplayAddresses();
