// The main window's side of the thread mailbox.
#include <QLineEdit>
#include <QTimer>

#include "link/threadserverconnection.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"

void PostThreadMessage(const std::string& text, int mailboxDelayMs) {
    // Writers keep the pace the drain expects, although the queue itself loses nothing.
    platform::Sleep(2 * int64_t(mailboxDelayMs));
    if (FormKVR) FormKVR->ThreadMessages.Post(text);
}

void TFormKVR::StartThreadMessages() {
    TimerThreadMessages = new QTimer(this);
    TimerThreadMessages->setInterval(50);
    connect(TimerThreadMessages, &QTimer::timeout, this, &TFormKVR::TimerThreadMessagesTimer);
    TimerThreadMessages->start();
}

void TFormKVR::TimerThreadMessagesTimer() {
    while (auto text = ThreadMessages.Take()) {
        if (FormLog) FormLog->AddToLog(true, 0, "THREAD_INFORMATION", *text, true, true);
        if (FormIOLog) FormIOLog->AddInformation(*text);
    }
    // The Development setting may change the pace at any time.
    int interval = FormSettings ? linkrules::TextToInt(
                                      StdL1(FormSettings->EditMessageTimerInterval->text()), 50)
                                : 50;
    if (interval < 1) interval = 50;
    if (TimerThreadMessages->interval() != interval) TimerThreadMessages->setInterval(interval);
}
