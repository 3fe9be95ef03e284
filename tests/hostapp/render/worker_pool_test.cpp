// The render's threads and the "Host MultiThread" service plug-ins reach them through.
#include "hostapp/render/worker_pool.h"
#include "hostapp/services/global_registry.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kempt::host::render::test {
namespace {

// Waits until `count` threads have arrived, for at most five seconds: true when they did.
bool meet(std::atomic<int> &arrived, int count)
{
    // The caller counts itself, so `count` arrivals include this thread. The counter is never
    // reset here, so each round needs a fresh one starting at 0.
    arrived.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The wait spins without sleeping. If the calls ran one after another, the first would wait
    // for arrivals that cannot come, and the deadline turns that hang into a false result.
    while (arrived.load() < count)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    return true;
}

TEST(WorkerPool, RunsEveryIndexOnceAllAtTheSameTimeOnThreadsOfTheirOwn)
{
    WorkerPool pool(4);
    ASSERT_EQ(pool.threadCount(), 4);
    for (int threads : {1, 3, 4, 9}) {
        SCOPED_TRACE(threads);
        // A request above the pool's size is cut down to it: asking for 9 threads from this pool
        // of 4 must give 4 calls, each told a count of 4.
        const int n = std::min(threads, 4);
        // Plain elements need no lock because each index writes only its own slot in `calls` and
        // `ids`.
        std::vector<int> calls(n, 0);
        std::vector<std::thread::id> ids(n);
        std::atomic<int> arrived{0};
        std::atomic<bool> met{true};
        pool.runEach(threads, [&](int index, int count) {
            EXPECT_EQ(count, n);
            ++calls[index];
            ids[index] = std::this_thread::get_id();
            // Every call waits for all the others: this only ends if they run together.
            if (!meet(arrived, count))
                met = false;
        });
        EXPECT_TRUE(met);
        EXPECT_EQ(calls, std::vector<int>(n, 1));
        EXPECT_EQ(ids[0], std::this_thread::get_id()) << "index 0 runs on the calling thread";
        // A set drops duplicates, so its size equals n only if no two indices shared a thread.
        EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.end()).size(),
                  static_cast<std::size_t>(n));
    }
}

TEST(WorkerPool, ALoopDoesEveryIndexOnceAndPassesOnAFailure)
{
    WorkerPool pool(3);
    std::vector<std::atomic<int>> done(10000);
    pool.forEach(done.size(), [&](std::size_t i) { done[i].fetch_add(1); }, 7);
    for (std::size_t i = 0; i < done.size(); ++i)
        ASSERT_EQ(done[i].load(), 1) << i;
    // Only the last index throws, and the exception has to come out of forEach on the calling
    // thread for the test to catch it.
    EXPECT_THROW(pool.forEach(1000, [](std::size_t i) {
        if (i == 999)
            throw std::runtime_error("failed");
    }),
                 std::runtime_error);
    // A plain int is enough, since only index 0 touches it.
    int after = 0;
    pool.runEach(3, [&](int index, int) {
        if (index == 0)
            ++after;
    });
    EXPECT_EQ(after, 1) << "the pool works on after a failure";
}

// Handed to the service's functions as their `void *data`. The counters are atomic because several
// threads add to them at once.
struct ServiceRun {
    std::atomic<int> calls{0};
    std::atomic<int> nested{0};
    const HostMultiThread *service = nullptr;
};

void countCall(void *data, int, int)
{
    static_cast<ServiceRun *>(data)->calls.fetch_add(1);
}

void runNested(void *data, int, int)
{
    auto *run = static_cast<ServiceRun *>(data);
    run->calls.fetch_add(1);
    // A call from inside a running function runs there alone.
    run->service->run(
        [](void *inner, int index, int count) {
            // Counts only a nested call that runs alone: had it been spread over three threads,
            // count would be 3 and nothing would be added.
            if (index == 0 && count == 1)
                static_cast<ServiceRun *>(inner)->nested.fetch_add(1);
        },
        data, 0);
}

TEST(MultiThreadService, ServesThePoolWhileItLivesAndRunsNestedCallsInline)
{
    GlobalRegistry registry;
    WorkerPool pool(3);
    {
        MultiThreadService served(pool, registry);
        const auto *service =
            static_cast<const HostMultiThread *>(registry.lookup(HOST_MULTITHREAD_NAME, 0));
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(service->threadCount(), 3);
        ServiceRun run;
        run.service = service;
        // A thread count of 0 asks for the whole pool. The counter runs on through the test: 3
        // calls, then 2 more make 5, then 3 more make 8.
        service->run(countCall, &run, 0);
        EXPECT_EQ(run.calls.load(), 3);
        service->run(countCall, &run, 2);
        EXPECT_EQ(run.calls.load(), 5);
        service->run(runNested, &run, 0);
        EXPECT_EQ(run.calls.load(), 8);
        EXPECT_EQ(run.nested.load(), 3);
    }
    EXPECT_EQ(registry.lookup(HOST_MULTITHREAD_NAME, 0), nullptr) << "withdrawn with the render";
}

TEST(AvailableCores, CountsTheAffinityMask)
{
    // The mask can hold fewer cores than the machine has: a process pinned to two of eight must
    // get 2.
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(availableCores(), CPU_COUNT(&mask));
}

} // namespace
} // namespace kempt::host::render::test
