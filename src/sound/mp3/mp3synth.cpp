// From spectrum to PCM: short-block reordering, alias reduction, the hybrid
// filter bank (IMDCT with windows and overlap) and the polyphase synthesis.
#include <cmath>
#include <cstring>

#include "sound/mp3/mp3_internal.h"

namespace {

// Short blocks arrive as (band, window, line); the short IMDCT wants each line's
// three windows together: index line * 3 + window.
void Reorder(const Mp3State* s, const Mp3GranuleInfo& g, float* xr) {
    const Mp3BandTable& bands = Mp3Bands(s);
    // The permutation can't be done in place, so it goes through a copy.
    float tmp[576];
    uint32_t firstShort = g.mixed ? 3 : 0;
    // Lines below start are the long part of a mixed block and keep their order.
    uint32_t start = bands.shortBounds[firstShort] * 3;
    for (uint32_t sfb = firstShort; sfb < 13; ++sfb) {
        uint32_t lo = bands.shortBounds[sfb], width = bands.shortBounds[sfb + 1] - lo;
        const float* src = xr + lo * 3;
        for (uint32_t w = 0; w < 3; ++w)
            for (uint32_t i = 0; i < width; ++i) tmp[(lo + i) * 3 + w] = src[w * width + i];
    }
    std::memcpy(xr + start, tmp + start, (576 - start) * sizeof(float));
}

void AliasReduce(float* xr, uint32_t boundaries) {
    const Mp3Shared& t = Mp3Tables();
    for (uint32_t sb = 1; sb <= boundaries; ++sb) {
        float* lo = xr + sb * 18 - 1;
        float* hi = xr + sb * 18;
        for (uint32_t i = 0; i < 8; ++i) {
            float bu = lo[-int32_t(i)], bd = hi[i];
            lo[-int32_t(i)] = bu * t.aliasCs[i] - bd * t.aliasCa[i];
            hi[i] = bd * t.aliasCs[i] + bu * t.aliasCa[i];
        }
    }
}

// 36-point IMDCT through its 18-point DCT-IV, windowed, overlapped.
void LongBlock(const float* in, const float* window, float* overlap, float* out) {
    const Mp3Shared& t = Mp3Tables();
    float y[18];
    for (uint32_t m = 0; m < 18; ++m) {
        float acc = 0.0f;
        for (uint32_t k = 0; k < 18; ++k) acc += t.imdct36[m][k] * in[k];
        y[m] = acc;
    }
    float z[36];
    // The 18 results unfold to 36 by symmetry: z[0] is y[9], z[8] is y[17], z[9] is -y[17], and
    // z[26] and z[27] are both -y[0].
    for (uint32_t i = 0; i < 9; ++i) z[i] = y[i + 9];
    for (uint32_t i = 9; i < 27; ++i) z[i] = -y[26 - i];
    for (uint32_t i = 27; i < 36; ++i) z[i] = -y[i - 27];
    for (uint32_t i = 0; i < 18; ++i) {
        // The old overlap must be added before the next line replaces it with the second half,
        // kept for the next granule.
        out[i] = z[i] * window[i] + overlap[i];
        overlap[i] = z[i + 18] * window[i + 18];
    }
}

// Three 12-sample windows start at 6, 12 and 18 and are summed where they overlap. Samples 0-5 and
// 30-35 stay zero. The input must already be in the order made by Reorder.
void ShortBlock(const float* in, float* overlap, float* out) {
    const Mp3Shared& t = Mp3Tables();
    float z[36] = {};
    for (uint32_t w = 0; w < 3; ++w) {
        for (uint32_t i = 0; i < 12; ++i) {
            float acc = 0.0f;
            for (uint32_t k = 0; k < 6; ++k) acc += t.imdct12[i][k] * in[k * 3 + w];
            z[6 + 6 * w + i] += acc * t.shortWindow[i];
        }
    }
    for (uint32_t i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[i + 18];
    }
}

inline int16_t ToPcm(float v) {
    // Clamping comes before the conversion, as a larger value would not fit in 16 bits.
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return int16_t(std::lrint(v));
}

}  // namespace

// Writes 576 samples, stride apart. Overlap and ring carry over between calls, so a channel's
// granules must come in order. activeLimit must lie between 1 and 32, since one less is the number
// of borders for alias reduction.
void Mp3Synthesize(Mp3State* s, uint32_t gr, uint32_t ch, uint32_t activeLimit, int16_t* out, uint32_t stride) {
    const Mp3Shared& t = Mp3Tables();
    const Mp3GranuleInfo& g = s->side.gr[gr][ch];
    float* xr = s->xr[ch];
    bool shortBlocks = g.windowSwitch && g.blockType == 2;
    if (shortBlocks) Reorder(s, g, xr);
    // Alias reduction between long subbands only: a mixed block's first two.
    if (!shortBlocks) AliasReduce(xr, activeLimit - 1);
    else if (g.mixed) AliasReduce(xr, 1);

    alignas(16) float slots[18][32];
    for (uint32_t sb = 0; sb < 32; ++sb) {
        float band[18];
        float* overlap = s->overlap[ch][sb];
        if (sb >= activeLimit) {
            // Silent subbands give their stored overlap and keep none.
            std::memcpy(band, overlap, sizeof(band));
            // Without the clearing, the same tail would sound again in the next granule.
            std::memset(overlap, 0, sizeof(band));
        } else if (shortBlocks && !(g.mixed && sb < 2)) {
            ShortBlock(xr + sb * 18, overlap, band);
        } else {
            // The long part of a mixed block uses window 0 although its blockType is 2.
            uint32_t type = (shortBlocks || !g.windowSwitch) ? 0 : g.blockType;
            LongBlock(xr + sb * 18, t.window[type], overlap, band);
        }
        // Odd subbands have every odd sample inverted.
        if (sb & 1)
            for (uint32_t i = 1; i < 18; i += 2) band[i] = -band[i];
        // Turns the data from 18 samples per subband into 32 subbands per time slot, as the
        // polyphase stage needs.
        for (uint32_t i = 0; i < 18; ++i) slots[i][sb] = band[i];
    }

    for (uint32_t slot = 0; slot < 18; ++slot) {
        // Adding 15 modulo 16 steps one block back, so block b + term is the one written term
        // slots ago and the oldest is overwritten.
        uint32_t b = (s->ringBlock[ch] + 15) & 15;
        s->ringBlock[ch] = b;
        float* v = s->ring[ch][b];
        float x[32];
        for (uint32_t j = 0; j < 32; ++j) {
            float acc = 0.0f;
            for (uint32_t k = 0; k < 32; ++k) acc += t.matrix[j][k] * slots[slot][k];
            x[j] = acc;
        }
        // The 32 matrix results expand to 64 by cosine symmetry: v[17] is -x[31], v[47] is -x[1]
        // and v[48] is -x[0].
        for (uint32_t i = 0; i < 16; ++i) v[i] = x[16 + i];
        v[16] = 0.0f;
        for (uint32_t i = 17; i < 48; ++i) v[i] = -x[48 - i];
        for (uint32_t i = 48; i < 64; ++i) v[i] = -x[i - 48];

        alignas(16) float sum[32] = {};
        for (uint32_t term = 0; term < 16; ++term) {
            // Even terms take the first half of a block and odd terms the second, giving 16
            // windowed products per output sample.
            const float* src = s->ring[ch][(b + term) & 15] + ((term & 1) ? 32 : 0);
            const float* win = t.synthWindow[term];
            for (uint32_t j = 0; j < 32; ++j) sum[j] += win[j] * src[j];
        }
        int16_t* o = out + slot * 32 * stride;
        for (uint32_t j = 0; j < 32; ++j) o[j * stride] = ToPcm(sum[j]);
    }
}
