// Frames: the sync search with its header lock, side information, the bit
// reservoir, and the granule loop of one frame.
#include <cstring>

#include "sound/mp3/mp3_internal.h"

namespace {

// The header bits a stream locks at its first frame: version, MPEG 2.5, layer and
// sampling-frequency index.
constexpr uint32_t kLockMask = 0x001E0C00;

bool ParseHeader(uint32_t word, Mp3Header* h) {
    h->word = word;
    uint32_t layer = (word >> 17) & 3;
    h->bitrateIndex = (word >> 12) & 15;
    h->rateIndex = (word >> 10) & 3;
    if (layer != 1 || h->bitrateIndex == 15 || h->rateIndex == 3) return false;
    h->mpeg1 = (word >> 19) & 1;
    h->mpeg25 = !h->mpeg1 && !((word >> 20) & 1);
    h->crc = !((word >> 16) & 1);
    h->padding = (word >> 9) & 1;
    h->mode = (word >> 6) & 3;
    h->modeExt = (word >> 4) & 3;
    uint32_t family = h->mpeg1 ? 0 : h->mpeg25 ? 2 : 1;
    h->sampleRate = kMp3SampleRates[family][h->rateIndex];
    h->bandTable = family * 3 + h->rateIndex;
    h->channels = h->mode == 3 ? 1 : 2;
    uint32_t kbps = kMp3Bitrates[h->mpeg1 ? 0 : 1][h->bitrateIndex];
    h->frameBytes = kbps * 1000u * (h->mpeg1 ? 144u : 72u) / h->sampleRate;
    if (h->mpeg1) h->sideBytes = h->channels == 1 ? 17 : 32;
    else h->sideBytes = h->channels == 1 ? 9 : 17;
    return true;
}

// Side information, read most significant bit first from a complete copy.
struct SideReader {
    const uint8_t* p;
    uint32_t pos = 0;
    uint32_t Get(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++pos) v = (v << 1) | ((p[pos >> 3] >> (7 - (pos & 7))) & 1);
        return v;
    }
};

void ParseSideInfo(const uint8_t* bytes, const Mp3Header& h, Mp3SideInfo* side) {
    SideReader r{bytes};
    uint32_t channels = h.channels;
    if (h.mpeg1) {
        side->mainDataBegin = r.Get(9);
        r.Get(channels == 1 ? 5 : 3);
        for (uint32_t ch = 0; ch < channels; ++ch)
            for (uint32_t band = 0; band < 4; ++band) side->scfsi[ch][band] = r.Get(1);
    } else {
        side->mainDataBegin = r.Get(8);
        r.Get(channels == 1 ? 1 : 2);
    }
    uint32_t granules = h.mpeg1 ? 2 : 1;
    for (uint32_t gr = 0; gr < granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            Mp3GranuleInfo& g = side->gr[gr][ch];
            g.part23 = r.Get(12);
            g.bigValues = r.Get(9);
            if (g.bigValues > 288) g.bigValues = 288;
            g.globalGain = r.Get(8);
            g.sfCompress = r.Get(h.mpeg1 ? 4 : 9);
            g.windowSwitch = r.Get(1);
            if (g.windowSwitch) {
                g.blockType = r.Get(2);
                g.mixed = r.Get(1);
                g.table[0] = r.Get(5);
                g.table[1] = r.Get(5);
                g.table[2] = 0;
                for (uint32_t w = 0; w < 3; ++w) g.subblockGain[w] = r.Get(3);
                g.region0 = g.region1 = 0;
                // Block type 0 cannot be switched: such a granule is decoded as long.
                if (g.blockType == 0) g.windowSwitch = 0;
                if (g.blockType != 2) g.mixed = 0;
            } else {
                g.blockType = 0;
                g.mixed = 0;
                for (uint32_t i = 0; i < 3; ++i) g.table[i] = r.Get(5);
                g.subblockGain[0] = g.subblockGain[1] = g.subblockGain[2] = 0;
                g.region0 = r.Get(4);
                g.region1 = r.Get(3);
            }
            g.preflag = h.mpeg1 ? r.Get(1) : 0;
            g.sfScale = r.Get(1);
            g.count1Table = r.Get(1);
        }
    }
}

// Moves the frame's main data into the reservoir; missing bytes at the end of the
// data are zeros.
void AppendMainData(Mp3State* s, uint32_t bytes) {
    if (s->writeOffset + bytes > kMp3MainDataLimit) {
        std::memmove(s->mainData, s->mainData + kMp3MainDataShift, kMp3MainDataSize - kMp3MainDataShift);
        s->writeOffset -= kMp3MainDataShift;
        if (s->held > s->writeOffset) s->held = s->writeOffset;
    }
    uint32_t available = s->size - s->pos;
    uint32_t copied = bytes < available ? bytes : available;
    std::memcpy(s->mainData + s->writeOffset, s->data + s->pos, copied);
    std::memset(s->mainData + s->writeOffset + copied, 0, bytes - copied);
    s->pos += copied;
    s->writeOffset += bytes;
    s->held += bytes;
    if (s->held > s->writeOffset) s->held = s->writeOffset;
}

}  // namespace

bool Mp3FindFrame(Mp3State* s, uint32_t from) {
    for (uint32_t p = from; p + 4 <= s->size && p + 4 - from <= kMp3SyncWindow; ++p) {
        const uint8_t* b = s->data + p;
        if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) continue;
        uint32_t word = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        Mp3Header h;
        if (!ParseHeader(word, &h)) continue;
        if (s->locked && (word & kLockMask) != s->lockWord) continue;
        if (!s->locked) {
            s->locked = true;
            s->lockWord = word & kLockMask;
        }
        uint32_t side = p + 4 + (h.crc ? 2 : 0);  // the CRC is read, never checked
        if (side + h.sideBytes > s->size) return false;
        s->header = h;
        ParseSideInfo(s->data + side, h, &s->side);
        s->pos = side + h.sideBytes;
        return true;
    }
    return false;
}

bool Mp3DecodeFrame(Mp3State* s) {
    const Mp3Header& h = s->header;
    // Free format (bit-rate index 0) has no frame length: it brings no main data
    // and gives no sound.
    if (h.frameBytes == 0) return false;
    int32_t mainBytes = int32_t(h.frameBytes + h.padding) - 4 - (h.crc ? 2 : 0) - int32_t(h.sideBytes);
    if (mainBytes < 0) mainBytes = 0;
    uint32_t begin = s->side.mainDataBegin;
    bool reachable = begin <= s->held;
    AppendMainData(s, uint32_t(mainBytes));
    if (!reachable) return false;
    // The frame's bits start main-data-begin bytes before its own main data.
    uint32_t frameStart = s->writeOffset - uint32_t(mainBytes) - begin;
    uint32_t granules = h.mpeg1 ? 2 : 1;
    uint64_t needed = 0;
    for (uint32_t gr = 0; gr < granules; ++gr)
        for (uint32_t ch = 0; ch < h.channels; ++ch) needed += s->side.gr[gr][ch].part23;
    if (needed > uint64_t(s->writeOffset - frameStart) * 8) return false;

    Mp3Bits bits{s->mainData, frameStart * 8, s->writeOffset};
    for (uint32_t gr = 0; gr < granules; ++gr) {
        uint32_t limit = 2;
        for (uint32_t ch = 0; ch < h.channels; ++ch) {
            const Mp3GranuleInfo& g = s->side.gr[gr][ch];
            uint32_t end = bits.pos + g.part23;
            Mp3ReadScalefactors(s, &bits, gr, ch);
            Mp3ReadSpectrum(s, &bits, gr, ch, end);
            bits.pos = end;
            Mp3Requantize(s, gr, ch);
        }
        if (h.channels == 2 && h.mode == 1) Mp3Stereo(s, gr);
        for (uint32_t ch = 0; ch < h.channels; ++ch) {
            const Mp3GranuleInfo& g = s->side.gr[gr][ch];
            // The alias butterflies reach 8 lines into the next subband, which
            // must then be transformed too.
            uint32_t active = g.windowSwitch && g.blockType == 2
                                  ? 32
                                  : (s->nonzero[ch] ? (s->nonzero[ch] - 1 + 8) / 18 + 1 : 0);
            if (active > 32) active = 32;
            if (active > limit) limit = active;
        }
        for (uint32_t ch = 0; ch < h.channels; ++ch)
            Mp3Synthesize(s, gr, ch, limit, s->pcm + gr * 576 * h.channels + ch, h.channels);
    }
    s->pcmBytes = granules * 576 * h.channels * 2;
    return true;
}
