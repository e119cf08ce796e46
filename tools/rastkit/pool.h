/*
 * pool.h - work on numbered items by a pool of threads, with results taken
 * in order.  Worker w runs produce(w, i, slot) for items in rising order of
 * claim; the calling thread runs consume(i, slot) for i = 0, 1, 2, ...  At
 * most `slots` items are in flight, so memory stays slots x one item.  The
 * slot of item i is i % slots; a result lives there until consumed.  Each
 * worker must use only its own handles: the library shares nothing between
 * handles, but a handle is for one thread at a time.  One thread runs
 * everything on the calling thread, with no other thread started.
 */
#ifndef RASTKIT_TOOL_POOL_H
#define RASTKIT_TOOL_POOL_H

#include <cstdint>
#include <functional>

using Produce = std::function<bool(unsigned worker, uint32_t item, unsigned slot)>;
using Consume = std::function<bool(uint32_t item, unsigned slot)>;

/* The number of slots runInOrder uses for this many threads. */
inline unsigned slotsFor(unsigned threads) { return threads == 1 ? 1 : threads + 1; }

/* False as soon as a produce or consume fails; later items are not consumed. */
bool runInOrder(unsigned threads, uint32_t count, const Produce &produce, const Consume &consume);

#endif
