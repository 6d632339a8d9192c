#pragma once
// Independent pieces of work spread over the machine's cores.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velt {

// Runs every task once, on up to `threads` threads at a time (the calling
// thread among them; 0 means one per core), and returns when all have
// ended. Tasks must not share what they write. When tasks throw, the
// exception of the first of them in the list is rethrown after all have
// ended, whichever thread met it and whenever: a run fails the same way
// however the tasks were scheduled.
void RunTasks(const std::vector<std::function<void()>>& tasks, unsigned threads = 0);

// One piece of work done on another thread while the caller goes on with
// its own. wait() returns when it has ended and rethrows its exception, if
// any; a task that was never waited for is joined by the destructor and its
// exception dropped (the caller is then leaving with an error of its own,
// which comes first). When no thread can be had, the work is done by wait()
// on the calling thread. The work must not write what the caller reads or
// writes meanwhile.
class BackgroundTask {
  public:
    explicit BackgroundTask(std::function<void()> work);
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    void wait();
    // Waits at most `timeout` for the work to end; true when it has (or when
    // it runs at wait(), having no thread). wait() then joins it and
    // rethrows its error.
    bool waitFor(std::chrono::milliseconds timeout);

  private:
    std::function<void()> work_;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable endedChanged_;
    bool ended_ = false; // guarded by mutex_
    std::thread thread_;
    bool waited_ = false;
};

} // namespace velt
