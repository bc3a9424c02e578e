/*
 * Computes window states from plain values and returns them as small structs for the caller to
 * apply. PlacePanel finds where a panel opens beside a display icon. PopupEnabling decides which
 * popup commands show and work. ComputeLinkPanel derives the link panel's enabling, visibility and
 * texts for one display. DisplayAddresses gives the fixed list of display addresses.
 */
#include "locations/panels.h"

#include <algorithm>

// The panel's corner starts at the icon's centre, then is pulled inside the bevel with a 5-pixel
// margin on the right, top and bottom; the left edge is not clamped. Icon (100,100,40,40), bevel
// (0,0,300,200) and panel 200x100 give (95,95).
QPoint PlacePanel(const QRect& icon, const QRect& bevel, const QSize& panel) {
    int left = icon.left() + icon.width() / 2;
    int top = icon.top() + icon.height() / 2;
    const int bevelRight = bevel.left() + bevel.width();
    const int bevelBottom = bevel.top() + bevel.height();
    if (left + panel.width() > bevelRight) left = bevelRight - panel.width() - 5;
    if (bevel.top() + 5 > top) top = bevel.top() + 5;
    // The bottom test runs last, so a panel taller than the bevel loses the top margin rather than
    // the bottom one.
    if (top + panel.height() + 5 > bevelBottom) top = bevelBottom - panel.height() - 5;
    return {left, top};
}

// Applied in layers: address and connection, then lock, then admin. The admin layer only turns
// items off, so a non-admin never gets edit, delete, lock, control or upload.
PopupItems PopupEnabling(const PopupState& s) {
    PopupItems m;
    // With an address, the connection decides the commands on offer.
    if (s.address) {
        if (s.connected) {
            m.connectShowsDisconnect = true;
            m.controlEnabled = m.diagnosticsEnabled = m.contentEnabled = true;
            // Upload is withheld while a size warning stands.
            m.uploadEnabled = !s.sizeWarning;
        } else {
            m.recoveryVisible = s.recoveryTicked;
        }
        m.connectEnabled = true;
        m.lockEnabled = true;
    } else {
        m.lockEnabled = false;
    }
    if (s.locked) {
        if (s.lockStopsConnect) m.connectEnabled = false;
        m.editEnabled = m.deleteEnabled = false;
        m.lockShowsUnlock = true;
        m.recoveryVisible = false;
    } else {
        m.editEnabled = m.deleteEnabled = true;
        m.lockShowsUnlock = false;
    }
    if (!s.admin) {
        m.deleteEnabled = m.editEnabled = m.lockEnabled = false;
        m.controlEnabled = m.uploadEnabled = false;
    }
    // Recovery works only when it is shown and the user is an admin; a lock has already hidden it.
    m.recoveryEnabled = m.recoveryVisible && s.admin;
    return m;
}

// Two passes. The first sets enabling from address and connection state. The second, by link kind,
// sets visibility and texts and overrides some first-pass results: a connected serial display with
// a port shorter than two characters ends with selectFirstPort set and setPortText cleared.
LinkPanelView ComputeLinkPanel(const display& d, bool bridgeEnabled, int portCount,
                               const std::vector<std::string>& portList) {
    LinkPanelView v;
    v.bridgeChecked = d.ThroughServer;
    if (d.HasAddress) {
        v.thumbsUp = true;
        v.radiosEnabled = true;
        v.serialConnectEnabled = v.portEnabled = v.baudEnabled = true;
        v.ethernetConnectEnabled = v.ipEnabled = true;
        if (d.Connected) {
            v.connectedPictureVisible = true;
            v.bridgeVisible = bridgeEnabled;
            v.radiosEnabled = false;
            v.addressEnabled = false;
            v.disconnectVisible = true;
            v.commandButtonsVisible = true;
            v.commandButtonsEnabled = true;
            v.firmwareEnabled = !d.SizeWarning;
            if (d.IsSerial) {
                v.portEnabled = v.baudEnabled = false;
                v.setPortText = true;
                v.portText = d.SerialPort;
                v.serialConnectVisible = false;
                // Warns when the connected port is no longer in portList.
                if (std::find(portList.begin(), portList.end(), d.SerialPort) == portList.end())
                    v.portGoneWarning = "Serial port " + d.SerialPort + " no longer available.";
            } else {
                v.setIpText = v.setIpPortText = true;
                v.ipText = d.IPAddress;
                v.ipPortText = d.IPPort;
                v.ipEnabled = false;
                v.ethernetConnectVisible = false;
            }
        } else {
            v.disconnectedPictureVisible = true;
            v.addressEnabled = true;
            if (d.IsSerial) {
                // With no port to offer, the serial controls and connect are disabled and the
                // status says so.
                if (portCount < 1) {
                    v.status = "No serial ports available.";
                    v.portEnabled = v.baudEnabled = false;
                    v.serialConnectEnabled = false;
                } else {
                    v.portEnabled = v.baudEnabled = true;
                    v.serialConnectEnabled = true;
                }
                v.selectFirstPort = true;
                v.serialConnectVisible = true;
            } else {
                v.ipEnabled = true;
                v.ethernetConnectVisible = true;
            }
        }
    } else {
        v.addressEnabled = true;
        v.radiosEnabled = false;
        v.serialConnectEnabled = v.ethernetConnectEnabled = false;
        v.portEnabled = v.baudEnabled = v.ipEnabled = false;
        v.commandButtonsEnabled = v.firmwareEnabled = false;
    }
    // The link kind decides which half of the panel is shown. A connected display keeps its
    // connect button hidden: it cannot be connected twice.
    v.serialKind = d.IsSerial;
    // Without an address the link texts read "Not defined."; the controls keep what they show,
    // so that giving the address back restores the link from them.
    if (!d.HasAddress) {
        v.serialConnectVisible = d.IsSerial;
        v.ethernetConnectVisible = !d.IsSerial;
        // A baud shorter than two characters counts as unset, so the first baud item is selected.
        v.selectBaudItem1 = d.IsSerial && d.Baud.size() < 2;
    } else if (d.IsSerial) {
        v.serialConnectVisible = !d.Connected;
        v.ethernetConnectVisible = false;
        // The same two-character rule treats a shorter port as unset.
        if (d.SerialPort.size() < 2) {
            v.selectFirstPort = true;
            v.setPortText = false;
        } else {
            v.setPortText = true;
            v.portText = d.SerialPort;
            v.selectFirstPort = false;
        }
        if (d.Baud.size() < 2)
            v.selectBaudItem1 = true;
        else {
            v.setBaudText = true;
            v.baudText = d.Baud;
        }
    } else {
        v.ethernetConnectVisible = !d.Connected;
        v.serialConnectVisible = false;
        // IP texts of one character or none leave the fields as they are.
        if (d.IPAddress.size() > 1) {
            v.setIpText = true;
            v.ipText = d.IPAddress;
        }
        if (d.IPPort.size() > 1) {
            v.setIpPortText = true;
            v.ipPortText = d.IPPort;
        }
    }
    v.notesChecked = d.NotesShown;
    return v;
}

// Built once on first use; holds 52 entries, "0A" to "0Z" then "1A" to "1Z".
const std::vector<std::string>& DisplayAddresses() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l;
        for (char bank : {'0', '1'})
            for (char c = 'A'; c <= 'Z'; ++c) l.push_back(std::string{bank, c});
        return l;
    }();
    return list;
}
