#include "shell/unitfixwin.h"

#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

TFormFixWin* FormFixWin = nullptr;

namespace fixwin {

int ScaleValue(int value, float ratio) {
    return static_cast<int>(static_cast<long double>(value) * static_cast<long double>(ratio) +
                            0.5L);
}

int HeightForPoints(int points) {
    return (points * -96) / 72;
}

void PlaceOnScreen(QWidget* form, QPoint offset) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect frame(QPoint(), form->size());
    frame.moveCenter(area.center() + offset);
    // Kept on a small screen, its top left corner first.
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    form->move(frame.topLeft());
}

int PointsForHeight(int height, int pixelsPerInch) {
    if (pixelsPerInch <= 0) return 0;
    return static_cast<int>(std::lround(-static_cast<double>(height) * 72.0 / pixelsPerInch));
}

}  // namespace fixwin

namespace {

enum class Group { Other, Container, Text, Graphic, StatusBar };

// The controls of the forms by kind: containers are scaled with everything inside them, controls
// with text also get their font fixed, pictures and bars keep their font.
Group GroupOf(const QWidget* control) {
    static const char* const containers[] = {"QTabWidget", "QStackedWidget", "QGroupBox", "QFrame",
                                             "QWidget"};
    static const char* const withText[] = {
        "QLabel",    "QPushButton",  "QPlainTextEdit", "QTextEdit",   "QTextBrowser", "QLineEdit",
        "QComboBox", "QRadioButton", "QCheckBox",      "QListWidget", "QTableWidget"};
    static const char* const graphic[] = {"TImage",       "TColorBox",  "QSlider",
                                          "QProgressBar", "QScrollBar", "QCalendarWidget",
                                          "QDateEdit",    "QTimeEdit",  "QDateTimeEdit"};
    const char* name = control->metaObject()->className();
    auto in = [name](const auto& list) {
        return std::any_of(std::begin(list), std::end(list),
                           [name](const char* c) { return std::strcmp(c, name) == 0; });
    };
    if (in(containers)) return Group::Container;
    if (in(withText)) return Group::Text;
    if (in(graphic)) return Group::Graphic;
    if (std::strcmp(name, "QStatusBar") == 0) return Group::StatusBar;
    return Group::Other;
}

// The controls placed directly on `parent`, in creation order (child windows are not controls).
std::vector<QWidget*> DirectControls(const QWidget* parent) {
    std::vector<QWidget*> controls;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow()) controls.push_back(w);
    }
    return controls;
}

int StatusBarHeight(const QStatusBar* bar) {
    // Before its first layout a bar has no height of its own yet: it will get its size hint.
    return bar->testAttribute(Qt::WA_Resized) ? bar->height() : bar->sizeHint().height();
}

// A window of fixed size has no maximise button.
void DropMaximiseButton(QWidget* form) {
    if (!form->isWindow()) return;
    Qt::WindowFlags flags = form->windowFlags();
    if (flags & Qt::FramelessWindowHint) return;
    if (!(flags & Qt::CustomizeWindowHint)) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint;
        if (form->windowType() == Qt::Window) flags |= Qt::WindowMinimizeButtonHint;
    }
    form->setWindowFlags(flags & ~Qt::WindowMaximizeButtonHint);
}

}  // namespace

TFormFixWin::TFormFixWin(QWidget* parent) : QDialog(parent) {
    setWindowTitle("FormFixWin");
    StringGrid1 = new QTableWidget(5, 5, this);
    StringGrid1->setGeometry(8, 8, 440, 120);
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(8, 136, 121, 21);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(8, 165, 440, 60);
    Memo1->setPlainText(
        "StringGrid1 MUST be 440 wide, 120 high.\nEdit1 MUST be 21 high (any width)");
    Memo1->setReadOnly(true);
    // Qt lays out in device-independent pixels, so the reference controls keep their design size
    // and both ratios come out as 1.0.
    SetMeasuredSizes(StringGrid1->width(), StringGrid1->height(), Edit1->height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        DpiX = qRound(screen->logicalDotsPerInchX());
        DpiY = qRound(screen->logicalDotsPerInchY());
    }
}

TFormFixWin::~TFormFixWin() = default;

void TFormFixWin::SetMeasuredSizes(int gridWidth, int gridHeight, int editHeight) {
    ScaleX = 440.0f / static_cast<float>(gridWidth);
    ScaleY = 120.0f / static_cast<float>(gridHeight);
    EditScale = 21.0f / static_cast<float>(editHeight);
}

void TFormFixWin::ScaleBounds(QWidget* control) {
    if (Unscaled()) return;
    const QRect r = control->geometry();
    control->setGeometry(fixwin::ScaleValue(r.left(), ScaleX), fixwin::ScaleValue(r.top(), ScaleY),
                         fixwin::ScaleValue(r.width(), ScaleX),
                         fixwin::ScaleValue(r.height(), ScaleY));
}

void TFormFixWin::FixFont(QWidget* control) {
    if (Unscaled()) return;
    QFont font = control->font();
    // The font's height in pixels at the screen's density (negative: without the leading).
    const int height =
        font.pixelSize() > 0 ? -font.pixelSize() : -qRound(font.pointSizeF() * DpiY / 72.0);
    const int pixels = -fixwin::HeightForPoints(fixwin::PointsForHeight(height, DpiY));
    if (pixels <= 0) return;
    font.setPixelSize(pixels);
    control->setFont(font);
    control->update();
}

void TFormFixWin::FixComponent(QWidget* control) {
    switch (GroupOf(control)) {
        case Group::Container:
            ScaleBounds(control);
            FixFont(control);
            for (QWidget* child : DirectControls(control)) FixComponent(child);
            break;
        case Group::Text:
            ScaleBounds(control);
            FixFont(control);
            break;
        case Group::Graphic:
            ScaleBounds(control);
            break;
        case Group::StatusBar:
            FixFont(control);
            break;
        case Group::Other:
            break;
    }
}

void TFormFixWin::FixForm(QWidget* form) {
    auto* main = qobject_cast<QMainWindow*>(form);
    // A main window's controls sit on its central widget; its layout adds the menu and status bar.
    QWidget* client = main && main->centralWidget() ? main->centralWidget() : form;
    std::vector<QWidget*> controls;
    std::vector<QStatusBar*> statusBars;
    for (QWidget* w : DirectControls(client)) {
        if (auto* bar = qobject_cast<QStatusBar*>(w))
            statusBars.push_back(bar);
        else if (!qobject_cast<QMenuBar*>(w))
            controls.push_back(w);
    }
    if (main && client != form) {
        if (QStatusBar* bar = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
            statusBars.push_back(bar);
    }
    for (QWidget* w : controls) FixComponent(w);
    for (QStatusBar* bar : statusBars) FixComponent(bar);

    int statusHeight = 0;
    for (QStatusBar* bar : statusBars) statusHeight = StatusBarHeight(bar);

    if (client->layout() && client != main) {
        // Controls under a layout take their places from the size of the form, not the other way
        // round: the form keeps its designed size.
        QSize size = client->testAttribute(Qt::WA_Resized) ? client->size() : client->sizeHint();
        client->setFixedSize(size.expandedTo(client->layout()->minimumSize()));
    } else {
        int right = 0, bottom = 0;
        for (QWidget* w : controls) {
            right = std::max(right, w->x() + w->width());
            bottom = std::max(bottom, w->y() + w->height());
        }
        const int width = right + 8, height = bottom + 8;
        if (main) {
            // The main window's own layout puts the status bar at the bottom.
            client->setFixedSize(width, client == form ? height + statusHeight : height);
        } else {
            // A status bar is aligned to the bottom of the form, over its full width.
            for (QStatusBar* bar : statusBars) bar->setGeometry(0, height, width, statusHeight);
            form->setFixedSize(width, height + statusHeight);
        }
    }
    if (main && client != form) {
        main->layout()->setSizeConstraint(QLayout::SetFixedSize);
        main->layout()->activate();
    }
    DropMaximiseButton(form);
}
