// A serial line made of a pseudo-terminal. The program opens SlavePath() as its port name; the
// line keeps a descriptor of its own on the slave, so the port stays usable while the program
// closes and reopens it, and reads and answers on the master side.
//
//   sim::SerialLine line;
//   line.AddDisplay({.address = "0A", .serialNumber = "91B000000042"});
//   line.SetFault("0A", "!?z]", sim::Fault::Silence());
//   OpenSerial(line.SlavePath(), "19200") ...
#pragma once

#include <atomic>
#include <string>

#include "sim/sim_line.h"

namespace sim {

class SerialLine : public Line {
public:
    // Opens the pseudo-terminal in raw mode and starts serving; throws std::runtime_error when no
    // pseudo-terminal can be had.
    SerialLine();
    ~SerialLine() override;

    // The port name to hand to the program, e.g. "/dev/pts/7".
    const std::string& SlavePath() const { return slavePath_; }

    // The speed the program last set on the port (its termios), 0 when unknown. The line does
    // not pace by it on its own: see SetBaud.
    int ProgramBaud() const;

    // Drops the line for good, as if the adapter were pulled: the program's reads and writes on
    // the port then fail. A display's CloseLink fault does the same.
    void HangUp();
    bool HungUp() const;

    // Offers the line also under `path` (a symbolic link to SlavePath()), as an adapter's device
    // name such as /dev/ttyUSB90. The name goes first when the line hangs up, as an unplugged
    // adapter's does, and when the line ends. A pseudo-terminal's own number is free for any
    // other process to take once the line is gone, so a test that opens a port after it hung up
    // names it this way. False, with errno, when the link cannot be made.
    bool OfferAs(const std::string& path);

protected:
    void CollectFds(std::vector<pollfd>& fds) override;
    void HandleFd(const pollfd& ready) override;
    void CloseConnection(Connection& connection) override;
    void InjectOnThread(const std::string& bytes) override;
    void ForEachConnection(const std::function<void(Connection&)>& fn) override;

private:
    Connection master_;
    int slave_ = -1;
    std::atomic<bool> hungUp_{false};
    std::string slavePath_;
    std::string offeredPath_;  // set before the line's thread may use it, read only after
};

}  // namespace sim
