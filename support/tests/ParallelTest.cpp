// RunTasks: every task once, whatever the number of threads, and the first
// failing task's error in list order, whichever failed first in time.
// BackgroundTask: the work runs beside the caller, its error comes at wait(),
// and a task not waited for is still joined.
#include "support/Parallel.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velt {
namespace {

TEST(RunTasks, EveryTaskRunsOnceOnAnyNumberOfThreads)
{
    for (const unsigned threads : {0u, 1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        std::vector<int> runs(100, 0);
        std::atomic<int> total{0};
        std::vector<std::function<void()>> tasks;
        for (std::size_t i = 0; i < runs.size(); ++i)
            tasks.emplace_back([&, i] {
                ++runs[i];
                ++total;
            });
        RunTasks(tasks, threads);
        EXPECT_EQ(total.load(), 100);
        EXPECT_EQ(runs, std::vector<int>(100, 1));
    }
    RunTasks({}, 2); // nothing to do
}

TEST(RunTasks, TheFirstFailingTaskInTheListGivesTheError)
{
    for (const unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        std::atomic<int> ran{0};
        std::vector<std::function<void()>> tasks(8, [&] { ++ran; });
        // Task 2 fails late, task 5 at once: task 2's error is the one told.
        tasks[2] = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ++ran;
            throw TableError("Song.DB: damaged block", "Song.DB");
        };
        tasks[5] = [&] {
            ++ran;
            throw SpreadsheetError("VELT_Report.xltx: damaged zip archive");
        };
        try {
            RunTasks(tasks, threads);
            ADD_FAILURE() << "no error";
        } catch (const TableError& e) {
            EXPECT_STREQ(e.what(), "Song.DB: damaged block");
        }
        EXPECT_EQ(ran.load(), 8); // the others still ran to their end
    }
}

TEST(BackgroundTask, RunsBesideTheCallerAndItsErrorComesAtWait)
{
    // The work waits until the caller has done its own part: it can only
    // end if it runs on a thread of its own.
    std::atomic<bool> callerDone{false};
    int result = 0;
    BackgroundTask task([&] {
        while (!callerDone.load())
            std::this_thread::yield();
        result = 42;
    });
    EXPECT_FALSE(task.waitFor(std::chrono::milliseconds(1))); // still waiting for the caller
    callerDone = true;
    EXPECT_TRUE(task.waitFor(std::chrono::minutes(1)));
    task.wait();
    EXPECT_EQ(result, 42);
    task.wait(); // once waited for, nothing more happens

    BackgroundTask failing([] { throw TableError("Song.DB: damaged block", "Song.DB"); });
    try {
        failing.wait();
        ADD_FAILURE() << "no error";
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "Song.DB: damaged block");
    }
}

TEST(BackgroundTask, ACallerLeavingWithAnErrorOfItsOwnStillJoinsTheWork)
{
    std::atomic<int> ended{0};
    try {
        BackgroundTask task([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ended;
            throw SpreadsheetError("dropped: the caller's error comes first");
        });
        throw TableError("SongHistory.DB: damaged block", "SongHistory.DB");
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "SongHistory.DB: damaged block");
    }
    EXPECT_EQ(ended.load(), 1); // joined before the caller's error went on
}

} // namespace
} // namespace velt
