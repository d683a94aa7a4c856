// MPEG audio Layer III decoding: 60 s of generated 44.1 kHz stereo at 128 kbit/s and
// of 22.05 kHz mono at 64 kbit/s, ours beside libmpg123 decoding the same bytes
// (16-bit output, gapless handling off), in the same run.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <memory>
#include <vector>

#include "sound/mp3/mp3.h"
#include "sound/mp3testkit.h"

namespace {

// Both streams are encoded on the first call for either one and then kept, so the benchmarks,
// which fetch theirs before the timed loop, do not time the encoder. The index is not checked and
// must be 0 or 1.
const std::vector<uint8_t>& Stream(int which) {
    static const std::vector<uint8_t> streams[2] = {
        [] {
            EncodeParams p;
            p.rate = 44100;
            p.mode = Mode::Joint;
            p.kbps = 128;
            return EncodeMp3(MakePcm(Signal::Noise, 44100, 2, 60.0, 1), p);
        }(),
        [] {
            EncodeParams p;
            p.rate = 22050;
            p.mode = Mode::Mono;
            p.kbps = 64;
            return EncodeMp3(MakePcm(Signal::Sweep, 22050, 1, 60.0, 2), p);
        }(),
    };
    return streams[which];
}

void BM_Mp3Decode(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = Stream(int(state.range(0)));
    Mp3Initialize();
    auto stream = std::make_unique<Mp3Stream>();
    // Room for one stereo frame at 44.1 kHz: 1152 samples x 2 channels x 2 bytes = 4608.
    std::vector<uint8_t> block(4608);
    size_t bytes = 0;
    for (auto _ : state) {
        SndFormat format;
        Mp3Open(stream.get(), mp3.data(), uint32_t(mp3.size()), &format);
        for (;;) {
            // Cursor and room start afresh for each block, since the call moves the cursor past
            // what it wrote; the difference is the PCM size. A return of 0 ends the stream.
            uint8_t* cursor = block.data();
            uint32_t room = uint32_t(block.size());
            if (Mp3DecodeBlock(stream.get(), &cursor, &room) == 0) break;
            bytes += size_t(cursor - block.data());
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_Mp3Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Mpg123Decode(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = Stream(int(state.range(0)));
    std::vector<uint8_t> buf(1 << 16);
    size_t bytes = 0;
    for (auto _ : state) {
        int err = 0;
        mpg123_handle* mh = mpg123_new(nullptr, &err);
        mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Clearing the format table first leaves 16-bit samples at the stream's own rate as the
        // only output, mono or stereo as coded.
        mpg123_format_none(mh);
        mpg123_format(mh, state.range(0) ? 22050 : 44100, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open_feed(mh);
        mpg123_feed(mh, mp3.data(), mp3.size());
        for (;;) {
            size_t done = 0;
            const int rc = mpg123_read(mh, buf.data(), buf.size(), &done);
            // Counted before the result is tested, because the last read can hand over samples
            // together with MPG123_NEED_MORE. A new format is only a notice, so reading goes on.
            bytes += done;
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
        }
        mpg123_delete(mh);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_Mpg123Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
