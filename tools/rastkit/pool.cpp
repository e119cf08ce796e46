// The ordered work pool: workers claim items, the caller consumes them in order.
#include "pool.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Shares numbered items among threads through a ring of slots guarded by one mutex and one
// condition variable. A worker claims the next number, produces it with the lock released, then
// marks the slot ready or failed. The caller waits for the slots in item order, consumes each
// result and frees its slot so that claims can move on. The first failure it meets sets the abort
// flag, and the threads are joined before it returns.
struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    uint32_t next = 0, consumed = 0;
    std::vector<int> state;  // per slot: 0 free or claimed, 1 ready, -1 failed
    bool abort = false;
};

void work(Shared &s, unsigned worker, uint32_t count, unsigned slots, const Produce &produce)
{
    for (;;) {
        std::unique_lock<std::mutex> hold(s.lock);
        // With 4 threads and 5 slots, item 5 shares slot 0 with item 0, so it cannot be claimed
        // until item 0 is consumed.
        s.changed.wait(hold,
                       [&] { return s.abort || s.next >= count || s.next < s.consumed + slots; });
        if (s.abort || s.next >= count)
            return;
        uint32_t item = s.next++;
        hold.unlock();
        bool ok = produce(worker, item, item % slots);
        hold.lock();
        s.state[item % slots] = ok ? 1 : -1;
        s.changed.notify_all();
    }
}

}  // namespace

bool runInOrder(unsigned threads, uint32_t count, const Produce &produce, const Consume &consume)
{
    if (threads <= 1) {
        for (uint32_t i = 0; i < count; i++)
            if (!produce(0, i, 0) || !consume(i, 0))
                return false;
        return true;
    }
    const unsigned slots = slotsFor(threads);
    Shared s;
    s.state.assign(slots, 0);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < threads; w++)
        pool.emplace_back(work, std::ref(s), w, count, slots, std::cref(produce));
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; i++) {
        std::unique_lock<std::mutex> hold(s.lock);
        s.changed.wait(hold, [&] { return s.state[i % slots] != 0; });
        ok = s.state[i % slots] > 0;
        // The slot stays reserved without the lock, because consumed has not moved yet.
        hold.unlock();
        ok = ok && consume(i, i % slots);
        hold.lock();
        s.state[i % slots] = 0;
        s.consumed++;
        s.abort = !ok;
        s.changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.abort = true;
    }
    s.changed.notify_all();
    for (std::thread &t : pool)
        t.join();
    return ok;
}
