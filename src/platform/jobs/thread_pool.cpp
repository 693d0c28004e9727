#include "platform/jobs/thread_pool.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace jobs {

namespace {

unsigned Clamp(unsigned threads) {
    return std::clamp(threads, 1u, kMaxThreads);
}

} // namespace

unsigned DefaultThreadCount() {
    if (const char* text = std::getenv("TW_THREADS")) {
        unsigned value = 0;
        const char* end = text + std::strlen(text);
        const auto [ptr, error] = std::from_chars(text, end, value);
        if (error == std::errc() && ptr == end && value > 0)
            return Clamp(value);
    }
    return Clamp(std::thread::hardware_concurrency());
}

ThreadPool::ThreadPool(unsigned threads) {
    const unsigned count = threads == 0 ? DefaultThreadCount() : Clamp(threads);
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        threads_.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        stopping_ = true;
        queue_.clear();
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

bool ThreadPool::Submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_)
            return false;
        queue_.push_back(std::move(job));
    }
    work_.notify_one();
    return true;
}

void ThreadPool::Cancel() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        dropped.swap(queue_);
        if (running_ == 0)
            idle_.notify_all();
    }
    // The dropped jobs are destroyed here, outside the lock: what they hold may take time to free.
}

bool ThreadPool::IsCancelled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

void ThreadPool::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void ThreadPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, nothing left
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        --running_;
        if (running_ == 0 && queue_.empty())
            idle_.notify_all();
    }
}

} // namespace jobs
