// A display's Ethernet interface: a TCP server on 127.0.0.1. Each accepted connection is served
// on its own; a reply goes back on the connection its command came from.
//
//   sim::TcpLine line;                         // accepting, on a free port
//   line.AddDisplay({.address = "0B"});
//   OpenEthernet("127.0.0.1", std::to_string(line.Port())) ...
//   line.SetMode(sim::TcpMode::BlackHole);     // the next connect times out
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_line.h"

namespace sim {

enum class TcpMode {
    Accept,     // connects succeed
    Refuse,     // nothing listens on the port: connects are refused at once
    BlackHole,  // a listener whose queue is full and never served: connects time out
};

class TcpLine : public Line {
public:
    // port 0 picks a free one. Throws std::runtime_error when the port cannot be had.
    explicit TcpLine(TcpMode mode = TcpMode::Accept, uint16_t port = 0);
    ~TcpLine() override;

    static std::string Address() { return "127.0.0.1"; }
    uint16_t Port() const { return port_; }

    // Changes what a new connect meets; open connections stay as they are.
    void SetMode(TcpMode mode);
    TcpMode CurrentMode() const;

    // Connections accepted so far, and those still open.
    int AcceptedCount() const;
    int OpenCount() const;
    // Closes every open connection from this side (the program sees the peer close).
    void CloseConnections();

protected:
    void CollectFds(std::vector<pollfd>& fds) override;
    void HandleFd(const pollfd& ready) override;
    void CloseConnection(Connection& connection) override;
    void InjectOnThread(const std::string& bytes) override;
    void ForEachConnection(const std::function<void(Connection&)>& fn) override;

private:
    // Builds the sockets of mode on port_ (the line's thread is stopped or calls it); false when
    // the port cannot be bound.
    bool Enter(TcpMode mode);
    void Leave();
    // A black hole starts accepting, with no moment without a listener.
    void OpenBlackHole();
    void Accept();

    uint16_t port_ = 0;
    TcpMode mode_ = TcpMode::Accept;
    int socket_ = -1;           // the listener, or the bound socket that refuses
    std::vector<int> fillers_;  // connections that keep a black hole's queue full
    std::vector<std::unique_ptr<Connection>> connections_;
    int accepted_ = 0;
};

}  // namespace sim
