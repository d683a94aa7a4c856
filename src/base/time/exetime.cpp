#include "base/time/exetime.h"

#include <atomic>

#include "base/time/exetime_internal.h"
#include "base/time/exetime_os.h"

namespace {

// 0 until the first reading; the offset is always odd, so 0 never means "set".
std::atomic<uint32_t> g_offset{0};
std::atomic<ExeRawMsSource> g_source{nullptr};
std::atomic<uint32_t> g_generation{0};
thread_local PropSet* t_props = nullptr;

uint32_t RawMs() {
    ExeRawMsSource source = g_source.load(std::memory_order_relaxed);
    return source ? source() : ExeOsMultimediaTime();
}

}  // namespace

uint32_t ExeTimeOffsetFor(uint32_t t) {
    // The first clock value keeps t's low 16 bits and sits just below 0x80000000 or
    // 0x100000000, so both a signed and an unsigned wrap happen within about 65 s
    // of start and wrap bugs show at once rather than after 24 days.
    const uint32_t x = ((t << 24) ^ 0xFFFF0000u) | (t & 0xFFFFu) | 0x7FFF0000u;
    return (x - t) | 1u;
}

uint32_t ExeTimeGetMs() {
    uint32_t offset = g_offset.load(std::memory_order_acquire);
    if (offset == 0) [[unlikely]] {
        uint32_t fresh = ExeTimeOffsetFor(RawMs());
        // Two threads racing on the first reading agree on the winner's offset.
        if (g_offset.compare_exchange_strong(offset, fresh, std::memory_order_acq_rel)) offset = fresh;
    }
    return RawMs() + offset;
}

uint64_t ExeTimeGetFileTime() { return ExeOsFileTime(); }

PropSet* ExeGetThreadProps() { return t_props; }

void ExeSetThreadProps(PropSet* set) { t_props = set; }

uint32_t ExeTimeSourceGeneration() { return g_generation.load(std::memory_order_acquire); }

void ExeTimeSetRawSourceForTest(ExeRawMsSource source) {
    g_source.store(source);
    g_offset.store(0);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}
