// The five coding modes of an ATEX level: per mode a classification of the eligible
// blocks, runs of equal values coded 1 (one), 01 (eighteen) or 00 + 4 bits (17 - n),
// and the part each coded value stands for.
#include <algorithm>

#include "image/atex/imgatex.h"
#include "image/atex/imgatex_internal.h"
#include "image/dxt/imgdxt.h"

namespace atex {
namespace {

// Entry k is the second word of an interpolated-alpha block whose sixteen 3-bit indices all equal
// k. The indices start 16 bits into the block, so this word begins in the middle of one: for k = 1
// the set bits are 2, 5, 8 and so on.
constexpr uint32_t kUniformInterp[8] = {0x00000000, 0x24924924, 0x49249249, 0x6DB6DB6D,
                                        0x92492492, 0xB6DB6DB6, 0xDB6DB6DB, 0xFFFFFFFF};
// Real candidates are masked to 24 bits, so none can equal this mark.
constexpr uint32_t kNoColour = 0xFFFFFFFF;  // not a solid-colour candidate
constexpr uint32_t kMaxColourSteps = 16;

// Must agree with PutRun, since Emit decides by this cost whether to write the mode.
uint32_t RunCodeBits(uint32_t n) { return n == 1 ? 1 : n == kMaxRun ? 2 : 6; }
// `n` must be 1 to 18. A run of 5 is written as 12 in six bits, 001100; lengths 2 to 17 give 15 to
// 0, so the two leading bits stay 00 and can't be taken for the shorter codes.
void PutRun(BitWriter& w, uint32_t n) {
    if (n == 1)
        w.Put(1, 1);
    else if (n == kMaxRun)
        w.Put(1, 2);
    else
        w.Put(17 - n, 6);
}
// Class codes of modes 0x2 and 0x4: 0, 10, 11.
uint32_t ClassBits(uint32_t c) { return c == 0 ? 1 : 2; }
void PutClass(BitWriter& w, uint32_t c) {
    if (c == 0)
        w.Put(0, 1);
    else
        w.Put(c == 1 ? 2 : 3, 2);
}

// The runs of a mode over its eligible blocks, each value given by `values`.
struct Runs {
    // `eligible` and `values` run in parallel, one entry per unsettled block. Settled blocks have
    // no entry, so a run may reach across them.
    std::vector<uint32_t> eligible, values;
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // (length, value)
    // Splits at 18, so 40 equal values become runs of 18, 18 and 4. It appends to `runs`, so it is
    // meant to be called once.
    void Form() {
        for (size_t i = 0; i < values.size(); ++i) {
            if (!runs.empty() && runs.back().second == values[i] && runs.back().first < kMaxRun)
                ++runs.back().first;
            else
                runs.push_back({1, values[i]});
        }
    }
    // A run of 18 costs 2 bits plus its value: 3 bits for a plain flag, 4 for a non-zero class.
    uint64_t Cost(uint32_t header, bool classes) const {
        uint64_t bits = header;
        for (auto [n, v] : runs) bits += RunCodeBits(n) + (classes ? ClassBits(v) : 1);
        return bits;
    }
};

// Visits blocks in ascending order and skips settled ones, the same walk DecodeRuns makes. The set
// must not change between this and the writing of the runs.
template <class Classify>
Runs Collect(const Level& level, const std::vector<uint32_t>& set, Classify classify) {
    Runs r;
    for (uint32_t b = 0; b < level.count; ++b)
        if (!Test(set, b)) {
            r.eligible.push_back(b);
            r.values.push_back(classify(b));
        }
    return r;
}

// Writes the runs when the mode pays for itself; returns whether it did.
bool Emit(Runs& r, uint32_t headerBits, uint32_t header, bool classes, BitWriter& w) {
    r.Form();
    uint64_t coded = std::count_if(r.values.begin(), r.values.end(), [](uint32_t v) { return v != 0; });
    // Each non-zero value saves two raw words, 64 bits. If all 256 blocks are coded, 14 runs of 18
    // and one of 4 cost 49 bits against 16384. With nothing coded the right side is 0 and the mode
    // is dropped before any bit is written.
    if (r.Cost(headerBits, classes) >= 64 * coded) return false;
    if (headerBits) w.Put(header, headerBits);
    for (auto [n, v] : r.runs) {
        PutRun(w, n);
        if (classes)
            PutClass(w, v);
        else
            w.Put(v, 1);
    }
    return true;
}

// The colour every texel of a colour part shows when all share one opaque index.
uint32_t SolidCandidate(uint32_t endpoints, uint32_t indices) {
    // These four words are the ones in which all sixteen 2-bit indices are equal.
    if (indices != 0 && indices != 0x55555555 && indices != 0xAAAAAAAA && indices != 0xFFFFFFFF) return kNoColour;
    uint32_t c0 = endpoints & 0xFFFF, c1 = endpoints >> 16, index = indices & 3;
    // With c0 <= c1, index 3 is the transparent entry and has no colour to keep.
    if (c0 <= c1 && index == 3) return kNoColour;
    ArgbColor table[4];
    ImgDxtColorTable(c0, c1, table);
    return table[index] & 0xFFFFFF;
}

// Settled with the rule the reader rebuilds with, so an exactly representable colour
// comes back unchanged for every format.
void SolidPart(uint32_t rgb, bool threeColour, uint32_t part[2]) { ImgDxtSolidColor(part, 0xFF000000u | rgb, threeColour); }

// Returns the shared 4-bit alpha, 0 to 15, or 16 when the texels differ: two words of 0x77777777
// give 7.
uint32_t ExplicitUniform(uint32_t w0, uint32_t w1) {
    uint32_t a = w0 & 0xF;
    return w0 == a * 0x11111111u && w1 == w0 ? a : 16;
}
// Returns the alpha that all texels show, 0 to 255, or 256 when the indices differ. Different end
// points are fine as long as one index is used throughout.
uint32_t InterpUniform(uint32_t w0, uint32_t w1) {
    if (std::find(std::begin(kUniformInterp), std::end(kUniformInterp), w1) == std::end(kUniformInterp)) return 256;
    // The high half of the first word holds index bits 0 to 15, and this part of the second holds
    // bits 24 to 39. As 24 is a multiple of 3, a repeated index makes them equal.
    if ((w0 >> 16) != ((w1 >> 8) & 0xFFFF)) return 256;
    return ImgAtexInterpAlphaValue(w0 & 0xFF, (w0 >> 8) & 0xFF, (w0 >> 16) & 7);
}

// The non-zero value that first reaches the highest count, 0 when none.
template <size_t N>
uint32_t Dominant(const std::vector<uint32_t>& values) {
    // The marks 16 and 256 for mixed alpha equal N, so the range test keeps them out of the count.
    // Zero is skipped because it has a class of its own.
    uint32_t counts[N] = {}, best = 0, bestCount = 0;
    for (uint32_t v : values)
        if (v != 0 && v < N && ++counts[v] > bestCount) {
            bestCount = counts[v];
            best = v;
        }
    return best;
}

bool IsDxt23(ImgFormat f) { return f == ImgFormatDxt2 || f == ImgFormatDxt3; }
bool IsInterpAlpha(ImgFormat f) { return f == ImgFormatDxt4 || f == ImgFormatDxt5 || f == ImgFormatDxtA || f == ImgFormatDxtL; }

// Codes the most frequent solid colour among the unsettled colour parts, one colour per level;
// other solid blocks stay raw.
uint32_t EncodeSolid(Level& level, const Layout& l, ImgFormat format, BitWriter& w) {
    std::vector<uint32_t> colours(level.count, kNoColour), sorted;
    for (uint32_t b = 0; b < level.count; ++b)
        if (!Test(level.colourSet, b)) {
            colours[b] = SolidCandidate(level.Word(b, l.colourWord, l), level.Word(b, l.colourWord + 1, l));
            if (colours[b] != kNoColour) sorted.push_back(colours[b]);
        }
    if (sorted.empty()) return 0;
    // Three stable 8-bit radix passes, then the longest run (the smaller colour on ties).
    std::vector<uint32_t> tmp(sorted.size());
    // `counts` is shifted by one slot, so after summing, counts[d] is the first position for digit
    // d. Passes from the low byte up need each one to keep equal digits in order.
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t counts[257] = {};
        for (uint32_t c : sorted) ++counts[(c >> shift & 0xFF) + 1];
        for (int i = 0; i < 256; ++i) counts[i + 1] += counts[i];
        for (uint32_t c : sorted) tmp[counts[c >> shift & 0xFF]++] = c;
        sorted.swap(tmp);
    }
    uint32_t c0 = sorted[0], bestRun = 0;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        if (j - i > bestRun) {
            bestRun = uint32_t(j - i);
            c0 = sorted[i];
        }
        i = j;
    }
    // Blocks are matched by the colour they had, before the loop below may replace the colour that
    // is sent.
    Runs r = Collect(level, level.colourSet, [&](uint32_t b) { return colours[b] == c0 ? 1u : 0u; });
    bool threeColour = format == ImgFormatDxt1;
    uint32_t c = c0;
    // Replaces the colour by what its rebuilt part shows until it no longer changes, so the stream
    // names a colour the reader reproduces. An exact colour stops at the first step; the limit
    // ends a sequence that doesn't settle.
    for (uint32_t step = 0; step < kMaxColourSteps; ++step) {
        uint32_t part[2];
        SolidPart(c, threeColour, part);
        uint32_t next = SolidCandidate(part[0], part[1]);
        if (next == c || next == kNoColour) break;
        c = next;
    }
    if (!Emit(r, 24, c, false, w)) return 0;
    for (size_t i = 0; i < r.eligible.size(); ++i)
        if (r.values[i]) Mark(level.colourSet, r.eligible[i]);
    return kModeSolid;
}

// Decodes one mode's runs, calling `apply(block, value)` for coded values.
template <class Value, class Apply>
void DecodeRuns(Level& level, std::vector<uint32_t>& set, BitReader& reader, Value readValue, Apply apply) {
    // Indexed by the next six bits: 1xxxxx takes 1 bit for one block, 01xxxx takes 2 for eighteen,
    // and 001100 takes 6 for 17 - 12 = 5. Bits after a short code are ignored here and stay in the
    // reader.
    static const struct RunTable {
        uint8_t bits[64], length[64];
        RunTable() {
            for (uint32_t t = 0; t < 64; ++t) {
                if (t & 32) { bits[t] = 1; length[t] = 1; }
                else if (t & 16) { bits[t] = 2; length[t] = kMaxRun; }
                else { bits[t] = 6; length[t] = uint8_t(17 - (t & 15)); }
            }
        }
    } table;
    uint32_t b = 0;
    while (b < level.count && Test(set, b)) ++b;
    // `b` rests on an unsettled block at each pass, so no run is read when only settled blocks
    // remain, which would eat bits of the next mode. Each run covers at least one block, so the
    // loop ends even on the zeros past the stream.
    while (b < level.count) {
        uint32_t top = reader.Peek6();
        reader.Take(table.bits[top]);
        uint32_t n = table.length[top], value = readValue();
        for (; n > 0 && b < level.count; ++b) {
            // Settled blocks don't use up the run, matching the writer, which gave them no value.
            if (Test(set, b)) continue;
            if (value) apply(b, value);
            --n;
        }
        while (b < level.count && Test(set, b)) ++b;
    }
}

}  // namespace

// The modes run in a fixed order and each sees only what the earlier ones left unsettled.
// DecodeModes must keep that order, because both the bits and the meaning of the runs depend on
// it.
uint32_t EncodeModes(Level& level, ImgFormat format, bool mirror, std::vector<uint32_t>* stream) {
    const Layout l = LayoutOf(format);
    BitWriter w(stream);
    uint32_t flags = 0;
    if (mirror) {
        // Marked first, so that neither a mode nor the raw words spend anything on blocks the
        // reader rebuilds.
        for (uint32_t b = 0; b < level.count; ++b)
            if (IsBorderLine(b % level.columns) || IsBorderLine(b / level.columns)) {
                Mark(level.alphaSet, b);
                Mark(level.colourSet, b);
            }
        flags |= kModeMirror;
    }
    if (l.hasColour && !l.hasAlpha && format != ImgFormatDxtL) {
        Runs r = Collect(level, level.colourSet, [&](uint32_t b) {
            uint32_t e = level.Word(b, l.colourWord, l);
            // All indices 3 with c0 <= c1 means every texel is transparent. The end points then
            // show nowhere and aren't kept.
            return level.Word(b, l.colourWord + 1, l) == 0xFFFFFFFF && (e >> 16) >= (e & 0xFFFF) ? 1u : 0u;
        });
        if (Emit(r, 0, 0, false, w)) {
            flags |= kModeTransparent;
            for (size_t i = 0; i < r.eligible.size(); ++i)
                if (r.values[i]) {
                    Mark(level.alphaSet, r.eligible[i]);
                    Mark(level.colourSet, r.eligible[i]);
                }
        }
    }
    // "DXTN" is in neither group, so its alpha words are stored raw.
    if (IsDxt23(format) || IsInterpAlpha(format)) {
        bool explicitAlpha = IsDxt23(format);
        std::vector<uint32_t> alphas(level.count, 0xFFFF), uniform;
        for (uint32_t b = 0; b < level.count; ++b)
            if (!Test(level.alphaSet, b)) {
                uint32_t w0 = level.Word(b, 0, l), w1 = level.Word(b, 1, l);
                alphas[b] = explicitAlpha ? ExplicitUniform(w0, w1) : InterpUniform(w0, w1);
                uniform.push_back(alphas[b]);
            }
        uint32_t d = explicitAlpha ? Dominant<16>(uniform) : Dominant<256>(uniform);
        // Class 1 is alpha 0, class 2 the dominant alpha and 0 leaves the block raw. Zero is
        // tested first, so when no other uniform alpha exists and `d` is 0, class 2 isn't used.
        Runs r = Collect(level, level.alphaSet,
                         [&](uint32_t b) { return alphas[b] == 0 ? 1u : alphas[b] == d ? 2u : 0u; });
        if (Emit(r, explicitAlpha ? 4 : 8, d, true, w)) {
            flags |= explicitAlpha ? kModeExplicit : kModeInterp;
            for (size_t i = 0; i < r.eligible.size(); ++i)
                if (r.values[i]) Mark(level.alphaSet, r.eligible[i]);
        }
    }
    if (l.hasColour) flags |= EncodeSolid(level, l, format, w);
    // Completes the last word so that the raw words the caller appends start on a word boundary.
    w.Flush();
    return flags;
}

// Marks each part it fills, which is how the caller knows which raw words to expect. A flag that
// doesn't suit the format is skipped without taking any bits.
void DecodeModes(Level& level, ImgFormat format, uint32_t flags, BitReader& reader) {
    const Layout l = LayoutOf(format);
    auto bit = [&] { return reader.Take(1); };
    // Reads 0 as class 0, 10 as 1 and 11 as 2.
    auto cls = [&] { return reader.Take(1) ? 1 + reader.Take(1) : 0; };
    if ((flags & kModeMirror) && MirrorApplies(format, level.width, level.height)) {
        for (uint32_t b = 0; b < level.count; ++b)
            if (IsBorderLine(b % level.columns) || IsBorderLine(b / level.columns)) {
                Mark(level.alphaSet, b);
                Mark(level.colourSet, b);
            }
    }
    if ((flags & kModeTransparent) && format == ImgFormatDxt1)
        DecodeRuns(level, level.colourSet, reader, bit, [&](uint32_t b, uint32_t) {
            // c0 is 0xFFFE and c1 0xFFFF, so c0 < c1 holds and index 3 in all texels reads as
            // transparent.
            level.SetWord(b, 0, l, 0xFFFFFFFE);
            level.SetWord(b, 1, l, 0xFFFFFFFF);
            Mark(level.alphaSet, b);
            Mark(level.colourSet, b);
        });
    if ((flags & kModeExplicit) && IsDxt23(format)) {
        // The mode's value precedes its runs and must be taken even if no block turns out to use
        // it.
        uint32_t d = reader.Take(4);
        DecodeRuns(level, level.alphaSet, reader, cls, [&](uint32_t b, uint32_t c) {
            uint32_t v = c == 1 ? 0 : d * 0x11111111u;
            level.SetWord(b, 0, l, v);
            level.SetWord(b, 1, l, v);
            Mark(level.alphaSet, b);
        });
    }
    if ((flags & kModeInterp) && IsInterpAlpha(format)) {
        uint32_t v = reader.Take(8);
        DecodeRuns(level, level.alphaSet, reader, cls, [&](uint32_t b, uint32_t c) {
            // Puts the alpha in both end points and leaves all indices 0: 0x80 gives the word
            // 0x00008080, and index 0 yields the first end point.
            level.SetWord(b, 0, l, c == 1 ? 0 : v * 0x101);
            level.SetWord(b, 1, l, 0);
            Mark(level.alphaSet, b);
        });
    }
    if ((flags & kModeSolid) && l.hasColour) {
        uint32_t part[2];
        // Taken and converted once, then the same two words are stored in each coded block.
        SolidPart(reader.Take(24), format == ImgFormatDxt1, part);
        DecodeRuns(level, level.colourSet, reader, bit, [&](uint32_t b, uint32_t) {
            level.SetWord(b, l.colourWord, l, part[0]);
            level.SetWord(b, l.colourWord + 1, l, part[1]);
            Mark(level.colourSet, b);
        });
    }
}

}  // namespace atex
