// ImgBlt: converts pixel data between formats through blitters, converter objects
// each serving one (target, source, flags) key, held in a registry that fills
// itself before main and is only read afterwards (lookups take no lock). A pair
// without a direct blitter runs in two passes through "ARGB 8888" (flags on the
// second pass only). ImgBltImage is re-entrant; callers serialise the images.
//
// Adding converters: a module defines its ImgBlitter subclasses and a registration
// function that Adds them (function-local statics, so they outlive the registry),
// and lists that function in imgbltmodules.cpp. Every key must be in the census
// (imgbltcensus.cpp), which the registry checks at start.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "image/format/imgfmt.h"
#include "image/palette/imgpal.h"

// ImgBltFlags.
enum : uint32_t {
    ImgBltBlend = 1,          // the source is blended over the target
    ImgBltPreserveAlpha = 2,  // only colour is written
    ImgBltPreserveRgb = 4,    // only alpha is written
};

// The most levels one ImgBltImage converts.
constexpr uint32_t ImgBltMaxLevels = 12;

struct ImgBltKey {
    uint32_t target;
    uint32_t source;
    uint32_t flags;
    bool operator==(const ImgBltKey&) const = default;
};

// ((source << 3) | target) << 3 | flags: the fields overlap, lookups compare whole keys.
inline uint32_t ImgBltKeyHash(const ImgBltKey& key) {
    return ((key.source << 3) | key.target) << 3 | key.flags;
}

class ImgBlitter {
public:
    explicit ImgBlitter(ImgBltKey key) : key_(key) {}
    ImgBlitter(const ImgBlitter&) = delete;
    ImgBlitter& operator=(const ImgBlitter&) = delete;
    virtual ~ImgBlitter() = default;

    // Converts width x height pixels. For block formats the pointers address whole
    // 4 x 4 blocks and pitches step rows of blocks; the size stays in pixels. The
    // lookup is given only for a palettized target; the registry guarantees that the
    // formats, palettes and lookup fit the routine.
    virtual void Convert(void* dst, const ImgPalette* dstPalette, const ImgPalLookup* dstLookup,
                         uint32_t dstPitch, const void* src, const ImgPalette* srcPalette,
                         uint32_t srcPitch, const ImgSize* size) const = 0;

    const ImgBltKey& Key() const { return key_; }

    THashLink<ImgBlitter> link;

private:
    ImgBltKey key_;
};

class ImgBltRegistry {
public:
    ImgBltRegistry();
    ImgBltRegistry(const ImgBltRegistry&) = delete;
    ImgBltRegistry& operator=(const ImgBltRegistry&) = delete;

    // Links the blitter (duplicate keys and keys outside the census are fatal).
    void Add(ImgBlitter* blitter);
    const ImgBlitter* Find(const ImgBltKey& key) const;
    const ImgBlitter* First() const { return table_.First(); }
    const ImgBlitter* Next(const ImgBlitter* b) const { return table_.Next(b); }
    uint32_t TableSize() const { return table_.TableSize(); }

private:
    struct KeyEqual {
        bool operator()(const ImgBlitter& b, const ImgBltKey& key) const { return b.Key() == key; }
    };
    THash<ImgBlitter, KeyEqual> table_;
};

// The process's registry, filled with every listed module's blitters.
const ImgBltRegistry& ImgBltRegistryGet();

// The census: every key the finished library registers, and the module that serves it.
enum class ImgBltModule : uint8_t { Pixel, BlockDecode, BlockEncode, Blend };
struct ImgBltCensusEntry {
    ImgBltKey key;
    ImgBltModule module;
};
const ImgBltCensusEntry* ImgBltCensus(uint32_t* count);

// first is never null; second is null for a direct conversion. Without a direct
// blitter (or for one palettized format with two different palettes and no blend),
// first is ("ARGB 8888" <- source, 0) and second (target <- "ARGB 8888", flags);
// both must exist (fatal otherwise).
void ImgBltFindBlitters(ImgFormat target, ImgFormat source, uint32_t flags, bool palettesEqual,
                        const ImgBlitter** first, const ImgBlitter** second);

// Packed row pitches of `levels` levels: the level width rounded up to the block,
// times the block height, times bits per pixel / 8; the width halves, never below 1.
void ImgBltCalcPitches(ImgFormat format, uint32_t width, uint32_t levels, uint32_t* pitches);

// Converts levels 0 .. levelCount - 1 (at most 12) of one image into another of the
// same size. Pitch arrays may be null (packed). A palette counts only for a
// palettized format, where it must be given. `passes` receives 1 or 2.
void ImgBltImage(void* const* dstLevels, const ImgPalette* dstPalette, ImgFormat dstFormat,
                 const uint32_t* dstPitches, const void* const* srcLevels,
                 const ImgPalette* srcPalette, ImgFormat srcFormat, const uint32_t* srcPitches,
                 const ImgSize* size, uint32_t levelCount, uint32_t flags, uint32_t* passes);
