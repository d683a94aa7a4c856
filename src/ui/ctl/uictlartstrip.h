// Looks of our art beyond flat cells: the progress strips in three bands of columns
// (the filled look up to the edge, the edge, the empty look) in distinct colours, so
// that drawings show where a strip was cut; and frames and glows that are clear inside
// their one-pixel border, so that what they frame shows through. Pure functions; any
// thread.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/ctl/uictlartlist.h"

// Band 0 filled, 1 edge, 2 empty: its colour.
uint32_t UiCtlArtStripColour(uint32_t fileId, uint32_t band);
// Art whose cells are clear inside their border.
bool UiCtlArtHollow(uint32_t fileId);
// The pixels of a strip or of hollow art; false for other art.
bool UiCtlArtStripPixels(const UiCtlArtEntry& art, std::vector<uint32_t>* out);
