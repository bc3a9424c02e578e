// The main window: owns the location's 256 display records and the designer canvas.
#pragma once

#include <QMainWindow>
#include <QStatusBar>
#include <array>
#include <string>
#include <vector>

#include "locations/display.h"

class TFormKVR : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormKVR(QWidget* parent = nullptr);
    ~TFormKVR() override;

    std::array<display, MaxDisplays> Displays;
    int HighestDisplay = 0;
    int SelectedDisplay = -1;
    int ReportedWidth = 0;
    int ReportedHeight = 0;
    bool LocationModified = false;
    bool DialogOpen = false;
    bool AdministratorMode = false;
    bool FirmwarePanelStale = false;
    bool LinkControlsUpdating = false;
    int ScrollOffsetX = 0;
    int ScrollOffsetY = 0;
    std::vector<std::string> SerialPortList;
    bool AllowResize = false;
    bool QuickValidateMode = false;
    bool LoaderModeActive = false;

    QStatusBar* StatusBarMain;

    void FormCreate();
};

// The user confirmed closing the application; later close queries pass without prompts.
extern bool CloseConfirmed;

extern TFormKVR* FormKVR;
