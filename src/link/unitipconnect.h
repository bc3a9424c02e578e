// The countdown shown while a TCP connect runs on its thread. The user cannot close it: it closes
// at the first tick after the connect succeeded or when the count has run out.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QTimer;
class TImage;

// Seconds left and the socket slot watched by the countdown.
extern int ConnectCountdown;
extern int CountdownSlot;

class TFormIPconnect : public QDialog {
    Q_OBJECT
public:
    explicit TFormIPconnect(QWidget* parent = nullptr);
    ~TFormIPconnect() override;

    QLabel* LabelMessage = nullptr;
    TImage* ImageConnectEthernet = nullptr;
    QTimer* TimerConnect = nullptr;
    std::string ShownIP;
    std::string ShownPort;
    std::string ShownSeconds;

    void FormActivate();
    void TimerConnectTimer();
    bool FormCloseQuery();
    void FormClose();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

extern TFormIPconnect* FormIPconnect;
