#include "shell/unitsettings.h"

#include "shell/unitfixwin.h"

TFormSettings* FormSettings = nullptr;

namespace {
const std::vector<TColorBox::Item>& IOColours() {
    static const std::vector<TColorBox::Item> items = {
        {"Black", QColor(0, 0, 0)},          {"Aqua", QColor(0, 255, 255)},
        {"Blue", QColor(0, 0, 255)},         {"Bright Green", QColor(0, 255, 0)},
        {"Cream", QColor(255, 254, 163)},    {"Fuchsia", QColor(255, 0, 255)},
        {"Green", QColor(0, 128, 0)},        {"Light Blue", QColor(51, 153, 255)},
        {"Maroon", QColor(128, 0, 0)},       {"Purple", QColor(128, 0, 128)},
        {"Red", QColor(255, 0, 0)},          {"Teal", QColor(0, 128, 128)},
        {"Yellow", QColor(255, 255, 0)}};
    return items;
}
}  // namespace

TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Settings");
    CheckBoxMSinTimeStamp = new QCheckBox("Milliseconds in time stamp.", this);
    CheckBoxUSdateFormat = new QCheckBox("US date format.", this);
    CheckBoxSuppressTimeStamp = new QCheckBox("Suppress time stamp.", this);
    CheckBoxUserCommentInline = new QCheckBox("User comments in-line.", this);
    ColorBoxCommandsIO = new TColorBox(IOColours(), "Green", this);
    ColorBoxRepliesIO = new TColorBox(IOColours(), "Blue", this);
    ColorBoxInformationIO = new TColorBox(IOColours(), "Maroon", this);
    ColorBoxErrorsIO = new TColorBox(IOColours(), "Red", this);
    ColorBoxWarningsIO = new TColorBox(IOColours(), "Fuchsia", this);
    CheckBoxUSdateFormat->setChecked(true);
    CheckBoxDoubleHeight = new QCheckBox("Double-height lines.", this);
    CheckBoxDoubleHeight->setChecked(true);
    CheckBoxFastLoad = new QCheckBox("Fast up-load.", this);
    CheckBoxFastLoad->setChecked(false);
    CheckBox2Ddl = new QCheckBox("2-digit !dl command.", this);
    CheckBox2Ddl->setChecked(false);
    CheckBoxForce410 = new QCheckBox("", this);
    CheckBoxForce410->setChecked(false);
    CheckBoxICE = new QCheckBox("Show Recovery (emergency re-connect).", this);
    CheckBoxICE->setChecked(false);
    CheckBoxSkipValidateFW = new QCheckBox("", this);
    CheckBoxSkipValidateFW->setChecked(false);
    CheckBoxSkipValidateMSG = new QCheckBox("", this);
    CheckBoxSkipValidateMSG->setChecked(false);
    CheckBoxSkipValidateFont = new QCheckBox("", this);
    CheckBoxSkipValidateFont->setChecked(false);
    CheckBoxSkipValidateLoader = new QCheckBox("", this);
    CheckBoxSkipValidateLoader->setChecked(false);
    CheckBoxDifferences = new QCheckBox("Show size differences on connect.", this);
    CheckBoxDifferences->setChecked(true);
    CheckBoxConnectToUnavailable = new QCheckBox("Allow connection to unavailable display types.", this);
    CheckBoxConnectToUnavailable->setChecked(false);
    CheckBoxValConOnly = new QCheckBox("", this);
    CheckBoxValConOnly->setChecked(true);
    CheckBoxStopUploadsOnError = new QCheckBox("Stop Upload(s) on Error.", this);
    CheckBoxStopUploadsOnError->setChecked(false);
    CheckBoxUserCommentInline->setChecked(false);
    CheckBoxShowExcel = new QCheckBox("", this);
    CheckBoxShowExcel->setChecked(true);
    CheckBoxExcelDetailed = new QCheckBox("Include module filename in report.", this);
    CheckBoxExcelDetailed->setChecked(false);
    CheckBoxMSinTimeStamp->setChecked(false);
    CheckBoxShowAddress = new QCheckBox("", this);
    CheckBoxShowAddress->setChecked(true);
    CheckBoxShowName = new QCheckBox("", this);
    CheckBoxShowName->setChecked(true);
    CheckBoxShowSerial = new QCheckBox("", this);
    CheckBoxShowSerial->setChecked(true);
    CheckBoxOverlap = new QCheckBox("Allow displays to overlap.", this);
    CheckBoxOverlap->setChecked(false);
    CheckBoxShowWarning = new QCheckBox("", this);
    CheckBoxShowWarning->setChecked(true);
    CheckBoxShowLock = new QCheckBox("", this);
    CheckBoxShowLock->setChecked(true);
    CheckBoxShowCommunications = new QCheckBox("", this);
    CheckBoxShowCommunications->setChecked(true);
    CheckBoxIconsShowAll = new QCheckBox("", this);
    CheckBoxIconsShowAll->setChecked(false);
    CheckBoxIconsHideAll = new QCheckBox("", this);
    CheckBoxIconsHideAll->setChecked(false);
    CheckBoxScrollThumbNail = new QCheckBox("Show scroll thumbnail.", this);
    CheckBoxScrollThumbNail->setChecked(true);
    CheckBoxLockConnection = new QCheckBox("Lock stops connect/disconnect.", this);
    CheckBoxLockConnection->setChecked(false);
    CheckBoxEnableBridge = new QCheckBox("Enable Bridge-Server", this);
    CheckBoxEnableBridge->setChecked(false);
    CheckBoxSuppressTimeStamp->setChecked(false);
    CheckBoxDebugging = new QCheckBox("Debugging messages.", this);
    CheckBoxDebugging->setChecked(false);
    CheckBoxThreadReplies = new QCheckBox("Debugging messages - thread replies.", this);
    CheckBoxThreadReplies->setChecked(false);
    EditMode = new QLineEdit("5", this);
    EditLoaderBootDelay = new QLineEdit("3", this);
    EditDisplayBootDelay = new QLineEdit("60", this);
    EditAlarm = new QLineEdit("Alarm.WAV", this);
    EditSerialReadAttempts = new QLineEdit("1024", this);
    EditSerialReadDelay = new QLineEdit("25", this);
    EditQSerialReadAttempts = new QLineEdit("32", this);
    EditQSerialReadDelay = new QLineEdit("5", this);
    EditBurnReadAttempts = new QLineEdit("120", this);
    EditBurnReadDelay = new QLineEdit("4000", this);
    EditHighestCOMport = new QLineEdit("255", this);
    EditIPtimeoutSecs = new QLineEdit("3", this);
    EditIPreadDelay = new QLineEdit("250", this);
    EditIPreadAttempts = new QLineEdit("32", this);
    EditThumbDecay = new QLineEdit("2000", this);
    EditMessageTimerInterval = new QLineEdit("50", this);
    ComboBoxMaxQueues = new QComboBox(this);
    ComboBoxMaxQueues->addItems({"4", "3", "2", "1"});
    ComboBoxLastAddress = new QComboBox(this);
    ComboBoxLastAddress->addItem("1A");
    TrackBarTSinterval = new QSlider(Qt::Horizontal, this);
    TrackBarTSinterval->setRange(5, 2400);
    TrackBarTSinterval->setValue(5);
    ColorBoxText = new TColorBox({{"White", QColor(255, 255, 255)}, {"Light Blue", QColor(51, 153, 255)},
                                  {"Cream", QColor(255, 254, 163)}, {"Yellow", QColor(255, 255, 0)}},
                                 "Light Blue", this);
    ColorBoxTitle = new TColorBox({{"Black", QColor(0, 0, 0)}, {"Quillmoore Blue", QColor(0, 84, 160)}},
                                  "Quillmoore Blue", this);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormSettings::~TFormSettings() = default;
