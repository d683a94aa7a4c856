// The command blocks the engine hands to a back end: codes, results, and the
// records the engine writes. A block is commands back to back, each a multiple of
// 4 bytes and starting on a 4-byte boundary. Pointers widen to 8-byte slots at
// 4-byte offsets, so they are read and written with memcpy (DdiPtrSet/DdiPtrGet).
// Plain data; no state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

enum DdiCommandCode : uint32_t {
    DdiCmdClear = 0,
    DdiCmdSetClipPlanes = 1,
    DdiCmdCloseWindow = 2,
    DdiCmdCopyToTexture = 3,
    DdiCmdSetCursor = 4,
    DdiCmdDestroyDevice = 5,
    DdiCmdClearCapFlags = 6,
    DdiCmdGetDescription = 7,
    DdiCmdGetWindow = 8,
    DdiCmdSetFog = 9,
    DdiCmdSetHaze = 10,
    DdiCmdImeCommand = 11,
    DdiCmdCreateDevice = 12,
    DdiCmdResetDevice = 13,
    DdiCmdShowPerfHud = 14,
    DdiCmdPresent = 15,
    DdiCmdCaptureBackBuffer = 16,
    DdiCmdApplySettings = 17,
    DdiCmdSetRenderTarget = 18,
    DdiCmdSetViewport = 20,
    DdiCmdDrawBatch = 21,
    DdiCmdSetTextureSet = 22,
    DdiCmdDrawDynaset = 23,
    DdiCmdDrawGeoset = 24,
    DdiCmdSetMaterial = 25,
    DdiCmdEnumAdapter = 26,
    DdiCmdEnumDisplayMode = 27,
    DdiCmdReleaseResource = 28,
    DdiCmdSetLight = 29,
    DdiCmdPerfGraph = 30,
    DdiCmdPrepareMaterial = 32,
    DdiCmdPreloadTextures = 33,
    DdiCmdTextureDirtyRect = 34,
};

enum DdiResult : uint32_t {
    DdiOk = 0,
    DdiApplyFailed = 1,     // the device could not be made; settings stay dirty
    DdiDeviceLost = 2,      // counted as success by the back end
    DdiDriverError = 3,     // counted as success by the back end
    DdiNoDevice = 4,
    DdiUnavailable = 5,     // no back end behind the API
    DdiNoSuchMode = 6,
    DdiFailed = 7,
    DdiOutOfVideoMemory = 8,
    DdiUnknownCode = 9,
};

// An 8-byte pointer slot; its alignment is 1 so that it sits at any 4-byte offset.
struct DdiPtr {
    uint8_t bytes[8];
};
static_assert(sizeof(DdiPtr) == 8 && alignof(DdiPtr) == 1);

inline void DdiPtrSet(DdiPtr* slot, const void* pointer) {
    const uint64_t value = reinterpret_cast<uintptr_t>(pointer);
    memcpy(slot->bytes, &value, sizeof value);
}
template <class T = void>
T* DdiPtrGet(const DdiPtr& slot) {
    uint64_t value;
    memcpy(&value, slot.bytes, sizeof value);
    return reinterpret_cast<T*>(static_cast<uintptr_t>(value));
}

// Every command: {u32 size with this header, u32 code}.
struct DdiCmdHeader {
    uint32_t size;
    uint32_t code;
};

#define DDI_RECORD(type, bytes) \
    static_assert(sizeof(type) == (bytes) && alignof(type) == 4, #type " layout")

// 0 Clear, 16: +8 flags (1 colour, 2 depth, 4 stencil), +12 colour.
struct DdiClearCmd {
    DdiCmdHeader header;
    uint32_t flags;
    uint32_t colour;
};
DDI_RECORD(DdiClearCmd, 16);

// 1 SetClipPlanes, 16 + 16 n: +8 apply, +12 n, +16 n planes {a, b, c, d}.
struct DdiSetClipPlanesCmd {
    DdiCmdHeader header;
    uint32_t apply;
    uint32_t count;
};
DDI_RECORD(DdiSetClipPlanesCmd, 16);

// 3 CopyToTexture, 12: +8 texture id.
struct DdiCopyToTextureCmd {
    DdiCmdHeader header;
    uint32_t textureId;
};
DDI_RECORD(DdiCopyToTextureCmd, 12);

// 4 SetCursor, 20: +8 texture id or -1, +12 hot spot x, +16 hot spot y.
struct DdiSetCursorCmd {
    DdiCmdHeader header;
    int32_t textureId;
    int32_t hotX;
    int32_t hotY;
};
DDI_RECORD(DdiSetCursorCmd, 20);

// 2 CloseWindow, 5 DestroyDevice, 13 ResetDevice: 8, the header alone.
DDI_RECORD(DdiCmdHeader, 8);

// 6 ClearCapFlags, 12: +8 capability flags to remove.
struct DdiClearCapFlagsCmd {
    DdiCmdHeader header;
    uint32_t flags;
};
DDI_RECORD(DdiClearCapFlagsCmd, 12);

// 7 GetDescription, 28: +8 out u32* driver-not-too-old, +16 name capacity, +20 out char16_t* name.
struct DdiGetDescriptionCmd {
    DdiCmdHeader header;
    DdiPtr current;
    uint32_t nameCapacity;
    DdiPtr name;
};
DDI_RECORD(DdiGetDescriptionCmd, 28);

// 8 GetWindow, 16: +8 out void** window handle.
struct DdiGetWindowCmd {
    DdiCmdHeader header;
    DdiPtr window;
};
DDI_RECORD(DdiGetWindowCmd, 16);

// 9 SetFog, 24: +8 colour, +12 start, +16 end, +20 apply.
struct DdiSetFogCmd {
    DdiCmdHeader header;
    uint32_t colour;
    float start;
    float end;
    uint32_t apply;
};
DDI_RECORD(DdiSetFogCmd, 24);

// 10 SetHaze, 20: +8 low, +12 high, +16 apply.
struct DdiSetHazeCmd {
    DdiCmdHeader header;
    float low;
    float high;
    uint32_t apply;
};
DDI_RECORD(DdiSetHazeCmd, 20);

// 11 ImeCommand, 20: +8 operation 0..6, +12 a, +16 b.
struct DdiImeCmd {
    DdiCmdHeader header;
    uint32_t operation;
    int32_t a;
    int32_t b;
};
DDI_RECORD(DdiImeCmd, 20);

// 12 CreateDevice, 20: +8 creation word (adapter), +12 const DdiCallbacks*.
struct DdiCreateDeviceCmd {
    DdiCmdHeader header;
    uint32_t adapter;
    DdiPtr callbacks;
};
DDI_RECORD(DdiCreateDeviceCmd, 20);

// 14 ShowPerfHud, 12: +8 on.
struct DdiShowPerfHudCmd {
    DdiCmdHeader header;
    uint32_t on;
};
DDI_RECORD(DdiShowPerfHudCmd, 12);

// 15 Present, 12: +8 skip this presentation (the device was reset).
struct DdiPresentCmd {
    DdiCmdHeader header;
    uint32_t skip;
};
DDI_RECORD(DdiPresentCmd, 12);

// The conversion routine a capture carries: (target pixels, wanted format, wanted
// width, height, captured pixels or null, their format, width, height, row pitch).
using DdiCaptureConvertFn = void (*)(void* target, uint32_t format, uint32_t width, uint32_t height,
                                     const void* pixels, uint32_t pixelFormat, uint32_t pixelWidth,
                                     uint32_t pixelHeight, uint32_t pitch);

// 16 CaptureBackBuffer, 36: +8 DdiCaptureConvertFn, +16 format, +20 width, +24 height,
// +28 void* target pixels.
struct DdiCaptureCmd {
    DdiCmdHeader header;
    DdiPtr convert;
    uint32_t format;
    int32_t width;
    int32_t height;
    DdiPtr target;
};
DDI_RECORD(DdiCaptureCmd, 36);

// 17 ApplySettings, 12: +8 dirty settings flags.
struct DdiApplySettingsCmd {
    DdiCmdHeader header;
    uint32_t dirtyFlags;
};
DDI_RECORD(DdiApplySettingsCmd, 12);

// 18 SetRenderTarget, 16: +8 texture id or -1 (back buffer), +12 depth-buffer flag.
struct DdiSetRenderTargetCmd {
    DdiCmdHeader header;
    int32_t textureId;
    uint32_t flags;
};
DDI_RECORD(DdiSetRenderTargetCmd, 16);

// 20 SetViewport, 28: +8 x0, y0, x1, y1, +24 apply.
struct DdiSetViewportCmd {
    DdiCmdHeader header;
    float rect[4];
    uint32_t apply;
};
DDI_RECORD(DdiSetViewportCmd, 28);

// 21 DrawBatch, 16: +8 light-state word, +12 bytes of the whole batch (this record
// and the sub-commands after it).
struct DdiDrawBatchCmd {
    DdiCmdHeader header;
    uint32_t lightWord;
    uint32_t batchBytes;
};
DDI_RECORD(DdiDrawBatchCmd, 16);

// Sub-commands of a draw batch (nowhere else).
// 25 SetMaterial, 16: +8 stages id, +12 stages flags.
struct DdiSetStagesCmd {
    DdiCmdHeader header;
    uint32_t stagesId;
    uint32_t stagesFlags;
};
DDI_RECORD(DdiSetStagesCmd, 16);

// 22 SetTextureSet, 16: +8 texture-list id, +12 float nearest distance of that list.
struct DdiSetTextureSetCmd {
    DdiCmdHeader header;
    uint32_t textureListId;
    float nearest;
};
DDI_RECORD(DdiSetTextureSetCmd, 16);

// 23 DrawDynaset / 24 DrawGeoset, 56: +8 model id, +12 part index, +16 dynaset or
// geoset id, +20 vertex-block id, +24 view id, +28 material flags, +32 colour, +36
// draw group, +40 light word, +44 pointer to the part's constant records, +52 their count.
struct DdiDrawPartCmd {
    DdiCmdHeader header;
    uint32_t modelId;
    uint32_t part;
    uint32_t geometryId;
    uint32_t verticesId;
    uint32_t viewId;
    uint32_t materialFlags;
    uint32_t colour;
    uint32_t drawGroup;
    uint32_t lightWord;
    DdiPtr constants;
    uint32_t constantCount;
};
DDI_RECORD(DdiDrawPartCmd, 56);

// 26 EnumAdapter, 40: +8 adapter, +12 name capacity in characters, +16 out char16_t*
// name, +24 out u32* capability flags, +32 out u32* video memory; pointers may be null.
struct DdiEnumAdapterCmd {
    DdiCmdHeader header;
    uint32_t adapter;
    uint32_t nameCapacity;
    DdiPtr name;
    DdiPtr caps;
    DdiPtr memory;
};
DDI_RECORD(DdiEnumAdapterCmd, 40);

// 27 EnumDisplayMode, 48: +8 adapter, +12 mode index, +16/+24/+32/+40 out u32* width,
// height, bits per pixel, refresh rate.
struct DdiEnumDisplayModeCmd {
    DdiCmdHeader header;
    uint32_t adapter;
    uint32_t mode;
    DdiPtr width;
    DdiPtr height;
    DdiPtr bitsPerPixel;
    DdiPtr refreshRate;
};
DDI_RECORD(DdiEnumDisplayModeCmd, 48);

// 28 ReleaseResource, 16: +8 id type, +12 id.
struct DdiReleaseResourceCmd {
    DdiCmdHeader header;
    uint32_t type;
    uint32_t id;
};
DDI_RECORD(DdiReleaseResourceCmd, 16);

// 30 PerfGraph, 20: +8 graph id, +12 const float* latest values.
struct DdiPerfGraphCmd {
    DdiCmdHeader header;
    uint32_t graphId;
    DdiPtr values;
};
DDI_RECORD(DdiPerfGraphCmd, 20);

// 32 PrepareMaterial, 12: +8 stages id.
struct DdiPrepareMaterialCmd {
    DdiCmdHeader header;
    uint32_t stagesId;
};
DDI_RECORD(DdiPrepareMaterialCmd, 12);

// 33 PreloadTextures, 12 + 4 n: +8 n, +12 n words of a bit set of texture ids.
struct DdiPreloadTexturesCmd {
    DdiCmdHeader header;
    uint32_t wordCount;
};
DDI_RECORD(DdiPreloadTexturesCmd, 12);

// 34 TextureDirtyRect, 28: +8 texture id, +12 rectangle in the texture data's order.
struct DdiTextureDirtyRectCmd {
    DdiCmdHeader header;
    uint32_t textureId;
    int32_t rect[4];
};
DDI_RECORD(DdiTextureDirtyRectCmd, 28);

static_assert(offsetof(DdiGetDescriptionCmd, name) == 20 && offsetof(DdiCaptureCmd, target) == 28 &&
              offsetof(DdiEnumAdapterCmd, memory) == 32 && offsetof(DdiEnumDisplayModeCmd, refreshRate) == 40 &&
              offsetof(DdiCreateDeviceCmd, callbacks) == 12 && offsetof(DdiPerfGraphCmd, values) == 12);

#undef DDI_RECORD
