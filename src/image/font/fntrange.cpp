/*
 * Splits a range's data into glyphs, one stream after another, numbering codes upwards from the
 * first. The checked form walks the data twice, validating before it lets FntRangeRead insert.
 */
#include "image/font/fntrange.h"

#include "base/core/edassert.h"
#include "image/font/fntrle.h"

bool FntRangeReadChecked(FntHash* table, FntData data, uint32_t first, uint32_t end, uint32_t rangeIndex) {
    size_t offset = 0;
    uint32_t code = first;
    while (offset < data.size) {
        const uint32_t length = FntRleCheck(data.bytes, data.size, offset);
        // Returning here leaves the table untouched, since nothing is inserted until the whole
        // walk has passed.
        if (length == 0 || code >= end || code > 0xFFFF) return false;
        offset += length;
        ++code;
    }
    FntRangeRead(table, data, first, rangeIndex);
    return true;
}

uint32_t FntRangeRead(FntHash* table, FntData data, uint32_t first, uint32_t rangeIndex) {
    uint32_t offset = 0, code = first;
    while (offset < data.size) {
        ED_ASSERT(code <= 0xFFFF);
        FntGlyph glyph;
        offset += FntGlyphFromStream(&glyph, data, offset, rangeIndex);
        FntHashInsert(table, code++, &glyph);
    }
    ED_ASSERT(offset == data.size);
    return code;
}
