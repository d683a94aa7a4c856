// Scalefactors, requantisation and joint-stereo processing of one granule. Short
// blocks stay in the order of the bit stream here (band, window, line); the
// synthesis reorders them.
#include <cstring>

#include "sound/mp3/mp3_internal.h"

namespace {

// MPEG-1 scalefactor bit counts (slen1, slen2) by scalefac_compress.
constexpr uint8_t kSlen[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
                                  {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3}};

// The side info picks a pair of bit counts, and the lower bands take slen1 and the upper ones
// slen2. With sfCompress 8 the pair is (2, 1), so a pure short block spends 18 * 2 + 18 * 1 = 54
// bits here.
void ReadMpeg1(Mp3State* s, Mp3Bits* bits, uint32_t gr, uint32_t ch) {
    const Mp3GranuleInfo& g = s->side.gr[gr][ch];
    uint32_t slen1 = kSlen[g.sfCompress][0], slen2 = kSlen[g.sfCompress][1];
    uint8_t* l = s->scfLong[ch];
    if (g.windowSwitch && g.blockType == 2) {
        // A mixed block sends eight long bands and then starts at short band 3, the three lower
        // short bands being replaced by the long part. Mp3Requantize and Mp3Stereo must use the
        // same split, or factors land on the wrong lines.
        uint32_t firstShort = 0;
        if (g.mixed) {
            for (uint32_t sfb = 0; sfb < 8; ++sfb) l[sfb] = uint8_t(bits->Get(slen1));
            firstShort = 3;
        }
        for (uint32_t sfb = firstShort; sfb < 12; ++sfb)
            for (uint32_t w = 0; w < 3; ++w) s->scfShort[ch][sfb][w] = uint8_t(bits->Get(sfb < 6 ? slen1 : slen2));
        // Short band 12 has no scalefactor in the stream, but Mp3Requantize runs through 13 bands,
        // so a stale value here would change the top lines.
        for (uint32_t w = 0; w < 3; ++w) s->scfShort[ch][12][w] = 0;
        return;
    }
    // Band limits of the four groups that share one scfsi flag: 0-5, 6-10, 11-15 and 16-20. The
    // first two groups use slen1, the others slen2.
    static constexpr uint8_t kGroups[5] = {0, 6, 11, 16, 21};
    for (uint32_t group = 0; group < 4; ++group) {
        // Skipping leaves the values of granule 0 in scfLong, so the granules must be read in
        // order and into the same state.
        if (gr == 1 && s->side.scfsi[ch][group]) continue;  // kept from the first granule
        for (uint32_t sfb = kGroups[group]; sfb < kGroups[group + 1]; ++sfb)
            l[sfb] = uint8_t(bits->Get(group < 2 ? slen1 : slen2));
    }
    l[21] = 0;
}

// Works in two passes: the values are first collected in stream order with a flag telling whether
// they fill their bit length, then handed out to bands. The flag is kept because Mp3Stereo takes
// the right channel's scalefactors as intensity positions, and the largest one means no intensity.
void ReadLowerRates(Mp3State* s, Mp3Bits* bits, uint32_t ch) {
    const Mp3GranuleInfo& g = s->side.gr[0][ch];
    // Under intensity stereo the right channel's scalefactors double as positions, and sfCompress
    // is split into lengths by other rules.
    bool intensity = ch == 1 && (s->header.modeExt & 1) && s->header.mode == 1;
    uint32_t slen[4] = {0, 0, 0, 0}, table;
    uint32_t sfc = g.sfCompress;
    if (!intensity) {
        // sfCompress packs four lengths as mixed-radix digits. For 250, 250 >> 4 = 15 gives 3 and
        // 0, and the low four bits, 10, give 2 and 2.
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5; slen[1] = (sfc >> 4) % 5; slen[2] = (sfc & 15) >> 2; slen[3] = sfc & 3;
            table = 0;
        } else if (sfc < 500) {
            // Three lengths, the fourth staying 0: 450 becomes 50, whose upper part 12 gives 2 and
            // 2 and whose low two bits give 2.
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5; slen[1] = (sfc >> 2) % 5; slen[2] = sfc & 3;
            table = 1;
        } else {
            // This range also implies the pretab boost. Setting preflag in the side info lets
            // Mp3Requantize, which runs later, add it.
            sfc -= 500;
            slen[0] = sfc / 3; slen[1] = sfc % 3;
            table = 2;
            s->side.gr[0][ch].preflag = 1;
        }
    } else {
        // The low bit is not part of the lengths; IntensityFactors uses it to choose the ratio
        // row. For 301 the bit is 1 and the rest, 150, gives lengths 4, 1 and 0.
        sfc >>= 1;
        if (sfc < 180) {
            slen[0] = sfc / 36; slen[1] = (sfc % 36) / 6; slen[2] = (sfc % 36) % 6;
            table = 3;
        } else if (sfc < 244) {
            sfc -= 180;
            slen[0] = (sfc & 63) >> 4; slen[1] = (sfc & 15) >> 2; slen[2] = sfc & 3;
            table = 4;
        } else {
            sfc -= 244;
            slen[0] = sfc / 3; slen[1] = sfc % 3;
            table = 5;
        }
    }
    uint32_t kind = (g.windowSwitch && g.blockType == 2) ? (g.mixed ? 2 : 1) : 0;
    const uint8_t* counts = kMp3LsfPartitions[table][kind];
    // Values in stream order with the bit count of their group.
    uint8_t values[39], maxed[39];
    uint32_t n = 0;
    for (uint32_t group = 0; group < 4; ++group) {
        // A length of 3 gives a limit of 7, a length of 4 gives 15. A length of 0 gives 0, so a
        // value of 0 in such a group counts as the largest.
        uint32_t limit = (1u << slen[group]) - 1;
        // The test on n keeps the writes inside values and maxed whatever the partition row adds
        // up to.
        for (uint32_t i = 0; i < counts[group] && n < 39; ++i, ++n) {
            values[n] = uint8_t(bits->Get(slen[group]));
            maxed[n] = values[n] == limit;
        }
    }
    uint32_t k = 0;
    // Hands out the collected values one by one. Once they run out it yields 0 marked as largest,
    // so bands beyond the partition get no attenuation and no intensity.
    auto next = [&](uint8_t* max) {
        uint8_t v = k < n ? values[k] : 0;
        *max = k < n ? maxed[k] : 1;
        ++k;
        return v;
    };
    // The flags have storage for the right channel alone; those of the left channel go here and
    // are dropped.
    uint8_t scratch;
    if (kind == 0) {
        for (uint32_t sfb = 0; sfb < 21; ++sfb) s->scfLong[ch][sfb] = next(ch ? &s->isMaxLong[sfb] : &scratch);
        s->scfLong[ch][21] = 0;
        if (ch) s->isMaxLong[21] = s->isMaxLong[20];
        return;
    }
    uint32_t firstShort = 0;
    if (kind == 2) {
        // At the lower rates the long part of a mixed block has six bands, not eight, in agreement
        // with MixedLongBands.
        for (uint32_t sfb = 0; sfb < 6; ++sfb) s->scfLong[ch][sfb] = next(ch ? &s->isMaxLong[sfb] : &scratch);
        firstShort = 3;
    }
    for (uint32_t sfb = firstShort; sfb < 12; ++sfb)
        for (uint32_t w = 0; w < 3; ++w)
            s->scfShort[ch][sfb][w] = next(ch ? &s->isMaxShort[sfb][w] : &scratch);
    for (uint32_t w = 0; w < 3; ++w) {
        s->scfShort[ch][12][w] = 0;
        if (ch) s->isMaxShort[12][w] = s->isMaxShort[11][w];
    }
}

// The long-band count of a mixed block: the bands below the first short band.
inline uint32_t MixedLongBands(const Mp3State* s) { return s->header.mpeg1 ? 8 : 6; }

}  // namespace

// Must run before Mp3Requantize and Mp3Stereo, which read the bands filled here. The lower rates
// ignore gr, as their frames hold a single granule per channel.
void Mp3ReadScalefactors(Mp3State* s, Mp3Bits* bits, uint32_t gr, uint32_t ch) {
    if (s->header.mpeg1) ReadMpeg1(s, bits, gr, ch);
    else ReadLowerRates(s, bits, ch);
}

// Scales in place the signed power values left by Mp3ReadSpectrum, so it must run once per granule
// and channel. Lines from nonzero[ch] upwards are zero already and are not touched.
void Mp3Requantize(Mp3State* s, uint32_t gr, uint32_t ch) {
    const Mp3Shared& t = Mp3Tables();
    const Mp3GranuleInfo& g = s->side.gr[gr][ch];
    const Mp3BandTable& bands = Mp3Bands(s);
    float* xr = s->xr[ch];
    uint32_t end = s->nonzero[ch];
    float gain = t.gain[g.globalGain];
    uint32_t shift = g.sfScale;
    auto scaleRange = [&](uint32_t from, uint32_t to, float factor) {
        // Clamping to the last non-zero line saves work; a range that starts beyond it runs no
        // iterations.
        if (to > end) to = end;
        for (uint32_t i = from; i < to; ++i) xr[i] *= factor;
    };
    uint32_t longEnd = 0;  // lines covered by long bands
    if (!(g.windowSwitch && g.blockType == 2)) {
        longEnd = 576;
        for (uint32_t sfb = 0; sfb < 22 && bands.longBounds[sfb] < end; ++sfb) {
            // The shift applies to the sum of scalefactor and pretab: 3 plus 2 with sfScale 1
            // gives index 10 into half.
            uint32_t e = (s->scfLong[ch][sfb] + (g.preflag ? kMp3Pretab[sfb] : 0)) << shift;
            scaleRange(bands.longBounds[sfb], bands.longBounds[sfb + 1], gain * t.half[e]);
        }
        return;
    }
    uint32_t firstShort = 0;
    if (g.mixed) {
        uint32_t longBands = MixedLongBands(s);
        for (uint32_t sfb = 0; sfb < longBands; ++sfb) {
            uint32_t e = (s->scfLong[ch][sfb] + (g.preflag ? kMp3Pretab[sfb] : 0)) << shift;
            scaleRange(bands.longBounds[sfb], bands.longBounds[sfb + 1], gain * t.half[e]);
        }
        longEnd = bands.longBounds[longBands];
        firstShort = 3;
    }
    (void)longEnd;
    for (uint32_t sfb = firstShort; sfb < 13; ++sfb) {
        uint32_t width = bands.shortBounds[sfb + 1] - bands.shortBounds[sfb];
        uint32_t base = bands.shortBounds[sfb] * 3;
        if (base >= end) break;
        for (uint32_t w = 0; w < 3; ++w) {
            uint32_t e = uint32_t(s->scfShort[ch][sfb][w]) << shift;
            // Subblock gain differs by window, so the factor is worked out again for each of the
            // three.
            float factor = gain * t.quarter[g.subblockGain[w]] * t.half[e];
            scaleRange(base + w * width, base + (w + 1) * width, factor);
        }
    }
}

namespace {

// Intensity factors of one position, or false when the position means "none":
// position 7 at the MPEG-1 rates; at the lower rates, as ISO/IEC 13818-3 has it, the
// largest value the position's scalefactor length can hold (2^slen - 1), so 7 is a
// real position when four or five bits carry it.
bool IntensityFactors(const Mp3State* s, uint32_t pos, bool maxed, float* kl, float* kr) {
    const Mp3Shared& t = Mp3Tables();
    if (s->header.mpeg1) {
        // MPEG-1 scalefactors can have four bits, so positions above 7 can occur; they are refused
        // too, which also keeps the table index in range.
        if (pos >= 7) return false;
        *kl = t.isLeft[pos];
        *kr = t.isRight[pos];
        return true;
    }
    if (maxed) return false;
    uint32_t bit = s->side.gr[0][1].sfCompress & 1;
    // Position 0 leaves both sides at full level. Odd positions attenuate the left and even ones
    // the right: 3 and 4 both use ratio entry 2, on opposite sides.
    if (pos == 0) {
        *kl = *kr = 1.0f;
    } else if (pos & 1) {
        *kl = t.lsfRatio[bit][(pos + 1) >> 1];
        *kr = 1.0f;
    } else {
        *kl = 1.0f;
        *kr = t.lsfRatio[bit][pos >> 1];
    }
    return true;
}

void MidSide(float* l, float* r, uint32_t from, uint32_t to) {
    constexpr float kInvSqrt2 = 0.70710678118654752f;
    for (uint32_t i = from; i < to; ++i) {
        // Both inputs are read before either is overwritten, since the result goes back in place.
        float m = l[i], d = r[i];
        l[i] = (m + d) * kInvSqrt2;
        r[i] = (m - d) * kInvSqrt2;
    }
}

// One band: intensity when its position allows, else mid/side when on.
void StereoBand(Mp3State* s, uint32_t from, uint32_t to, bool intensity, uint32_t pos, bool maxed, bool ms) {
    float* l = s->xr[0];
    float* r = s->xr[1];
    float kl, kr;
    // A refused position leaves kl and kr unset, and the band falls through to mid/side or stays
    // as it is.
    if (intensity && IntensityFactors(s, pos, maxed, &kl, &kr)) {
        // The left channel holds the shared signal; whatever the right one held is replaced.
        for (uint32_t i = from; i < to; ++i) {
            float v = l[i];
            l[i] = v * kl;
            r[i] = v * kr;
        }
    } else if (ms) {
        MidSide(l, r, from, to);
    }
}

// The exact comparison works because Mp3ReadSpectrum stores true zeros and scaling keeps them
// zero.
bool AnyNonzero(const float* v, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i)
        if (v[i] != 0.0f) return true;
    return false;
}

}  // namespace

// Needs both channels requantized first, and must run before synthesis reorders short blocks. The
// right channel's side info decides the band layout for both.
void Mp3Stereo(Mp3State* s, uint32_t gr) {
    bool ms = s->header.modeExt & 2;
    bool is = s->header.modeExt & 1;
    const Mp3GranuleInfo& g = s->side.gr[gr][1];
    const Mp3BandTable& bands = Mp3Bands(s);
    const float* right = s->xr[1];
    // A sum or difference can be non-zero wherever either input is, so both channels take the
    // larger limit.
    uint32_t wide = s->nonzero[0] > s->nonzero[1] ? s->nonzero[0] : s->nonzero[1];
    if (!is) {
        if (ms) MidSide(s->xr[0], s->xr[1], 0, wide);
        s->nonzero[0] = s->nonzero[1] = wide;
        return;
    }
    // Intensity can copy left lines into the right channel above its old limit, so the full width
    // is assumed.
    s->nonzero[0] = s->nonzero[1] = 576;
    bool shortBlock = g.windowSwitch && g.blockType == 2;
    const uint8_t* scfL = s->scfLong[1];
    if (!shortBlock) {
        // Intensity above the last band in which the right channel is non-zero.
        int32_t last = -1;
        // This scan must finish before the next loop, because StereoBand writes to the right
        // channel being tested. If band 10 is the last non-zero one, bands 11 to 21 may use
        // intensity.
        for (uint32_t sfb = 0; sfb < 22; ++sfb)
            if (AnyNonzero(right, bands.longBounds[sfb], bands.longBounds[sfb + 1])) last = int32_t(sfb);
        for (uint32_t sfb = 0; sfb < 22; ++sfb) {
            uint32_t src = sfb == 21 ? 20 : sfb;  // the top band has no position of its own
            StereoBand(s, bands.longBounds[sfb], bands.longBounds[sfb + 1], int32_t(sfb) > last, scfL[src],
                       s->isMaxLong[src], ms);
        }
        return;
    }
    uint32_t firstShort = g.mixed ? 3 : 0;
    uint32_t longBands = g.mixed ? MixedLongBands(s) : 0;
    // Each window has its own limit, so in one band a window can use intensity while another uses
    // mid/side.
    int32_t lastShort[3] = {-1, -1, -1};
    bool anyShort = false;
    for (uint32_t sfb = firstShort; sfb < 13; ++sfb) {
        uint32_t width = bands.shortBounds[sfb + 1] - bands.shortBounds[sfb];
        uint32_t base = bands.shortBounds[sfb] * 3;
        for (uint32_t w = 0; w < 3; ++w)
            if (AnyNonzero(right, base + w * width, base + (w + 1) * width)) {
                lastShort[w] = int32_t(sfb);
                anyShort = true;
            }
    }
    if (g.mixed) {
        // The long part carries intensity only when the whole short part does.
        int32_t last = -1;
        for (uint32_t sfb = 0; sfb < longBands; ++sfb)
            if (AnyNonzero(right, bands.longBounds[sfb], bands.longBounds[sfb + 1])) last = int32_t(sfb);
        for (uint32_t sfb = 0; sfb < longBands; ++sfb)
            StereoBand(s, bands.longBounds[sfb], bands.longBounds[sfb + 1], !anyShort && int32_t(sfb) > last,
                       scfL[sfb], s->isMaxLong[sfb], ms);
    }
    for (uint32_t sfb = firstShort; sfb < 13; ++sfb) {
        uint32_t width = bands.shortBounds[sfb + 1] - bands.shortBounds[sfb];
        uint32_t base = bands.shortBounds[sfb] * 3;
        // Band 12 carries no position, so it borrows that of band 11 in the same window.
        uint32_t src = sfb == 12 ? 11 : sfb;
        for (uint32_t w = 0; w < 3; ++w)
            StereoBand(s, base + w * width, base + (w + 1) * width, int32_t(sfb) > lastShort[w],
                       s->scfShort[1][src][w], s->isMaxShort[src][w], ms);
    }
}
