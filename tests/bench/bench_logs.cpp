// Appends 200,000 main-log entries and 200,000 I/O lines with both log windows shown and prints
// microseconds per entry for the first and the last 10,000 (the windows' catch-up included).
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shell/startup.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "support/bench_app.h"
#include "support/scripted_prompter.h"

namespace {

// 200,000 entries are measured in 20 blocks of 10,000.
constexpr int kEntries = 200000;
constexpr int kBlock = 10000;
// The event loop turns this often, as it would between bursts of traffic.
constexpr int kEventsEvery = 500;

using Clock = std::chrono::steady_clock;

// Answers the microseconds per entry of each block of kBlock entries.
std::vector<double> Measure(const std::function<void(int)>& append,
                            const std::function<void()>& catchUp) {
    std::vector<double> perBlock;
    for (int block = 0; block < kEntries / kBlock; ++block) {
        const auto start = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            append(block * kBlock + i);
            // The event loop turns after every 500 appends, 20 times per block.
            if ((i + 1) % kEventsEvery == 0) QApplication::processEvents();
        }
        // The catch-up and a last event turn fall inside the block's time, so any work a window
        // puts off is charged to the entries that caused it.
        catchUp();
        QApplication::processEvents();
        const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
        perBlock.push_back(spent.count() / kBlock);
    }
    return perBlock;
}

bool Report(const char* what, const std::vector<double>& perBlock) {
    const double first = perBlock.front(), last = perBlock.back();
    // Flat means the last block costs at most twice the first: 10 then 19 us passes, 10 then 21 us
    // does not; fast means both are under 50 us.
    const bool flat = last <= 2 * first, fast = first < 50 && last < 50;
    std::printf("%-10s first 10,000: %6.2f us/entry   last 10,000: %6.2f us/entry   %s %s\n", what,
                first, last, flat ? "flat" : "NOT FLAT", fast ? "under 50 us" : "OVER 50 us");
    return flat && fast;
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    FormLog->show();
    FormIOLog->show();
    FormIOLog->FormActivate();
    QApplication::processEvents();

    const std::string message = "Display 12 replied to the status query in 42 ms: all well.";
    const auto mainLog = Measure(
        [&](int i) {
            FormLog->AddToLog(true, 0, "INFORMATION", message + " #" + std::to_string(i), true,
                              true);
        },
        [] { FormLog->MemoLog->CatchUp(); });
    const auto ioLog = Measure(
        [&](int i) {
            // Odd indexes add replies and even ones commands, 100,000 of each.
            if (i % 2)
                FormIOLog->AddReply("!R 12 OK " + std::to_string(i));
            else
                FormIOLog->AddCommand("!S 12 STATUS " + std::to_string(i));
        },
        [] { FormIOLog->RichEditIO->CatchUp(); });

    // The time bench.Finish takes is printed as the saving of both log files at exit.
    const auto start = Clock::now();
    bench.Finish();
    const std::chrono::duration<double, std::milli> saving = Clock::now() - start;
    SetExecutablePath("");

    std::printf("%d entries per log, both windows shown offscreen\n", kEntries);
    // A single & lets both reports print even when the first one fails.
    const bool ok = Report("main log", mainLog) & Report("I/O log", ioLog);
    std::printf("saving both files at exit: %.0f ms\n", saving.count());
    return ok ? 0 : 1;
}
