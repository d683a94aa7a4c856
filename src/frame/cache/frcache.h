// The draw cache: the frame order list (every drawable frame with its depth, back to
// front; also the hit order of mouse routing and the priority of key routing) and the
// command list that draws every frame's content layers with the right viewport. Both
// stay until something relevant changes: the order list when frames appear, vanish,
// change activation order, visibility or the interface counter; the command list on
// any layer change as well. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/api/frapi.h"

enum FrCacheKind : uint32_t {
    FrCacheRender = 0,
    FrCacheSelfDraw = 1,
    FrCacheClientViewport = 2,
    FrCacheFrameViewport = 3,
    FrCacheScreenViewport = 4,   // the whole screen (a modal frame's backdrop)
};
struct FrCacheCommand {
    uint32_t kind, index, count;
};
inline constexpr uint32_t FrameMsgSelfDraw = 43;
inline constexpr uint32_t FrameStyleSelfDraw = 0x40;
// Argument of message 43: the current viewport (0..1) and the frame time.
struct FrameSelfDrawMsg {
    float viewport[4];
    float seconds;
};

void FrCacheDraw(float seconds);
const FrameId* FrCacheGetOrder(uint32_t* count);
// Beside each frame of the order list what a hit test reads first: its outer
// rectangle, mouse kinds (0 for the root, which takes no mouse) and flags. Made
// current (with the order) on every call; valid until a handler runs.
inline constexpr uint32_t FrCacheHitModal = 0x1;
inline constexpr uint32_t FrCacheHitByRect = 0x2;  // no handler looks at hit tests
struct FrCacheHitEntry {
    float outer[4];
    uint32_t kinds;
    uint32_t flags;
};
const FrCacheHitEntry* FrCacheGetHitOrder(uint32_t* count);
uint32_t FrCacheGetDepth(FrameId frame);
void FrCacheDiscardCommands();
void FrCacheMarkStale();
// The command list as it stands (built first), and the frames its indices name.
const std::vector<FrCacheCommand>& FrCacheCommands();
const std::vector<FrameId>& FrCacheCommandFrames();
uint32_t FrCacheCommandModels(uint32_t start, uint32_t count, const void** models);
// How often the tree was walked and the command list built since the reset.
uint32_t FrCacheWalks();
uint32_t FrCacheBuilds();
void FrCacheReset();
