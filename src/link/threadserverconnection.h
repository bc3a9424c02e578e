// The TCP connect of a display link, made on a worker so the user-interface thread can show the
// countdown. Each connect is one attempt with its own identity: the result is applied only while
// the attempt is still awaited, and a socket the pool will not take is closed by the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/worker.h"

class ConnectAttempt {
public:
    enum State { Pending, Succeeded, Failed, Abandoned };
    ConnectAttempt();
    const uint64_t Id;
    State Current() const { return State(state_.load()); }
    // Moves a pending attempt to its result; false when the attempt was decided already.
    bool Settle(State result);

private:
    std::atomic<int> state_{Pending};
};

// Everything the thread needs, copied on the user-interface thread before it starts.
struct ServerCnxInputs {
    int Slot = -1;
    std::string IP;
    std::string Port;
    int Socket = -1;
    std::string TimeoutText;  // ETHERNET_TIMEOUT in seconds
    int MailboxDelayMs = 70;
    std::shared_ptr<ConnectAttempt> Attempt;
};

class ServerCnx : public platform::Worker {
public:
    ServerCnx(ServerCnxInputs inputs, bool createSuspended);
    ~ServerCnx() override;

    void SetName();
    void PostThreadMessage(const std::string& text);
    // The connect's time-out in milliseconds for an ETHERNET_TIMEOUT text: 3000 when it is not a
    // number, and never below one second.
    static int ConnectTimeoutMs(const std::string& timeoutText);

protected:
    void Execute() override;

private:
    ServerCnxInputs in_;
};

// Posts into the main window's thread mailbox from any thread, after waiting twice the mailbox
// delay as every writer does.
void PostThreadMessage(const std::string& text, int mailboxDelayMs);
