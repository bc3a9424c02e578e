// The main window: owns the location's 256 display records and the designer canvas.
#pragma once

#include <QMainWindow>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <array>
#include <string>
#include <vector>

#include "locations/display.h"
#include "link/linkrules.h"

class QTimer;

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

    std::string SoundFileName = "Alarm.wav";
    std::string SoundFilePath = "Alarm.wav";

    // Controls other windows reach directly.
    QStatusBar* StatusBarMain;
    QTabWidget* PageControlAvailDisplays = nullptr;  // the display-type palette
    QPushButton* BitBtnAddDisplays = nullptr;
    QPushButton* BitBtnAdd2Location = nullptr;
    QLineEdit* EditLocation = nullptr;  // the location's title

    void FormCreate();

    // Canvas designer.
    int FirstFreeDisplaySlot();
    int AddDisplay(TImage* palettePicture);
    void DeleteDisplay(int slot);
    void DrawDisplay(int slot);
    void RedrawAllDisplays();
    void ResizeDisplayIcon(int slot);
    void UpdateDisplayHint(int slot);
    bool DisplaysOverlap(int i, int j);
    void DrawDisplayPicture(int width, int height);
    void PageControlAvailDisplaysChange();
    // Closes whichever in-window panel is open.
    void CloseDialogs();

    // Thread message mailbox: worker threads post, TimerThreadMessages logs the texts in order.
    linkrules::ThreadMailbox ThreadMessages;
    QTimer* TimerThreadMessages = nullptr;
    void StartThreadMessages();
    void TimerThreadMessagesTimer();
};

// The user confirmed closing the application; later close queries pass without prompts.
extern bool CloseConfirmed;

extern TFormKVR* FormKVR;
