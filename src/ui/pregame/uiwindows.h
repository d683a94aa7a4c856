// The in-game window registry until the in-game windows exist: windows registered with
// their window records answer the customize page's window-list request, and a window
// moved or resized by a drag has its place saved in its record. Places convert between
// frame positions and window records here. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t UiWindowListMax = 64;
inline constexpr uint32_t UiWindowNotCustomizable = 0x1;
// The record the registry fills: the frame holding the windows, then per window its
// child id, flags and record number, and the first child id for the place boxes.
struct UiWindowList {
    FrameId holder;
    uint32_t count;
    uint32_t childIds[UiWindowListMax];
    uint32_t flags[UiWindowListMax];
    uint32_t records[UiWindowListMax];
    uint32_t firstPlaceId;
};
// First child id of the place boxes under the holder.
inline constexpr uint32_t UiWindowPlaceFirstId = 0x7000;

// Starts and stops answering; the holder is the frame the windows are children of.
void UiWindowsStart(FrameId holder);
void UiWindowsStop();
FrameId UiWindowsHolder();
void UiWindowsRegister(uint32_t childId, uint32_t flags, uint32_t record);
void UiWindowsUnregister(uint32_t childId);

// A window's place as its record keeps it (visible bit kept) and back; a place brought
// back is moved (and shrunk where larger) to lie inside the window's parent.
void UiWindowSavePlace(FrameId window, uint32_t record);
void UiWindowApplyPlace(FrameId window, uint32_t record);
