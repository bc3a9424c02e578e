/*
 * Makes the TCP connect of one display link on a worker thread. Execute checks its copied inputs,
 * sets the socket's time-outs and address reuse, then connects with a callback that ends the
 * connect when termination is requested. The outcome goes into a ConnectAttempt shared with the
 * pool, whose atomic state lets only the first of thread or pool decide it. The socket passes to
 * the pool only when the thread's success decided that attempt; otherwise the thread closes it.
 */
#include "link/threadserverconnection.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "link/linkrules.h"
#include "link/unitethernetfail.h"
#include "platform/sockets.h"

namespace {
// Atomic, so attempts created on any thread get distinct ids; the first id is 1.
std::atomic<uint64_t> g_nextAttempt{1};
}

ConnectAttempt::ConnectAttempt() : Id(g_nextAttempt++) {}

// Compare-and-swap from Pending: only the first caller wins. If the pool has already settled
// Abandoned, the thread's later Succeeded returns false and the thread keeps the socket to close.
bool ConnectAttempt::Settle(State result) {
    int expected = Pending;
    return state_.compare_exchange_strong(expected, result);
}

ServerCnx::ServerCnx(ServerCnxInputs inputs, bool createSuspended) : in_(std::move(inputs)) {
    // With createSuspended set, the caller must call Start itself.
    if (!createSuspended) Start();
}

ServerCnx::~ServerCnx() {
    // Waits for Execute to end, so the thread never outlives in_.
    Join();
}

void ServerCnx::SetName() {
    pthread_setname_np(pthread_self(), "ServerConnect");
}

void ServerCnx::PostThreadMessage(const std::string& text) {
    ::PostThreadMessage(text, in_.MailboxDelayMs);
}

// Example: a text of "0" gives max(1, 0) = 1, so 1000 ms.
int ServerCnx::ConnectTimeoutMs(const std::string& timeoutText) {
    // A zero or negative setting would make the connect give up at once.
    return std::max(1, linkrules::EthernetTimeoutSecs(timeoutText, 3)) * 1000;
}

void ServerCnx::Execute() {
    SetName();
    PostThreadMessage("Ethernet Connection Thread (ECT) started.");
    auto& attempt = in_.Attempt;
    bool handedOver = false;
    // Slot must be 0 to 15.
    if (!attempt || in_.Slot < 0 || in_.Slot > 15 || in_.Socket < 0) {
        PostThreadMessage("ECT_ERROR - Unable to access shared memory.");
    } else {
        const std::string p =
            "Socket:" + std::to_string(in_.Socket) + "/" + in_.IP + "/" + in_.Port;
        const std::string e = "ECT_ERROR - " + p;
        auto port = linkrules::TextToNumber(in_.Port);
        int ms = ConnectTimeoutMs(in_.TimeoutText);
        if (!platform::IsDottedIPv4(in_.IP)) {
            // A host name is not looked up: the countdown simply runs out.
        } else if (!port || *port < 0 || *port > 65535) {
            PostThreadMessage(e + " Unknown exception.");
        } else if (!platform::SocketSetReceiveTimeout(in_.Socket, ms)) {
            PostThreadMessage(e +
                              " Connect failed - unable to set socket receive time-out option.");
        } else if (!platform::SocketSetSendTimeout(in_.Socket, ms)) {
            PostThreadMessage(e + " Connect failed - unable to set socket send time-out option.");
        } else if (!platform::SocketSetReuseAddress(in_.Socket)) {
            PostThreadMessage(e + "  Connect failed - unable to set socket re-use address option.");
        } else {
            PostThreadMessage(p + " Attempting connect.");
            // The callback is polled during the connect, so Terminate ends the wait early.
            if (platform::SocketConnect(in_.Socket, in_.IP, int(*port), ms,
                                        [this] { return Terminated(); })) {
                // Settled before the message, so the pool need not wait for the mailbox pace.
                handedOver = attempt->Settle(ConnectAttempt::Succeeded);
                PostThreadMessage(p + " Connection to Ethernet Device (PCB520) successful.");
                // The failure window is a widget, so closing it is queued onto the user-interface
                // thread; it is closed only when this success decided the attempt.
                if (handedOver)
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [] {
                            if (FormEthernetFail) FormEthernetFail->close();
                        },
                        Qt::QueuedConnection);
            } else if (platform::SocketLastError() == platform::WsaTimedOut) {
                PostThreadMessage(e + " Connect timed-out.");
            } else {
                PostThreadMessage(e + " Connect call failed. See log.");
            }
        }
    }
    // The pool takes the socket only from a successful attempt it still waits for; any other
    // socket of this attempt is ours to close.
    if (attempt) attempt->Settle(ConnectAttempt::Failed);
    // handedOver is false on every failure and on a success the pool had already given up.
    if (!handedOver && in_.Socket >= 0) platform::SocketClose(in_.Socket);
}
