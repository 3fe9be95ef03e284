// The render's threads: a pool of workers kept for the whole render, the loops the renderer
// runs on them, and the "Host MultiThread" service through which plug-ins run their own work
// on the same threads, so that --threads bounds everything the render does.
#pragma once

#include "host/services.h"
#include "hostapp/services/global_registry.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kempt::host::render {

/// The threads asked for could not all be started (a process or address-space limit).
class ThreadStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The number of cores this process may run on (its affinity mask), at least 1.
int availableCores();

/// `threads` workers in all: the calling thread and threads − 1 of the pool's own.
///
/// runEach(n, body) calls body(i, n) for i in [0, n) at the same time, i = 0 on the calling
/// thread and every other on a worker of its own, and returns when all are done.
/// forEachChunk(count, grain, body) calls body(thread, begin, end) for the chunks of `grain`
/// indices of [0, count), each on whichever thread takes it (`thread` in [0, threadCount()), so
/// a body may keep one partial result a thread). forEach(count, body) calls body(i) for every i
/// in [0, count) that way; each index writes only its own results, so the outcome does not
/// depend on the number of threads. An exception from a body is passed on to the caller once
/// all are done. Calls from inside a running body run on that thread alone.
class WorkerPool {
public:
    /// \throws ThreadStartError ("cannot start N threads: reason") when a worker cannot be
    /// started; the ones already started are stopped first.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int threadCount() const { return static_cast<int>(workers_.size()) + 1; }

    void runEach(int threads, const std::function<void(int, int)> &body);

    template <typename Body>
    void forEachChunk(std::size_t count, std::size_t grain, const Body &body)
    {
        if (count == 0)
            return;
        const int threads = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(threadCount()), (count + grain - 1) / grain));
        std::atomic<std::size_t> next{0};
        runEach(threads, [&](int thread, int) {
            for (;;) {
                const std::size_t begin = next.fetch_add(grain, std::memory_order_relaxed);
                if (begin >= count)
                    return;
                body(thread, begin, std::min(count, begin + grain));
            }
        });
    }

    template <typename Body> void forEach(std::size_t count, const Body &body, std::size_t grain = 64)
    {
        forEachChunk(count, grain, [&](int, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                body(i);
        });
    }

private:
    void work(int index);
    void stopAll();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)> *job_ = nullptr;
    int jobThreads_ = 0;
    int busy_ = 0;
    unsigned generation_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
};

/// An array whose elements are constructed on the pool's threads when it is (re)allocated, so
/// that the first touch of its pages (the kernel's page faults and zeroing, a few milliseconds
/// for tens of megabytes) is spread over them instead of falling on one thread. Its size only
/// changes through resize; T must be trivially destructible.
template <typename T> class PoolArray {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    PoolArray() = default;
    ~PoolArray() { ::operator delete(data_, std::align_val_t{alignof(T)}); }
    PoolArray(const PoolArray &) = delete;
    PoolArray &operator=(const PoolArray &) = delete;
    PoolArray(PoolArray &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    PoolArray &operator=(PoolArray &&other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }

    /// `count` value-initialised elements when the size changes; otherwise the elements stay
    /// as they are.
    void resize(WorkerPool &pool, std::size_t count)
    {
        if (count == size_)
            return;
        ::operator delete(data_, std::align_val_t{alignof(T)});
        data_ = nullptr;
        size_ = 0;
        if (count == 0)
            return;
        data_ = static_cast<T *>(::operator new(count * sizeof(T), std::align_val_t{alignof(T)}));
        pool.forEach(count, [this](std::size_t i) { ::new (static_cast<void *>(data_ + i)) T(); },
                     4096);
        size_ = count;
    }

    std::size_t size() const { return size_; }
    T *data() { return data_; }
    const T *data() const { return data_; }
    T &operator[](std::size_t i) { return data_[i]; }
    const T &operator[](std::size_t i) const { return data_[i]; }
    T *begin() { return data_; }
    T *end() { return data_ + size_; }
    const T *begin() const { return data_; }
    const T *end() const { return data_ + size_; }

private:
    T *data_ = nullptr;
    std::size_t size_ = 0;
};

/// Serves "Host MultiThread" over a pool in a global registry while it lives.
/// \pre the pool and the registry outlive this object.
class MultiThreadService {
public:
    MultiThreadService(WorkerPool &pool, GlobalRegistry &registry);
    ~MultiThreadService();
    MultiThreadService(const MultiThreadService &) = delete;
    MultiThreadService &operator=(const MultiThreadService &) = delete;

private:
    GlobalRegistry &registry_;
    WorkerPool *previous_;
};

} // namespace kempt::host::render
