#include "shell/termination.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "upload/unitsequencedupload.h"

namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the request flag (a lock-free atomic) ends the waits for a
// display at once, wherever they block; one byte into the pipe wakes the message loop.
void OnSignal(int) {
    const int saved = errno;
    platform::RequestEnd();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void EndNow() {
    // As after a confirmed close: no save or close question is asked. Before the message loop
    // runs (start-up processes events too) quitting does nothing: the program entry then sees
    // the request instead.
    CloseConfirmed = true;
    // The sequenced window is told before the open boxes end: it is one of the modal windows
    // they include, and ended as one it would be gone without its reports. A run under way
    // winds down first: the window refuses to close until then, and quits itself. Nothing may
    // quit before: the run's window would go with the displays still in their loader. A window
    // with no run under way leaves at once with its reports.
    const bool windingDown = FormSequencedUpload && FormSequencedUpload->EndForTermination();
    // A question open now ends unanswered; its caller sees the close confirmed and goes on to
    // the way out (a close under way then closes, returning a display left in its loader).
    platform::Prompt().EndOpenBoxes();
    if (windingDown) return;
    if (FormKVR) FormKVR->close();
    QCoreApplication::quit();
}

}  // namespace

void EndOnTerminationSignals() {
    // The pipe and its notifier are made once; the handlers are installed on every call (a
    // handler set back to the default in between is replaced again).
    if (g_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
            return;
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read,
                                             QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char bytes[16];
            while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            EndNow();
        });
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool TerminationRequested() {
    return platform::EndRequested();
}
