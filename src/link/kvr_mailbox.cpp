// The main window's side of the thread mailbox.
#include <QTimer>

#include "link/threadserverconnection.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"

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
}

void TFormKVR::SetThreadMessageInterval(int ms) {
    // A zero interval would fire at every pass of the event loop: it stops the timer instead.
    if (ms <= 0) {
        TimerThreadMessages->stop();
        return;
    }
    TimerThreadMessages->setInterval(ms);
    TimerThreadMessages->start();
}
