/*
 * Converts pixel data between formats by looking up converter objects under a (target, source,
 * flags) key. During static initialisation the listed modules add their blitters to one registry,
 * which callers then see only through a const reference. A conversion first settles palettes and
 * pitches, then picks one blitter, or two that meet in an ARGB 8888 scratch buffer, and runs that
 * choice over each level. The palette lookup and the scratch buffer are made at most once per call
 * and shared by its levels.
 */
#include "image/blt/imgblt.h"

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "image/blt/imgblt_internal.h"
#include "image/calc/imgcalc.h"
#include "image/mem/imgmem.h"

namespace {

bool InCensus(const ImgBltKey& key) {
    uint32_t count;
    const ImgBltCensusEntry* census = ImgBltCensus(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (census[i].key == key) return true;
    return false;
}

// Fills the registry during static initialisation, before any thread starts.
struct RegistryAtStart {
    RegistryAtStart() { ImgBltRegistryGet(); }
} g_registryAtStart;

}  // namespace

ImgBltRegistry::ImgBltRegistry() {
    table_.HashSetup(&ImgBlitter::link, 8);
    table_.SetMaxTableSize(1024);
}

void ImgBltRegistry::Add(ImgBlitter* blitter) {
    const ImgBltKey& key = blitter->Key();
    ED_ASSERT(InCensus(key));
    ED_ASSERT(Find(key) == nullptr);
    table_.Add(blitter, ImgBltKeyHash(key));
}

// Returns null on a miss, which Add and ImgBltFindBlitters both rely on. Hashes can collide, as
// {0, 1, 0} and {8, 0, 0} both give 64, so the whole key decides a match.
const ImgBlitter* ImgBltRegistry::Find(const ImgBltKey& key) const {
    return table_.Find(key, ImgBltKeyHash(key));
}

const ImgBltRegistry& ImgBltRegistryGet() {
    // The blitters are function-local statics of their modules, built after the
    // table, so at exit each unlinks itself before the table goes.
    static const ImgBltRegistry* const registry = [] {
        static ImgBltRegistry r;
        // A module function must not call ImgBltRegistryGet itself, because that would re-enter
        // the initialisation of this static; it works on the r it is handed.
        for (uint32_t i = 0; i < imgblt::kModuleCount; ++i) imgblt::kModules[i](r);
        return &r;
    }();
    return *registry;
}

void ImgBltFindBlitters(ImgFormat target, ImgFormat source, uint32_t flags, bool palettesEqual,
                        const ImgBlitter** first, const ImgBlitter** second) {
    const ImgBltRegistry& registry = ImgBltRegistryGet();
    // One palettized format with two different palettes skips the direct copy, since copied
    // indices would pick their colours from the wrong palette.
    if ((flags & ImgBltBlend) || target != source || palettesEqual) {
        if (const ImgBlitter* direct = registry.Find({target, source, flags})) {
            *first = direct;
            *second = nullptr;
            return;
        }
    }
    *first = registry.Find({ImgFormatArgb8888, source, 0});
    *second = registry.Find({target, ImgFormatArgb8888, flags});
    // Blending DXT1 into ARGB 8888 has no key of its own, for example, so first decodes with flags
    // 0 and second blends ARGB 8888 onto itself.
    ED_ASSERT(*first && *second);
}

void ImgBltCalcPitches(ImgFormat format, uint32_t width, uint32_t levels, uint32_t* pitches) {
    const ImgSize size{width, 1};
    for (uint32_t i = 0; i < levels; ++i) {
        const uint64_t pitch = ImgCalcRowPitch(format, &size, i);
        ED_ASSERT(pitch <= UINT32_MAX);
        pitches[i] = static_cast<uint32_t>(pitch);
    }
}

void ImgBltImage(void* const* dstLevels, const ImgPalette* dstPalette, ImgFormat dstFormat,
                 const uint32_t* dstPitches, const void* const* srcLevels,
                 const ImgPalette* srcPalette, ImgFormat srcFormat, const uint32_t* srcPitches,
                 const ImgSize* size, uint32_t levelCount, uint32_t flags, uint32_t* passes) {
    const bool dstPalettized = ImgFmtFlags(dstFormat) & ImgFormatFlagPalettized;
    const bool srcPalettized = ImgFmtFlags(srcFormat) & ImgFormatFlagPalettized;
    // When neither format is palettized, both pointers end up null and compare equal below, so a
    // stray palette cannot push a same-format copy into two passes.
    if (!dstPalettized) dstPalette = nullptr;
    if (!srcPalettized) srcPalette = nullptr;
    ED_ASSERT(!dstPalettized || dstPalette);
    ED_ASSERT(!srcPalettized || srcPalette);
    ED_ASSERT(levelCount <= ImgBltMaxLevels);

    uint32_t dstPacked[ImgBltMaxLevels], srcPacked[ImgBltMaxLevels];
    if (!dstPitches) {
        ImgBltCalcPitches(dstFormat, size->width, levelCount, dstPacked);
        dstPitches = dstPacked;
    }
    if (!srcPitches) {
        ImgBltCalcPitches(srcFormat, size->width, levelCount, srcPacked);
        srcPitches = srcPacked;
    }

    const ImgBlitter* first;
    const ImgBlitter* second;
    ImgBltFindBlitters(dstFormat, srcFormat, flags, dstPalette == srcPalette, &first, &second);
    if (passes) *passes = second ? 2 : 1;
    if (levelCount == 0) return;

    uint8_t* scratch = nullptr;
    if (second) {
        // Sized for level 0, the largest, so later levels reuse the start of the buffer: 256 x 128
        // needs 131072 bytes. The limit is checked in 64 bits before the size is narrowed.
        const uint64_t bytes = uint64_t{size->width} * size->height * 4;
        ED_ASSERT(bytes <= ImgMemMaxBytes);
        scratch = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(bytes), 0));
    }
    // A plain copy of one palettized format never reads the lookup; everything else
    // that writes a palettized target does.
    const bool plainCopy = !second && dstFormat == srcFormat && !(flags & ImgBltBlend);
    ImgPalLookup* lookup = dstPalettized && !plainCopy ? ImgPalLookupCreate(dstPalette) : nullptr;

    for (uint32_t i = 0; i < levelCount; ++i) {
        ED_ASSERT(dstLevels[i] && srcLevels[i]);
        const ImgSize level = ImgCalcLevelSize(size, i);
        if (!second) {
            first->Convert(dstLevels[i], dstPalette, lookup, dstPitches[i], srcLevels[i], srcPalette,
                           srcPitches[i], &level);
        } else {
            first->Convert(scratch, nullptr, nullptr, level.width * 4, srcLevels[i], srcPalette,
                           srcPitches[i], &level);
            second->Convert(dstLevels[i], dstPalette, lookup, dstPitches[i], scratch, nullptr,
                            level.width * 4, &level);
        }
    }
    if (lookup) ImgPalLookupFree(lookup);
    MemFree(scratch);
}
