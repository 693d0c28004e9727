#include "platform/jobs/thread_pool.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using jobs::kMaxThreads;
using jobs::ThreadPool;

// A gate that jobs wait at until the test opens it. A wait that would hang fails after a long
// time instead.
class Gate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Counts arrivals; WaitFor blocks until the count reaches a number (false after 60 s).
class Counter {
public:
    void Arrive() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    bool WaitFor(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Sets an environment variable for one scope, restoring what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ThreadPool, SizeComesFromTheHardwareOrTheOverrideWithinItsBounds) {
    unsigned hardware;
    {
        ScopedEnv env("TW_THREADS", nullptr);
        hardware = jobs::DefaultThreadCount();
        EXPECT_GE(hardware, 1u);
        EXPECT_LE(hardware, kMaxThreads);
        EXPECT_EQ(ThreadPool().Size(), hardware);
    }
    struct Case {
        const char* env;
        unsigned expected;
    };
    const Case cases[] = {{"3", 3},        {"1", 1},         {"99", kMaxThreads}, {"0", hardware},
                          {"x", hardware}, {"2x", hardware}, {"", hardware}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        ScopedEnv env("TW_THREADS", c.env);
        EXPECT_EQ(jobs::DefaultThreadCount(), c.expected);
    }
    EXPECT_EQ(ThreadPool(5).Size(), 5u);
    EXPECT_EQ(ThreadPool(1000).Size(), kMaxThreads);
}

TEST(ThreadPool, RunsEveryJobOnceWithAllThreadsAtWork) {
    ThreadPool pool(4);
    // Four jobs that each wait until all four run: they finish only if the pool runs them at once.
    Counter started;
    for (int i = 0; i < 4; ++i)
        pool.Submit([&] {
            started.Arrive();
            EXPECT_TRUE(started.WaitFor(4));
        });
    std::atomic<int> sum{0};
    for (int i = 1; i <= 1000; ++i)
        ASSERT_TRUE(pool.Submit([&sum, i] { sum += i; }));
    pool.Wait();
    EXPECT_EQ(sum.load(), 500500);
    EXPECT_EQ(started.Count(), 4);
    pool.Wait(); // nothing queued: returns at once
}

TEST(ThreadPool, CancelDropsQueuedJobsAndLetsTheRunningOneFinish) {
    ThreadPool pool(1);
    Gate gate;
    Counter started;
    std::atomic<bool> firstDone{false};
    pool.Submit([&] {
        started.Arrive();
        gate.Pass();
        firstDone = true;
    });
    std::atomic<int> later{0};
    for (int i = 0; i < 100; ++i)
        pool.Submit([&] { ++later; });
    ASSERT_TRUE(started.WaitFor(1));
    pool.Cancel();
    EXPECT_TRUE(pool.IsCancelled());
    EXPECT_FALSE(pool.Submit([&] { ++later; }));
    gate.Open();
    pool.Wait();
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(later.load(), 0);
}

TEST(ThreadPool, DestructorWaitsForRunningJobsAndDropsTheRest) {
    std::atomic<bool> finished{false};
    std::atomic<int> later{0};
    Gate gate;
    Counter started;
    std::thread opener;
    {
        ThreadPool pool(2);
        for (int i = 0; i < 2; ++i)
            pool.Submit([&] {
                started.Arrive();
                gate.Pass();
                finished = true;
            });
        for (int i = 0; i < 50; ++i)
            pool.Submit([&] { ++later; });
        ASSERT_TRUE(started.WaitFor(2));
        opener = std::thread([&] { gate.Open(); });
    }
    EXPECT_TRUE(finished);
    // Queued jobs may have started before the destructor took the queue, never after it returned.
    const int atEnd = later.load();
    opener.join();
    EXPECT_EQ(later.load(), atEnd);
}

} // namespace
