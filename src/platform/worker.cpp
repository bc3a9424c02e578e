/*
 * Runs Execute once on a new thread, setting finished_ before clearing running_.
 */
#include "platform/worker.h"

namespace platform {

Worker::~Worker() { Join(); }

void Worker::Start() {
    if (thread_.joinable()) return;
    running_ = true;
    thread_ = std::thread([this] {
        Execute();
        finished_ = true;
        running_ = false;
    });
}

void Worker::Join() {
    // A thread cannot join itself, and such a join would throw, so a call from the worker's own
    // thread skips it.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace platform
