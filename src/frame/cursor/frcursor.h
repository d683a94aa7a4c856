// The mouse cursor: six standard images (the arrow and the resize cursors), a frame's own
// image or an overlay on the arrow, the show counter, and the frame that follows the
// pointer. The hover frame chooses the image, else the non-client part under the pointer;
// a device with a hardware cursor shows it, otherwise the engine places a quad of its own.
// Game thread only; everything is released with the last frame.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "graphics/device/grdev.h"

using HGrTexture = Handle;

enum FrCursorId : uint32_t {
    FrCursorArrow = 0,
    FrCursorSizeHorizontal = 2,
    FrCursorSizeVertical = 3,
    FrCursorSizeRising = 4,    // bottom-left to top-right
    FrCursorSizeFalling = 5,   // top-left to bottom-right
    FrCursorCount = 6,
};

inline constexpr uint32_t FrCursorSize = 32;
inline constexpr uint32_t FrCursorDeviceCapHardware = 0x40;
inline constexpr uint32_t FrCursorFollowerChildId = 0xFFFFFFFEu;

void FrCursorSetStandard(uint32_t index, const char16_t* file, const int32_t hotSpot[2]);
void FrameSetCursor(FrameId frame, uint32_t index);
void FrameSetCursorImage(FrameId frame, const char16_t* file, const int32_t hotSpot[2]);
void FrameSetCursorOverlay(FrameId frame, const char16_t* file);
void FrameSetCursorOverlayImage(FrameId frame, HGrTexture texture);
void FrameClearCursor(FrameId frame);
// Nestable: shown while the count of ons minus offs is not negative.
void FrCursorShow(uint32_t on);
int32_t FrCursorShowCount();

// The frame that follows the pointer (one at most), placed at the pointer minus `offset`.
FrameId FrCursorFrameCreate(uint32_t style, FrameProc proc, void* param, const float size[2], const float offset[2]);
void FrCursorFrameClose();
FrameId FrCursorGetFrame();

// Engine-internal. The device is the one the start-up gives; null draws nothing.
void FrCursorSetDevice(HGrDevice device);
// The engine draws the cursor even where the device could (read-back checks); takes
// effect with the next device or start.
void FrCursorSetSoftwareOnly(uint32_t on);
void FrCursorStart();
void FrCursorStop();
void FrCursorSelect(FrameId frame);
void FrCursorSetOverride(uint32_t index);
void FrCursorOnPointer(float x, float y);
// A changed image goes to a device with a hardware cursor; the device takes it only
// outside a scene, so the loop calls this before anything of the frame is drawn.
void FrCursorDeviceUpdate();
// The software cursor's quad, drawn after everything else.
void FrCursorFrameUpdate();
// Asked only for a frame with the FrHookCursor bit (frame_internal.h).
void FrCursorFrameReleased(FrameId frame);

// What the cursor shows now: the texture and hot spot of the current record.
struct FrCursorView {
    HGrTexture texture;
    int32_t hotSpot[2];
    uint32_t hardware;   // 1 when the device draws it
};
FrCursorView FrCursorCurrent();
HGrTexture FrCursorStandardTexture(uint32_t index);
// The software quad's offset from the pointer that puts the hot spot on it.
void FrCursorSoftwareOffset(float out[2], const int32_t hotSpot[2], float pixelSize);
// The built-in arrow: 32 x 32 DXT1, 64 blocks of 8 bytes.
const uint8_t* FrCursorBuiltInImage();
