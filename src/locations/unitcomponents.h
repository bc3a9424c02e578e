// Hidden resource window: the pictures the main window draws with (sign tiles, status glyphs)
// and, later, the display popup menu.
#pragma once

#include <QAction>
#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <vector>

#include "locations/canvaspicture.h"

class TImage;

class TFormComponents : public QDialog {
    Q_OBJECT
public:
    explicit TFormComponents(QWidget* parent = nullptr);
    ~TFormComponents() override;

    // Tiles of a display picture.
    TImage* ImageTopLeft;
    TImage* ImageTopRight;
    TImage* ImageBottomLeft;
    TImage* ImageBottomRight;
    TImage* ImageTopCentre;
    TImage* ImageCentre;
    TImage* ImageLeftCentre;
    TImage* ImageRightCentre;
    // The picture last composed by TFormKVR::DrawDisplayPicture.
    TImage* ImageTheDisplay;

    // Status glyphs drawn on the icons.
    TImage* IconLock;
    TImage* IconWarningTriangle;
    TImage* IconCommsSerial;
    TImage* IconCommsEthernet;
    TImage* IconCommsConnected;
    TImage* IconCommsDisconnected;
    TImage* IconCommsBridge;

    // Pictures of the edit panel's Done button: an address was given, or not yet.
    TImage* ImageThumbsUp;
    TImage* ImageThumbsDown;
    // Pictures of the display popup menu's items, by index.
    std::vector<QIcon> ImageListPopup;

    canvas::DisplayTiles Tiles() const;
    // The display popup menu, attached to every icon.
    QMenu* PopupMenuDisplay = nullptr;
    QAction* PopupDelete = nullptr;
    QAction* PopupEdit = nullptr;
    QAction* PopupLock = nullptr;
    QAction* PopupConnect = nullptr;
    QAction* PopupControl = nullptr;
    QAction* PopupDiagnostics = nullptr;
    QAction* PopupContent = nullptr;
    QAction* PopupUploadFirmware = nullptr;
    QAction* PopupEmergency = nullptr;

    void CreatePopupMenu();
    void PopupMenuDisplayPopup();
    void PopupDeleteClick();
    void PopupLockClick();
    void PopupEditClick();
    void PopupConnectClick();
    void PopupControlClick();
    void PopupDiagnosticsClick();
    void PopupContentClick();
    void PopupUploadFirmwareClick();
    void PopupEmergencyClick();
};

extern TFormComponents* FormComponents;
