/*
 * Builds and runs the start-up splash window. The constructor draws a built-in dot-matrix picture,
 * fits and centres the frameless window, wires two timers and then calls FormCreate. FormCreate
 * reads the SPLASHSCREEN settings through the log's table lookup, may swap in a picture file from
 * the images folder, and then either shows the picture or makes the window invisible and closes it
 * at once. A shown splash waits one second, after which the 5 ms fade timer lowers its opacity and
 * moves it down until it closes. Closing deletes the window, and its destructor clears the global
 * pointer.
 */
#include "shell/unitsplash.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "platform/fileread.h"
#include "platform/text.h"
#include "shell/inputrules.h"
#include "shell/timage.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"

TFormSplash* FormSplash = nullptr;

namespace {
// The splash size in pixels. The sign face is inset 24 pixels on every side, so it is 527 by 298.
constexpr int SplashWidth = 575;
constexpr int SplashHeight = 346;

// FormLog is dereferenced without a check, so the log window must exist before the splash is
// created.
void Information(const std::string& text) {
    FormLog->AddToLog(true, 0, "INFORMATION", text, true, true);
}
}  // namespace

QImage TFormSplash::BuiltInPicture() {
    // An unlit sign face with the program's name lit in amber dots.
    QImage picture(SplashWidth, SplashHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&picture);
    QLinearGradient frame(0, 0, 0, SplashHeight);
    frame.setColorAt(0, QColor(150, 150, 155));
    frame.setColorAt(1, QColor(70, 70, 75));
    p.fillRect(picture.rect(), frame);
    const QRect face(24, 24, SplashWidth - 48, SplashHeight - 48);
    p.fillRect(face, QColor(22, 18, 14));

    // The text is drawn first into a grey image with one pixel per dot, one sixth of the face in
    // each direction: 527/6 = 87 by 298/6 = 49 cells, with integer division.
    QImage text(face.width() / 6, face.height() / 6, QImage::Format_Grayscale8);
    text.fill(0);
    {
        QPainter t(&text);
        QFont font("Sans", 22, QFont::Bold);
        // The pixel size overrides the point size: two fifths of the cell height, so 49 * 2 / 5 =
        // 19 pixels.
        font.setPixelSize(text.height() * 2 / 5);
        t.setFont(font);
        t.setPen(Qt::white);
        t.drawText(text.rect(), Qt::AlignCenter, "Kavera");
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            // A cell is lit only when its grey level is above 100 of 255, so faint anti-aliased
            // edges stay dark.
            const bool lit = qGray(text.pixel(x, y)) > 100;
            p.setBrush(lit ? QColor(255, 176, 40) : QColor(55, 40, 25));
            // Each cell becomes a dot of radius 2.2, centred in its own 6-pixel square and offset
            // by the face's corner, so cell (0,0) sits at (27,27).
            p.drawEllipse(QPointF(face.left() + x * 6 + 3, face.top() + y * 6 + 3), 2.2, 2.2);
        }
    return picture;
}

TFormSplash::TFormSplash(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen);
    // Closing deletes the window, so no one may keep a pointer to it past its close; the
    // destructor clears FormSplash.
    setAttribute(Qt::WA_DeleteOnClose);
    // Only its fade ends it.
    inputrules::CloseWith(this, nullptr);
    // The window's own grey is never drawn: where the picture is transparent, the desktop shows.
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(240, 240, 240));
    setPalette(grey);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle("Kavera");
    ImageSplash = new TImage(this);
    ImageSplash->Stretch = true;
    ImageSplash->setGeometry(0, 0, SplashWidth, SplashHeight);
    ImageSplash->SetPicture(BuiltInPicture());
    ImageSplash->hide();
    resize(SplashWidth, SplashHeight);
    // AllowResize is true only for the FixForm call, so FormCanResize answers true only while the
    // window is being fitted.
    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
    // The window is centred on the primary screen; without a screen it keeps its position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    // Both timers are children of the window, so they are deleted with it.
    TimerInitialDelay = new QTimer(this);
    TimerInitialDelay->setInterval(1000);
    connect(TimerInitialDelay, &QTimer::timeout, this, [this] { TimerInitialDelayTimer(); });
    TimerFadeOut = new QTimer(this);
    TimerFadeOut->setInterval(5);
    connect(TimerFadeOut, &QTimer::timeout, this, [this] { TimerFadeOutTimer(); });
    // The initial delay starts before FormCreate runs. A suppressed splash closes on the
    // zero-delay single shot, long before this one-second tick.
    TimerInitialDelay->start();
    FormCreate();
}

TFormSplash::~TFormSplash() {
    // The splash frees itself when it closes; nobody may reach it afterwards.
    if (FormSplash == this) FormSplash = nullptr;
}

void TFormSplash::FormCreate() {
    std::string value;
    // A picture file is tried only when a SPLASHSCREEN/BITMAP value is found; otherwise the
    // built-in picture set in the constructor stays.
    if (FormLog->GetXMLtableValue("SPLASHSCREEN/BITMAP", value, FormLog->MemoXMLtableDefaults)) {
        // Only a regular file of a picture's size: a FIFO or a device named here would hold
        // start-up for ever.
        std::string bytes, error;
        QImage picture;
        // A failed read, or bytes that QImage cannot decode, leaves picture null. Both cases are
        // logged as a load failure, and the built-in picture stays.
        if (platform::ReadRegularFile(FormIOLog->ImagesFolder + "/" + value, MaxSplashPictureBytes,
                                      bytes, error))
            picture =
                QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
        if (!picture.isNull()) {
            ImageSplash->SetPicture(picture);
            Information("Splashscreen bitmap loaded.");
            FormIOLog->AddInformation("Splashscreen bitmap loaded.");
        } else {
            FormLog->AddToLog(true, 0, "ERROR", "Splashscreen bitmap failed to load.", true, true);
            FormIOLog->AddError("Splashscreen bitmap failed to load.");
        }
    }
    if (FormLog->GetXMLtableValue("SPLASHSCREEN/SHOW", value, FormLog->MemoXMLtableDefaults)) {
        // The comparison ignores case, so "true", "True" and "TRUE" all show the splash; any other
        // value suppresses it.
        std::string upper = value;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "TRUE") {
            Information("splashscreen requested.");
            // The picture was hidden by the constructor, so showing it is what makes the splash
            // visible; the timers then fade it out.
            ImageSplash->show();
            return;
        }
        Information("splashscreen suppressed.");
    } else {
        Information("splashscreen suppressed due to omission.");
    }
    // Nothing is seen of a suppressed splash: it goes as soon as the message loop runs.
    setWindowOpacity(0.0);
    // The close waits for the event loop, so the constructor finishes first; the close then
    // deletes the window.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TFormSplash::TimerInitialDelayTimer() {
    // The initial delay fires only once and hands over to the fade.
    TimerInitialDelay->stop();
    TimerFadeOut->start();
}

void TFormSplash::TimerFadeOutTimer() {
    // Opacity runs from 255 down to 0 in 255 ticks of 5 ms, at least about 1.3 s. The window sinks
    // one pixel per tick, 255 pixels in all.
    Opacity -= 1;
    setWindowOpacity(Opacity / 255.0);
    move(x(), y() + 1);
    if (Opacity <= 0) {
        TimerFadeOut->stop();
        // Because of WA_DeleteOnClose this close deletes the splash.
        close();
    }
}
