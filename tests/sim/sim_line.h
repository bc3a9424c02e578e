// A simulated link with several displays on it. SerialLine (a pseudo-terminal) and TcpLine (a
// listener on 127.0.0.1) derive from it; this base holds the displays, the scripted faults, the
// pacing and the record of frames, and runs the line's own thread.
//
// The line splits what it receives at every NUL; each piece is a frame (" [" + address + body).
// A display answers only frames that carry its address; frames for nobody are recorded and left
// unanswered. Every method is thread-safe and may be called while the line runs.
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
    std::string address;  // empty when the frame carries none
    std::string body;
    int connection = 0;  // TCP: 1 for the first accepted connection, 2 for the next...; serial: 0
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

    // Scripts a fault for frames of address whose body equals body exactly ("!?z]"); an empty
    // body matches every command without a fault of its own. A fault for an address without a
    // display is kept and used once the display is added.
    void SetFault(const std::string& address, const std::string& body, const Fault& fault);
    void ClearFault(const std::string& address, const std::string& body);
    void ClearFaults();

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
    // One byte stream to the program: the pty master, or one accepted TCP connection.
    struct Connection {
        int fd = -1;
        int id = 0;
        bool socket = false;
        std::string pending;           // bytes since the last NUL
        Clock::time_point rxFreeAt{};  // pacing: when the line's inbound bytes have all arrived
        Clock::time_point txFreeAt{};  // pacing: when the line's outbound bytes have all left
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

    // Feeds bytes read from a connection: pacing, splitting at NUL, recording, answering.
    void Feed(Connection& connection, const char* data, size_t size);
    // Writes all of bytes (paced when a baud is set); false when the connection failed.
    bool WriteAll(Connection& connection, const std::string& bytes);
    bool Stopping() const;

private:
    struct Station {
        SimDisplay display;
        Mode mode = Mode::Application;
    };

    void Loop();
    // Runs the requests queued by RunOnThread; true when there were any.
    bool RunTasks() const;
    void Answer(Connection& connection, const Frame& frame);
    // Sleeps until when, or returns false as soon as the line stops.
    bool WaitUntil(Clock::time_point when) const;
    bool WriteNow(Connection& connection, const char* data, size_t size);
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
