// The anchored container: a frame that keeps its children aligned with the side of its
// parent it lies nearest to (centred on an axis where it lies nearer the middle), and
// the anchor rule itself. Plain frame procedure; its parameter slot holds the flags.
// Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "frame/ctldef/ctldef.h"

inline constexpr uint32_t UiAnchorLeft = 0x02, UiAnchorY0 = 0x04, UiAnchorRight = 0x08, UiAnchorY1 = 0x10;

// Control messages of the container.
inline constexpr uint32_t UiPlacementMsgCreate = 64;   // arg: const UiPlacementChild*; out: FrameId*
inline constexpr uint32_t UiPlacementMsgDestroy = 65;  // arg: child id (must exist)
inline constexpr uint32_t UiPlacementMsgGet = 66;      // arg: child id; out: FrameId*

using UiPlacementChild = FrameChildSpec;

// Per axis: the nearer side when the centre offset is no smaller than the nearer side
// distance, else centred (no flag).
uint32_t UiPlacementAnchorFlags(const float pos[2], const float size[2], const float parentSize[2]);
// The child's place inside a container of the given size for the flags.
void UiPlacementPlace(uint32_t flags, const float container[2], const float child[2], float out[2]);

uint32_t UiPlacementContainerProc(const FrameMsg* msg, void* arg, void* out);
