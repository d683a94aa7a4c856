// The image-list control: one cell of a frame image list drawn over the whole client
// rectangle in content layer 5, measured at the list's cell size. Takes no mouse input
// unless its creator allows it; reports presses (7), hover changes (6) and drag ends (8)
// to its parent.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"

enum : uint32_t {
    CtlMsgImageListGet = 64,     // out: CtlImageListCell, the list a new reference
    CtlMsgImageListCell = 65,    // out: u32 cell
    CtlMsgImageListSetCell = 66, // arg: cell; a list must be set
    CtlMsgImageListSet = 67,     // arg: const CtlImageListCell*, the list not null
};
inline constexpr uint32_t CtlImageListNoCell = 0xFFFFFFFFu;

struct CtlImageListCell {
    HFrameImageList list;
    uint32_t cell;
};

// The create parameter, when not null, is a CtlImageListCell handled as message 67.
uint32_t CtlImageListProc(const FrameMsg* msg, void* arg, void* out);
// Message 64; either out may be null (a list not asked for is not referenced).
void CtlImageListGet(FrameId frame, HFrameImageList* list, uint32_t* cell);
