// The main window: owns the location's 256 display records and the designer canvas.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/linkrules.h"
#include "locations/canvaslayout.h"
#include "locations/display.h"
#include "platform/portdiscovery.h"

class QAction;
class QButtonGroup;
class QDateEdit;
class QMenu;
class QSlider;
class QTimeEdit;
class TImage;
class IndividualUpload;
namespace modulefile {
class LineBuffer;
}

class TFormKVR : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormKVR(QWidget* parent = nullptr);
    ~TFormKVR() override;

    void FormCreate();
    void FormClose();
    void FormDestroy();
    bool FormCanResize() const { return AllowResize; }

    // --- Display records and the location's flags.
    std::array<display, MaxDisplays> Displays;
    int HighestDisplay = 0;
    int SelectedDisplay = -1;
    int ReportedWidth = 0;
    int ReportedHeight = 0;
    int ReportedLines = 0;
    bool LocationModified = false;
    bool DialogOpen = false;
    bool AdministratorMode = false;
    bool FirmwarePanelStale = false;
    bool LinkControlsUpdating = false;
    bool AllowResize = false;
    bool QuickValidateMode = false;
    bool LoaderModeActive = false;
    std::string SoundFileName = "Alarm.wav";
    std::string SoundFilePath = "Alarm.wav";
    // The selected display, or nullptr when none is selected.
    display* Selected();

    // --- Window layout. Every control, panel and display icon is a child of ClientArea, so
    // their positions are client coordinates below the menu bar.
    QStatusBar* StatusBarMain = nullptr;
    QWidget* ClientArea = nullptr;
    QFrame* BevelLocation = nullptr;  // the canvas area
    TImage* ImageBackground = nullptr;
    QScrollBar* ScrollBarDisplayV = nullptr;
    QScrollBar* ScrollBarDisplayH = nullptr;
    TImage* ImageThumb = nullptr;
    QLabel* LabelLocation = nullptr;
    QLineEdit* EditLocation = nullptr;               // the location's title
    QLabel* LabelAvailableDisplays = nullptr;        // caption of the palette
    TImage* ImageMaxDisplay = nullptr;               // picture beside it
    QTabWidget* PageControlAvailDisplays = nullptr;  // the display-type palette
    QLabel* LabelDisplayType = nullptr;              // palette: name of the selected type
    QLabel* LabelDisplaySize = nullptr;              // palette: its width x height
    QPushButton* BitBtnAddDisplays = nullptr;
    QPushButton* BitBtnAdd2Location = nullptr;
    QLabel* LabelCopy1 = nullptr;
    QLabel* LabelCopy2 = nullptr;
    QPushButton* BitBtnExit = nullptr;
    // Shows the current hint's long part: the status tip that Qt hands over is that part
    // already, kept whole even where it holds a "|".
    void ApplicationHint(const std::string& longHint);

    // --- Canvas designer: icons, dragging, scrolling and the thumbnail.
    int ScrollOffsetX = 0;
    int ScrollOffsetY = 0;
    QTimer* TimerThumbnail = nullptr;
    QTimer* TimerOncePerSecond = nullptr;  // content-line scrolling, every 500 ms
    QImage VirtualCanvas;                  // thumbnail of the whole scrollable canvas
    bool ThumbnailActive = false;
    // The thumbnail delay in force (ms), set from the settings window; 0 holds the thumbnail.
    int ThumbnailDelay = 2000;
    void SetThumbnailDelay(int ms);
    int CanvasToBevelScaleX = 10;
    int CanvasToBevelScaleY = 10;
    int CanvasToThumbScaleX = 10;
    int CanvasToThumbScaleY = 10;
    bool Dragging = false;
    bool DragInProgress = false;
    int DragStartX = 0;
    int DragStartY = 0;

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
    canvas::Rect BevelRect() const;
    canvas::Rect IconRect(int slot) const;  // an empty rectangle for a free slot
    void DisplayMouseDown(TImage* icon, Qt::MouseButton button, QPoint pos);
    void DisplayMouseMove(TImage* icon, QPoint pos);
    void DisplayMouseUp();
    void ToggleDisplayLock();
    void ScrollBarDisplayVChange(int position);
    void ScrollBarDisplayHChange(int position);
    void FormMouseWheelDown();
    void FormMouseWheelUp();
    void ScrollBarDisplayHScroll();
    void TimerThumbnailTimer();
    void TimerOncePerSecondTimer();
    void BitBtnAdd2LocationClick();
    void BitBtnAddDisplaysClick();
    // A click on the window's background closes an open panel.
    void FormClick();

    // --- In-window panels and administrator mode.
    QGroupBox* GroupBoxDisplay = nullptr;  // edit panel: name, address, link
    QLabel* LabelDisplayName = nullptr;
    QLineEdit* EditDisplayName = nullptr;
    QLabel* LabelDisplayAddress = nullptr;
    QComboBox* ComboBoxDisplayAddress = nullptr;
    // Refills the address drop-down with "0A" up to and including `last`.
    void FillAddressList(const std::string& last);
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
    std::array<QButtonGroup*, 4> RadioGroupLineColourItems{};  // ids 0 Red, 1 Green, 2 Amber
    std::array<QCheckBox*, 4> CheckBoxLineScroll{};
    QPushButton* BitBtnSendContent = nullptr;
    QPushButton* BitBtnClearDisplay = nullptr;
    QPushButton* ButtonDoneContent = nullptr;
    QGroupBox* GroupBoxSimpleDiagnostics = nullptr;
    QGroupBox* GroupBoxQuery = nullptr;
    QLabel* LabelStatus = nullptr;
    QPushButton* BitBtnQueryDisplay = nullptr;
    QPushButton* ButtonDignosticsDone = nullptr;
    // "Display Information": caption and value labels in pairs.
    QLabel *LabelSerialNoLabel = nullptr, *LabelSerialNumber = nullptr;
    QLabel *LabelPCBtypeLabel = nullptr, *LabelPCBtype = nullptr;
    QLabel *LabelFailedLEDsLabel = nullptr, *LabelFailedLEDs = nullptr;
    QLabel *LabelDisplayBrightLabel = nullptr, *LabelBrightness = nullptr;
    QLabel *LabelDisplayDateLabel = nullptr, *LabelDisplayDate = nullptr;
    QLabel *LabelDisplayTimeLabel = nullptr, *LabelDisplayTime = nullptr;
    QLabel *LabelDisplayFWLabel = nullptr, *LabelDisplayFW = nullptr;
    QLabel *LabelDisplayWidthLabel = nullptr, *LabelDisplayWidth = nullptr;
    QLabel *LabelDisplayHeightLabel = nullptr, *LabelDisplayHeight = nullptr;
    QLabel *LabelDisplayPLDLabel = nullptr, *LabelDisplayPLD = nullptr;
    QLabel *LabelDisplayLoaderLabel = nullptr, *LabelLoader = nullptr;
    std::array<QLabel*, 4> LabelDisplayFontLabel{};  // LabelDisplayFont1Label..4
    std::array<QLabel*, 4> LabelFont{};              // LabelFont1..4
    TImage* ImageSw2 = nullptr;                      // the switch bank
    std::array<TImage*, 8> ImageSWon{};              // ImageSW1on..ImageSW8on
    TImage* ImageWarningWidth = nullptr;
    TImage* ImageWarningHeight = nullptr;
    QGroupBox* GroupBoxControl = nullptr;
    QLabel* LabelControl = nullptr;  // "Display Control"
    QTimeEdit* DateTimePickerTime = nullptr;
    QPushButton* BitBtnSetTime = nullptr;
    QDateEdit* DateTimePickerDate = nullptr;
    QPushButton* BitBtnSetDate = nullptr;
    QPushButton* BitBtnNow = nullptr;
    std::array<QPushButton*, 7> BitBtnTP{};  // BitBtnTP0..BitBtnTP6
    QLabel* LabelBrightnessRequired = nullptr;
    QSlider* TrackBarBrightness = nullptr;
    QPushButton* BitBtnSetBrightness = nullptr;
    QPushButton* BitBtnLEDtest = nullptr;
    QPlainTextEdit* MemoLEDTest = nullptr;
    QLineEdit* EditCommand = nullptr;
    QPushButton* BitBtnSendCommand = nullptr;
    QPushButton* BitBtnTimeOut = nullptr;
    QPushButton* ButtonControlDone = nullptr;
    // Set after test patterns 1 to 6, cleared after pattern off: the display may still show one.
    unsigned char TestPatternFlag = 0;
    QGroupBox* GroupBoxFirmware = nullptr;
    QPushButton* ButtonFWdone = nullptr;
    QGroupBox* GroupBoxICE = nullptr;
    QLineEdit* EditSerialNumber = nullptr;
    QPushButton* ButtonICEdone = nullptr;

    void CreatePanels();
    // Closes whichever in-window panel is open.
    void CloseDialogs();
    void ShowEditDisplayPanel();
    // The Done button of the edit panel: thumbs up with an address, down without.
    void ShowDonePicture(bool thumbsUp);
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
    void BitBtnControlClick();
    void CheckBoxShowNotesClick();
    void EditDisplayNameChange();
    // Runs the unique-link check after a link field changed, unless it is left to the connect.
    void WarnOfDuplicateLink();
    void MenuAdminClick();
    void LabelLocationDblClick();
    // Switches administrator mode on or off, with its status text and log entry.
    void SetAdministratorMode(bool on);
    // Shows or hides the location-editing controls of administrator mode.
    void ShowAdministratorControls(bool on);

    // --- Link panel (part of the edit panel) and serial-port discovery.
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
    std::vector<std::string> SerialPortList;
    int SerialPortCount = 0;
    // Serial-port discovery, every second; tests point it at folders of their own.
    QTimer* TimerFindSerialPorts = nullptr;
    platform::PortFolders DiscoveryFolders;

    void RefreshCommControls();
    void RadioButtonSerialClick();
    void RadioButtonEthernetClick();
    void ComboBoxSerialPortChange();
    void ComboBoxSerialBaudChange();
    void EditIPaddressChange();
    void EditEthernetPortChange();
    void CheckBoxBridgeServerClick();
    void TimerFindSerialPortsTimer();

    // --- Connecting and disconnecting the selected display; worker threads' messages.
    // Thread message mailbox: worker threads post, TimerThreadMessages logs the texts in order.
    linkrules::ThreadMailbox ThreadMessages;
    QTimer* TimerThreadMessages = nullptr;

    bool ConnectDisplay();
    void BitBtnConnectSerialClick();
    void BitBtnConnectEthernetClick();
    void BitBtnDisconnectClick();
    void StartThreadMessages();
    void TimerThreadMessagesTimer();
    // The Development setting: a new pace for the mailbox; 0 (or less) stops draining it.
    void SetThreadMessageInterval(int ms);
    // Activity summary.
    void AddActivityRow(const std::string& text, int kind);
    // Set by the connect once the display answered both its identify and its size question.
    bool ConnectAnswered = false;
    // Quick Validate: every addressed display connected and disconnected in turn.
    QGroupBox* GroupBoxQuickValidate = nullptr;
    TImage* ImageQV = nullptr;
    QLabel* LabelQV = nullptr;
    void CreateQuickValidatePanel();
    void Validate1Click();

    // --- Status query (kvr_query.cpp).
    void CreateDiagnosticsPanel();
    void BitBtnQueryDisplayClick();
    bool GetConfigValue(const std::string& key, std::string& value, char terminator);

    // --- Text content and clear (kvr_content.cpp).
    void BitBtnSendContentClick();
    void BitBtnClearDisplayClick();

    // --- Control commands (kvr_control.cpp).
    void CreateControlPanel();
    void BitBtnSetTimeClick();
    void BitBtnSetDateClick();
    void BitBtnNowClick();
    void TrackBarBrightnessChange();
    void BitBtnSetBrightnessClick();
    void BitBtnTPClick(int n);  // BitBtnTP1Click..BitBtnTP6Click, and BitBtnTP0Click for 0
    void BitBtnTP0Click() { BitBtnTPClick(0); }
    void BitBtnTestPatternOffClick();
    void BitBtnLEDtestClick();
    void BitBtnTimeOutClick();
    void BitBtnSendCommandClick();
    void ButtonControlDoneClick();

    // --- Main menu and location commands (kvr_file.cpp).
    QMenu* MenuFile = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* MenuDevelopment = nullptr;
    QAction* FileNew = nullptr;
    QAction* FileOpen = nullptr;
    QAction* FileSave = nullptr;
    QAction* Close1 = nullptr;
    QAction* FileSettings = nullptr;
    QAction* Exit1 = nullptr;
    QAction* MenuAdmin = nullptr;
    QAction* ShowLog2 = nullptr;
    QAction* About1 = nullptr;
    QAction* ShowLog1 = nullptr;
    QAction* ShowQuery1 = nullptr;
    // Menu items a delete re-enables or disables.
    QAction* SequentialUpload1 = nullptr;
    QAction* Validate1 = nullptr;
    QAction* ActivitySummary1 = nullptr;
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

    // --- Individual upload, its transfer thread, display recovery (upload/kvr_upload.cpp).
    // Written by the transfer thread, read by TimerUploadBurn.
    std::atomic<bool> ThreadRunning{false};
    std::atomic<bool> TransferActive{false};
    std::atomic<bool> TransferSucceeded{false};
    std::atomic<int> LinePosition{0};
    int CurrentModule = 1;
    int ModuleStep = 0;
    bool RestartTiming = false;
    int64_t UploadStartTime = 0;  // on the platform clock, in milliseconds
    // The loaded module; every load makes a new one, so a running thread's copy never changes.
    std::shared_ptr<modulefile::LineBuffer> LineBuffer;
    std::unique_ptr<IndividualUpload> UploadThread;
    // The display an upload or recovery is bound to, from its start to its end (-1: none).
    int UploadTarget = -1;
    QTimer* TimerUploadBurn = nullptr;
    QCheckBox* CheckBoxFWapp = nullptr;
    QCheckBox* CheckBoxFWConfig = nullptr;
    QCheckBox* CheckBoxFWmessage = nullptr;
    QCheckBox* CheckBoxFWf1 = nullptr;
    QCheckBox* CheckBoxFWf2 = nullptr;
    QCheckBox* CheckBoxFWf3 = nullptr;
    QCheckBox* CheckBoxFWf4 = nullptr;
    QCheckBox* CheckBoxFWloader = nullptr;
    // The same boxes and their tick and cross pictures by module number (1 Application ..
    // 8 Loader; index 0 unused).
    std::array<QCheckBox*, 9> ModuleCheckBoxes{};
    std::array<TImage*, 9> ModuleTicks{};
    std::array<TImage*, 9> ModuleCrosses{};
    QPushButton* BitBtnUpload = nullptr;
    QProgressBar* ProgressBarLoad = nullptr;
    QLabel* LabelUploading = nullptr;
    QLabel* LabelElapsed = nullptr;
    QLabel* LabelEstTime = nullptr;
    QLabel* LabelDisplayDetails = nullptr;
    QCheckBox* CheckBoxSoundOnCompletion = nullptr;
    QPushButton* BitBtnICE = nullptr;

    void CreateUploadPanels();
    // The firmware panel's preparation (the popup's Upload Firmware and the edit panel's button).
    void ShowFirmwarePanel();
    void BitBtnUploadClick();
    bool CheckModules();
    bool LoadModule(const std::string& path, const std::string& shownName, int module);
    bool SendLoaderCommand(int module, char kind);
    // False when the return sequence could not be written (or the upload was ended meanwhile):
    // the display may still be in its loader.
    bool ReturnToApplicationMode(bool abort);
    bool StartUploadThread();
    void TimerUploadBurnTimer();
    void FinishUpload(bool abort);
    void ButtonFWdoneClick();
    void BitBtnICEClick();
    void ButtonICEdoneClick();
    void SequentialUpload1Click();
    void ActivitySummary1Click();
    // An upload or recovery holds the window to its display.
    bool UploadBusy() const { return UploadTarget >= 0; }
    // Ends a running transfer and its sequence at once (the window closes).
    void StopUpload();
    // A confirmed close during an individual upload: stops the transfer, returns the display to
    // its application, then ends the upload; the sequence still on the stack ends after its wait.
    void EndIndividualUploadForClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void LayOutWindow();
    void SetUploadLock(bool on);
    bool UploadCommand(bool waitReply, const std::string& frame, std::string* reply);
    // Waits processing events; false when the upload was ended meanwhile (the window closed).
    [[nodiscard]] bool UploadPause(int64_t ms);
    // The sequence that began when uploadRun_ was `run` may go on.
    bool UploadGoesOn(int run) const { return run == uploadRun_ && UploadBusy(); }
    void ShowUploadEnd(bool returned);
    std::string UploadDisplayText() const;
    bool uploadTickBusy_ = false;
    // Counts upload sequences ended from outside: a wait that finds it changed ends its sequence.
    int uploadRun_ = 0;
    bool uploadClosing_ = false;
    // Per module number: 'O' burnt, 'F' failed, 0 not attempted (this upload).
    std::array<char, 9> moduleOutcome_{};
    // Controls the upload disabled; a close may delete some of them meanwhile.
    std::vector<QPointer<QWidget>> lockedControls_;
    void FixClientSize();
    // Icons scroll under the controls around the canvas, never over them.
    void KeepControlsAboveIcons();
    void DrawThumbnail();
    void MoveAllIcons(int dx, int dy);
    // What the location file keeps of the display whose edit panel is open, as it was when the
    // panel opened: Done compares with it to tell whether the user changed the location.
    std::string editPanelKept_;
};

// "short|long": the short part is the tooltip, the long part goes to the status bar.
void SetHint(QWidget* widget, const std::string& hint);
// A hint given in its two parts, which may themselves hold a "|" (a name the user typed).
void SetHint(QWidget* widget, const canvas::Hint& hint);
// The same for a hint whose parts are file names: shown as the file system names them.
void SetPathHint(QWidget* widget, const canvas::Hint& hint);

// The user confirmed closing the application; later close queries pass without prompts.
extern bool CloseConfirmed;

extern TFormKVR* FormKVR;
