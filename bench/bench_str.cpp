// The string library beside the C library: the hash that keys every name table,
// bounded copies, case-blind comparison and printf into a fixed buffer.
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
    for (auto _ : state) benchmark::DoNotOptimize(StrHashI(kWideName, StrNoLimit));
}
BENCHMARK(BM_StrHashI);

void BM_StdHashU16(benchmark::State& state) {
    const std::u16string_view name(kWideName);
    for (auto _ : state) benchmark::DoNotOptimize(std::hash<std::u16string_view>{}(name));
}
BENCHMARK(BM_StdHashU16);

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

void BM_StrCopyA(benchmark::State& state) {
    char buf[64];
    for (auto _ : state) {
        StrCopyA(buf, kNarrowName, sizeof buf);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_StrCopyA);

void BM_Snprintf_Copy(benchmark::State& state) {
    char buf[64];
    for (auto _ : state) {
        snprintf(buf, sizeof buf, "%s", kNarrowName);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Snprintf_Copy);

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
