// A display that will not stop talking, or a converter that forwards every byte as it comes: a
// thread of its own writes pieces onto a line one after another, gapMs apart, round and round,
// in real time, until Stop() or its destruction.
//
//   sim::Chatter chatter(line, {"0", "20 OK [0002]\r\n"}, 10);  // an old acknowledgement, split
//   chatter.StartWhenHung("0A");   // once the loader of 0A hangs
//   (LoaderSettings::silentFromRecord)
//   ... the program gives the display up ...
//   EXPECT_GT(chatter.Written(), 0u);
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_line.h"

namespace sim {

class Chatter {
public:
    Chatter(Line& line, std::vector<std::string> pieces, int gapMs);
    ~Chatter();
    Chatter(const Chatter&) = delete;
    Chatter& operator=(const Chatter&) = delete;

    // Starts writing now.
    void Start();
    // Starts writing once the loader of the display at `address` hangs.
    void StartWhenHung(const std::string& address);
    // Stops writing and joins the thread; the pieces are whole on the line.
    void Stop();
    // Whether it writes (started and not stopped), and when it began.
    bool Writing() const { return writing_; }
    Clock::time_point Began() const { return began_.load(); }
    // Pieces written so far.
    size_t Written() const { return written_; }

private:
    void Run(const std::string& hungAddress);

    Line& line_;
    std::vector<std::string> pieces_;
    std::chrono::milliseconds gap_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> writing_{false};
    std::atomic<Clock::time_point> began_{};
    std::atomic<size_t> written_{0};
    std::thread thread_;
};

}  // namespace sim
