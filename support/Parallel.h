#pragma once
// Independent pieces of work spread over the machine's cores.
#include <exception>
#include <functional>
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

  private:
    std::function<void()> work_;
    std::exception_ptr error_;
    std::thread thread_;
    bool waited_ = false;
};

} // namespace velt
