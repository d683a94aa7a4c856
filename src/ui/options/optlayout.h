// What the option pages share: rows (a label child beside a control child, or one child
// across the width, stacked from the top with a gap of half the font height; the same
// rows answer the page's measure), and choosing drop-list items by value and checking
// boxes. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t OptRowWide = 0xFFFFFFFF;
struct OptRow {
    uint32_t label;     // OptRowWide: the control spans the row
    uint32_t control;
};
// Places the rows inside {0, 0, width, height} (frame space, y upward); the label column
// is labelWidth wide and controls are at most controlWidth wide (0: to the edge).
void OptLayoutRows(FrameId frame, const OptRow* rows, uint32_t count, float width, float height, float labelWidth,
                   float controlWidth);
// The size the rows take at that width.
void OptMeasureRows(FrameId frame, const OptRow* rows, uint32_t count, float width, float out[2]);

// The drop list's item holding the value is selected (no notification); none: unchanged.
void OptSelectValue(FrameId drop, uint32_t value);
// The selected item's value, 0 without a selection.
uint32_t OptSelectedValue(FrameId drop);
void OptSetChecked(FrameId button, bool on);
bool OptIsChecked(FrameId button);
