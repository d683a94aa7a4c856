// The string library beside the C library: the hash that keys every name table,
// bounded copies, case-blind comparison and printf into a fixed buffer, each beside
// a reference doing the same job.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <strings.h>

#include "base/core/str.h"

namespace {

const char16_t* kWideName = u"Textures/Environment/Forest/OakTrunkBark_Diffuse.dds";
const char* kNarrowName = "Textures/Environment/Forest/OakTrunkBark_Diffuse.dds";

void BM_StrHashI(benchmark::State& state) {
    const char16_t* name = kWideName;
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(StrHashI(name, StrNoLimit));
    }
}
BENCHMARK(BM_StrHashI);

// The reference does the same job: a case-blind hash, FNV-1a over ASCII-folded units.
uint32_t FnvHashI(const char16_t* text) {
    uint32_t hash = 2166136261u;
    for (; *text; ++text) {
        const char16_t c = *text >= u'A' && *text <= u'Z' ? char16_t(*text + 32) : *text;
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

void BM_FnvHashI(benchmark::State& state) {
    const char16_t* name = kWideName;
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(FnvHashI(name));
    }
}
BENCHMARK(BM_FnvHashI);

void BM_StrCmpINA(benchmark::State& state) {
    std::string other(kNarrowName);
    other[other.size() - 1] = 'S';
    for (auto _ : state) benchmark::DoNotOptimize(StrCmpINA(kNarrowName, other.c_str(), StrNoLimit));
}
BENCHMARK(BM_StrCmpINA);

void BM_Strncasecmp(benchmark::State& state) {
    std::string other(kNarrowName);
    other[other.size() - 1] = 'S';
    for (auto _ : state) benchmark::DoNotOptimize(strncasecmp(kNarrowName, other.c_str(), SIZE_MAX));
}
BENCHMARK(BM_Strncasecmp);

// The source is hidden from the compiler on both sides, so neither copy folds into
// constant stores.
void BM_StrCopyA(benchmark::State& state) {
    char buf[64];
    const char* source = kNarrowName;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        StrCopyA(buf, source, sizeof buf);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_StrCopyA);

// The reference: a bounded copy as strlcpy does it, the length found, then one memcpy.
void BM_BoundedMemcpy(benchmark::State& state) {
    char buf[64];
    const char* source = kNarrowName;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        const size_t n = strnlen(source, sizeof buf - 1);
        memcpy(buf, source, n);
        buf[n] = 0;
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_BoundedMemcpy);

void BM_StrPrintfA(benchmark::State& state) {
    char buf[128];
    for (auto _ : state) {
        StrPrintfA(buf, sizeof buf, "%s: %d items, id %08X (%u)", "inventory", 42, 0xBEEFu, 7u);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_StrPrintfA);

void BM_Snprintf(benchmark::State& state) {
    char buf[128];
    for (auto _ : state) {
        snprintf(buf, sizeof buf, "%s: %d items, id %08X (%u)", "inventory", 42, 0xBEEFu, 7u);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Snprintf);

}  // namespace

BENCHMARK_MAIN();
