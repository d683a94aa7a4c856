// The look of the progress strips in our art: three bands of columns (the filled look
// up to the edge, the edge, the empty look) in distinct colours, so that drawings show
// where a strip was cut. Pure functions; any thread.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/ctl/uictlartlist.h"

// Band 0 filled, 1 edge, 2 empty: its colour.
uint32_t UiCtlArtStripColour(uint32_t fileId, uint32_t band);
// The strip's pixels when the art is a 256 x 16 strip; false for other art.
bool UiCtlArtStripPixels(const UiCtlArtEntry& art, std::vector<uint32_t>* out);
