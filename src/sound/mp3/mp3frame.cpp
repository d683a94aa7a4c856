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
        // A tag of 128 bytes closing the data is no frame, whatever its text holds.
        if (s->size - p == kMp3Id3v1Bytes && std::memcmp(s->data + p, "TAG", 3) == 0) return false;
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

namespace {

// The header at p, when it is one of Layer III.
bool HeaderAt(const Mp3State* s, uint64_t p, Mp3Header* h) {
    if (p + 4 > s->size) return false;
    const uint8_t* b = s->data + p;
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    return ParseHeader((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3], h);
}

uint64_t FrameEnd(uint64_t p, const Mp3Header& h) { return p + h.frameBytes + h.padding; }

// A candidate first frame is taken only when the frames after it agree: their
// headers sit where its length says and carry its version, layer and rate. A
// candidate whose followers run past the data (a stream of a frame or two) stands.
bool FollowersAgree(const Mp3State* s, uint64_t p, const Mp3Header& first) {
    const uint32_t lock = first.word & kLockMask;
    if (first.frameBytes == 0) {
        // Free format gives no length: another free-format header of the stream must follow.
        for (uint64_t q = p + 4; q + 4 <= s->size && q <= p + kMp3FreeFormatMaxBytes; ++q) {
            Mp3Header h;
            if (HeaderAt(s, q, &h) && h.bitrateIndex == 0 && (h.word & kLockMask) == lock) return true;
        }
        return false;
    }
    Mp3Header h = first;
    uint64_t next = FrameEnd(p, first);
    for (uint32_t checked = 0; checked < kMp3FollowersChecked; ++checked) {
        if (next + 4 > s->size) return true;
        if (s->size - next == kMp3Id3v1Bytes && std::memcmp(s->data + next, "TAG", 3) == 0) return true;
        if (!HeaderAt(s, next, &h) || (h.word & kLockMask) != lock || h.frameBytes == 0) return false;
        next = FrameEnd(next, h);
    }
    return true;
}

// An encoder's summary frame ("Xing" or "Info" after the side information, "VBRI"
// 32 bytes after the header) holds no audio.
bool IsSummaryFrame(const Mp3State* s, uint64_t p, const Mp3Header& h) {
    auto tagAt = [&](uint64_t at, const char* tag) {
        return at + 4 <= s->size && std::memcmp(s->data + at, tag, 4) == 0;
    };
    const uint64_t side = p + 4 + h.sideBytes;
    for (uint64_t at : {side, side + 2})
        if (tagAt(at, "Xing") || tagAt(at, "Info")) return true;
    return tagAt(p + 36, "VBRI");
}

// The end of the ID3v2 tags at p (each: "ID3", version, flags, a 28-bit size in
// four 7-bit bytes, a footer of 10 bytes when flag 0x10 is set), or p without one.
uint64_t SkipId3v2(const Mp3State* s, uint64_t p) {
    while (p + 10 <= s->size) {
        const uint8_t* b = s->data + p;
        if (std::memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) break;
        if ((b[6] | b[7] | b[8] | b[9]) & 0x80) break;
        const uint64_t body = (uint64_t(b[6]) << 21) | (uint64_t(b[7]) << 14) | (uint64_t(b[8]) << 7) | b[9];
        p += 10 + body + ((b[5] & 0x10) ? 10 : 0);
    }
    return p < s->size ? p : s->size;
}

}  // namespace

bool Mp3FindFirstFrame(Mp3State* s) {
    const uint64_t from = SkipId3v2(s, s->start);
    for (uint64_t p = from; p + 4 <= s->size && p + 4 - from <= kMp3FirstSyncWindow; ++p) {
        Mp3Header h;
        if (!HeaderAt(s, p, &h) || !FollowersAgree(s, p, h)) continue;
        uint64_t first = p;
        if (h.frameBytes && IsSummaryFrame(s, p, h)) first = FrameEnd(p, h);
        if (first + 4 > s->size) return false;
        s->locked = true;
        s->lockWord = h.word & kLockMask;
        s->start = uint32_t(first);
        return Mp3FindFrame(s, s->start);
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
