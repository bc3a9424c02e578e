// The link code's rules that need no widget and no line: numbers from settings texts, the choice of
// read attempts and delay, when a reply is complete, the wait for it, and the thread mailbox.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace linkrules {

constexpr int ReplyBufferSize = 16384;
constexpr size_t ThreadMessageMax = 1024;

// A whole decimal number (blanks around it allowed), or nothing.
std::optional<long long> TextToNumber(const std::string& text);
// The number clamped into int, or the fallback when the text is not a number.
int TextToInt(const std::string& text, int fallback);
// The number clamped into lo..hi, or the fallback when the text is not a number. Settings are
// bounded this way before any arithmetic on them, so no product or sum can overflow.
int TextToBounded(const std::string& text, int fallback, int lo, int hi);

// Bounds the link code puts on settings: far beyond any useful value, far below an overflow.
constexpr int MaxEthernetTimeoutSecs = 3600;
constexpr int MaxReadAttempts = 1000000;
constexpr int MaxDelayMs = 3600 * 1000;
// ETHERNET_TIMEOUT in seconds, at most MaxEthernetTimeoutSecs (zero and below are kept).
int EthernetTimeoutSecs(const std::string& text, int fallback);
// A read delay setting in milliseconds (0..MaxDelayMs), or nothing when it is not a number.
std::optional<int> DelayMs(const std::string& text);

struct ReadPlan {
    int attempts = 32;
    int delayMs = 250;
};

// The settings texts that decide how long a transaction waits for a reply.
struct ReadSettings {
    std::string ipAttempts, ipDelay;
    std::string quickAttempts, quickDelay;
    std::string generalAttempts, generalDelay;
};

// Ethernet takes the IP values (a non-numeric attempts text keeps both defaults); a serial line
// takes the quick values in Quick Validate and the general ones otherwise, each text on its own.
ReadPlan ChooseReadPlan(bool ethernet, bool quickValidate, const ReadSettings& s);

// Application replies end with NUL or "]"; loader replies with CR LF (or a lone LF).
bool ReplyComplete(const char* data, int length, bool loaderMode);

// Removes the NUL and "]" bytes that lead data (moving the rest to the front) and answers the
// length left. Before the first byte of a reply they can only end an earlier one: a NUL sent
// after its reply's "]" often arrives apart from it.
int DropStaleTerminators(char* data, int length);

// The wait for one reply: only empty reads count against the attempts, so a reply that keeps
// coming never times out; a buffer full without a completion byte is a time-out.
class ReplyWait {
public:
    enum Outcome { More, Complete, TimedOut };
    ReplyWait(int attempts, bool loaderMode)
        : attempts_(attempts), left_(attempts), loader_(loaderMode) {}
    // After each read: the bytes gathered so far and how many this read brought.
    Outcome AfterRead(const char* data, int length, int readCount);
    // True once, after the read that made the eighth empty pass.
    bool TakeDelayNotice();

private:
    int attempts_;
    int left_;
    bool loader_;
    bool notice_ = false;
};

// Messages from worker threads to the user-interface thread: every text arrives, whole (cut at
// ThreadMessageMax characters) and in the order posted.
class ThreadMailbox {
public:
    void Post(const std::string& text);
    // The oldest message not yet taken.
    std::optional<std::string> Take();

private:
    std::mutex mutex_;
    std::deque<std::string> queue_;
};

}  // namespace linkrules
