// The map picture: a square picture of a map (mission selection, map information,
// observer cards, unlock notices) with a caption. The map's picture file is asked of
// the download service first; a map without one shows a solid magenta square. Game
// thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "frame/api/frapi.h"

inline constexpr uint32_t UiMapPictureNoMap = 877;
inline constexpr uint32_t UiMapPictureMap0File = 164483;
inline constexpr uint32_t UiMapPictureMissingColour = 0xFFFF00FF;
inline constexpr uint32_t UiMapPictureMsgShow = 64;  // arg: map id
inline constexpr uint32_t UiMapPictureStyleNoBack = 0x400, UiMapPictureStyleNoCaption = 0x800;
enum : uint32_t { UiMapPictureChildImage = 0, UiMapPictureChildCaption = 1 };

// The archive file of a map's picture, 0 for none.
uint32_t UiMapPictureFile(uint32_t map);

// How the picture reaches the download service and the graphics engine (tests and
// tools install their own; null restores the defaults).
struct UiMapPictureOps {
    void (*request)(uint32_t file);      // DnRequestFiles with the top-priority flag
    Handle (*material)(uint32_t file);   // null: the file could not be opened
    Handle (*solid)(uint32_t argb);
};
void UiMapPictureSetOps(const UiMapPictureOps* ops);

// Create parameter: the map id (877 = none), as a value.
uint32_t UiMapPictureProc(const FrameMsg* msg, void* arg, void* out);
