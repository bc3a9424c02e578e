// A simulated link with several displays on it. SerialLine (a pseudo-terminal) and TcpLine (a
// listener on 127.0.0.1) derive from it; this base holds the displays, the scripted faults, the
// pacing and the record of frames, and runs the line's own thread.
//
// The line splits what it receives at every NUL; each piece is a frame: a display frame
// (" [" + address + body) or a loader frame (" %%" + serial number + " " + body). A display in
// its application answers only display frames with its address; a display in its loader only
// loader frames with its serial number (sim_loader.h). Frames for nobody, and frames that reach a
// display while it restarts (its boot delay after "!zz]", its run-app delay after "run app"), are
// recorded and left unanswered. Every method is thread-safe and may be called while the line runs.
//
// Like a display's UART, the transmitter works beside the receiver: replies are queued and go out
// in order while frames keep being read, so a program that reads acknowledgements late never
// stalls the line. With pacing, a byte is handed to the program only once its ten bits would have
// crossed the line, both ways.
//
// The loader in tests:
//   line.AddDisplay({.address = "0A", .serialNumber = "91B000000001",
//                    .loader = {.bootDelayMs = 20, .runAppDelayMs = 20, .version = "2.02"}});
//   line.SetLoader("0A", {.failRecord = 5});     // scripted loader faults, see LoaderSettings
//   ... the program enters the loader, loads, sends records, burns, runs the application ...
//   line.WaitForMode("0A", sim::Mode::Application, 2000);
//   sim::LoaderSession s; line.GetLoader("0A", &s);
//   EXPECT_EQ(s.burnt["app"].bytes, sim::HexImage(sim::HexRecords(fileText)));
#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_display.h"

namespace sim {

using Clock = std::chrono::steady_clock;

// What a display does wrong when it answers one command. Fields combine; the defaults answer
// normally. Build one with the helpers below or with designated initializers.
struct Fault {
    bool silent = false;          // swallow the frame: no reply at all
    int delayMs = 0;              // wait before the first reply byte
    std::string stale{};          // bytes written before the reply, then a pause of gapMs
    std::string garbage{};        // written instead of the reply when not empty
    std::string late{};           // bytes written gapMs after the reply (a late answer)
    bool dropTerminator = false;  // the reply without its end ("]" or NUL)
    int pieces = 1;               // reply written in this many parts, gapMs apart
    bool byteByByte = false;      // one write per byte, gapMs apart
    int gapMs = 20;               // pause between parts
    int closeAfter = -1;          // >= 0: close the link after this many reply bytes (0: at once)
    int times = -1;               // how many frames it applies to; -1: every one, 0: none

    static Fault Silence() { return {.silent = true}; }
    static Fault Delay(int ms) { return {.delayMs = ms}; }
    static Fault Pieces(int count, int gap = 20) { return {.pieces = count, .gapMs = gap}; }
    static Fault ByteByByte(int gap = 5) { return {.byteByByte = true, .gapMs = gap}; }
    static Fault NoTerminator() { return {.dropTerminator = true}; }
    static Fault Stale(std::string bytes) { return {.stale = std::move(bytes)}; }
    static Fault Garbage(std::string bytes) { return {.garbage = std::move(bytes)}; }
    static Fault Late(std::string bytes, int gap = 20) {
        return {.late = std::move(bytes), .gapMs = gap};
    }
    static Fault CloseLink(int afterBytes = 0) { return {.closeAfter = afterBytes}; }
    Fault Times(int count) const {
        Fault copy = *this;
        copy.times = count;
        return copy;
    }
};

// One frame received on the line (bytes between NULs, the NUL not included).
struct Frame {
    std::string raw;
    std::string address;  // display frame: its address; loader frame: the address of the display
                          // with that serial number; empty when there is none
    std::string serial;   // loader frame: the 12 characters after " %%"; display frame: empty
    std::string body;     // after the address, or after the serial number and its blank
    int connection = 0;   // TCP: 1 for the first accepted connection, 2 for the next...; serial: 0
    Clock::time_point at{};  // when its NUL reached the display (after pacing)
};

class Line {
public:
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    virtual ~Line();

    // Adds a display, or replaces the one with the same address (its faults are kept).
    void AddDisplay(const SimDisplay& display);
    bool RemoveDisplay(const std::string& address);
    // A copy of the display with that address; false when there is none.
    bool GetDisplay(const std::string& address, SimDisplay* display) const;

    // Scripts a fault for frames of address whose body equals body exactly ("!?z]", or for the
    // loader "ver\r\n"); an empty body matches every command without a fault of its own. A
    // silent fault swallows the frame: a loader frame then has no effect either. A fault for an
    // address without a display is kept and used once the display is added.
    void SetFault(const std::string& address, const std::string& body, const Fault& fault);
    void ClearFault(const std::string& address, const std::string& body);
    void ClearFaults();

    // The loader's behaviour of a display (its other settings stay); a hung loader wakes up.
    bool SetLoader(const std::string& address, const LoaderSettings& settings);
    // A copy of what the display's loader holds (burnt modules included); false for no display.
    bool GetLoader(const std::string& address, LoaderSession* session) const;
    // What the display runs now; Application for no display.
    Mode DisplayMode(const std::string& address) const;
    // Waits until the display runs mode and has finished restarting into it; false after
    // timeoutMs.
    bool WaitForMode(const std::string& address, Mode mode, int timeoutMs) const;

    // Pacing at baud bits per second, 10 bits a byte, both ways: a frame counts as received once
    // its bytes would have crossed the line, and reply bytes leave at line speed. 0 = no pacing.
    void SetBaud(int baud);
    int Baud() const;

    // Writes bytes onto the line now, unasked (to every open connection on TCP).
    void Inject(const std::string& bytes);

    // The record of frames received, oldest first.
    std::vector<Frame> Frames() const;
    void ClearFrames();
    // The record so far, emptied in the same step (nothing is lost between the two).
    std::vector<Frame> TakeFrames();
    // Waits until at least count frames are recorded; false after timeoutMs without them.
    bool WaitForFrames(size_t count, int timeoutMs) const;

protected:
    // Bytes on their way out, or a close of the connection: due at notBefore and no sooner
    // than gap after the bytes before them have gone.
    struct Outgoing {
        std::string bytes;
        Clock::time_point notBefore{};
        bool close = false;
        Clock::duration gap{};
    };
    // Bytes read and still crossing the line (pacing): byte k arrives at base + (k+1) byte times.
    struct Incoming {
        std::string bytes;
        Clock::time_point base{};
        size_t done = 0;
    };
    // One byte stream to the program: the pty master, or one accepted TCP connection.
    struct Connection {
        int fd = -1;
        int id = 0;
        bool socket = false;
        std::string pending;           // bytes since the last NUL
        Clock::time_point rxFreeAt{};  // pacing: when the line's inbound bytes have all arrived
        Clock::time_point txFreeAt{};  // pacing: when the line's outbound bytes have all left
        std::deque<Incoming> in;
        std::deque<Outgoing> out;
        bool wantWrite = false;          // output is due but the program's side is full
        Clock::time_point stuckSince{};  // since when no due byte could be handed over
    };

    Line();
    // Starts the thread; derived constructors call it once their descriptors are ready.
    void Start();
    // Stops and joins the thread; derived destructors call it before closing descriptors.
    void Stop();
    // Runs fn on the line's thread (or here when the thread is not running) and waits for it.
    void RunOnThread(const std::function<void()>& fn) const;

    // The descriptors to watch besides the wake pipe, and what to do when one is ready.
    virtual void CollectFds(std::vector<pollfd>& fds) = 0;
    virtual void HandleFd(const pollfd& ready) = 0;
    // Closes a connection at a display's request (the thread calls it).
    virtual void CloseConnection(Connection& connection) = 0;
    // Writes on every open connection (the thread calls it).
    virtual void InjectOnThread(const std::string& bytes) = 0;
    // Calls fn for every open connection (the thread calls it).
    virtual void ForEachConnection(const std::function<void(Connection&)>& fn) = 0;

    // Takes bytes read from a connection: paced arrival, splitting at NUL, recording, answering.
    void Feed(Connection& connection, const char* data, size_t size);
    // Queues bytes to go out after what is queued already; false when the connection is closed.
    bool WriteAll(Connection& connection, const std::string& bytes);
    bool Stopping() const;

private:
    struct Station {
        SimDisplay display;
        Mode mode = Mode::Application;
        Clock::time_point readyAt{};  // restarting until then: deaf
        LoaderSession loader;
    };

    void Loop();
    // Runs the requests queued by RunOnThread; true when there were any.
    bool RunTasks() const;
    // Moves due inbound bytes into frames and due outbound bytes to the program; lowers *next
    // to when there is more to do.
    void Service(Connection& connection, Clock::time_point* next);
    void Split(Connection& connection, const char* data, size_t size);
    void Answer(Connection& connection, Frame frame);
    // The reply to a frame and the station's change, under the lock; "" for none.
    std::string Respond(Station& station, const Frame& frame, Clock::time_point now);
    Station* Route(Frame& frame);
    Clock::duration ByteTime() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Station> stations_;
    std::map<std::pair<std::string, std::string>, Fault> faults_;
    std::vector<Frame> frames_;
    int baud_ = 0;
    bool stopping_ = false;
    bool running_ = false;  // the thread takes requests
    mutable std::deque<std::function<void()>> tasks_;

    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace sim
