// Regions of a composed picture where anything may stand: a rectangle (text, parts the
// picture leaves out) and the bands across a rectangle's edges, where borders and
// texture filtering blend.
#pragma once
#include "drawn/drawn.h"

inline void DrawnFree(FrCanvas& want, const float r[4]) {
    want.Fill(r, 0xFF000000);
    want.Loosen(r, 0x000000, 0xFFFFFF);
}

inline void DrawnFreeEdges(FrCanvas& want, const float r[4], float band) {
    const float bands[4][4] = {{r[0] - band, r[1] - band, r[0] + band, r[3] + band},
                               {r[2] - band, r[1] - band, r[2] + band, r[3] + band},
                               {r[0] - band, r[1] - band, r[2] + band, r[1] + band},
                               {r[0] - band, r[3] - band, r[2] + band, r[3] + band}};
    for (const auto& b : bands) DrawnFree(want, b);
}
