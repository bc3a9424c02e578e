// The main window: owns the location's 256 display records and the designer canvas.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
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
    void ToggleDisplayLock(int slot);
    // Closes whichever in-window panel is open.
    void CloseDialogs();

    // In-window panels and administrator mode.
    QFrame* BevelLocation = nullptr;
    QLabel* LabelLocation = nullptr;
    QGroupBox* GroupBoxDisplay = nullptr;  // edit panel: name, address, link
    QLabel* LabelDisplayName = nullptr;
    QLineEdit* EditDisplayName = nullptr;
    QLabel* LabelDisplayAddress = nullptr;
    QComboBox* ComboBoxDisplayAddress = nullptr;
    QRadioButton* RadioButtonSerial = nullptr;
    TImage* ImageSerial = nullptr;
    QRadioButton* RadioButtonEthernet = nullptr;
    TImage* ImageEthernet = nullptr;
    QLabel* LabelSerialPort = nullptr;
    QComboBox* ComboBoxSerialPort = nullptr;
    QLabel* LabelSerialBaud = nullptr;
    QComboBox* ComboBoxSerialBaud = nullptr;
    QLabel* LabelAddress = nullptr;
    QLineEdit* EditIPaddress = nullptr;
    QLabel* LabelEthernetPort = nullptr;
    QLineEdit* EditEthernetPort = nullptr;
    QPushButton* BitBtnConnectSerial = nullptr;
    QPushButton* BitBtnConnectEthernet = nullptr;
    QPushButton* BitBtnDisconnect = nullptr;
    TImage* ImageConnect = nullptr;
    TImage* ImageDisconnect = nullptr;
    QCheckBox* CheckBoxBridgeServer = nullptr;
    TImage* ImageBridgeServer = nullptr;
    QCheckBox* CheckBoxShowNotes = nullptr;
    QPlainTextEdit* MemoNotes = nullptr;
    QPushButton* BitBtnControl = nullptr;
    QPushButton* BitBtnFirmWare = nullptr;
    QPushButton* BitBtnContent = nullptr;
    QPushButton* BitBtnDiagnostics = nullptr;
    QPushButton* BitBtnEditDone = nullptr;
    QGroupBox* GroupBoxContent = nullptr;
    std::array<QLabel*, 4> LabelLine{};
    std::array<QComboBox*, 4> ComboBoxLineJust{};
    std::array<QLineEdit*, 4> EditLine{};
    std::array<QGroupBox*, 4> RadioGroupLineColour{};
    std::array<QCheckBox*, 4> CheckBoxLineScroll{};
    QPushButton* ButtonDoneContent = nullptr;
    QGroupBox* GroupBoxSimpleDiagnostics = nullptr;
    QGroupBox* GroupBoxQuery = nullptr;
    QLabel* LabelStatus = nullptr;
    QPushButton* ButtonDignosticsDone = nullptr;
    QGroupBox* GroupBoxControl = nullptr;
    QPushButton* ButtonControlDone = nullptr;
    QGroupBox* GroupBoxFirmware = nullptr;
    QPushButton* ButtonFWdone = nullptr;
    QGroupBox* GroupBoxICE = nullptr;
    QLineEdit* EditSerialNumber = nullptr;
    QPushButton* ButtonICEdone = nullptr;
    int SerialPortCount = 0;

    void CreatePanels();
    void ShowEditDisplayPanel();
    void ShowContentPanel();
    void ShowDiagnosticsPanel();
    void ShowControlPanel();
    void ShowRecoveryPanel();
    // Moves a panel next to the selected display's icon, inside the bevel.
    void PlacePanelAtIcon(QWidget* panel);
    void ComboBoxDisplayAddressChange();
    void BitBtnEditDoneClick();
    void BitBtnDiagnosticsClick();
    void BitBtnContentClick();
    void BitBtnFirmWareClick();
    void CheckBoxBridgeServerClick();
    void CheckBoxShowNotesClick();
    void MenuAdminClick();
    void LabelLocationDblClick();
    // Switches administrator mode on or off, with its status text and log entry.
    void SetAdministratorMode(bool on);
    // Link panel.
    void RefreshCommControls();
    void RadioButtonSerialClick();
    void RadioButtonEthernetClick();
    void ComboBoxSerialPortChange();
    void ComboBoxSerialBaudChange();
    void EditIPaddressChange();
    void EditEthernetPortChange();
    void EditDisplayNameChange();
    // The selected display, or nullptr when none is selected.
    display* Selected();
};

// The user confirmed closing the application; later close queries pass without prompts.
extern bool CloseConfirmed;

extern TFormKVR* FormKVR;
