// The colour pick grid's rules: where each swatch goes and how a swatch's scale
// follows its target (a critically damped spring). Pure functions; any thread.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr float GmSwatchIdleScale = 0.85f, GmSwatchActiveScale = 1.0f, GmSwatchSmoothing = 0.075f;

struct GmSwatchRect {
    float x, y, size;
};
// Swatches in index order: per row ceil(count / rows), cell min(width / per row, height),
// the first row at the top (y = height - cell); only `rows` rows are laid out.
std::vector<GmSwatchRect> GmColorPickLayout(uint32_t count, uint32_t rows, float width, float height);

struct GmSwatchSpring {
    float scale = GmSwatchIdleScale, target = GmSwatchIdleScale, speed = 0;
};
void GmSwatchSpringStep(GmSwatchSpring& s, float dt);
// A swatch's look for its state: the frame cell (2 active, 0 idle), whether the
// animated selection shows, the target scale and sort key, and whether the colour is
// drawn (not for a swatch created with the hide flag).
struct GmSwatchLook {
    uint32_t frameCell;
    bool selection;
    float targetScale;
    int32_t sortKey;
    bool colour;
};
GmSwatchLook GmSwatchLookFor(bool checkedOrPressed, bool hoveredOrFocused, bool hideColour);
// Checks an index against the count (an index at or above it is fatal).
void GmColorPickCheckIndex(uint32_t index, uint32_t count);
