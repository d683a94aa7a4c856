/*
 * Places the swatches of a colour grid, moves each swatch's scale toward its target, and picks a
 * swatch's look from its state. Nothing is kept between calls: the caller holds the spring and
 * passes it in for every step.
 */
#include "ui/ctl/gmcolorpick.h"

#include <algorithm>

#include "base/core/edassert.h"

std::vector<GmSwatchRect> GmColorPickLayout(uint32_t count, uint32_t rows, float width, float height) {
    std::vector<GmSwatchRect> out;
    if (width <= 0 || height <= 0 || rows == 0 || count == 0) return out;
    // Rounds up, so 10 swatches in 3 rows give 12 / 3 = 4 per row, filled 4, 4 and 2.
    const uint32_t perRow = (count + rows - 1) / rows;
    const float cell = std::min(width / float(perRow), height);
    float y = height - cell;
    uint32_t index = 0;
    for (uint32_t row = 0; row < rows && index < count; ++row, y -= cell) {
        for (uint32_t col = 0; col < perRow && index < count; ++col, ++index) out.push_back({col * cell, y, cell});
    }
    return out;
}

void GmSwatchSpringStep(GmSwatchSpring& s, float dt) {
    const float w = 2.0f / GmSwatchSmoothing;
    const float x = w * dt;
    // Approximates exp(-x) by a cubic series; k stays between 0 and 1 for positive dt, so a long
    // frame cannot blow the spring up.
    const float k = 1.0f / (1.0f + x + x * x / 2 + x * x * x / 6);
    const float t = (s.speed + w * (s.scale - s.target)) * dt;
    s.scale = s.target + (s.scale - s.target + t) * k;
    s.speed = (s.speed - w * t) * k;
}

void GmColorPickCheckIndex(uint32_t index, uint32_t count) {
    ED_ASSERT_MSG(index < count, "GmCtlColorPick: swatch index out of range");
}

GmSwatchLook GmSwatchLookFor(bool checkedOrPressed, bool hoveredOrFocused, bool hideColour) {
    const bool active = checkedOrPressed || hoveredOrFocused;
    return {active ? 2u : 0u, checkedOrPressed, active ? GmSwatchActiveScale : GmSwatchIdleScale, active ? 1 : 0,
            !hideColour};
}
