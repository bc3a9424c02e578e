/*
 * Runs the main window of an LED display manager: a fixed-size window with a left pane (location
 * name, palette of display types, buttons) and a canvas framed by a bevel with two scroll bars, on
 * which each display added to the location is a TImage icon held in a fixed array of slots. Icons
 * are placed from the palette, drawn with title, link state and content lines, dragged, locked and
 * deleted through the slot methods, all of which share Displays, HighestDisplay, SelectedDisplay
 * and the scroll offsets. Scrolling moves every icon, so an icon's canvas position is its widget
 * position plus ScrollOffsetX/Y; while a bar is used, a thumbnail of the whole canvas briefly
 * replaces the lower pane buttons. The constructor builds every widget before FormCreate, which
 * clears the slots and applies stored settings.
 */
#include "locations/unitkvrmain.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusTipEvent>
#include <QWheelEvent>
#include <algorithm>

#include "link/unitcomms.h"
#include "link/unitquery.h"
#include "locations/canvaspicture.h"
#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "platform/prompter.h"
#include "platform/sockets.h"
#include "platform/text.h"
#include "shell/settingsstore.h"
#include "shell/timage.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "upload/modulefile.h"
#include "upload/threadindividualupload.h"
#include "upload/unitactivitysummary.h"

// Set by the constructor; the other windows reach the main window through it.
TFormKVR* FormKVR = nullptr;
// Reset to false by FormCreate.
bool CloseConfirmed = false;

namespace {

using canvas::BevelHeight, canvas::BevelLeft, canvas::BevelTop, canvas::BevelWidth;
using canvas::ScrollMaxH, canvas::ScrollMaxV;
// Width of the vertical bar and height of the horizontal one; the left pane's height and the fixed
// client size both include it.
constexpr int ScrollBarThickness = 17;
// Size of the scrolling thumbnail, which also fixes the size of its picture.
constexpr int ThumbWidth = 223, ThumbHeight = 153;
// Fill of the virtual canvas where no icon lies, as seen in the thumbnail.
const QColor VirtualCanvasColour(0xCE, 0xE2, 0xCE);
// Text on the icons: the picture canvas's 8-point font at 96 pixels per inch.
constexpr int IconFontPixels = 11;

// A missing settings check box counts as unticked, so features it governs stay off until the
// settings window exists.
bool Ticked(QCheckBox* box) {
    return box && box->isChecked();
}

// With no colour box the given default is used, so icons can be drawn before the settings window
// exists.
QColor SettingColour(TColorBox* box, const QColor& fallback) {
    return box ? box->Selected() : fallback;
}

// Content-line colours are protocol numbers (0x00BBGGRR); the three a display can show are drawn
// as lit LEDs rather than as the plain screen colours.
QColor LineColourOnFace(int colour) {
    // The three LED colours map to fixed bright colours; any other value is split by bytes, e.g.
    // 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
    switch (colour) {
        case ColourRed:
            return QColor(255, 48, 32);
        case ColourGreen:
            return QColor(48, 232, 72);
        case ColourYellow:
            return QColor(255, 196, 0);
        default:
            return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
}

// Text with its top left at (x, y), clipped to a rectangle unless that is empty.
void TextAt(QPainter& p, int x, int y, const QRect& clip, const std::string& text) {
    // Saved and restored so the clip never carries over to the next text drawn with the same
    // painter.
    p.save();
    if (!clip.isNull()) p.setClipRect(clip);
    // The 4096 by 256 box only anchors the text at the top left; cutting it off is left to the
    // clip rectangle.
    p.drawText(QRect(x, y, 4096, 256), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, L1(text));
    p.restore();
}

void LogInformation(const std::string& text) {
    // Nothing is logged until the log window exists.
    if (FormLog) FormLog->AddToLog(true, 0, "INFORMATION", text, true, true);
}

}  // namespace

// The combined hint string is handed to canvas::ShortHint and canvas::LongHint, the first giving
// the tooltip and the second the status-bar text.
void SetHint(QWidget* widget, const std::string& hint) {
    SetHint(widget, canvas::Hint{canvas::ShortHint(hint), canvas::LongHint(hint)});
}

void SetHint(QWidget* widget, const canvas::Hint& hint) {
    widget->setToolTip(L1(hint.Short));
    widget->setStatusTip(L1(hint.Long));
}

// Like SetHint but converted with PathQ, for hints that hold file paths.
void SetPathHint(QWidget* widget, const canvas::Hint& hint) {
    widget->setToolTip(PathQ(hint.Short));
    widget->setStatusTip(PathQ(hint.Long));
}

TFormKVR::TFormKVR(QWidget* parent) : QMainWindow(parent) {
    // The main window is created through the application: its global is set while its own
    // constructor and creation handler run.
    FormKVR = this;
    setWindowTitle("Kavera 1.02.01");  // the design-time caption; default.dat's TITLE replaces it
    setWindowIcon(QIcon(":/pictures/kavera_64.png"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    StatusBarMain = new QStatusBar(this);
    setStatusBar(StatusBarMain);
    LayOutWindow();
    CreatePanels();
    CreateMainMenu();
    CreateQuickValidatePanel();

    // Not started here: a scroll-bar action starts it and its timeout hides the thumbnail again.
    TimerThumbnail = new QTimer(this);
    connect(TimerThumbnail, &QTimer::timeout, this, &TFormKVR::TimerThumbnailTimer);
    // Fires every 500 ms; each tick advances every content line that is scrolling.
    TimerOncePerSecond = new QTimer(this);
    TimerOncePerSecond->setInterval(500);
    connect(TimerOncePerSecond, &QTimer::timeout, this, &TFormKVR::TimerOncePerSecondTimer);
    TimerOncePerSecond->start();

    // The thumbnail's canvas covers everything the scroll bars can reach.
    VirtualCanvas = QImage(ScrollMaxH + BevelWidth, ScrollMaxV + BevelHeight, QImage::Format_RGB32);
    VirtualCanvas.fill(VirtualCanvasColour);
    // The four scale factors are worked out once from the fixed virtual-canvas, bevel and
    // thumbnail sizes and kept for DrawThumbnail.
    auto scales = canvas::ComputeThumbScales(VirtualCanvas.width(), VirtualCanvas.height(),
                                             BevelWidth, BevelHeight, ThumbWidth, ThumbHeight);
    CanvasToBevelScaleX = scales.canvasToBevelX;
    CanvasToBevelScaleY = scales.canvasToBevelY;
    CanvasToThumbScaleX = scales.canvasToThumbX;
    CanvasToThumbScaleY = scales.canvasToThumbY;

    // AllowResize is true only while the window fix-up and the fixed client size are applied.
    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    FixClientSize();
    AllowResize = false;
    StartThreadMessages();
    // Runs last because it deletes every slot and touches menu items and panels built above.
    FormCreate();
}

TFormKVR::~TFormKVR() {
    FormDestroy();
}

void TFormKVR::LayOutWindow() {
    ClientArea = new QWidget(this);
    setCentralWidget(ClientArea);

    // Stretched over the bevel's rectangle; a click on it, which lands on no icon, closes any open
    // dialog.
    ImageBackground = new TImage(ClientArea);
    ImageBackground->Stretch = true;
    ImageBackground->setGeometry(BevelLeft, BevelTop, BevelWidth, BevelHeight);
    ImageBackground->SetPicture(QImage(":/pictures/canvas_background.png"));
    connect(ImageBackground, &TImage::Clicked, this, &TFormKVR::FormClick);
    // The sunken frame ignores the mouse so clicks pass through to the background and icons under
    // it.
    BevelLocation = new QFrame(ClientArea);
    BevelLocation->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    BevelLocation->setGeometry(BevelLeft, BevelTop, BevelWidth, BevelHeight);
    BevelLocation->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The vertical bar sits just right of the bevel and the horizontal one just below it, so the
    // client area can end at their far edges.
    ScrollBarDisplayV = new QScrollBar(Qt::Vertical, ClientArea);
    ScrollBarDisplayV->setGeometry(BevelLeft + BevelWidth, BevelTop, ScrollBarThickness,
                                   BevelHeight);
    ScrollBarDisplayH = new QScrollBar(Qt::Horizontal, ClientArea);
    ScrollBarDisplayH->setGeometry(BevelLeft, BevelTop + BevelHeight, BevelWidth,
                                   ScrollBarThickness);
    // Both bars run from 0 to their canvas maximum with the same steps, and both start the
    // thumbnail through ScrollBarDisplayHScroll.
    for (auto [bar, max] :
         {std::pair{ScrollBarDisplayV, ScrollMaxV}, {ScrollBarDisplayH, ScrollMaxH}}) {
        bar->setRange(0, max);
        bar->setSingleStep(5);
        bar->setPageStep(20);
        // Queued: the bar's action comes before its new position is applied.
        connect(bar, &QScrollBar::actionTriggered, this, &TFormKVR::ScrollBarDisplayHScroll,
                Qt::QueuedConnection);
    }
    // Position changes move the icons; actions only drive the thumbnail.
    connect(ScrollBarDisplayV, &QScrollBar::valueChanged, this, &TFormKVR::ScrollBarDisplayVChange);
    connect(ScrollBarDisplayH, &QScrollBar::valueChanged, this, &TFormKVR::ScrollBarDisplayHChange);

    // Left of the canvas: location, palette of display types, buttons. One opaque pane, so that
    // icons scrolled left pass beneath it.
    auto* pane = new QWidget(ClientArea);
    pane->setObjectName("PaneLeft");
    pane->setAutoFillBackground(true);
    // The pane reaches down past the horizontal bar, so icons scrolled left are hidden under it to
    // the bottom of the client area.
    pane->setGeometry(0, 0, BevelLeft, BevelTop + BevelHeight + ScrollBarThickness);
    LabelLocation = new QLabel("Location:", pane);
    LabelLocation->setTextFormat(Qt::PlainText);
    LabelLocation->setGeometry(8, 9, 60, 20);
    EditLocation = new QLineEdit("Enter Location Name", pane);
    EditLocation->setGeometry(70, 8, 234, 24);
    SetHint(EditLocation, "Location|Location name.");

    ImageMaxDisplay = new TImage(pane);
    ImageMaxDisplay->setGeometry(8, 40, 32, 32);
    ImageMaxDisplay->SetPicture(QImage(":/pictures/kavera_32.png"));
    LabelAvailableDisplays = new QLabel("Available displays:", pane);
    LabelAvailableDisplays->setTextFormat(Qt::PlainText);
    LabelAvailableDisplays->setGeometry(46, 47, 250, 18);
    PageControlAvailDisplays = new QTabWidget(pane);
    PageControlAvailDisplays->setGeometry(8, 78, 296, 278);
    PageControlAvailDisplays->setUsesScrollButtons(true);
    // Any change of page, including the first page added, updates the selected type and the
    // controls shown on the page.
    connect(PageControlAvailDisplays, &QTabWidget::currentChanged, this,
            [this](int) { PageControlAvailDisplaysChange(); });
    // These three start on the tab widget, hidden; the page-change handler moves them onto
    // whichever page is current and shows them.
    LabelDisplayType = new QLabel(PageControlAvailDisplays);
    LabelDisplayType->setTextFormat(Qt::PlainText);
    LabelDisplaySize = new QLabel(PageControlAvailDisplays);
    LabelDisplaySize->setTextFormat(Qt::PlainText);
    BitBtnAdd2Location = new QPushButton("Add to Location", PageControlAvailDisplays);
    SetHint(BitBtnAdd2Location, "Add display|Add a display of this type to the location.");
    connect(BitBtnAdd2Location, &QPushButton::clicked, this, &TFormKVR::BitBtnAdd2LocationClick);
    for (QWidget* w :
         {(QWidget*)LabelDisplayType, (QWidget*)LabelDisplaySize, (QWidget*)BitBtnAdd2Location})
        w->hide();

    BitBtnAddDisplays = new QPushButton("Display Types", pane);
    BitBtnAddDisplays->setGeometry(8, 366, 296, 30);
    SetHint(BitBtnAddDisplays,
            "Display types|Define the types of display available at this location.");
    connect(BitBtnAddDisplays, &QPushButton::clicked, this, &TFormKVR::BitBtnAddDisplaysClick);
    BitBtnExit = new QPushButton("Exit", pane);
    BitBtnExit->setGeometry(8, 402, 296, 30);
    SetHint(BitBtnExit, "Exit|Close Kavera.");
    connect(BitBtnExit, &QPushButton::clicked, this, &QWidget::close);
    LabelCopy1 = new QLabel("Kavera", pane);
    LabelCopy1->setGeometry(8, 470, 296, 18);
    LabelCopy1->setAlignment(Qt::AlignCenter);
    LabelCopy2 = new QLabel("LED display fleet manager", pane);
    LabelCopy2->setGeometry(8, 490, 296, 18);
    LabelCopy2->setAlignment(Qt::AlignCenter);

    ImageThumb = new TImage(pane);
    // Centred in the pane from y 362, the thumbnail covers the two lower buttons and both labels,
    // which are hidden while it shows.
    ImageThumb->setGeometry((BevelLeft - ThumbWidth) / 2, 362, ThumbWidth, ThumbHeight);
    // Allocated once at the thumbnail size; DrawThumbnail paints into it in place.
    ImageThumb->Picture = QImage(ThumbWidth, ThumbHeight, QImage::Format_RGB32);
    ImageThumb->hide();
}

// The client area ends at the right of the vertical bar and the bottom of the horizontal one;
// the window is then fixed at that size with the menu and status bars around it.
void TFormKVR::FixClientSize() {
    ClientArea->setFixedSize(ScrollBarDisplayV->x() + ScrollBarDisplayV->width(),
                             ScrollBarDisplayH->y() + ScrollBarDisplayH->height());
    // With the client area fixed, the layout pins the whole window, menu and status bars included,
    // to that size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
}

// Icons are created later as children of the client area and so stack above the pane and bars;
// raising these afterwards keeps icons beneath them.
void TFormKVR::KeepControlsAboveIcons() {
    if (auto* pane = ClientArea->findChild<QWidget*>("PaneLeft", Qt::FindDirectChildrenOnly))
        pane->raise();
    ScrollBarDisplayV->raise();
    ScrollBarDisplayH->raise();
}

namespace {

// The long hints of every other window (the log window's buttons, the display-type window) are
// shown in the main window's status bar: Qt gives a status tip only to the tip's own window.
class HintRouter : public QObject {
public:
    // Parented to the main window so it is destroyed with it; the object name lets FormCreate see
    // that one is already installed.
    explicit HintRouter(TFormKVR* main) : QObject(main), main_(main) {
        setObjectName("HintRouter");
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Always returns false, so every status-tip event still goes on to its normal handling.
        if (event->type() != QEvent::StatusTip || !watched->isWidgetType()) return false;
        // The main window's own controls reach its status bar without help.
        if (static_cast<QWidget*>(watched)->window() == main_) return false;
        // As shown bytes: a module file's path in the type window keeps its own characters.
        main_->ApplicationHint(ShownBytes(static_cast<QStatusTipEvent*>(event)->tip()));
        return false;
    }

private:
    TFormKVR* main_;
};

}  // namespace

void TFormKVR::FormCreate() {
    // Hints of every window go to this window's status bar, under any application object.
    if (!findChild<QObject*>("HintRouter", Qt::FindDirectChildrenOnly))
        QCoreApplication::instance()->installEventFilter(new HintRouter(this));
    // Deleting each slot clears every display field whether or not an icon exists, and leaves the
    // upload and validate items disabled.
    for (int i = 0; i < MaxDisplays; ++i) DeleteDisplay(i);
    HighestDisplay = 0;
    CloseConfirmed = false;
    DialogOpen = false;
    FirmwarePanelStale = false;
    TestPatternFlag = 0;
    AdministratorMode = false;
    ApplySettings(*this);
    // default.dat may switch administrator mode on as if the user had chosen it.
    const bool admin = AdministratorMode;
    // The mode is cleared and the administrator controls hidden first, so a stored setting turns
    // it on through the same path as a user choice.
    AdministratorMode = false;
    ShowAdministratorControls(false);
    if (admin) {
        if (MenuAdmin) MenuAdmin->setEnabled(true);
        SetAdministratorMode(true);
    }
}

void TFormKVR::FormClick() {
    if (DialogOpen) CloseDialogs();
}

// Clicks that no control took end up here; only those on the window's own background count,
// not those on a panel or a label.
void TFormKVR::mouseReleaseEvent(QMouseEvent* event) {
    // childAt returns the topmost child under the cursor; the click counts when it hits nothing,
    // the client area itself or the left pane.
    QWidget* hit = childAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton &&
        (!hit || hit == ClientArea || hit->objectName() == "PaneLeft"))
        FormClick();
    // The event is passed on whether or not it counted as a form click.
    QMainWindow::mouseReleaseEvent(event);
}

// FormClose runs only when the base handler leaves the close accepted.
void TFormKVR::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) FormClose();
}

void TFormKVR::FormClose() {
    // No transfer outlives the window, and no display is left in its loader.
    EndIndividualUploadForClose();
    StopUpload();
    // Icons are deleted at once here, unlike DeleteDisplay, which defers it.
    for (auto& d : Displays) {
        delete d.Icon;
        d.Icon = nullptr;
    }
    // A failed socket cleanup is written to the log, to the I/O log as an error, and with its
    // socket error code.
    if (!platform::SocketsCleanup()) {
        FormLog->AddToLog(true, 0, "ERROR", "WSACleanup Error.", true, true);
        FormIOLog->AddError("WSACleanup Error.");
        FormLog->LogSocketError(platform::SocketLastError());
    }
}

// Stops any upload again, then drops the serial port list and the virtual canvas's pixels.
void TFormKVR::FormDestroy() {
    StopUpload();
    SerialPortList.clear();
    VirtualCanvas = QImage();
}

// In client-area coordinates, the same coordinates icons use, as both are children of the client
// area.
canvas::Rect TFormKVR::BevelRect() const {
    return {BevelLocation->x(), BevelLocation->y(), BevelLocation->width(),
            BevelLocation->height()};
}

// An empty slot gives an empty rectangle; callers pass a slot within range.
canvas::Rect TFormKVR::IconRect(int slot) const {
    const TImage* icon = Displays[slot].Icon;
    if (!icon) return {};
    return {icon->x(), icon->y(), icon->width(), icon->height()};
}

// ---- Slots ----

int TFormKVR::FirstFreeDisplaySlot() {
    // Returns the lowest empty slot and raises HighestDisplay to it; e.g. with slots 0 and 1 in
    // use and HighestDisplay 1, it returns 2 and HighestDisplay becomes 2. With every slot taken
    // it returns -1.
    for (int i = 0; i < MaxDisplays; ++i) {
        if (Displays[i].Icon) continue;
        HighestDisplay = std::max(HighestDisplay, i);
        return i;
    }
    return -1;
}

int TFormKVR::AddDisplay(TImage* palettePicture) {
    // A missing palette image or an empty picture adds nothing.
    if (!palettePicture || palettePicture->Picture.isNull()) return -1;
    const int s = FirstFreeDisplaySlot();
    if (s < 0) return -1;
    const QImage& picture = palettePicture->Picture;

    // One rectangle for each slot up to HighestDisplay, the new slot included; empty slots keep
    // empty rectangles, and PlaceIcon picks a point for slot s from the bevel and these.
    canvas::SlotRects used(HighestDisplay + 1);
    for (int j = 0; j <= HighestDisplay; ++j)
        if (Displays[j].Icon) used[j] = IconRect(j);
    canvas::Point at =
        canvas::PlaceIcon(BevelRect(), picture.width(), picture.height(), used, HighestDisplay, s);

    auto* icon = new TImage(ClientArea);
    icon->Transparent = true;
    // Stored premultiplied so DrawDisplay finds the format it expects and does not reallocate.
    icon->SetPicture(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    icon->move(at.x, at.y);
    // The display popup menu is attached here once it exists.
    SetHint(icon, "right-click to edit|Right-click to edit.");
    // Each handler captures its own icon, so presses and moves are matched to a slot by icon
    // pointer.
    connect(icon, &TImage::MouseDown, this,
            [this, icon](Qt::MouseButton b, QPoint pos, Qt::KeyboardModifiers) {
                DisplayMouseDown(icon, b, pos);
            });
    connect(icon, &TImage::MouseMove, this,
            [this, icon](Qt::MouseButtons, QPoint pos, Qt::KeyboardModifiers) {
                DisplayMouseMove(icon, pos);
            });
    connect(icon, &TImage::MouseUp, this, [this] { DisplayMouseUp(); });
    // The lock toggled is the double-clicked display's: while an upload keeps the selection on
    // its own display, a double-click on another icon changes nothing.
    connect(icon, &TImage::DoubleClicked, this, [this, icon] {
        if (const display* d = Selected(); d && d->Icon == icon) ToggleDisplayLock();
    });
    icon->show();
    KeepControlsAboveIcons();

    display& d = Displays[s];
    d.Icon = icon;
    d.TypePicture = palettePicture;
    // The type is whichever palette entry is selected; size fields are taken only for an index
    // within range.
    d.TypeIndex = FormDefine ? FormDefine->SelectedPaletteType : -1;
    if (d.TypeIndex >= 0 && d.TypeIndex < MaxDisplayTypes)
        TakeTypeSize(d, FormDefine->DisplayTypes[d.TypeIndex]);
    d.Name.clear();
    d.Address.clear();
    d.SerialNumber.clear();
    d.IPAddress.clear();
    d.IPPort.clear();
    d.SerialPort.clear();
    d.Baud.clear();
    d.BoardType = -1;
    d.HasAddress = d.Locked = d.IsSerial = d.Connected = false;
    d.ThroughServer = d.NotesShown = d.ContentShown = false;
    // Four default content lines; a scroll position of -1 marks a line that does not scroll, which
    // the periodic timer skips.
    d.ContentLines = {"Line one.", "Line two.", "Line three.", "Line four."};
    d.ShownLines = {"Line one", "Line two", "Line three", "Line four"};
    d.ScrollPos = {-1, -1, -1, -1};
    d.LineColour = {ColourRed, ColourRed, ColourRed, ColourRed};

    const std::string text = "Display " + std::to_string(s) + " added to Location.";
    StatusBarMain->showMessage(L1(text));
    LogInformation(text);
    return s;
}

void TFormKVR::DeleteDisplay(int slot) {
    // Slots outside the array are ignored.
    if (slot < 0 || slot >= MaxDisplays) return;
    display& d = Displays[slot];
    if (d.Icon) {
        const std::string text = "Display " + std::to_string(slot) + " deleted from Location.";
        StatusBarMain->showMessage(L1(text));
        LogInformation(text);
        if (FormIOLog) FormIOLog->AddInformation(text);
        // Deferred: a delete from the icon's popup menu runs inside the icon's own event.
        d.Icon->hide();
        d.Icon->deleteLater();
    }
    // A connected display gives up its share of the link; others on the same port keep theirs.
    if (d.Connected && FormComms) FormComms->ReleaseDisplayLink(slot);
    // Content lines, scroll positions, colours, socket slot, colour kind, notes and the reported
    // sizes survive, as a new display sets them itself.
    d.Name.clear();
    d.Address.clear();
    d.SerialNumber.clear();
    d.BoardType = -1;
    d.Icon = nullptr;
    d.TypePicture = nullptr;
    d.TypeIndex = -1;
    d.Locked = d.HasAddress = d.SizeWarning = d.ContentShown = false;
    d.Lines = d.Height = d.Width = 0;
    d.IPAddress.clear();
    d.IPPort.clear();
    d.IsSerial = false;
    d.SerialPort.clear();
    d.SerialSlot = -1;
    d.Baud.clear();
    d.Connected = d.ThroughServer = false;

    // When the highest slot goes, the highest slot below it that still has an icon becomes the new
    // highest, e.g. icons at 0 and 3, deleting 3 scans 2, 1, 0 and gives 0; with none left it is
    // 0.
    if (HighestDisplay == slot) {
        int highest = 0;
        for (int k = slot - 1; k >= 0; --k)
            if (Displays[k].Icon) {
                highest = k;
                break;
            }
        HighestDisplay = highest;
    }
    // Upload and validate stay enabled only while some remaining display up to HighestDisplay has
    // an address; the activity summary menu is disabled in every case.
    for (QAction* item : {SequentialUpload1, Validate1})
        if (item) item->setEnabled(false);
    DisableActivitySummaryMenu();
    bool anyAddress = false;
    for (int k = 0; k <= HighestDisplay; ++k) anyAddress = anyAddress || Displays[k].HasAddress;
    if (anyAddress)
        for (QAction* item : {SequentialUpload1, Validate1})
            if (item) item->setEnabled(true);
}

bool TFormKVR::DisplaysOverlap(int i, int j) {
    // Out-of-range or empty slots never overlap; callers exclude comparing a slot with itself.
    if (i < 0 || j < 0 || i >= MaxDisplays || j >= MaxDisplays) return false;
    if (!Displays[i].Icon || !Displays[j].Icon) return false;
    return canvas::Overlap(IconRect(i), IconRect(j));
}

// ---- Drawing ----

void TFormKVR::DrawDisplayPicture(int width, int height) {
    // Composes the components window's display picture from its tiles at the given pixel size;
    // without that window nothing is drawn.
    if (!FormComponents) return;
    FormComponents->ImageTheDisplay->SetPicture(
        canvas::ComposeDisplayPicture(FormComponents->Tiles(), width, height));
}

void TFormKVR::DrawDisplay(int slot) {
    if (slot < 0 || slot >= MaxDisplays || !Displays[slot].Icon) return;
    display& d = Displays[slot];
    TImage* icon = d.Icon;
    const int w = icon->width(), h = icon->height();
    // The picture is reallocated only when the icon's size or format no longer matches it, then
    // cleared to transparent before each redraw.
    if (icon->Picture.size() != QSize(w, h) ||
        icon->Picture.format() != QImage::Format_ARGB32_Premultiplied)
        icon->Picture = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    icon->Picture.fill(Qt::transparent);

    QPainter p(&icon->Picture);
    QFont font = p.font();
    font.setPixelSize(IconFontPixels);
    p.setFont(font);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    if (d.TypePicture) p.drawImage(QRect(0, 0, w, h), d.TypePicture->Picture);

    const bool settings = FormSettings != nullptr;
    // 9999 marks that nothing sits at the right of the title row; each right-hand icon drawn
    // lowers it to its own left edge.
    int leftmost = 9999;
    if (FormComponents && settings && Ticked(FormSettings->CheckBoxShowLock) && d.Locked) {
        p.drawImage(w - 17, 0, FormComponents->IconLock->Picture);
        leftmost = std::min(leftmost, w - 17);
    }
    // The warning triangle shows while a display has no address or carries a size warning.
    if (FormComponents && (!d.HasAddress || d.SizeWarning))
        p.drawImage(0, 0, FormComponents->IconWarningTriangle->Picture);

    p.setPen(SettingColour(settings ? FormSettings->ColorBoxTitle : nullptr, Qt::black));
    if (d.HasAddress) {
        if (FormComponents && settings && Ticked(FormSettings->CheckBoxShowCommunications)) {
            const QImage& link =
                (d.IsSerial ? FormComponents->IconCommsSerial : FormComponents->IconCommsEthernet)
                    ->Picture;
            // The lock's width is kept free whether or not it is drawn.
            const int linkX = w - 17 - link.width();
            p.drawImage(linkX, 0, link);
            // Bridge wins over connected, connected over disconnected; the chosen state icon is
            // stretched to the connected icon's height.
            const QImage& state = (d.ThroughServer ? FormComponents->IconCommsBridge
                                   : d.Connected   ? FormComponents->IconCommsConnected
                                                   : FormComponents->IconCommsDisconnected)
                                      ->Picture;
            const int stateX = linkX - state.width();
            p.drawImage(QRect(stateX, 0, state.width(),
                              FormComponents->IconCommsConnected->Picture.height()),
                        state);
            // Example: width 200, lock shown, 16-pixel link and state icons: lock at 183, link at
            // 167, state at 151, so the title is clipped at 149.
            leftmost = std::min({leftmost, linkX, stateX});
        }
        const std::string title =
            canvas::DisplayTitle(d, settings && Ticked(FormSettings->CheckBoxShowAddress),
                                 settings && Ticked(FormSettings->CheckBoxShowName));
        if (!title.empty())
            TextAt(p, 18, -2, QRect(0, 0, leftmost == 9999 ? w : leftmost - 2, 40), title);
    } else {
        TextAt(p, 18, -2, QRect(), "right-click to edit.");
    }

    p.setPen(SettingColour(settings ? FormSettings->ColorBoxText : nullptr, Qt::white));
    // Body text keeps 16 pixels clear at both sides of the face.
    const int bodyRight = w - 16;
    if (d.ContentShown) {
        // Lines are 12 pixels apart from y 20, each in its own colour, and their number comes from
        // ShownLineCount with the double-height setting.
        const int n =
            canvas::ShownLineCount(d.Lines, settings && Ticked(FormSettings->CheckBoxDoubleHeight));
        for (int k = 0; k < n; ++k) {
            p.setPen(LineColourOnFace(d.LineColour[k]));
            TextAt(p, 16, 20 + 12 * k, QRect(0, 0, bodyRight, 40 + 12 * k), d.ShownLines[k]);
        }
    } else {
        TextAt(p, 16, 20, QRect(0, 0, bodyRight, 40),
               std::to_string(d.Width) + " x " + std::to_string(d.Height) + " pixels");
        if (settings && Ticked(FormSettings->CheckBoxShowSerial))
            TextAt(p, 16, 32, QRect(0, 0, bodyRight, 52), d.SerialNumber);
    }
    // The painter is ended before the icon repaints; the hint is refreshed as it reflects the
    // state drawn.
    p.end();
    icon->update();
    UpdateDisplayHint(slot);
}

void TFormKVR::RedrawAllDisplays() {
    // Only slots up to HighestDisplay can hold icons.
    for (int i = 0; i <= HighestDisplay; ++i)
        if (Displays[i].Icon) DrawDisplay(i);
    update();
}

void TFormKVR::ResizeDisplayIcon(int slot) {
    if (slot < 0 || slot >= MaxDisplays || !Displays[slot].Icon || !FormDefine) return;
    const int type = Displays[slot].TypeIndex;
    if (type < 0 || type >= MaxDisplayTypes || !FormDefine->TypeImages[type]) return;
    // The icon takes the size of its type's image; the new picture is blank until DrawDisplay
    // below fills it.
    const QSize size = FormDefine->TypeImages[type]->Picture.size();
    TImage* icon = Displays[slot].Icon;
    icon->Picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
    icon->resize(size);
    // The icon keeps its place, unless a smaller type leaves it where no scroll position shows it
    // (the far edge of a large icon was held at the canvas's edge): then it is held as a drag
    // holds it, so that it can still be reached and the location saved.
    const AvailableDisplayType& t = FormDefine->DisplayTypes[type];
    // OnCanvas is tested in canvas coordinates, the icon's widget position plus the scroll
    // offsets.
    if (!canvas::OnCanvas(icon->x() + ScrollOffsetX, icon->y() + ScrollOffsetY, t.Width,
                          t.Height)) {
        const canvas::Point held = canvas::HoldInside(IconRect(slot), BevelRect());
        icon->move(held.x, held.y);
        LocationModified = true;
    }
    DrawDisplay(slot);
}

void TFormKVR::UpdateDisplayHint(int slot) {
    if (slot < 0 || slot >= MaxDisplays || !Displays[slot].Icon) return;
    SetHint(Displays[slot].Icon, canvas::DisplayHint(Displays[slot]));
}

void TFormKVR::ApplicationHint(const std::string& longHint) {
    // The status-bar text is converted with ShownQ, matching the bytes HintRouter passes in.
    StatusBarMain->showMessage(ShownQ(longHint));
}

// ---- Selecting, dragging, locking ----

void TFormKVR::DisplayMouseDown(TImage* icon, Qt::MouseButton button, QPoint pos) {
    // An upload keeps the display it started on.
    if (UploadBusy()) return;
    // Any open dialog closes before the press is handled.
    if (DialogOpen) CloseDialogs();
    const int before = SelectedDisplay;
    SelectedDisplay = -1;
    // The pressed icon is found by pointer among slots up to HighestDisplay; a press that matches
    // none clears the selection and ends any drag.
    for (int i = 0; i <= HighestDisplay; ++i)
        if (icon && Displays[i].Icon == icon) SelectedDisplay = i;
    // A change of selection marks the firmware panel stale and clears the loader version shown.
    if (SelectedDisplay != before) {
        FirmwarePanelStale = true;
        if (FormQuery) FormQuery->LabelLoaderVersion->clear();
    }
    if (SelectedDisplay < 0) {
        Dragging = false;
        return;
    }
    // The pressed icon comes to the top of the icons, then the controls are raised above it again.
    icon->raise();
    KeepControlsAboveIcons();
    // Press point in the icon's own coordinates; as the icon follows the mouse, later move
    // positions are measured against it.
    DragStartX = pos.x();
    DragStartY = pos.y();
    Dragging = true;
    // The right button opens the display's popup menu instead of dragging.
    if (button == Qt::RightButton && FormComponents && FormComponents->PopupMenuDisplay) {
        Dragging = false;
        FormComponents->PopupMenuDisplay->popup(icon->mapToGlobal(pos));
    }
}

void TFormKVR::DisplayMouseMove(TImage*, QPoint pos) {
    // The guard stops a move handled while this one is still running from moving the icon again.
    if (!Dragging || DragInProgress) return;
    DragInProgress = true;
    const int s = SelectedDisplay;
    if (s >= 0 && s < MaxDisplays && Displays[s].Icon && !Displays[s].Locked) {
        TImage* icon = Displays[s].Icon;
        const QPoint before = icon->pos();
        // Moving by the offset of the cursor from the press point keeps that point under the
        // cursor.
        icon->move(before + QPoint(pos.x() - DragStartX, pos.y() - DragStartY));
        // Unless overlap is allowed in the settings, a move that makes the icon overlap any other
        // is undone.
        if (!(FormSettings && Ticked(FormSettings->CheckBoxOverlap))) {
            for (int j = 0; j <= HighestDisplay; ++j)
                if (j != s && DisplaysOverlap(s, j)) {
                    icon->move(before);
                    break;
                }
        }
        // Whether moved or undone, the icon is then held inside the bevel.
        canvas::Point held = canvas::HoldInside(IconRect(s), BevelRect());
        icon->move(held.x, held.y);
        // The position is saved with the location; a moved icon must not be lost on close.
        if (icon->pos() != before) LocationModified = true;
    }
    DragInProgress = false;
}

void TFormKVR::DisplayMouseUp() {
    Dragging = false;
}

void TFormKVR::ToggleDisplayLock() {
    const int s = SelectedDisplay;
    // Only a selected display that has an address can be locked or unlocked.
    if (s < 0 || s >= MaxDisplays || !Displays[s].Icon || !Displays[s].HasAddress) return;
    Displays[s].Locked = !Displays[s].Locked;
    LocationModified = true;  // the lock is saved with the location
    DrawDisplay(s);
}

// ---- Scrolling and the thumbnail ----

// The canvas scrolls by moving every icon.
void TFormKVR::MoveAllIcons(int dx, int dy) {
    for (int i = 0; i <= HighestDisplay; ++i)
        if (Displays[i].Icon) Displays[i].Icon->move(Displays[i].Icon->pos() + QPoint(dx, dy));
    update();
}

void TFormKVR::ScrollBarDisplayVChange(int position) {
    // The offset follows the bar and icons move the other way, e.g. offset 40, new value 60: delta
    // 20, so every icon moves up 20 and its canvas position stays the same.
    const int delta = position - ScrollOffsetY;
    ScrollOffsetY = position;
    MoveAllIcons(0, -delta);
}

void TFormKVR::ScrollBarDisplayHChange(int position) {
    const int delta = position - ScrollOffsetX;
    ScrollOffsetX = position;
    MoveAllIcons(-delta, 0);
}

void TFormKVR::FormMouseWheelDown() {
    // Steps of 10 pixels; the bar keeps the value within its range.
    ScrollBarDisplayV->setValue(ScrollBarDisplayV->value() + 10);
}

void TFormKVR::FormMouseWheelUp() {
    ScrollBarDisplayV->setValue(ScrollBarDisplayV->value() - 10);
}

void TFormKVR::wheelEvent(QWheelEvent* event) {
    // Only vertical wheel movement scrolls; the event is accepted in every case, horizontal-only
    // movement included.
    const int dy = event->angleDelta().y();
    if (dy < 0)
        FormMouseWheelDown();
    else if (dy > 0)
        FormMouseWheelUp();
    event->accept();
}

void TFormKVR::ScrollBarDisplayHScroll() {
    // The thumbnail appears only when its setting is ticked.
    if (!(FormSettings && Ticked(FormSettings->CheckBoxScrollThumbNail))) return;
    // On the first action of a scroll the lower buttons hide and every icon is painted onto the
    // virtual canvas at its canvas position; later actions only stop the hide timer and redraw the
    // viewport.
    if (!ThumbnailActive) {
        ThumbnailActive = true;
        for (QWidget* w : {(QWidget*)BitBtnAddDisplays, (QWidget*)BitBtnExit, (QWidget*)LabelCopy1,
                           (QWidget*)LabelCopy2})
            w->hide();
        if (VirtualCanvas.isNull()) return;
        VirtualCanvas.fill(VirtualCanvasColour);
        QPainter p(&VirtualCanvas);
        const canvas::Rect bevel = BevelRect();
        for (int i = 0; i <= HighestDisplay; ++i) {
            const TImage* icon = Displays[i].Icon;
            if (!icon) continue;
            // Bevel-relative position plus the scroll offset gives the icon's place on the virtual
            // canvas.
            p.drawImage(QRect(icon->x() - bevel.left + ScrollOffsetX,
                              icon->y() - bevel.top + ScrollOffsetY, icon->width(), icon->height()),
                        icon->Picture);
        }
        p.end();
        ImageThumb->show();
    } else {
        TimerThumbnail->stop();
    }
    if (VirtualCanvas.isNull()) return;
    DrawThumbnail();

    // The hide timer restarts after each action, waiting at least 500 ms, so the thumbnail stays
    // while scrolling goes on.
    TimerThumbnail->setInterval(std::max(ThumbnailDelay, 500));
    TimerThumbnail->start();
}

void TFormKVR::SetThumbnailDelay(int ms) {
    ThumbnailDelay = ms;
    // A zero interval would fire at every pass of the event loop: the thumbnail is held
    // instead until a delay is set again.
    if (ms <= 0) {
        TimerThumbnail->stop();
        return;
    }
    // A positive delay is applied at once and restarts the hide timer only while the thumbnail is
    // showing.
    TimerThumbnail->setInterval(ms);
    if (ThumbnailActive) TimerThumbnail->start();
}

void TFormKVR::DrawThumbnail() {
    QImage& thumb = ImageThumb->Picture;
    const int w = thumb.width(), h = thumb.height();
    QPainter p(&thumb);
    // Source mode writes the scaled pixels over the old thumbnail instead of blending with it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, w, h), ImageBackground->Picture);
    p.drawImage(QRect(0, 0, w, h), VirtualCanvas);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, h - 1);
    const canvas::ThumbScales scales{CanvasToBevelScaleX, CanvasToBevelScaleY, CanvasToThumbScaleX,
                                     CanvasToThumbScaleY};
    // The red rectangle shows the part of the canvas visible in the bevel, from the stored scales
    // and current offsets; its size is clamped at zero for a tiny viewport.
    const canvas::Rect view = canvas::ThumbViewport(scales, ScrollOffsetX, ScrollOffsetY, w, h);
    p.setPen(QColor(255, 0, 0));
    p.drawRect(view.left, view.top, std::max(view.width - 1, 0), std::max(view.height - 1, 0));
    p.end();
    ImageThumb->update();
}

void TFormKVR::TimerThumbnailTimer() {
    // Hides the thumbnail and restores the pane; the display-types button returns only in
    // administrator mode.
    ImageThumb->hide();
    TimerThumbnail->stop();
    if (AdministratorMode) BitBtnAddDisplays->show();
    BitBtnExit->show();
    LabelCopy1->show();
    LabelCopy2->show();
    ThumbnailActive = false;
}

// ---- Content lines ----

void TFormKVR::TimerOncePerSecondTimer() {
    // Each line with a scroll position other than -1 gets its next shown text, and the icon is
    // redrawn after each advanced line.
    for (int i = 0; i <= HighestDisplay; ++i) {
        display& d = Displays[i];
        if (!d.Icon) continue;
        for (int k = 0; k < 4; ++k) {
            if (d.ScrollPos[k] == -1) continue;
            d.ShownLines[k] = canvas::AdvanceScroll(d.ContentLines[k], d.ScrollPos[k]);
            DrawDisplay(i);
        }
    }
}

// ---- Palette of display types ----

void TFormKVR::PageControlAvailDisplaysChange() {
    QTabWidget* palette = PageControlAvailDisplays;
    // With no palette pages the selection is cleared and the type controls hidden.
    if (palette->count() == 0) {
        if (FormDefine) {
            FormDefine->SelectedPaletteType = -1;
            FormDefine->PalettePage = -1;
        }
        LabelDisplayType->hide();
        LabelDisplaySize->hide();
        BitBtnAdd2Location->hide();
        return;
    }
    const int pageIndex = palette->currentIndex();
    QWidget* page = palette->widget(pageIndex);
    int slot = -1;
    if (FormDefine) {
        FormDefine->PalettePage = pageIndex;
        // The selected type is the one whose tab widget is the current page, or -1 when none is.
        for (int t = 0; t < MaxDisplayTypes; ++t)
            if (page && FormDefine->PaletteTabs[t] == page) slot = t;
        FormDefine->SelectedPaletteType = slot;
    }
    if (page) {
        // The labels and button move onto the current page; a reparented widget is hidden, hence
        // the show calls below.
        LabelDisplayType->setParent(page);
        LabelDisplayType->setGeometry(8, 8, 160, 20);
        LabelDisplaySize->setParent(page);
        LabelDisplaySize->setGeometry(8, 30, 160, 20);
        BitBtnAdd2Location->setParent(page);
        // Pages are laid out lazily: place by the palette's width, not the page's.
        BitBtnAdd2Location->setGeometry(palette->width() - 132, 10, 116, 36);
    }
    // Labels change only when a type matches the page; otherwise they keep their previous text.
    if (slot >= 0) {
        const AvailableDisplayType& type = FormDefine->DisplayTypes[slot];
        LabelDisplayType->setText(L1(type.Name));
        LabelDisplaySize->setText(
            L1(std::to_string(type.Width) + "x" + std::to_string(type.Height)));
    }
    LabelDisplayType->show();
    LabelDisplaySize->show();
    BitBtnAdd2Location->show();
    palette->update();
}

void TFormKVR::BitBtnAdd2LocationClick() {
    if (DialogOpen) CloseDialogs();
    if (!FormDefine) return;
    const int type = FormDefine->SelectedPaletteType;
    if (type < 0 || type >= MaxDisplayTypes) return;
    // AddDisplay returns -1 when every slot is full or the type has no picture; only an added
    // display is drawn.
    const int slot = AddDisplay(FormDefine->PaletteImages[type]);
    if (slot >= 0) DrawDisplay(slot);
}

void TFormKVR::BitBtnAddDisplaysClick() {
    // Opens the display-type window modally through the platform prompter.
    if (FormDefine) platform::Prompt().ExecModal(FormDefine);
}
