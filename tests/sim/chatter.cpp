/*
 * Runs Chatter's writer thread. Start and StartWhenHung create it only while none is joinable. Run
 * can first poll the line each millisecond until that address's loader session is hung, then
 * injects the pieces in a cycle with the gap between them, counting each one. Stop sets stop_,
 * which is never cleared, so a Chatter started again after Stop returns at once.
 */
#include "sim/chatter.h"

#include "sim/sim_loader.h"

namespace sim {

Chatter::Chatter(Line& line, std::vector<std::string> pieces, int gapMs)
    : line_(line), pieces_(std::move(pieces)), gap_(gapMs) {}

Chatter::~Chatter() {
    Stop();
}

void Chatter::Start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Run(""); });
}

void Chatter::StartWhenHung(const std::string& address) {
    if (thread_.joinable()) return;
    thread_ = std::thread([this, address] { Run(address); });
}

void Chatter::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    writing_ = false;
}

void Chatter::Run(const std::string& hungAddress) {
    while (!stop_ && !hungAddress.empty()) {
        LoaderSession session;
        if (line_.GetLoader(hungAddress, &session) && session.hung) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (stop_ || pieces_.empty()) return;
    began_ = Clock::now();
    writing_ = true;
    for (size_t i = 0; !stop_; i = (i + 1) % pieces_.size()) {
        line_.Inject(pieces_[i]);
        ++written_;
        std::this_thread::sleep_for(gap_);
    }
}

}  // namespace sim
