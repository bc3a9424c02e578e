// Writes to a FIFO once a command has been waiting on it for a few seconds, so that a command
// that blocks on it fails its test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FifoWatchdog {
public:
    FifoWatchdog(const std::string& path, const std::string& text)
        : thread_([this, path, text] {
              std::unique_lock lock(mutex_);
              if (stopped_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; }))
                  return;
              // Opening for writing succeeds only while a reader has the FIFO open.
              while (!done_) {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
                      ::close(fd);
                      fired_ = true;
                      return;
                  }
                  stopped_.wait_for(lock, std::chrono::milliseconds(50));
              }
          }) {}
    ~FifoWatchdog() { Stop(); }

    // Answers whether the watchdog had to write.
    bool Stop() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        stopped_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};
