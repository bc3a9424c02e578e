#include "sim/sim_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sim {

Line::Line() {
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
    if (!running_ || std::this_thread::get_id() == thread_.get_id()) {
        lock.unlock();
        fn();
        return;
    }
    bool done = false;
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
        RunTasks();
        if (Stopping()) break;
        fds.assign(1, pollfd{wake_[0], POLLIN, 0});
        CollectFds(fds);
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            char drain[64];
            while (read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents && !Stopping()) HandleFd(fds[i]);
        }
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    RunTasks();
}

void Line::AddDisplay(const SimDisplay& display) {
    std::lock_guard lock(mutex_);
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
    baud_ = std::max(0, baud);
}

int Line::Baud() const {
    std::lock_guard lock(mutex_);
    return baud_;
}

Clock::duration Line::ByteTime() const {
    int baud = Baud();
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

bool Line::WaitUntil(Clock::time_point when) const {
    // Requests from other threads are served during a display's pauses, so a slow reply does not
    // hold up the caller of SetMode, HangUp and the like.
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            bool woken =
                changed_.wait_until(lock, when, [&] { return stopping_ || !tasks_.empty(); });
            if (stopping_) return false;
            if (!woken) return true;
        }
        RunTasks();
    }
}

void Line::Feed(Connection& connection, const char* data, size_t size) {
    Clock::duration byteTime = ByteTime();
    // These bytes follow whatever is still crossing the line.
    Clock::time_point base = std::max(Clock::now(), connection.rxFreeAt);
    connection.rxFreeAt = base + byteTime * static_cast<long>(size);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\0') continue;
        connection.pending.append(data + start, i - start);
        start = i + 1;
        if (byteTime != Clock::duration::zero() &&
            !WaitUntil(base + byteTime * static_cast<long>(i + 1))) {
            return;
        }
        Frame frame;
        frame.raw.swap(connection.pending);
        if (frame.raw.empty()) continue;
        frame.connection = connection.id;
        frame.at = Clock::now();
        ParsedFrame parsed = ParseFrame(frame.raw);
        frame.address = parsed.address;
        frame.body = parsed.body;
        {
            std::lock_guard lock(mutex_);
            frames_.push_back(frame);
        }
        changed_.notify_all();
        Answer(connection, frame);
        if (connection.fd < 0) return;
    }
    connection.pending.append(data + start, size - start);
    // A sender that never ends its frame does not make the line grow without bound.
    constexpr size_t kLongestFrame = 64 * 1024;
    if (connection.pending.size() > kLongestFrame) {
        connection.pending.erase(0, connection.pending.size() - kLongestFrame);
    }
}

void Line::Answer(Connection& connection, const Frame& frame) {
    SimDisplay display;
    Fault fault;
    {
        std::lock_guard lock(mutex_);
        auto station = stations_.find(frame.address);
        if (station == stations_.end()) return;
        display = station->second.display;
        auto scripted = faults_.find({frame.address, frame.body});
        if (scripted == faults_.end()) scripted = faults_.find({frame.address, ""});
        if (scripted != faults_.end()) {
            fault = scripted->second;
            if (scripted->second.times > 0 && --scripted->second.times == 0) {
                faults_.erase(scripted);
            }
        }
    }
    if (fault.silent) return;
    if (fault.delayMs > 0 && !WaitUntil(Clock::now() + std::chrono::milliseconds(fault.delayMs))) {
        return;
    }
    auto gap = std::chrono::milliseconds(std::max(0, fault.gapMs));
    if (!fault.stale.empty()) {
        if (!WriteAll(connection, fault.stale) || !WaitUntil(Clock::now() + gap)) return;
    }
    std::string reply = fault.garbage.empty() ? BuildReply(display, frame.body) : fault.garbage;
    if (fault.dropTerminator && fault.garbage.empty() && reply.size() >= display.replyEnd.size()) {
        reply.resize(reply.size() - display.replyEnd.size());
    }
    bool close = fault.closeAfter >= 0;
    if (close) reply.resize(std::min(reply.size(), static_cast<size_t>(fault.closeAfter)));

    size_t pieces =
        fault.byteByByte ? reply.size() : static_cast<size_t>(std::max(1, fault.pieces));
    pieces = std::max<size_t>(1, std::min(pieces, reply.size()));
    size_t sent = 0;
    for (size_t piece = 0; piece < pieces && sent < reply.size(); ++piece) {
        if (piece > 0 && !WaitUntil(Clock::now() + gap)) return;
        size_t end = reply.size() * (piece + 1) / pieces;
        if (!WriteAll(connection, reply.substr(sent, end - sent))) return;
        sent = end;
    }
    if (!fault.late.empty() && !close) {
        if (!WaitUntil(Clock::now() + gap)) return;
        WriteAll(connection, fault.late);
    }
    if (close) CloseConnection(connection);
}

bool Line::WriteNow(Connection& connection, const char* data, size_t size) {
    // A reader that takes nothing for this long is gone: like a real line, the bytes are lost.
    constexpr auto kPatience = std::chrono::seconds(2);
    Clock::time_point giveUp = Clock::now() + kPatience;
    while (size > 0) {
        ssize_t done = connection.socket ? send(connection.fd, data, size, MSG_NOSIGNAL)
                                         : write(connection.fd, data, size);
        if (done > 0) {
            data += done;
            size -= static_cast<size_t>(done);
            giveUp = Clock::now() + kPatience;
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{connection.fd, POLLOUT, 0};
            if (poll(&out, 1, 50) == 0 && (Stopping() || Clock::now() > giveUp)) return true;
            continue;
        }
        return false;
    }
    return true;
}

bool Line::WriteAll(Connection& connection, const std::string& bytes) {
    if (connection.fd < 0) return false;
    Clock::duration byteTime = ByteTime();
    if (byteTime == Clock::duration::zero())
        return WriteNow(connection, bytes.data(), bytes.size());
    // A byte is available to the program once its ten bits have crossed the line.
    size_t sent = 0;
    Clock::time_point start = std::max(Clock::now(), connection.txFreeAt);
    while (sent < bytes.size()) {
        Clock::time_point now = Clock::now();
        size_t due = now < start ? 0 : static_cast<size_t>((now - start) / byteTime);
        due = std::min(due, bytes.size());
        if (due > sent) {
            if (!WriteNow(connection, bytes.data() + sent, due - sent)) return false;
            sent = due;
            continue;
        }
        if (!WaitUntil(start + byteTime * static_cast<long>(sent + 1))) return false;
    }
    connection.txFreeAt = start + byteTime * static_cast<long>(bytes.size());
    return true;
}

}  // namespace sim
