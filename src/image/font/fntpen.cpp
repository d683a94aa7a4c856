/*
 * Keeps a pen position and the right edge reached in each zone, so a glyph can tuck into its
 * neighbour's free space. For each glyph FntPenPlace finds the position from the edges, then
 * FntPenAdvance moves them.
 */
#include "image/font/fntpen.h"

#include <algorithm>

void FntPenClear(FntPen* pen) { FntPenReset(pen, 0); }

void FntPenReset(FntPen* pen, uint32_t x) {
    pen->x = x;
    for (uint32_t& e : pen->edge) e = x;
}

uint32_t FntPenSpace(FntPen* pen, uint32_t width) {
    uint32_t x = pen->x;
    for (uint32_t e : pen->edge) x = std::max(x, e);
    x += width;
    pen->x = x;
    // Levelling the edges stops the next glyph from tucking in before the space.
    for (uint32_t& e : pen->edge) e = x;
    return x - width;
}

uint32_t FntPenPlace(FntPen* pen, const FntProfile* profile, uint32_t spacing, bool previousProfiled) {
    if (!profile->hasProfile && !previousProfiled) {
        pen->x = std::max(pen->x, pen->edge[0]) + spacing;
        return pen->x;
    }
    uint32_t x = pen->x, b = 0;
    for (int z = 0; z < 4; ++z) {
        if (profile->extent[z] == 0) continue;
        // Puts the first covered column at the zone's edge: edge 20 and left 3 start at 17.
        const uint32_t start = profile->left[z] > pen->edge[z] ? pen->edge[z] : pen->edge[z] - profile->left[z];
        x = std::max(x, start);
        b = std::max(b, profile->left[z] + profile->extent[z]);
    }
    x += spacing;
    for (int z = 0; z < 4; ++z)
        if (pen->edge[z] >= b / 3) x = std::max(x, pen->edge[z] - b / 3);
    pen->x = x;
    return x;
}

uint32_t FntPenAdvance(FntPen* pen, const FntProfile* profile, uint32_t spacing) {
    pen->x += spacing;
    const uint32_t x = pen->x;
    if (profile->hasProfile) {
        uint32_t right = 0;
        for (int z = 0; z < 4; ++z) {
            const uint32_t reach = profile->extent[z] ? x + profile->left[z] + profile->extent[z] : x;
            pen->edge[z] = std::max(reach, pen->edge[z] + spacing);
            right = std::max(right, pen->edge[z]);
        }
        return right;
    }
    const uint32_t r = std::max(x + profile->extent[0], pen->edge[0] + spacing);
    for (uint32_t& e : pen->edge) e = r;
    return r;
}
