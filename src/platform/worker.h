// A worker thread made for one job: created, given its inputs by value, then started. Workers never
// touch a widget; they post to the logs and to atomic state that a user-interface timer reads.
#pragma once

#include <atomic>
#include <thread>

namespace platform {

class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Joins: no thread outlives its owner.
    virtual ~Worker();

    void Start();
    // Asks the job to stop at its next check of Terminated().
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // True from Start() until Execute() has returned.
    bool Running() const { return running_; }
    bool Finished() const { return finished_; }
    void Join();

protected:
    virtual void Execute() = 0;

private:
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace platform
