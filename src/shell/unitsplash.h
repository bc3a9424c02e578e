// The start-up splash: shown while the windows are created, then fades out and frees itself.
#pragma once

#include <QDialog>
#include <QTimer>

class TImage;

// The largest picture file the splash reads.
constexpr size_t MaxSplashPictureBytes = size_t(64) << 20;

class TFormSplash : public QDialog {
    Q_OBJECT
public:
    explicit TFormSplash(QWidget* parent = nullptr);
    ~TFormSplash() override;

    TImage* ImageSplash;
    QTimer* TimerInitialDelay;
    QTimer* TimerFadeOut;
    bool AllowResize = false;
    int Opacity = 255;

    void FormCreate();
    void TimerInitialDelayTimer();
    void TimerFadeOutTimer();
    bool FormCanResize() const { return AllowResize; }

    // The picture shown when default.dat names none (or names one that cannot be read).
    static QImage BuiltInPicture();
};

extern TFormSplash* FormSplash;
