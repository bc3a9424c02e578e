/*
 * Runs the machinery every simulated line shares. One thread per line polls a wake pipe and the
 * subclass's descriptors and splits incoming bytes into NUL-ended frames. It routes each frame to
 * a station by address, or by serial number for loader frames, applies any scripted fault and
 * queues the reply pieces for timed sending. Other threads reach connection state only through
 * RunOnThread, which queues a task, wakes the loop and waits until the task has run. Stations,
 * faults, frames and the baud are guarded by mutex_, and changes are signalled on changed_. With a
 * baud set, Feed and Service pace both directions at ten bits per byte.
 */
#include "sim/sim_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sim/sim_state.h"

namespace sim {

Line::Line() {
    // Non-blocking ends let Loop drain the pipe until it is empty, and let a wake-up write fail on
    // a full pipe instead of blocking the writer.
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

Line::~Line() {
    Stop();
    for (int fd : wake_) {
        if (fd >= 0) close(fd);
    }
}

void Line::Start() {
    {
        std::lock_guard lock(mutex_);
        // Both flags are reset under the lock, so a Start after Stop runs again; running_ tells
        // RunOnThread that queued tasks will be served.
        stopping_ = false;
        running_ = true;
    }
    thread_ = std::thread([this] { Loop(); });
}

void Line::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The condition variable wakes waiters such as WaitForMode; the pipe byte wakes ppoll, so the
    // loop sees stopping_ without waiting for a timeout.
    changed_.notify_all();
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
}

bool Line::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void Line::RunOnThread(const std::function<void()>& fn) const {
    std::unique_lock lock(mutex_);
    // With no loop running, or when already on the loop's thread, fn runs directly, since a queued
    // task would wait for a thread that cannot take it.
    if (!running_ || std::this_thread::get_id() == thread_.get_id()) {
        lock.unlock();
        fn();
        return;
    }
    bool done = false;
    // The task captures fn and done by reference; this is valid because the call does not return
    // until done is set. done is set under the mutex so the wait below cannot miss it.
    tasks_.push_back([&] {
        fn();
        std::lock_guard inner(mutex_);
        done = true;
    });
    (void)!write(wake_[1], "x", 1);
    changed_.notify_all();
    // The thread runs every task it accepted, even when it is stopping.
    changed_.wait(lock, [&] { return done; });
}

// Tasks are swapped out and run without the lock, so a task may take the mutex itself, as
// RunOnThread's wrapper does; the notify then wakes the callers waiting for their done flag.
bool Line::RunTasks() const {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    if (!tasks.empty()) changed_.notify_all();
    return !tasks.empty();
}

void Line::Loop() {
    std::vector<pollfd> fds;
    for (;;) {
        // Tasks run first in each turn, so an injection queued by another thread is in its
        // connection's out queue before Service sends.
        RunTasks();
        if (Stopping()) break;
        // next gathers the earliest time any connection needs service again; left at max, ppoll
        // waits with no timeout.
        Clock::time_point next = Clock::time_point::max();
        ForEachConnection([&](Connection& connection) { Service(connection, &next); });
        // The wake pipe is always fds[0], so the subclass's descriptors start at index 1.
        fds.assign(1, pollfd{wake_[0], POLLIN, 0});
        CollectFds(fds);
        // POLLOUT is asked for only where Service found the descriptor full, so the loop does not
        // spin on a descriptor that is always writable.
        ForEachConnection([&](Connection& connection) {
            if (!connection.wantWrite) return;
            for (pollfd& entry : fds)
                if (entry.fd == connection.fd) entry.events |= POLLOUT;
        });
        timespec wait{};
        timespec* timeout = nullptr;
        if (next != Clock::time_point::max()) {
            // A deadline already past gives a zero timeout, so ppoll only checks. Example: 3.5 ms
            // left gives tv_sec 0 and tv_nsec 3500000.
            auto left = std::max(Clock::duration::zero(), next - Clock::now());
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeout = &wait;
        }
        // An interrupted ppoll just starts the turn again; any other failure ends the loop.
        if (ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            char drain[64];
            // All queued wake bytes are read, so old wake-ups do not cut the next poll short.
            while (read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            // Hang-up and error events also go to HandleFd, so the subclass sees a closed or
            // failed descriptor; nothing is handled once the line is stopping.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) && !Stopping())
                HandleFd(fds[i]);
        }
    }
    {
        std::lock_guard lock(mutex_);
        // From here on RunOnThread runs tasks itself, and the last RunTasks below serves any task
        // already accepted, so no caller stays waiting.
        running_ = false;
    }
    RunTasks();
}

void Line::AddDisplay(const SimDisplay& display) {
    std::lock_guard lock(mutex_);
    // Adding an address that exists replaces only its SimDisplay; the station keeps its mode,
    // readyAt and loader session.
    stations_[display.address].display = display;
}

bool Line::RemoveDisplay(const std::string& address) {
    std::lock_guard lock(mutex_);
    return stations_.erase(address) > 0;
}

bool Line::GetDisplay(const std::string& address, SimDisplay* display) const {
    std::lock_guard lock(mutex_);
    auto found = stations_.find(address);
    if (found == stations_.end()) return false;
    if (display) *display = found->second.display;
    return true;
}

void Line::SetFault(const std::string& address, const std::string& body, const Fault& fault) {
    std::lock_guard lock(mutex_);
    // times 0 removes the pair's fault, as ClearFault does; a negative count is kept and never
    // runs out, since Answer counts down only positive counts.
    if (fault.times == 0) {
        faults_.erase({address, body});
    } else {
        faults_[{address, body}] = fault;
    }
}

void Line::ClearFault(const std::string& address, const std::string& body) {
    std::lock_guard lock(mutex_);
    faults_.erase({address, body});
}

void Line::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void Line::SetBaud(int baud) {
    std::lock_guard lock(mutex_);
    // A negative speed is stored as 0, which turns pacing off.
    baud_ = std::max(0, baud);
}

int Line::Baud() const {
    std::lock_guard lock(mutex_);
    return baud_;
}

Clock::duration Line::ByteTime() const {
    int baud = Baud();
    // Ten bits per byte: 10^10 ns / baud, so about 1.04 ms per byte at 9600 baud and 0.52 ms at
    // 19200.
    if (baud <= 0) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL) /
                                                       baud);
}

void Line::Inject(const std::string& bytes) {
    RunOnThread([&] { InjectOnThread(bytes); });
}

std::vector<Frame> Line::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

void Line::ClearFrames() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

std::vector<Frame> Line::TakeFrames() {
    std::lock_guard lock(mutex_);
    std::vector<Frame> taken;
    taken.swap(frames_);
    return taken;
}

bool Line::WaitForFrames(size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return frames_.size() >= count; });
}

void Line::Feed(Connection& connection, const char* data, size_t size) {
    Clock::duration byteTime = ByteTime();
    // Unpaced bytes are framed at once, but only when nothing older is queued, so they cannot
    // overtake bytes still crossing.
    if (byteTime == Clock::duration::zero() && connection.in.empty()) {
        Split(connection, data, size);
        return;
    }
    // These bytes follow whatever is still crossing the line.
    Clock::time_point base = std::max(Clock::now(), connection.rxFreeAt);
    // Example: 5 bytes at 1 ms each, arriving while the line is busy until t+2 ms, occupy it from
    // t+2 to t+7 ms.
    connection.rxFreeAt = base + byteTime * static_cast<long>(size);
    connection.in.push_back({std::string(data, size), base, 0});
}

void Line::Service(Connection& connection, Clock::time_point* next) {
    Clock::duration byteTime = ByteTime();
    while (!connection.in.empty() && connection.fd >= 0) {
        Incoming& in = connection.in.front();
        size_t due = in.bytes.size();
        if (byteTime != Clock::duration::zero()) {
            Clock::time_point now = Clock::now();
            // due is how many bytes of this chunk have fully arrived by now; 3.4 byte times after
            // base gives 3.
            due = now < in.base ? 0 : static_cast<size_t>((now - in.base) / byteTime);
            due = std::min(due, in.bytes.size());
        }
        if (due > in.done) {
            std::string arrived = in.bytes.substr(in.done, due - in.done);
            in.done = due;
            Split(connection, arrived.data(), arrived.size());
            continue;
        }
        if (in.done == in.bytes.size()) {
            connection.in.pop_front();
            continue;
        }
        *next = std::min(*next, in.base + byteTime * static_cast<long>(in.done + 1));
        break;
    }

    // A reader that takes nothing for this long is gone: like a real line, the bytes are lost.
    constexpr auto kPatience = std::chrono::seconds(2);
    // wantWrite is worked out afresh on each call and set only when a write would block.
    connection.wantWrite = false;
    while (!connection.out.empty() && connection.fd >= 0) {
        Outgoing& out = connection.out.front();
        Clock::time_point now = Clock::now();
        if (out.notBefore > now) {
            *next = std::min(*next, out.notBefore);
            return;
        }
        // A close marker is reached only after every piece before it has gone out; it then drops
        // the rest and the connection.
        if (out.close) {
            connection.out.clear();
            CloseConnection(connection);
            return;
        }
        size_t due = out.bytes.size();
        // A piece starts no sooner than its own time or than the end of the previous byte on the
        // line.
        Clock::time_point start = std::max(out.notBefore, connection.txFreeAt);
        if (byteTime != Clock::duration::zero()) {
            // A byte is handed over once its ten bits have crossed the line.
            due = now < start ? 0 : static_cast<size_t>((now - start) / byteTime);
            due = std::min(due, out.bytes.size());
            // No byte of the piece has crossed yet, so service is needed when the first one has.
            if (due == 0 && !out.bytes.empty()) {
                *next = std::min(*next, start + byteTime);
                return;
            }
        }
        ssize_t done = 0;
        if (due > 0) {
            // Only the bytes already due are handed over; MSG_NOSIGNAL makes a closed peer give an
            // error rather than SIGPIPE.
            done = connection.socket ? send(connection.fd, out.bytes.data(), due, MSG_NOSIGNAL)
                                     : write(connection.fd, out.bytes.data(), due);
        }
        // due is 0 here only for an empty piece, which counts as sent and is popped.
        if (done > 0 || due == 0) {
            out.bytes.erase(0, static_cast<size_t>(std::max<ssize_t>(done, 0)));
            if (byteTime != Clock::duration::zero())
                connection.txFreeAt = start + byteTime * static_cast<long>(done);
            connection.stuckSince = {};
            if (out.bytes.empty()) {
                connection.out.pop_front();
                // A pause between pieces counts from when the piece before really went out.
                if (!connection.out.empty()) {
                    Outgoing& following = connection.out.front();
                    Clock::time_point left = std::max(Clock::now(), connection.txFreeAt);
                    following.notBefore = std::max(following.notBefore, left + following.gap);
                }
            }
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // stuckSince marks the first would-block of a run; any successful write resets it.
            if (connection.stuckSince == Clock::time_point{}) connection.stuckSince = now;
            if (now - connection.stuckSince > kPatience) {
                connection.out.clear();
                connection.stuckSince = {};
                return;
            }
            connection.wantWrite = true;
            *next = std::min(*next, now + std::chrono::milliseconds(50));
            return;
        }
        // The connection failed; its reader will notice.
        connection.out.clear();
        return;
    }
}

// The bytes before each NUL are joined to pending and form one frame; repeated NULs give empty
// frames, which are skipped. Bytes after the last NUL wait in pending for the next call.
void Line::Split(Connection& connection, const char* data, size_t size) {
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\0') continue;
        connection.pending.append(data + start, i - start);
        start = i + 1;
        Frame frame;
        frame.raw.swap(connection.pending);
        if (frame.raw.empty()) continue;
        frame.connection = connection.id;
        frame.at = Clock::now();
        // Loader frames are " %%", 12 serial characters, one character that is skipped, then the
        // body from position 16; any other frame goes through ParseFrame.
        if (frame.raw.rfind(" %%", 0) == 0 && frame.raw.size() >= 16) {
            frame.serial = frame.raw.substr(3, 12);
            frame.body = frame.raw.substr(16);
        } else {
            ParsedFrame parsed = ParseFrame(frame.raw);
            frame.address = parsed.address;
            frame.body = parsed.body;
        }
        Answer(connection, frame);
        if (connection.fd < 0) return;
    }
    connection.pending.append(data + start, size - start);
    // A sender that never ends its frame does not make the line grow without bound.
    constexpr size_t kLongestFrame = 64 * 1024;
    // Only the newest 64 KiB are kept; the oldest bytes of an unended frame are dropped from the
    // front.
    if (connection.pending.size() > kLongestFrame) {
        connection.pending.erase(0, connection.pending.size() - kLongestFrame);
    }
}

// Address frames find their station directly; loader frames are matched by serial number, and the
// found address is written into the frame so that fault lookup and the frame record see it. Null
// when nothing matches.
Line::Station* Line::Route(Frame& frame) {
    if (frame.serial.empty()) {
        auto station = stations_.find(frame.address);
        return station == stations_.end() ? nullptr : &station->second;
    }
    for (auto& [address, station] : stations_) {
        if (station.display.serialNumber != frame.serial) continue;
        frame.address = address;
        return &station;
    }
    return nullptr;
}

std::string Line::Respond(Station& station, const Frame& frame, Clock::time_point now) {
    // Restarting: nothing is heard.
    if (now < station.readyAt) return "";
    const SimDisplay& display = station.display;
    if (frame.serial.empty()) {
        if (station.mode != Mode::Application) return "";
        std::string reply = BuildReply(display, frame.body);
        // Entering the loader starts a fresh session after bootDelayMs; burnt modules and the burn
        // and abort counts carry over, and the reply itself is still sent.
        if (frame.body == "!zz]" && !display.loader.refuseEnter) {
            station.mode = Mode::Loader;
            station.readyAt = now + std::chrono::milliseconds(display.loader.bootDelayMs);
            LoaderSession fresh;
            fresh.burnt = std::move(station.loader.burnt);
            fresh.burns = station.loader.burns;
            fresh.aborts = station.loader.aborts;
            station.loader = std::move(fresh);
        }
        return reply;
    }
    // Loader frames get no answer while the application runs, just as application frames get none
    // in loader mode.
    if (station.mode != Mode::Loader) return "";
    LoaderAnswer answer =
        AnswerLoader(display.loader, display.serialNumber, station.loader, frame.body);
    // Returning to the application also restarts: nothing answers for runAppDelayMs.
    if (answer.runApp) {
        station.mode = Mode::Application;
        station.readyAt = now + std::chrono::milliseconds(display.loader.runAppDelayMs);
    }
    return answer.reply;
}

// Every station decision is made under the lock, and the reply pieces are queued after it. The
// frame is recorded before the station check, so frames to unknown addresses still appear in
// Frames().
void Line::Answer(Connection& connection, Frame frame) {
    Fault fault;
    std::string reply;
    std::string replyEnd;
    Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(mutex_);
        Station* station = Route(frame);
        frames_.push_back(frame);
        changed_.notify_all();
        if (!station) return;
        // A display that hears its application's set command keeps what it was told.
        if (frame.serial.empty() && station->mode == Mode::Application && now >= station->readyAt) {
            ApplySetCommand(station->display, frame.body);
        }
        // A fault scripted for the exact body wins over one scripted with an empty body, which
        // covers every body of that address.
        auto scripted = faults_.find({frame.address, frame.body});
        if (scripted == faults_.end()) scripted = faults_.find({frame.address, ""});
        if (scripted != faults_.end()) {
            fault = scripted->second;
            // A positive count drops by one per use, and the fault is removed at zero.
            if (scripted->second.times > 0 && --scripted->second.times == 0) {
                faults_.erase(scripted);
            }
        }
        // A silent fault returns before Respond, so even "!zz]" changes nothing.
        if (fault.silent) return;
        reply = Respond(*station, frame, now);
        // Loader replies carry no replyEnd, so dropTerminator cuts nothing from them.
        replyEnd = frame.serial.empty() ? station->display.replyEnd : "";
    }
    // With no reply at all, garbage or stale bytes still go out.
    if (reply.empty() && fault.garbage.empty() && fault.stale.empty()) return;

    Clock::time_point at = now + std::chrono::milliseconds(std::max(0, fault.delayMs));
    auto gap = std::chrono::milliseconds(std::max(0, fault.gapMs));
    Clock::duration pause{};  // before the next piece
    if (!fault.stale.empty()) {
        // Stale bytes go first, at the reply's time, and the first reply piece then waits gap
        // after them.
        connection.out.push_back({fault.stale, at});
        pause = gap;
    }
    if (!fault.garbage.empty()) reply = fault.garbage;
    // Only a real reply loses its terminator, by replyEnd's length; garbage is sent as it is.
    if (fault.dropTerminator && fault.garbage.empty() && reply.size() >= replyEnd.size()) {
        reply.resize(reply.size() - replyEnd.size());
    }
    bool close = fault.closeAfter >= 0;
    // closeAfter >= 0 keeps that many bytes of the reply and then closes; 0 closes without sending
    // any.
    if (close) reply.resize(std::min(reply.size(), static_cast<size_t>(fault.closeAfter)));

    size_t pieces =
        fault.byteByByte ? reply.size() : static_cast<size_t>(std::max(1, fault.pieces));
    // Example: a 10-byte reply in 3 pieces ends them at 10*1/3 = 3, 10*2/3 = 6 and 10, giving 3, 3
    // and 4 bytes. An empty reply queues no piece.
    pieces = std::max<size_t>(1, std::min(pieces, reply.size()));
    size_t sent = 0;
    for (size_t piece = 0; piece < pieces && sent < reply.size(); ++piece) {
        if (piece > 0) pause = gap;
        size_t end = reply.size() * (piece + 1) / pieces;
        connection.out.push_back({reply.substr(sent, end - sent), at, false, pause});
        sent = end;
    }
    // A late answer follows the reply after the gap, in the same queue.
    if (!fault.late.empty() && !close) connection.out.push_back({fault.late, at, false, gap});
    if (close) connection.out.push_back({"", at, true});
}

bool Line::WriteAll(Connection& connection, const std::string& bytes) {
    if (connection.fd < 0) return false;
    // Injected bytes are queued like a reply, so they follow any pending reply and are paced the
    // same way.
    connection.out.push_back({bytes, Clock::now()});
    return true;
}

bool Line::SetLoader(const std::string& address, const LoaderSettings& settings) {
    std::lock_guard lock(mutex_);
    auto station = stations_.find(address);
    if (station == stations_.end()) return false;
    station->second.display.loader = settings;
    // New settings clear the hung flag, so the loader answers again.
    station->second.loader.hung = false;
    return true;
}

bool Line::GetLoader(const std::string& address, LoaderSession* session) const {
    std::lock_guard lock(mutex_);
    auto station = stations_.find(address);
    if (station == stations_.end()) return false;
    if (session) *session = station->second.loader;
    return true;
}

Mode Line::DisplayMode(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto station = stations_.find(address);
    // An unknown address reads as Application.
    return station == stations_.end() ? Mode::Application : station->second.mode;
}

bool Line::WaitForMode(const std::string& address, Mode mode, int timeoutMs) const {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    for (;;) {
        auto station = stations_.find(address);
        Clock::time_point now = Clock::now();
        if (station != stations_.end() && station->second.mode == mode) {
            // A mode counts only once its readyAt has passed; if that comes after the deadline,
            // the call gives false at once instead of waiting.
            if (now >= station->second.readyAt) return true;
            if (station->second.readyAt > deadline) return false;
            changed_.wait_until(lock, station->second.readyAt);
            continue;
        }
        if (now >= deadline) return false;
        changed_.wait_until(lock, deadline);
    }
}

}  // namespace sim
