/*
 * Keeps the open fonts and finds a character's glyph in ranges read from files at first lookup or
 * held in memory. A lookup tries a per-font table of low codes, then the two ranges used last,
 * then the whole list, reading the range if needed before asking its hash. Changes to glyphs move
 * a shared epoch, which makes tables and places kept from earlier lookups stale. New glyph data
 * also marks the font's metrics dirty until GrFontUpdateMetrics runs. Lookups stamp ranges with
 * the frame clock, by which the purge finds idle ones.
 */
#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "base/time/time.h"
#include "graphics/font/grfont_internal.h"
#include "graphics/font/grfontatlas.h"
#include "graphics/font/grfontpages_internal.h"
#include "graphics/perf/grperf.h"
#include "image/font/fntbuiltin.h"
#include "image/font/fntcolor.h"
#include "image/font/fnthist.h"
#include "image/font/fntrange.h"
#include "platform/file/file.h"

namespace {

constexpr uint32_t kPurgeIdleMs = 300000;

void* OsOpen(const char16_t* name) {
    uint32_t error = 0;
    return FileOpen(name, FileFlagRead, &error);
}
bool OsArrived(void* file) { return FileIsReady(static_cast<HFile>(file)); }
const void* OsReadAll(void* file, uint32_t* size) { return FileReadAll(static_cast<HFile>(file), size); }
void OsFreeBuffer(void* file, const void* data) { FileFreeBuffer(static_cast<HFile>(file), data); }
void OsClose(void* file) { HandleClose(static_cast<HFile>(file)); }
constexpr GrFontFileOps kFileLayer = {&OsOpen, &OsArrived, &OsReadAll, &OsFreeBuffer, &OsClose};

struct Engine {
    const GrFontFileOps* ops = &kFileLayer;
    TArray<CGrFont*> fonts;
    uint32_t clock = 0;
    uint32_t serial = 0;
};
Engine g;

// Failure is final: LoadRange returns at once for this state, so the file is not tried again, and
// the emptied hash gives later lookups no glyph.
void FailRange(GrFontRange* r) {
    ++g_grFontGlyphEpoch;
    LogPrintfA(2, "Failed to load font range 0x%x - 0x%x", r->first, r->end);
    r->state = GrFontRangeFailed;
    r->data.SetCapacity(0, 0);
    FntHashClear(&r->glyphs);
}

// Reads a file range; a file still arriving keeps the range registered for the next
// lookup, so text drawn meanwhile is not stuck without glyphs.
void LoadRange(CGrFont* font, GrFontRange* r, uint32_t index) {
    if (r->state == GrFontRangeFailed) return;
    void* file = g.ops->open(r->fileName.Data());
    if (!file) return FailRange(r);
    if (!g.ops->arrived(file)) {
        g.ops->close(file);
        return;
    }
    uint32_t size = 0;
    const void* bytes = g.ops->readAll(file, &size);
    if (bytes) {
        r->data.SetCapacity(0, 0);
        r->data.SetCount(size, false);
        std::copy_n(static_cast<const uint8_t*>(bytes), size, r->data.Data());
        // The range has its own copy by now, so the buffer goes back to the ops while the file is
        // still open.
        g.ops->freeBuffer(file, bytes);
    }
    g.ops->close(file);
    ++g_grFontGlyphEpoch;
    FntHashClear(&r->glyphs);
    // bytes is only compared with null here, as its buffer has already been freed; parsing uses
    // the range's copy.
    if (!bytes || !FntRangeReadChecked(&r->glyphs, r->Data(), r->first, r->end, index)) {
        LogPrintfA(2, "LoadRange: glyph data of range 0x%x - 0x%x is malformed", r->first, r->end);
        return FailRange(r);
    }
    r->state = GrFontRangeLoaded;
    font->metricsDirty = 1;
}

// Half-open: a range from 0x20 to 0x80 covers 0x7F but not 0x80.
bool Covers(const GrFontRange* r, uint32_t code) {
    return uint16_t(r->first) <= uint16_t(code) && uint16_t(code) < uint16_t(r->end);
}

}  // namespace

uint32_t g_grFontGlyphEpoch = 0;

// Serials start at 1 and go up with each font, so atlas glyphs keyed by one font's serial are not
// taken for those of a later font at the same address.
CGrFont::CGrFont(ImgSize c, uint32_t s) : serial(++g.serial), cell(c), style(s) {}

CGrFont::~CGrFont() {
    ++g_grFontGlyphEpoch;
    FntColorExpire(true);
    // Pairs with the GrFontPagesAddRef in NewFont.
    GrFontPagesRelease();
    for (uint32_t i = 0; i < g.fonts.Count(); ++i)
        if (g.fonts[i] == this) g.fonts.DeleteOrdered(i);
    // Must follow the removal above: an empty list says this was the last font, and the atlas then
    // drops its sheets as well as the glyphs.
    GrFontAtlasForget(serial, g.fonts.Empty());
    for (GrFontRange* r : ranges) delete r;
}

void GrFontSetFileOps(const GrFontFileOps* ops) { g.ops = ops ? ops : &kFileLayer; }
void GrFontSetClock(uint32_t ms) { g.clock = ms; }

CGrFont* GrFontFrom(HGrFont font) {
    CGrFont* f = HandleGetAs<CGrFont>(font, GrFontAccess);
    ED_ASSERT(f != nullptr);
    return f;
}

namespace {

HGrFont NewFont(const ImgSize* cell, uint32_t style) {
    PROP_ASSERT_INTERACTIVE();
    ED_ASSERT(cell && cell->height > 0);
    auto* font = new CGrFont(*cell, style);
    g.fonts.Add(font);
    GrFontPagesAddRef();
    return HandleCreate(font, "HGrFont", GrFontAccess, nullptr, nullptr);
}

}  // namespace

HGrFont GrFontCreate(bool automaticStyle, const ImgSize* cell) {
    // All bits set has GrFontUpdateMetrics measure the four thresholds from the glyph data; 0x30
    // leaves them at their defaults and derives only the spacing and the space width from the cell
    // height.
    return NewFont(cell, automaticStyle ? 0xFFFFFFFF : 0x30);
}

HGrFont GrFontCreateDefault() {
    const ImgSize cell{kFntBuiltinCellWidth, kFntBuiltinCellHeight};
    HGrFont h = NewFont(&cell, 0x30);
    CGrFont* font = GrFontFrom(h);
    auto* r = new GrFontRange;
    // In this state a lookup never calls LoadRange and the purge passes the range over, which
    // matters because there is no file to read it from again.
    r->state = GrFontRangeMemory;
    r->first = kFntBuiltinFirst;
    r->lastUse = g.clock;
    size_t size = 0;
    const uint8_t* bytes = FntBuiltinData(&size);
    r->data.SetCount(static_cast<uint32_t>(size), false);
    std::copy_n(bytes, size, r->data.Data());
    // The count before the Add is the place this range will take in the list, the same index
    // LoadRange is given for file ranges.
    r->end = FntRangeRead(&r->glyphs, r->Data(), r->first, font->ranges.Count());
    font->ranges.Add(r);
    font->metricsDirty = 1;
    ++g_grFontGlyphEpoch;
    return h;
}

void GrFontAddRange(HGrFont h, uint32_t first, uint32_t end, const char16_t* fileName) {
    CGrFont* font = GrFontFrom(h);
    ED_ASSERT(fileName != nullptr && first > 0 && end > first && end <= 0x10000);
    auto* r = new GrFontRange;
    r->state = GrFontRangeRegistered;
    uint32_t n = 0;
    while (fileName[n]) ++n;
    r->fileName.SetCount(n + 1, true);
    std::copy_n(fileName, n, r->fileName.Data());
    r->first = first;
    r->end = end;
    r->lastUse = g.clock;
    FntHashSetSize(&r->glyphs, end - first + 1);
    font->ranges.Add(r);
    // Forgetting the remembered ranges makes the next lookup search the list from its start.
    font->lastRange = font->prevRange = nullptr;
    ++g_grFontGlyphEpoch;
}

ImgSize GrFontGetSize(HGrFont h) { return GrFontFrom(h)->cell; }

FntHashSlot* GrFontFindGlyph(CGrFont* font, uint32_t code, GrFontRange** range) {
    if (code == 32) return nullptr;
    if (code < CGrFont::kDirectCodes && font->directEpoch == g_grFontGlyphEpoch) {
        const CGrFont::DirectGlyph& d = font->direct[code];
        if (d.slot) {
            // The shortcut must stamp the range too, or the purge would unload one in constant
            // use.
            d.range->lastUse = g.clock;
            if (range) *range = d.range;
            return d.slot;
        }
    }
    GrFontRange* r = nullptr;
    if (font->lastRange && Covers(font->lastRange, code)) {
        r = font->lastRange;
    } else if (font->prevRange && Covers(font->prevRange, code)) {
        r = font->prevRange;
        // Swapping keeps both ranges remembered, so text alternating between two of them does not
        // search the list.
        std::swap(font->lastRange, font->prevRange);
    } else {
        // Where ranges overlap, this search takes the one added first.
        for (GrFontRange* candidate : font->ranges) {
            if (Covers(candidate, code)) {
                r = candidate;
                font->prevRange = font->lastRange;
                font->lastRange = r;
                break;
            }
        }
    }
    if (!r) return nullptr;
    // Unloaded ranges are read again here. The call may also leave the range without glyphs, when
    // its file has not arrived or has failed, and the find below then has nothing to return.
    if (r->state != GrFontRangeLoaded && r->state != GrFontRangeMemory) {
        uint32_t index = 0;
        while (font->ranges[index] != r) ++index;
        LoadRange(font, r, index);
    }
    r->lastUse = g.clock;
    // Set even when the range lacks the glyph; for a space or an uncovered code the caller's value
    // is left alone.
    if (range) *range = r;
    FntHashSlot* slot = FntHashFind(&r->glyphs, code);
    if (slot && code < CGrFont::kDirectCodes) {
        // Compared after LoadRange, which may have moved the epoch. The whole table is wiped once
        // per epoch, since its old slots may point into cleared hashes. Misses are not stored and
        // are searched again.
        if (font->directEpoch != g_grFontGlyphEpoch) {
            std::fill(std::begin(font->direct), std::end(font->direct), CGrFont::DirectGlyph{});
            font->directEpoch = g_grFontGlyphEpoch;
        }
        font->direct[code] = {slot, r};
    }
    return slot;
}

void GrFontUpdateMetrics(CGrFont* font) {
    font->metricsDirty = 0;
    ++g_grFontGlyphEpoch;
    uint8_t* t = font->t;
    const uint32_t style = font->style;
    // Each of the low four bits has one threshold measured: 0x1 t[0], 0x2 t[1], 0x4 t[2], 0x8
    // t[3]. Starting t[2] at 255 and t[1] and t[3] at 0 lets the loop keep the lowest, or the
    // highest, value over the ranges that hold data.
    if (style & 0xF) {
        if (style & 0x4) t[2] = 255;
        if (style & 0x2) t[1] = 0;
        if (style & 0x8) t[3] = 0;
        for (GrFontRange* r : font->ranges) {
            if (r->data.Empty()) continue;
            FntHist h;
            FntHistBuild(&h, r->data.Data(), r->data.Data() + r->data.Count());
            if (style & 0x4)
                t[2] = uint8_t(std::min<uint32_t>(t[2], FntHistPeak(&h, FntHistPercentile(&h, 1, 254, 50), 254)));
            // The neighbours of t[2], kept in bounds: 200 gives 199 and 201, while 255 gives 254
            // and 255. t[2] is the minimum so far, so the order of the ranges can affect t[1] and
            // t[3].
            const uint32_t lo = t[2] > 1 ? t[2] - 1 : t[2], hi = t[2] < 255 ? t[2] + 1 : t[2];
            if (style & 0x1) t[0] = 0;
            if (style & 0x2) t[1] = uint8_t(std::max<uint32_t>(t[1], FntHistPercentile(&h, 1, lo, 90)));
            if (style & 0x8) t[3] = uint8_t(std::max<uint32_t>(t[3], FntHistPercentile(&h, hi, 255, 95)));
        }
    }
    // Taken before t[1] is raised to at least t[0]; the default 0 and 255 give 127.
    font->kerning = (uint32_t(t[1]) + t[0]) / 2;
    t[1] = std::max(t[0], t[1]);
    t[3] = std::max(t[2], t[3]);
    // The profiles depend on the kerning threshold, so glyphs of ranges loaded earlier are redone
    // too.
    for (GrFontRange* r : font->ranges) {
        uint32_t code = 0;
        for (FntHashSlot* s = FntHashNext(&r->glyphs, nullptr, &code); s; s = FntHashNext(&r->glyphs, s, &code))
            FntGlyphProfile(&s->glyph, r->Data(), font->cell.width, font->cell.height, font->kerning,
                            FntIsLetter(code));
    }
    // Both divisions round up: a cell height of 21 gives spacing 1 and a space width of 6.
    if (style & 0x10) font->spacing = (font->cell.height + 23) / 24;
    if (style & 0x20) font->spaceWidth = (font->cell.height + 3) / 4;
}

// Bold adds one to both values: with spacing 1 the result is {2, 1}, without bold {1, 0}.
GrFontSpacing GrFontSpacingFor(const CGrFont* font, uint32_t flags) {
    const uint32_t bold = flags & GrFontBold ? 1 : 0;
    return {font->spacing + bold, bold};
}

// The clock is read once here, so lookups up to the next upkeep share one stamp.
void GrFontFrameUpkeep() {
    GrPerfAdd(3, GrFontSheetCount());
    g.clock = TimeGetMs();
}

void GrFontPurgeRanges() {
    for (CGrFont* font : g.fonts) {
        for (GrFontRange* r : font->ranges) {
            // The unsigned difference stays right when the clock wraps: last use 0xFFFFFF00 and
            // clock 0x100 give 512 ms.
            if (r->state != GrFontRangeLoaded || g.clock - r->lastUse <= kPurgeIdleMs) continue;
            ++g_grFontGlyphEpoch;
            FntHashClear(&r->glyphs);
            r->data.SetCapacity(0, 0);
            // The file name and bounds stay, so the next lookup of a covered code can load the
            // range again.
            r->state = GrFontRangeUnloaded;
        }
    }
}
