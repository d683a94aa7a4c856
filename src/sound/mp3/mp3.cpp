// The stream interface: shared tables, opening, one frame per call, and the
// conversion of frames whose channel count differs from the opened one.
#include "sound/mp3/mp3.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/core/mem.h"
#include "sound/mp3/mp3_internal.h"

namespace {

Mp3Shared g_shared;
std::atomic<bool> g_ready{false};
std::once_flag g_once;

// Runs at process exit, registered once by BuildTables. No stream may decode after it, as the
// Huffman trees and pow43 are gone.
void FreeTables() {
    Mp3FreeHuffman(&g_shared);
    if (g_shared.pow43) MemFree(g_shared.pow43);
    g_shared.pow43 = nullptr;
}

void BuildTables() {
    Mp3Shared& t = g_shared;
    std::atexit(FreeTables);
    Mp3BuildHuffman(&t);
    t.pow43 = static_cast<float*>(MEM_ALLOC(kMp3PowCount * sizeof(float), 0));
    // The largest Huffman value is 15 plus 13 extra bits, 15 + 8191 = 8206, so 8208 entries cover
    // every index.
    for (uint32_t i = 0; i < kMp3PowCount; ++i) t.pow43[i] = float(std::pow(double(i), 4.0 / 3.0));
    for (uint32_t i = 0; i < 256; ++i) {
        // A global gain of 210 means a factor of 1; each 4 steps double or halve it, so 214 gives
        // 2 and 206 gives 0.5.
        t.gain[i] = float(std::pow(2.0, (double(i) - 210.0) / 4.0));
        t.half[i] = float(std::pow(2.0, -double(i) / 2.0));
        t.quarter[i] = float(std::pow(2.0, -2.0 * double(i)));
    }
    const double pi = 3.14159265358979323846;
    for (uint32_t pos = 0; pos < 7; ++pos) {
        // Position 6 is a tangent of 90 degrees, which has no finite value, so its limit is
        // written directly: all left, no right. Position 3 has a tangent of 1 and gives 0.5 to
        // each side.
        if (pos == 6) {
            t.isLeft[pos] = 1.0f;
            t.isRight[pos] = 0.0f;
            continue;
        }
        double ratio = std::tan(double(pos) * pi / 12.0);
        t.isLeft[pos] = float(ratio / (1.0 + ratio));
        t.isRight[pos] = float(1.0 / (1.0 + ratio));
    }
    // Step 4 gives 0.5 in the first row and 0.25 in the second.
    for (uint32_t step = 0; step < 32; ++step) {
        t.lsfRatio[0][step] = float(std::pow(2.0, -0.25 * step));
        t.lsfRatio[1][step] = float(std::pow(2.0, -0.5 * step));
    }
    for (uint32_t i = 0; i < 8; ++i) {
        // The squares of the two factors add up to 1, so each alias butterfly is a rotation and
        // keeps the energy of its pair.
        double c = kMp3AliasC[i], root = std::sqrt(1.0 + c * c);
        t.aliasCs[i] = float(1.0 / root);
        t.aliasCa[i] = float(c / root);
    }
    // Long windows: 0 normal, 1 start, 3 stop.
    for (uint32_t i = 0; i < 36; ++i) t.window[0][i] = float(std::sin(pi / 36.0 * (i + 0.5)));
    // The stop window is the start window reversed: stop[i] equals start[35 - i]. Row 2 is zeroed
    // because short blocks use shortWindow instead.
    for (uint32_t i = 0; i < 36; ++i) {
        double start, stop;
        if (i < 18) start = std::sin(pi / 36.0 * (i + 0.5));
        else if (i < 24) start = 1.0;
        else if (i < 30) start = std::sin(pi / 12.0 * (i - 18 + 0.5));
        else start = 0.0;
        if (i < 6) stop = 0.0;
        else if (i < 12) stop = std::sin(pi / 12.0 * (i - 6 + 0.5));
        else if (i < 18) stop = 1.0;
        else stop = std::sin(pi / 36.0 * (i + 0.5));
        t.window[1][i] = float(start);
        t.window[3][i] = float(stop);
        t.window[2][i] = 0.0f;
    }
    for (uint32_t i = 0; i < 12; ++i) t.shortWindow[i] = float(std::sin(pi / 12.0 * (i + 0.5)));
    // Only 18 of the 20 columns are filled; the last two stay zero because g_shared has static
    // storage.
    for (uint32_t m = 0; m < 18; ++m)
        for (uint32_t k = 0; k < 18; ++k) t.imdct36[k][m] = float(std::cos(pi / 72.0 * (2 * m + 1) * (2 * k + 1)));
    for (uint32_t i = 0; i < 12; ++i)
        for (uint32_t k = 0; k < 6; ++k) t.imdct12[i][k] = float(std::cos(pi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
    // Swapping input k for 31 - k leaves the even outputs' cosines alone and negates the odd
    // ones', so 16 inputs are enough: sums of the mirrored pairs for the even matrix, differences
    // for the odd one.
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t k = 0; k < 16; ++k) {
            t.matrixEven[k][i] = float(std::cos(pi / 64.0 * (2 * i) * (2 * k + 1)));
            t.matrixOdd[k][i] = float(std::cos(pi / 64.0 * (2 * i + 1) * (2 * k + 1)));
        }
    // D[i] for i above 256 mirrors D[512 - i], negated except at multiples of 64.
    for (uint32_t i = 0; i < 512; ++i) {
        // Index 300 reads entry 212 negated, while 320, a multiple of 64, reads entry 192 with its
        // sign kept.
        int32_t d = i <= 256 ? kMp3SynthWindowHalf[i]
                             : ((i & 63) ? -kMp3SynthWindowHalf[512 - i] : kMp3SynthWindowHalf[512 - i]);
        t.synthWindow[i / 32][i % 32] = float(double(d) / 65536.0 * 32768.0);
    }
    // This store must stay last: a thread that sees true through the acquire load also sees the
    // finished tables.
    g_ready.store(true, std::memory_order_release);
}

void ConvertChannels(Mp3State* s) {
    uint32_t from = s->header.channels, to = s->openChannels;
    if (from == to) return;
    uint32_t samples = s->pcmBytes / (2 * from);
    int16_t* pcm = s->pcm;
    if (from == 1) {
        // Widening in place has to run from the end, because going forward would overwrite mono
        // samples not yet read.
        for (uint32_t i = samples; i-- > 0;) pcm[2 * i] = pcm[2 * i + 1] = pcm[i];
    } else {
        // Narrowing can run forward, as the write index never passes the read index. The sum is
        // taken in 32 bits so that two loud samples cannot overflow.
        for (uint32_t i = 0; i < samples; ++i) pcm[i] = int16_t((int32_t(pcm[2 * i]) + pcm[2 * i + 1]) >> 1);
    }
    s->pcmBytes = samples * to * 2;
}

}  // namespace

const Mp3Shared& Mp3Tables() { return g_shared; }

int Mp3Initialize() {
    // Threads that arrive during the build wait here until it is done.
    std::call_once(g_once, BuildTables);
    return 1;
}

int Mp3Open(Mp3Stream* stream, const void* data, uint32_t size, SndFormat* format) {
    ED_ASSERT_MSG(g_ready.load(std::memory_order_acquire), "Mp3Initialize()");
    ED_ASSERT(stream && (data || !size));
    Mp3State* s = Mp3StateOf(stream);
    // Clearing everything empties the bit reservoir, the overlap and the header lock, so the same
    // storage can be opened again for other data.
    std::memset(s, 0, sizeof(*s));
    s->data = static_cast<const uint8_t*>(data);
    s->size = size;
    // The trim header's counts could pass for a sync: search after it.
    if (size >= kMp3TrimHeaderBytes && std::memcmp(data, "AMP", 3) == 0) s->start = kMp3TrimHeaderBytes;
    if (!Mp3FindFirstFrame(s)) return 0;
    s->openChannels = s->header.channels;
    // The search left pos behind the first frame's side information; going back to start lets the
    // first decode call find that frame again.
    s->pos = s->start;
    if (format) {
        format->formatTag = kSndFormatPcm;
        format->channels = uint16_t(s->openChannels);
        format->samplesPerSec = s->header.sampleRate;
        format->bitsPerSample = 16;
        format->blockAlign = uint16_t(s->openChannels * 2);
        format->avgBytesPerSec = s->header.sampleRate * s->openChannels * 2;
        format->extraSize = 0;
    }
    return 1;
}

int Mp3DecodeBlock(Mp3Stream* stream, uint8_t** output, uint32_t* room) {
    ED_ASSERT_MSG(g_ready.load(std::memory_order_acquire), "Mp3Initialize()");
    ED_ASSERT(stream && output && room && *output);
    Mp3State* s = Mp3StateOf(stream);
    for (;;) {
        // A found frame leaves pos beyond its header, so every retry moves forward and the loop
        // ends when no frame follows.
        if (!Mp3FindFrame(s, s->pos)) return 0;
        if (!Mp3DecodeFrame(s)) continue;  // no sound from this frame: try the next
        ConvertChannels(s);
        // pos has already passed this frame, so the next call continues with the one after it;
        // *output and *room stay unchanged.
        if (s->pcmBytes > *room) return -2;
        std::memcpy(*output, s->pcm, s->pcmBytes);
        *output += s->pcmBytes;
        *room -= s->pcmBytes;
        return 1;
    }
}

uint32_t Mp3GetFrameSamples(uint32_t samplesPerSec, uint32_t channels, uint32_t bytesPerSample) {
    ED_ASSERT_MSG(channels == 1 || channels == 2, "Mp3GetFrameSamples(): channels");
    ED_ASSERT_MSG(bytesPerSample == 2, "Mp3GetFrameSamples(): bytes per sample");
    // 44100 Hz stereo gives 1152 x 2 x 2 = 4608 bytes; 22050 Hz mono gives 576 x 1 x 2 = 1152.
    return (samplesPerSec < 32000 ? 576u : 1152u) * channels * bytesPerSample;
}
