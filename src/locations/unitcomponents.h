#pragma once

#include <QAction>
#include <QDialog>
#include <QMenu>

class TFormComponents : public QDialog {
    Q_OBJECT
public:
    explicit TFormComponents(QWidget* parent = nullptr);
    ~TFormComponents() override;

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
