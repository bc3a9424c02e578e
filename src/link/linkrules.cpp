#include "link/linkrules.h"

#include <climits>
#include <cstdlib>

namespace linkrules {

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

ReadPlan ChooseReadPlan(bool ethernet, bool quickValidate, const ReadSettings& s) {
    ReadPlan p;
    if (ethernet) {
        if (s.ipAttempts.empty()) return p;
        auto a = TextToNumber(s.ipAttempts);
        if (!a) return p;
        p.attempts = TextToInt(s.ipAttempts, p.attempts);
        if (!s.ipDelay.empty()) p.delayMs = TextToInt(s.ipDelay, p.delayMs);
        return p;
    }
    const std::string& a = quickValidate ? s.quickAttempts : s.generalAttempts;
    const std::string& d = quickValidate ? s.quickDelay : s.generalDelay;
    p.attempts = TextToInt(a, p.attempts);
    p.delayMs = TextToInt(d, p.delayMs);
    return p;
}

bool ReplyComplete(const char* data, int length, bool loaderMode) {
    if (length <= 0) return false;
    char last = data[length - 1];
    if (loaderMode) return last == '\n' || (length >= 2 && data[length - 2] == '\r');
    return last == '\0' || last == ']';
}

ReplyWait::Outcome ReplyWait::AfterRead(const char* data, int length, int readCount) {
    if (readCount > 0) {
        if (ReplyComplete(data, length, loader_)) return Complete;
        // No room left for more: the reply can never complete.
        return length >= ReplyBufferSize - 1 ? TimedOut : More;
    }
    --left_;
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
