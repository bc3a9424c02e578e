/*
 * Turns settings texts into bounded numbers, and from them picks how many empty reads and what
 * delay a transaction allows. It also decides when a reply is complete and counts down the wait
 * for one. The thread mailbox is a mutex-guarded queue that worker threads post to and the
 * user-interface timer drains.
 */
#include "link/linkrules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace linkrules {

// Only spaces count as blanks. At most 18 digits are allowed after the sign, so strtoll can never
// overflow. For example " -42 " gives -42, while "+", "1e3" and "" give nothing.
std::optional<long long> TextToNumber(const std::string& text) {
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    std::string t = text.substr(b, e - b + 1);
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size() || t.size() - i > 18) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return std::nullopt;
    return std::strtoll(t.c_str(), nullptr, 10);
}

int TextToInt(const std::string& text, int fallback) {
    auto n = TextToNumber(text);
    if (!n) return fallback;
    if (*n > INT_MAX) return INT_MAX;
    if (*n < INT_MIN) return INT_MIN;
    return int(*n);
}

int TextToBounded(const std::string& text, int fallback, int lo, int hi) {
    auto n = TextToNumber(text);
    if (!n) return fallback;
    // The clamp is done in long long before narrowing: "99999999999" with hi 3600 gives 3600.
    return int(std::clamp<long long>(*n, lo, hi));
}

int EthernetTimeoutSecs(const std::string& text, int fallback) {
    // INT_MIN as the lower bound lets zero and negative timeouts through unchanged.
    return TextToBounded(text, fallback, INT_MIN, MaxEthernetTimeoutSecs);
}

std::optional<int> DelayMs(const std::string& text) {
    if (!TextToNumber(text)) return std::nullopt;
    // Here the fallback is never used, since non-numbers were already refused: "-5" gives 0 and
    // "7200000" gives MaxDelayMs.
    return TextToBounded(text, 0, 0, MaxDelayMs);
}

ReadPlan ChooseReadPlan(bool ethernet, bool quickValidate, const ReadSettings& s) {
    ReadPlan p;
    // The fallbacks are the ReadPlan defaults (32 attempts, 250 ms), so a non-numeric text keeps
    // its default and leaves the other value alone.
    const auto attempts = [&](const std::string& t) {
        return TextToBounded(t, p.attempts, 0, MaxReadAttempts);
    };
    const auto delay = [&](const std::string& t) {
        return TextToBounded(t, p.delayMs, 0, MaxDelayMs);
    };
    if (ethernet) {
        if (s.ipAttempts.empty()) return p;
        auto a = TextToNumber(s.ipAttempts);
        if (!a) return p;
        p.attempts = attempts(s.ipAttempts);
        if (!s.ipDelay.empty()) p.delayMs = delay(s.ipDelay);
        return p;
    }
    p.attempts = attempts(quickValidate ? s.quickAttempts : s.generalAttempts);
    p.delayMs = delay(quickValidate ? s.quickDelay : s.generalDelay);
    return p;
}

bool ReplyComplete(const char* data, int length, bool loaderMode) {
    if (length <= 0) return false;
    char last = data[length - 1];
    // In loader mode the reply is complete when its last byte is LF, or when CR is the byte before
    // the last, so "OK\r\n" completes.
    if (loaderMode) return last == '\n' || (length >= 2 && data[length - 2] == '\r');
    return last == '\0' || last == ']';
}

int DropStaleTerminators(char* data, int length) {
    int k = 0;
    while (k < length && (data[k] == '\0' || data[k] == ']')) ++k;
    if (k > 0) std::memmove(data, data + k, size_t(length - k));
    return length - k;
}

ReplyWait::Outcome ReplyWait::AfterRead(const char* data, int length, int readCount) {
    if (readCount > 0) {
        if (ReplyComplete(data, length, loader_)) return Complete;
        // No room left for more: the reply can never complete.
        return length >= ReplyBufferSize - 1 ? TimedOut : More;
    }
    --left_;
    // The notice fires when left_ reaches attempts_ - 8, after the eighth empty read. With the
    // default 32 that is at 24. With fewer than eight attempts the wait times out before that, so
    // no notice is raised.
    if (left_ == attempts_ - 8) notice_ = true;
    return left_ < 1 ? TimedOut : More;
}

bool ReplyWait::TakeDelayNotice() {
    bool n = notice_;
    notice_ = false;
    return n;
}

void ThreadMailbox::Post(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A text longer than ThreadMessageMax is cut to its first 1024 characters.
    queue_.push_back(text.size() > ThreadMessageMax ? text.substr(0, ThreadMessageMax) : text);
}

std::optional<std::string> ThreadMailbox::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    std::string t = std::move(queue_.front());
    queue_.pop_front();
    return t;
}

}  // namespace linkrules
