/*
 * RunTasks lets the calling thread and up to threads-1 helpers draw task numbers from one shared
 * atomic counter, each exception kept in its task's slot. BackgroundTask starts one thread in its
 * constructor, which sets ended_ under mutex_ for waitFor; wait joins that thread, or runs the
 * work itself when none started.
 */
#include "support/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace velt {

void RunTasks(const std::vector<std::function<void()>>& tasks, unsigned threads)
{
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t n = tasks.size();
    std::vector<std::exception_ptr> errors(n);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // next++ hands out each number once, so every task runs once whichever thread takes it;
        // numbers past n end the loop.
        for (std::size_t i = next++; i < n; i = next++) {
            try {
                tasks[i]();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // One thread fewer than the smaller of threads and tasks, as the caller works too: threads 8
    // with 3 tasks starts 2 helpers, and 0 tasks starts none.
    const std::size_t extra =
        std::min<std::size_t>(threads, n) > 0 ? std::min<std::size_t>(threads, n) - 1 : 0;
    helpers.reserve(extra);
    try {
        for (std::size_t i = 0; i < extra; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No thread to be had: the calling thread does the rest alone.
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    // Scanned in list order, so the first failing task's exception is the one rethrown.
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

BackgroundTask::BackgroundTask(std::function<void()> work) : work_(std::move(work))
{
    try {
        thread_ = std::thread([this] {
            try {
                work_();
            } catch (...) {
                error_ = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            endedChanged_.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had: wait() does the work.
    }
}

BackgroundTask::~BackgroundTask()
{
    if (thread_.joinable())
        thread_.join();
}

void BackgroundTask::wait()
{
    if (waited_)
        return;
    waited_ = true;
    if (thread_.joinable())
        thread_.join();
    else
        work_();
    if (error_)
        std::rethrow_exception(error_);
}

bool BackgroundTask::waitFor(std::chrono::milliseconds timeout)
{
    if (waited_ || !thread_.joinable())
        return true;
    std::unique_lock<std::mutex> lock(mutex_);
    return endedChanged_.wait_for(lock, timeout, [this] { return ended_; });
}

} // namespace velt
