// Compression and decompression throughput on 4 MiB of mixed data (text, records,
// runs, noise), ours beside zlib at level 6 and level 1 on the same bytes. The
// reference mode is measured against an edited earlier version of the data. A sweep
// by size and content shows the per-call costs that one large buffer hides.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/compress/cmp.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kSize = 4 << 20;

void AppendText(Bytes& out, std::mt19937& rng, size_t n) {
    static const char* words[] = {"the ",   "archive ", "stores ",  "map ",   "model ", "texture ",
                                  "sound ", "player ",  "district ", "guild ", "quest ", "item ",
                                  "\n",     "skill ",   "= ",       "0x3F, ", "{ ",     "} "};
    for (size_t end = out.size() + n; out.size() < end;)
        for (const char* w = words[rng() % 18]; *w; ++w) out.push_back(uint8_t(*w));
}

void AppendRecords(Bytes& out, std::mt19937& rng, size_t n) {
    // 16-byte records: a counter, small coordinates, a few flags.
    for (uint32_t id = 0, end = uint32_t(out.size() + n); out.size() < end; ++id) {
        const uint32_t fields[4] = {id, uint32_t(1000 + rng() % 64), uint32_t(2000 + rng() % 64),
                                    uint32_t(rng() % 4 ? 0 : rng() % 8)};
        const auto* p = reinterpret_cast<const uint8_t*>(fields);
        out.insert(out.end(), p, p + sizeof fields);
    }
}

const Bytes& Mixed() {
    static const Bytes data = [] {
        std::mt19937 rng(42);
        Bytes out;
        while (out.size() < kSize) {
            switch (rng() % 4) {
                case 0: AppendText(out, rng, 64 << 10); break;
                case 1: AppendRecords(out, rng, 64 << 10); break;
                case 2: out.insert(out.end(), 8 << 10, uint8_t(rng())); break;
                default:
                    for (int i = 0; i < (16 << 10); ++i) out.push_back(uint8_t(rng()));
            }
        }
        out.resize(kSize);
        return out;
    }();
    return data;
}

// The earlier version: the same data with scattered edits, an insertion and a cut.
const Bytes& Earlier() {
    static const Bytes data = [] {
        std::mt19937 rng(7);
        Bytes out = Mixed();
        for (int i = 0; i < 2000; ++i) out[rng() % out.size()] = uint8_t(rng());
        out.erase(out.begin() + 1000000, out.begin() + 1030000);
        out.insert(out.begin() + 3000000, 20000, 'x');
        return out;
    }();
    return data;
}

void Report(benchmark::State& state, size_t compressed) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
    state.counters["ratio"] = double(compressed) / double(kSize);
}

void BM_CmpCompress(benchmark::State& state) {
    const Bytes& src = Mixed();
    const Bytes* ref = state.range(0) ? &Earlier() : nullptr;
    Bytes out(src.size());
    uint32_t size = 0;
    for (auto _ : state) {
        CmpCompress(out.data(), &size, src.data(), uint32_t(src.size()), ref ? ref->data() : nullptr,
                    ref ? uint32_t(ref->size()) : 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, size);
}

void BM_CmpDecompress(benchmark::State& state) {
    const Bytes& src = Mixed();
    const Bytes* ref = state.range(0) ? &Earlier() : nullptr;
    Bytes packed(src.size()), out(src.size());
    uint32_t size = 0;
    CmpCompress(packed.data(), &size, src.data(), uint32_t(src.size()), ref ? ref->data() : nullptr,
                ref ? uint32_t(ref->size()) : 0, 0);
    for (auto _ : state) {
        if (!CmpDecompress(out.data(), uint32_t(out.size()), packed.data(), size, ref ? ref->data() : nullptr,
                           ref ? uint32_t(ref->size()) : 0))
            state.SkipWithError("corrupt");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != src) state.SkipWithError("round trip differs");
    Report(state, size);
}

void BM_ZlibCompress(benchmark::State& state) {
    const Bytes& src = Mixed();
    Bytes out(compressBound(uLong(src.size())));
    uLongf size = 0;
    for (auto _ : state) {
        size = uLongf(out.size());
        compress2(out.data(), &size, src.data(), uLong(src.size()), int(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, size);
}

void BM_ZlibDecompress(benchmark::State& state) {
    const Bytes& src = Mixed();
    Bytes packed(compressBound(uLong(src.size()))), out(src.size());
    uLongf size = uLongf(packed.size());
    compress2(packed.data(), &size, src.data(), uLong(src.size()), int(state.range(0)));
    for (auto _ : state) {
        uLongf outSize = uLongf(out.size());
        uncompress(out.data(), &outSize, packed.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, size);
}

// Small files, as the archive stores most entries: 2 KB pieces of the mixed data,
// alone and against the same piece of the earlier version.
constexpr size_t kPiece = 2048;

void BM_CmpCompressSmall(benchmark::State& state) {
    const Bytes& src = Mixed();
    const Bytes& earlier = Earlier();
    Bytes out(kPiece);
    uint32_t size = 0;
    size_t at = 0, total = 0;
    for (auto _ : state) {
        at = (at + 7919 * kPiece) % (kSize - kPiece);
        CmpCompress(out.data(), &size, src.data() + at, kPiece, state.range(0) ? earlier.data() + at : nullptr,
                    state.range(0) ? uint32_t(kPiece) : 0, 0);
        total += size;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPiece));
    state.counters["ratio"] = double(total) / double(state.iterations() * kPiece);
}

// One stream reused with deflateReset, as a caller packing many small files would.
void BM_ZlibCompressSmall(benchmark::State& state) {
    const Bytes& src = Mixed();
    Bytes out(compressBound(kPiece));
    size_t at = 0, total = 0;
    z_stream stream{};
    if (deflateInit(&stream, int(state.range(0))) != Z_OK) {
        state.SkipWithError("deflateInit");
        return;
    }
    for (auto _ : state) {
        at = (at + 7919 * kPiece) % (kSize - kPiece);
        deflateReset(&stream);
        stream.next_in = const_cast<Bytef*>(src.data() + at);
        stream.avail_in = kPiece;
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate");
        total += stream.total_out;
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&stream);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPiece));
    state.counters["ratio"] = double(total) / double(state.iterations() * kPiece);
}

// The sweep: one kind of content at sizes from 1 KiB to 16 MiB, ours beside zlib-6
// on the same bytes. zlib keeps one stream per benchmark and resets it, as a caller
// packing many files would.
enum Content { kText, kRecords, kRandom, kZeros };

const Bytes& SweepData(int64_t content) {
    static const std::array<Bytes, 4> data = [] {
        constexpr size_t kMax = 16 << 20;
        std::mt19937 rng(11);
        Bytes text, records, random(kMax), zeros(kMax);
        AppendText(text, rng, kMax);
        AppendRecords(records, rng, kMax);
        text.resize(kMax);
        records.resize(kMax);
        for (auto& b : random) b = uint8_t(rng());
        return std::array<Bytes, 4>{text, records, random, zeros};
    }();
    return data[content];
}

void ReportSweep(benchmark::State& state, size_t size, size_t compressed) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["ratio"] = double(compressed) / double(size);
}

void BM_CmpCompressSweep(benchmark::State& state) {
    const size_t size = size_t(state.range(1)) << 10;
    const uint8_t* src = SweepData(state.range(0)).data();
    Bytes out(size);
    uint32_t packed = 0;
    for (auto _ : state) {
        CmpCompress(out.data(), &packed, src, uint32_t(size), nullptr, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    ReportSweep(state, size, packed);
}

void BM_ZlibCompressSweep(benchmark::State& state) {
    const size_t size = size_t(state.range(1)) << 10;
    const uint8_t* src = SweepData(state.range(0)).data();
    Bytes out(compressBound(uLong(size)));
    z_stream stream{};
    if (deflateInit(&stream, 6) != Z_OK) return state.SkipWithError("deflateInit");
    for (auto _ : state) {
        deflateReset(&stream);
        stream.next_in = const_cast<Bytef*>(src);
        stream.avail_in = uInt(size);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate");
        benchmark::DoNotOptimize(out.data());
    }
    ReportSweep(state, size, stream.total_out);
    deflateEnd(&stream);
}

// A decompression's input and output, each starting on a page of one allocation.
// Left to the allocator, their page offsets depend on what ran before, and an output
// a few bytes past its input within a page makes every load of the copy wait on a
// store to the same page offset; both decoders get the same placement this way.
struct SweepBuffers {
    static constexpr size_t kPage = 4096;
    static size_t Pages(size_t n) { return (n + kPage - 1) & ~(kPage - 1); }

    SweepBuffers(size_t packedCapacity, size_t outSize)
        : store(Pages(packedCapacity) + Pages(outSize) + kPage),
          packed(store.data() + (-reinterpret_cast<uintptr_t>(store.data()) & (kPage - 1))),
          out(packed + Pages(packedCapacity)) {}

    Bytes store;
    uint8_t* packed;
    uint8_t* out;
};

void BM_CmpDecompressSweep(benchmark::State& state) {
    const size_t size = size_t(state.range(1)) << 10;
    const uint8_t* src = SweepData(state.range(0)).data();
    SweepBuffers buffers(size, size);
    uint8_t* const packed = buffers.packed;
    uint8_t* const out = buffers.out;
    uint32_t packedSize = 0;
    CmpCompress(packed, &packedSize, src, uint32_t(size), nullptr, 0, 0);
    for (auto _ : state) {
        if (!CmpDecompress(out, uint32_t(size), packed, packedSize, nullptr, 0))
            state.SkipWithError("corrupt");
        benchmark::DoNotOptimize(out);
    }
    if (memcmp(out, src, size) != 0) state.SkipWithError("round trip differs");
    ReportSweep(state, size, packedSize);
}

// Raw deflate streams, without zlib's header and Adler-32 trailer: our streams carry
// no checksum (callers check what they unpack themselves), so neither side checks.
void BM_ZlibDecompressSweep(benchmark::State& state) {
    const size_t size = size_t(state.range(1)) << 10;
    const uint8_t* src = SweepData(state.range(0)).data();
    const size_t capacity = compressBound(uLong(size));
    SweepBuffers buffers(capacity, size);
    uint8_t* const packed = buffers.packed;
    uint8_t* const out = buffers.out;
    z_stream deflater{};
    if (deflateInit2(&deflater, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return state.SkipWithError("deflateInit2");
    deflater.next_in = const_cast<Bytef*>(src);
    deflater.avail_in = uInt(size);
    deflater.next_out = packed;
    deflater.avail_out = uInt(capacity);
    if (deflate(&deflater, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate");
    const size_t packedSize = deflater.total_out;
    deflateEnd(&deflater);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return state.SkipWithError("inflateInit2");
    for (auto _ : state) {
        inflateReset(&stream);
        stream.next_in = packed;
        stream.avail_in = uInt(packedSize);
        stream.next_out = out;
        stream.avail_out = uInt(size);
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate");
        benchmark::DoNotOptimize(out);
    }
    inflateEnd(&stream);
    if (memcmp(out, src, size) != 0) state.SkipWithError("round trip differs");
    ReportSweep(state, size, packedSize);
}

void SweepArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"content", "kib"});
    for (int64_t content : {kText, kRecords, kRandom, kZeros})
        for (int64_t kib : {1, 2, 4, 8, 16, 32, 64, 256, 1024, 16384}) b->Args({content, kib});
}

}  // namespace

BENCHMARK(BM_CmpCompressSmall)->ArgName("reference")->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibCompressSmall)->ArgName("level")->Arg(6)->Arg(1);
BENCHMARK(BM_CmpCompress)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress)->ArgName("level")->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpDecompress)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDecompress)->ArgName("level")->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpCompressSweep)->Apply(SweepArgs);
BENCHMARK(BM_ZlibCompressSweep)->Apply(SweepArgs);
BENCHMARK(BM_CmpDecompressSweep)->Apply(SweepArgs);
BENCHMARK(BM_ZlibDecompressSweep)->Apply(SweepArgs);
BENCHMARK_MAIN();
