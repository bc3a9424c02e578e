// The main window: owns the location's 256 display records and the designer canvas.
#pragma once

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <array>
#include <string>
#include <vector>

#include "locations/display.h"

class QAction;
class QGroupBox;
class QMenu;
class TImage;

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
    // Palette labels and the composed display picture, shared with the display-type window.
    class QLabel* LabelDisplayType = nullptr;
    class QLabel* LabelDisplaySize = nullptr;
    TImage* ImageTheDisplay = nullptr;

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

    // Main menu and location commands (kvr_file.cpp).
    QMenu* MenuFile = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* MenuDevelopment = nullptr;
    QAction* FileNew = nullptr;
    QAction* FileOpen = nullptr;
    QAction* FileSave = nullptr;
    QAction* Close1 = nullptr;
    QAction* Validate1 = nullptr;
    QAction* SequentialUpload1 = nullptr;
    QAction* ActivitySummary1 = nullptr;
    QAction* FileSettings = nullptr;
    QAction* Exit1 = nullptr;
    QAction* MenuAdmin = nullptr;
    QAction* ShowLog2 = nullptr;
    QAction* About1 = nullptr;
    QAction* ShowLog1 = nullptr;
    QAction* ShowQuery1 = nullptr;
    QGroupBox* GroupBoxOpening = nullptr;  // "Opening location... please wait..."
    void CreateMainMenu();
    // Clears the location after the save and clear questions; false when the user kept it.
    bool FileNewClick(QObject* sender);
    void FileOpenClick();
    // Answers true only when the location was written to its file.
    bool FileSaveClick(QObject* sender);
    void FileSettingsClick();
    void Exit1Click();
    void BitBtnExitClick();
    void ShowLog1Click();
    void ShowLog2Click();
    void ShowQuery1Click();
    void About1Click();
    void EditLocationChange();
    void FormCloseQuery(bool& canClose);
    void BitBtnDisconnectClick();  // the link commands
};

// The user confirmed closing the application; later close queries pass without prompts.
extern bool CloseConfirmed;

extern TFormKVR* FormKVR;
