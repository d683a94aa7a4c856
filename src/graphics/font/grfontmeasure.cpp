/*
 * Turns characters into pen positions and uses them to measure a line, to list its placed glyphs
 * and to draw it band by band as 8-bit coverage. Both walkers, FontWalkText and GrFontRenderBand,
 * step through Advance, so measured and drawn positions follow the same spacing rules. A measuring
 * walk can leave its steps in the shared g_kept, which GrFontPlaceText reads in place of a second
 * walk if nothing relevant has changed. Bands resume from a cursor, so one line's bands must be
 * drawn in rising order with the same cursor.
 */
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "graphics/font/grfont_internal.h"
#include "graphics/font/grfontatlas.h"

namespace {

// One character's step along the pen, shared by measuring and drawing.
struct Step {
    // Null when the character has no glyph: it then takes up the font's space width and draws
    // nothing.
    FntHashSlot* slot = nullptr;
    GrFontRange* range = nullptr;
    uint32_t x = 0;      // placed x
    uint32_t right = 0;  // width after the character
    bool profiled = true;
};

// Places one character and moves the pen past it. The caller hands the returned `profiled` back as
// previousProfiled for the next character, because spacing depends on both neighbours.
Step Advance(CGrFont* font, FntPen* pen, uint32_t code, GrFontSpacing sp, bool previousProfiled) {
    Step s;
    const uint32_t dirtyBefore = font->metricsDirty;
    s.slot = GrFontFindGlyph(font, code, &s.range);
    // Looking the glyph up may have loaded a range: its glyphs need their profiles.
    if (font->metricsDirty && !dirtyBefore) GrFontUpdateMetrics(font);
    if (!s.slot) {
        s.x = FntPenSpace(pen, font->spaceWidth);
        s.right = s.x + font->spaceWidth;
        return s;
    }
    const FntProfile& p = s.slot->glyph.profile;
    // Two profiled neighbours already have sp.glyph between them from the first one's advance.
    // Only a profiled glyph after an unprofiled one, whose advance used sp.plain, gets it on
    // placing.
    const uint32_t placeSpacing = p.hasProfile && !previousProfiled ? sp.glyph : 0;
    s.x = FntPenPlace(pen, &p, placeSpacing, previousProfiled);
    s.right = FntPenAdvance(pen, &p, p.hasProfile ? sp.glyph : sp.plain);
    s.profiled = p.hasProfile != 0;
    return s;
}

// Walks text..end along the pen; `take` sees each character's step and may stop the
// walk (false). Returns the width of the characters taken and counts them (markers too).
template <class Take>
uint32_t FontWalkText(CGrFont* font, const char16_t* text, const char16_t* end, uint32_t flags, uint32_t* count,
                  Take take) {
    // Advance only reacts to metrics that turn dirty during its own lookup, so older changes must
    // be dealt with before the first step.
    if (font->metricsDirty) GrFontUpdateMetrics(font);
    const GrFontSpacing sp = GrFontSpacingFor(font, flags);
    FntPen pen;
    FntPenClear(&pen);
    // Starting as if a profiled glyph came before keeps spacing out of the line's left edge.
    bool previousProfiled = true, afterMarker = false;
    uint32_t width = 0, n = 0;
    for (const char16_t* p = text; p < end && *p; ++p) {
        // A marker is counted but not placed, and a second underscore right after it is an
        // ordinary character: "_a__b" counts 5 and places a, _ and b.
        if ((flags & GrFontMnemonics) && *p == u'_' && !afterMarker) {
            afterMarker = true;
            ++n;
            continue;
        }
        afterMarker = false;
        const Step s = Advance(font, &pen, *p, sp, previousProfiled);
        // The refused character is in neither width nor count, but a marker just before it stays
        // counted.
        if (!take(s, *p)) break;
        width = s.right;
        ++n;
        previousProfiled = s.profiled;
    }
    if (count) *count = n;
    return width;
}

// The steps of the last kept measuring walk: layout measures a line and then draws the
// characters it counted, which would otherwise be walked twice. Serials never repeat,
// so a font made at a freed one's address is not taken for it.
struct KeptStep {
    // Borrowed pointers: they may be followed only after KeptPrefix has found the glyph epoch
    // unchanged.
    FntHashSlot* slot;
    GrFontRange* range;
    uint32_t x, right;
    char16_t code;
};
struct KeptWalk {
    uint32_t serial = 0;  // 0: nothing kept
    uint32_t epoch = 0;
    uint32_t flags = 0;
    const char16_t* text = nullptr;
    TArray<KeptStep> steps;
};
KeptWalk g_kept;

// The kept steps serve text..end (up to a 0) when they walked the same characters, or
// more, of the same font and flags with the glyphs unchanged since: the characters'
// count, or -1.
int64_t KeptPrefix(const CGrFont* font, const char16_t* text, const char16_t* end, uint32_t flags) {
    const KeptWalk& k = g_kept;
    if (k.serial != font->serial || k.text != text || k.flags != flags || k.epoch != g_grFontGlyphEpoch ||
        font->metricsDirty)
        return -1;
    // The buffer at the same address may have been rewritten, so the characters are compared too.
    // With "abcd" kept, "ab" gives 2, "abcde" gives -1 and an empty text gives 0.
    uint32_t n = 0;
    for (const char16_t* p = text; p < end && *p; ++p, ++n)
        if (n >= k.steps.Count() || k.steps[n].code != *p) return -1;
    return n;
}

}  // namespace

uint32_t GrFontMeasureTextKept(CGrFont* font, const char16_t* text, const char16_t* end, uint64_t maxWidth,
                               uint32_t flags, uint32_t* count) {
    KeptWalk& k = g_kept;
    // Drops the earlier walk first, so every path that keeps nothing leaves g_kept unusable.
    k.serial = 0;
    // Markers are counted but not placed: such walks are not kept.
    if (flags & GrFontMnemonics) return GrFontMeasureText(font, text, end, maxWidth, flags, count);
    if (font->metricsDirty) GrFontUpdateMetrics(font);
    const uint32_t epoch = g_grFontGlyphEpoch;
    k.steps.Truncate(0);
    const uint32_t width = FontWalkText(font, text, end, flags, count, [&](const Step& s, char16_t code) {
        // Refused characters are not stored, so the list holds exactly the counted ones.
        if (s.right > maxWidth) return false;
        k.steps.Add({s.slot, s.range, s.x, s.right, code});
        return true;
    });
    // A range loaded during the walk changed the glyphs of its first steps.
    if (g_grFontGlyphEpoch == epoch) {
        k.serial = font->serial;
        k.epoch = epoch;
        k.flags = flags;
        k.text = text;
    }
    return width;
}

uint32_t GrFontMeasureText(CGrFont* font, const char16_t* text, const char16_t* end, uint64_t maxWidth,
                           uint32_t flags, uint32_t* count) {
    return FontWalkText(font, text, end, flags, count, [&](const Step& s, char16_t) { return s.right <= maxWidth; });
}

// Appends the glyphs in text order and returns the width of the whole text. Characters without a
// glyph add no entry but still widen the line.
uint32_t GrFontPlaceText(CGrFont* font, const char16_t* text, const char16_t* end, uint32_t flags,
                         TArray<GrFontPlacedGlyph>* out) {
    if (const int64_t n = KeptPrefix(font, text, end, flags); n >= 0) {
        for (uint32_t i = 0; i < n; ++i) {
            const KeptStep& s = g_kept.steps[i];
            if (s.slot) out->Add({s.slot, s.range, s.code, s.x});
        }
        return n ? g_kept.steps[uint32_t(n) - 1].right : 0;
    }
    return FontWalkText(font, text, end, flags, nullptr, [&](const Step& s, char16_t code) {
        if (s.slot) out->Add({s.slot, s.range, code, s.x});
        return true;
    });
}

namespace {

void MeasureScaled(HGrFont h, const char16_t* text, uint32_t length, float size, float maxWidth, uint32_t flags,
                   uint32_t* count, float* width, bool keep) {
    CGrFont* font = GrFontFrom(h);
    ED_ASSERT(text != nullptr && size > 0 && (count || width));
    // Converts the limit to font pixels, rounded to nearest: cell height 16, size 0.5 and maxWidth
    // 1 give 16.25 / 0.5 = 32.5, so 32 pixels, which scale back to a width of 1.
    const double limit = (double(font->cell.height) * maxWidth + size / 2) / size;
    // Limits of 2^32 pixels or more mean no limit, and negative ones become 0, which keeps the
    // cast within range.
    const uint64_t maxPixels = limit >= 4294967296.0 ? UINT64_MAX : limit <= 0 ? 0 : uint64_t(limit);
    uint32_t n = 0;
    const uint32_t pixels = keep ? GrFontMeasureTextKept(font, text, text + length, maxPixels, flags, &n)
                                 : GrFontMeasureText(font, text, text + length, maxPixels, flags, &n);
    if (count) *count = n;
    if (width) *width = size * float(pixels) / float(font->cell.height);
}

}  // namespace

void GrFontMeasure(HGrFont h, const char16_t* text, uint32_t length, float size, float maxWidth, uint32_t flags,
                   uint32_t* count, float* width) {
    MeasureScaled(h, text, length, size, maxWidth, flags, count, width, false);
}

void GrFontMeasureLine(HGrFont h, const char16_t* text, uint32_t length, float size, float maxWidth, uint32_t flags,
                       uint32_t* count, float* width) {
    MeasureScaled(h, text, length, size, maxWidth, flags, count, width, true);
}

// Draws the band at `index` into the band's coverage buffer, or returns false when there is no
// such band. The walk begins at the cursor, not at the start of the line.
bool GrFontRenderBand(CGrFont* font, FntBand* band, uint32_t index, ImgSize* bandSize, const char16_t* end,
                      uint32_t flags, GrFontBandCursor* cursor) {
    FntRect rect;
    int32_t lastColumn = 0;
    if (!FntBandRect(band, index, bandSize, &rect, &lastColumn)) return false;
    uint8_t* buffer = FntBandClear(band, bandSize);
    const uint32_t pitch = bandSize->width;
    const int64_t c0 = rect.left, c1 = rect.right;
    const uint32_t y0 = static_cast<uint32_t>(rect.top);
    const uint32_t d = std::min<uint32_t>(static_cast<uint32_t>(rect.bottom), font->cell.height);
    const GrFontSpacing sp = GrFontSpacingFor(font, flags);
    FntPen pen = cursor->pen;
    bool previousProfiled = cursor->previousProfiled, afterMarker = cursor->afterMarker, marked = false;
    bool underline = false;
    uint32_t underStart = 0, underWidth = 0;
    for (const char16_t* p = cursor->text; p < end && *p; ++p) {
        if ((flags & GrFontMnemonics) && *p == u'_' && !afterMarker) {
            afterMarker = marked = true;
            continue;
        }
        // State from before this character, so the next band can place it again from the same pen.
        const FntPen before = pen;
        const bool beforeProfiled = previousProfiled, beforeMarker = afterMarker;
        afterMarker = false;
        const Step s = Advance(font, &pen, *p, sp, previousProfiled);
        const int64_t g = s.x;
        if (g >= c1) break;
        if (s.slot && g + font->cell.width > c0) {
            // A glyph that began left of the band loses its first columns: with c0 100, c1 200 and
            // g 95, skip is 5, the right limit is 105 and drawing starts at column 0.
            const uint32_t skip = g < c0 ? static_cast<uint32_t>(c0 - g) : 0;
            const FntClip clip{skip, y0, static_cast<uint32_t>(c1 - g), d};
            FntGlyphBlit(&s.slot->glyph, s.range->Data(), buffer + (g + skip - c0), pitch, &clip);
            // Only the first marked glyph drawn in a band gets the mnemonic line.
            if (marked && !underline) {
                underline = true;
                underStart = static_cast<uint32_t>(skip + g - c0);
                uint32_t h = 0;
                FntGlyphSize(&s.slot->glyph, s.range->Data(), &underWidth, &h);
            }
        }
        marked = false;
        // The cursor ends on the last character starting at or before lastColumn, so a glyph that
        // crosses into the next band is drawn again there.
        if (g <= lastColumn) {
            cursor->text = p;
            cursor->pen = before;
            cursor->previousProfiled = beforeProfiled;
            cursor->afterMarker = beforeMarker;
        }
        previousProfiled = s.profiled;
    }
    const uint32_t columns = static_cast<uint32_t>(c1 - c0);
    auto fill = [&](uint32_t row, uint32_t from, uint32_t count) {
        if (row >= band->height || from >= pitch) return;
        std::memset(buffer + row * pitch + from, 255, std::min(count, pitch - from));
    };
    // Without this check d - 1 - y0 would wrap for a band with no rows inside the cell. For rows 0
    // to 16 the underline falls on row 15 and the strike on row 8.
    if (d > y0) {
        if (underline && !(flags & GrFontUnderline))
            fill(d - 1 - y0, underStart, std::min(underWidth, columns - std::min(columns, underStart)));
        const uint32_t span = std::min<uint32_t>(pitch, static_cast<uint32_t>(std::max<int64_t>(c1, 0)));
        if (flags & GrFontUnderline) fill(d - 1 - y0, 0, span);
        if (flags & GrFontStrike) fill((d - y0) / 2, 0, span);
    }
    // Gathered over all bands; GrFontBuildPages trims a single-band page by these rows.
    cursor->minRow = std::min(cursor->minRow, y0);
    cursor->maxRow = std::max(cursor->maxRow, d);
    return true;
}
