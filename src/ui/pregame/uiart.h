// The least of the interface's own services that the game controls call: the framed
// art behind drop-menu and list entries (UiArtDraw), and opening web pages by the
// address table's entry (UiOpenUrl) or by address (UiOpenUrlString, which the UI root
// opens when it hears the broadcast). Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HGrModel = Handle;

// Heard by the UI root: {const char* address}; opens it (http and https only).
inline constexpr uint32_t UiNotifyOpenUrl = 0x10000179;

// Our own art ids of the three framed images: status only, highlight only, both.
inline constexpr uint32_t UiArtStatusFile = 400001, UiArtHighlightFile = 400002, UiArtBothFile = 400003;

// One of the three images over the rectangle grown by 2 on each side; the kind is the
// layer it goes into (the lists' selection layer 4, the selectable texts' 5). Nothing
// when highlight and status are both 0. `out`, when given, receives a reference to the
// model (null when nothing was drawn).
void UiArtDraw(FrameId frame, const float rect[4], uint32_t kind, uint32_t highlight, uint32_t status, HGrModel* out);
// The art's file for the two flags, 0 for none.
uint32_t UiArtFile(uint32_t highlight, uint32_t status);

// Entries 1..51 of the address table (others are fatal).
void UiOpenUrl(uint32_t entry);
void UiOpenUrlString(const char* address);
// What the UI root does with the broadcast.
void UiOpenUrlHeard(const void* payload);
