// A fixed set of worker threads that run queued jobs, with cancellation. Standard library only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace jobs {

// More threads than this gain nothing for file reads, even on a share where each open waits.
inline constexpr unsigned kMaxThreads = 16;

// The threads a pool gets when none are asked for: the environment variable TW_THREADS when it
// holds a number (for benchmarks and tests), else the hardware's threads; at least 1, at most
// kMaxThreads either way.
unsigned DefaultThreadCount();

class ThreadPool {
public:
    // threads: 0 for DefaultThreadCount(); otherwise clamped to 1 ... kMaxThreads.
    explicit ThreadPool(unsigned threads = 0);
    // Cancels and joins every thread: no job runs after the destructor returns.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned Size() const { return static_cast<unsigned>(threads_.size()); }

    // Queues a job; jobs start in the order they were queued. After Cancel the job is dropped
    // and false returned. A job must not throw.
    bool Submit(std::function<void()> job);

    // Drops the queued jobs and refuses new ones; the jobs already running go on to their end
    // (a long job can watch IsCancelled). Wait then returns as soon as those have ended.
    void Cancel();
    bool IsCancelled() const;

    // Blocks until no job is queued or running.
    void Wait();

private:
    void Work();

    mutable std::mutex mutex_;
    std::condition_variable work_; // a job was queued, or the pool stops
    std::condition_variable idle_; // the last running job ended with nothing queued
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    bool cancelled_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace jobs
