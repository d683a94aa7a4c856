/*
 * Measures traffic with a small ring of time buckets per counter. Each bucket holds a running
 * total rather than its own share, so a rate is the difference between two buckets over the time
 * between them. MsgPerfAdd moves to a new bucket when the period changes; idle periods get none.
 */
#include "client/msg/msgperf.h"

#include <atomic>
#include <mutex>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "client/msg/msg_internal.h"

namespace {

constexpr uint32_t BucketCount = 8;
constexpr uint32_t BucketMs = 512;
constexpr uint32_t RateWindowMs = 4096;

struct Bucket {
    uint32_t time;
    uint32_t total;  // every byte up to the end of this bucket's period
    bool used;       // clock values wrap: a bucket never filled must not look recent
};

struct Counter {
    std::mutex lock;
    uint32_t current = 0;
    Bucket buckets[BucketCount] = {};
};

Counter g_counters[2];

// Rounds down to a multiple of 512, which works because BucketMs is a power of two: 1300 becomes
// 1024.
uint32_t Period(uint32_t now) { return now & ~(BucketMs - 1); }

}  // namespace

void MsgPerfAdd(uint32_t counter, uint32_t bytes) {
    ED_ASSERT(counter < 2);
    Counter& c = g_counters[counter];
    const uint32_t t = Period(MsgNow());
    Bucket* bucket;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        bucket = &c.buckets[c.current];
        if (!bucket->used || bucket->time != t) {
            const uint32_t next = (c.current + 1) % BucketCount;
            Bucket& b = c.buckets[next];
            // Carrying the total forward keeps it running across buckets.
            b.total = std::atomic_ref<uint32_t>(bucket->total).load(std::memory_order_relaxed);
            b.time = t;
            b.used = true;
            c.current = next;
            bucket = &b;
        }
    }
    std::atomic_ref<uint32_t>(bucket->total).fetch_add(bytes, std::memory_order_relaxed);
}

uint32_t MsgPerfRate(uint32_t counter) {
    ED_ASSERT(counter < 2);
    Counter& c = g_counters[counter];
    const uint32_t t = Period(MsgNow());
    std::lock_guard<std::mutex> hold(c.lock);
    const Bucket& current = c.buckets[c.current];
    // Starts just after the current bucket, at the oldest slot, to find the longest usable span.
    for (uint32_t k = 1; k <= BucketCount; ++k) {
        const Bucket& b = c.buckets[(c.current + k) % BucketCount];
        if (!b.used || ExeTimeDiff(t, b.time) > int32_t(RateWindowMs) || ExeTimeDiff(t, b.time) < 0) continue;
        // No earlier bucket is usable, and the division below would be by zero.
        if (b.time == t) return 0;
        const uint32_t total = std::atomic_ref<uint32_t>(const_cast<uint32_t&>(current.total)).load(std::memory_order_relaxed);
        const uint32_t base = std::atomic_ref<uint32_t>(const_cast<uint32_t&>(b.total)).load(std::memory_order_relaxed);
        // 35840 bytes over 3584 ms give 10000 per second; the unsigned difference survives a
        // wrapped total.
        return (total - base) * 1000u / (t - b.time);
    }
    return 0;
}

void MsgPerfReset() {
    for (Counter& c : g_counters) {
        std::lock_guard<std::mutex> hold(c.lock);
        c.current = 0;
        for (Bucket& b : c.buckets) b = Bucket{};
    }
}
