/*
 * Runs one body on several threads at once and lends those threads to plug-ins through a C
 * function table. runEach publishes a job under the mutex, raises the generation so that the
 * workers wake, runs index 0 itself and waits until the busy count reaches zero; work is the loop
 * in which each worker waits between jobs. There is one job slot, so calls from separate threads
 * must not overlap.
 */
#include "hostapp/render/worker_pool.h"

#include <sched.h>

#include <string>
#include <system_error>

namespace kempt::host::render {

namespace {

// Set on a thread while it runs a body, so that a call from inside one runs inline.
thread_local bool insideBody = false;

// The pool "Host MultiThread" runs on; null outside a render.
std::atomic<WorkerPool *> servedPool{nullptr};

struct BodyScope {
    BodyScope() { insideBody = true; }
    ~BodyScope() { insideBody = false; }
};

// Answers 1 wherever servedRun would run the function inline, so a plug-in that splits its work by
// this count agrees with what it then gets.
int servedThreadCount()
{
    WorkerPool *pool = servedPool.load(std::memory_order_acquire);
    return pool && !insideBody ? pool->threadCount() : 1;
}

void servedRun(HostThreadFunc function, void *data, int threads)
{
    if (!function)
        return;
    WorkerPool *pool = servedPool.load(std::memory_order_acquire);
    if (!pool || insideBody) {
        function(data, 0, 1);
        return;
    }
    // Zero, a negative count or one above the pool's size means the whole pool: with 8 threads, 0
    // and 12 both give 8, while 3 stays 3.
    const int count = threads <= 0 || threads > pool->threadCount() ? pool->threadCount() : threads;
    try {
        pool->runEach(count, [function, data](int index, int total) { function(data, index, total); });
    } catch (...) {
        // A plug-in's C function does not throw; nothing of the host's may reach it either.
    }
}

const HostMultiThread multiThreadTable = {servedThreadCount, servedRun};

} // namespace

int availableCores()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0)
            return count;
    }
    // Reached when the affinity call fails; hardware_concurrency may return 0, hence the floor of
    // 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

WorkerPool::WorkerPool(int threads)
{
    try {
        for (int t = 1; t < threads; ++t)
            workers_.emplace_back([this, t] { work(t); });
    } catch (const std::system_error &e) {
        // A throwing constructor gets no destructor call, and destroying a joinable std::thread
        // ends the process, so the started workers are joined here.
        stopAll();
        throw ThreadStartError("cannot start " + std::to_string(threads) + " threads: " +
                               e.code().message());
    }
}

WorkerPool::~WorkerPool()
{
    stopAll();
}

void WorkerPool::stopAll()
{
    {
        // Set under the mutex so that a worker between testing its wait condition and going to
        // sleep cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
    workers_.clear();
}

void WorkerPool::runEach(int threads, const std::function<void(int, int)> &body)
{
    threads = std::clamp(threads, 1, threadCount());
    if (threads == 1 || insideBody) {
        BodyScope scope;
        body(0, 1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &body;
        jobThreads_ = threads;
        // Counts the pool's workers only; the calling thread's share is not in it.
        busy_ = threads - 1;
        failure_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr own;
    try {
        BodyScope scope;
        body(0, threads);
    } catch (...) {
        // Held back rather than thrown at once, because the workers still use the caller's body
        // through job_.
        own = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
    // The caller's own exception wins over one from a worker.
    if (!own)
        own = failure_;
    failure_ = nullptr;
    lock.unlock();
    if (own)
        std::rethrow_exception(own);
}

void WorkerPool::work(int index)
{
    unsigned seen = 0;
    for (;;) {
        const std::function<void(int, int)> *job = nullptr;
        int threads = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            seen = generation_;
            // With 3 threads of 8, workers 1 and 2 take the job; 3 to 7 only note the generation
            // and wait again, without touching busy_.
            if (index >= jobThreads_)
                continue;
            job = job_;
            threads = jobThreads_;
        }
        std::exception_ptr failure;
        try {
            BodyScope scope;
            (*job)(index, threads);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The first worker to fail is the one reported; later failures are dropped.
        if (failure && !failure_)
            failure_ = failure;
        if (--busy_ == 0)
            done_.notify_one();
    }
}

MultiThreadService::MultiThreadService(WorkerPool &pool, GlobalRegistry &registry)
    : registry_(registry), previous_(servedPool.exchange(&pool))
{
    registry_.serve(HOST_MULTITHREAD_NAME, const_cast<HostMultiThread *>(&multiThreadTable));
}

MultiThreadService::~MultiThreadService()
{
    // Puts back the pool that was served before, so nested services must end in reverse order;
    // only the outermost withdraws the name.
    servedPool.store(previous_);
    if (previous_)
        return;
    registry_.withdraw(HOST_MULTITHREAD_NAME);
}

} // namespace kempt::host::render
