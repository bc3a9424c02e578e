// The settings window: its controls hold the live settings that every subsystem reads.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <initializer_list>
#include <utility>
#include <vector>

#include "shell/colorbox.h"
#include "shell/settingsfields.h"
#include "shell/timage.h"

class TFormSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormSettings(QWidget* parent = nullptr);
    ~TFormSettings() override;

    // Read by the log for its time stamps and comment entries
    QCheckBox* CheckBoxMSinTimeStamp;
    QCheckBox* CheckBoxUSdateFormat;
    QCheckBox* CheckBoxSuppressTimeStamp;
    QCheckBox* CheckBoxUserCommentInline;
    // Visual tab: the I/O log colours
    TColorBox* ColorBoxCommandsIO;
    TColorBox* ColorBoxRepliesIO;
    TColorBox* ColorBoxInformationIO;
    TColorBox* ColorBoxErrorsIO;
    TColorBox* ColorBoxWarningsIO;
    // The other settings controls.
    QCheckBox* CheckBoxDoubleHeight;
    QCheckBox* CheckBoxFastLoad;
    QCheckBox* CheckBox2Ddl;
    QCheckBox* CheckBoxForce410;
    QCheckBox* CheckBoxICE;
    QCheckBox* CheckBoxSkipValidateFW;
    QCheckBox* CheckBoxSkipValidateMSG;
    QCheckBox* CheckBoxSkipValidateFont;
    QCheckBox* CheckBoxSkipValidateLoader;
    QCheckBox* CheckBoxDifferences;
    QCheckBox* CheckBoxConnectToUnavailable;
    QCheckBox* CheckBoxValConOnly;
    QCheckBox* CheckBoxStopUploadsOnError;
    QCheckBox* CheckBoxShowExcel;
    QCheckBox* CheckBoxExcelDetailed;
    QCheckBox* CheckBoxShowAddress;
    QCheckBox* CheckBoxShowName;
    QCheckBox* CheckBoxShowSerial;
    QCheckBox* CheckBoxOverlap;
    QCheckBox* CheckBoxShowWarning;
    QCheckBox* CheckBoxShowLock;
    QCheckBox* CheckBoxShowCommunications;
    QCheckBox* CheckBoxIconsShowAll;
    QCheckBox* CheckBoxIconsHideAll;
    QCheckBox* CheckBoxScrollThumbNail;
    QCheckBox* CheckBoxLockConnection;
    QCheckBox* CheckBoxEnableBridge;
    QCheckBox* CheckBoxDebugging;
    QCheckBox* CheckBoxThreadReplies;
    QLineEdit* EditMode;
    QLineEdit* EditLoaderBootDelay;
    QLineEdit* EditDisplayBootDelay;
    QLineEdit* EditAlarm;
    QLineEdit* EditSerialReadAttempts;
    QLineEdit* EditSerialReadDelay;
    QLineEdit* EditQSerialReadAttempts;
    QLineEdit* EditQSerialReadDelay;
    QLineEdit* EditBurnReadAttempts;
    QLineEdit* EditBurnReadDelay;
    QLineEdit* EditHighestCOMport;
    QLineEdit* EditIPtimeoutSecs;
    QLineEdit* EditIPreadDelay;
    QLineEdit* EditIPreadAttempts;
    QLineEdit* EditThumbDecay;
    QLineEdit* EditMessageTimerInterval;
    QComboBox* ComboBoxMaxQueues;
    QComboBox* ComboBoxLastAddress;
    QSlider* TrackBarTSinterval;
    TColorBox* ColorBoxText;
    TColorBox* ColorBoxTitle;

    // The window around them: icon, the six tabs, groups, explanations and buttons.
    TImage* ImageSettings32x32;
    QTabWidget* PageControlSettings;
    QWidget* TabSheetGeneral;
    QWidget* TabSheetSerial;
    QWidget* TabSheetEthernet;
    QWidget* TabSheetVisual;
    QWidget* TabSheetBridge;
    QWidget* TabSheetDevelopment;
    QGroupBox* GroupBoxIcons;
    QGroupBox* GroupBoxLogColours;
    QGroupBox* GroupBoxDevelopment;
    QPlainTextEdit* MemoReadAttempts;
    QPlainTextEdit* MemoReadDelays;
    QLabel* LabelIPreadWait;
    QPushButton* BitBtnSaveSettings;
    QPushButton* BitBtnExit;
    QPushButton* BitBtnFile;

    // True only while the window is fitted to its controls: the user cannot resize it.
    bool AllowResize = false;
    bool FormCanResize() const { return AllowResize; }

    // " Save Settings ": writes images/settings.txt; a failure is shown and changes nothing.
    void BitBtnSaveSettingsClick();
    // "Done ": the designer redraws its displays with the visual settings, then the window
    // closes.
    void BitBtnExitClick();
    void CheckBoxDifferencesClick();
    // Shared by the warning, lock and communications boxes.
    void CheckBoxShowWarningClick();
    void CheckBoxIconsShowAllClick();
    void CheckBoxIconsHideAllClick();
    void ComboBoxLastAddressChange();
    void EditThumbDecayChange();
    void EditThumbDecayExit();
    void EditMessageTimerIntervalChange();
    void ImageSettings32x32DblClick();
    void BitBtnFileClick();
    // Leaving a bounded field: a value beyond a bound becomes that bound.
    void BoundedFieldExit(QLineEdit* field);

    // How long a command waits for a display that stays silent before it is given up, in
    // milliseconds, as the read settings shown now make the link code wait.
    struct SilentReplyWaits {
        long long serial = 0;         // the general read settings
        long long quickValidate = 0;  // the Quick-Validate ones
        long long burn = 0;           // the burn ones, which stand in for the general ones
        long long ethernet = 0;       // the IP ones
    };
    SilentReplyWaits SilentWaits() const;
    // Writes those waits into the help on the serial and Ethernet pages.
    void ShowSilentWaits();

    // The numeric fields (digits only) and, of them, those clamped when left.
    std::vector<QLineEdit*> NumericFields;
    std::vector<std::pair<QLineEdit*, settingsfields::Bounds>> BoundedFields;

protected:
    // The numeric fields' key filter and their exit.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every way out of the window (Done, Escape, the close box) leaves the field being edited,
    // with that field's exit check, as moving to another control does.
    void done(int result) override;

private:
    // Sets the icon boxes in order; the handlers their changes trigger meanwhile do nothing.
    void SetIconBoxes(std::initializer_list<std::pair<QCheckBox*, bool>> boxes);
    bool iconsUpdating_ = false;
};

extern TFormSettings* FormSettings;
