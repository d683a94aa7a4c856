// The game controls' art as this project makes it (no original art exists): every file
// id the controls open, at the size and cell layout they read it with, drawn as flat
// colours with a one-pixel border (each cell of a list its own shade) so that drawings
// can be checked. Tests serve these images by name; the local server's content holds
// them too. Pure data and functions; any thread.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"

struct UiCtlArtEntry {
    uint32_t fileId;
    uint16_t width, height;
    uint16_t cellWidth, cellHeight;   // the whole texture when it is no list
};

const UiCtlArtEntry* UiCtlArtList(uint32_t* count);
const UiCtlArtEntry* UiCtlArtFind(uint32_t fileId);
// The fill and border colours (ARGB, opaque) of a cell of the art.
uint32_t UiCtlArtFill(uint32_t fileId, uint32_t cell);
uint32_t UiCtlArtBorder(uint32_t fileId, uint32_t cell);
// The pixels, top row first: each cell filled with its colour inside a border.
void UiCtlArtPixels(const UiCtlArtEntry& art, std::vector<uint32_t>* out);
// The art as a BMP file in memory; false when the writer refused it.
bool UiCtlArtFile(const UiCtlArtEntry& art, TArray<uint8_t>* out);
