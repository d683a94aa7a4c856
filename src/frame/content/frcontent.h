// Content layers of frames: ten lists of models per frame (layer 0 drawn first, 9
// last) that the frame's own handlers fill while the engine rebuilds the frame for
// messages 1 and 8; invalidation, the frame's content opacity and its fades, and the
// blinking caret layer of the focus frame. Fillers take rectangles in the frame's own
// coordinates and are accepted only during a rebuild of that layer. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "frame/api/frapi.h"
#include "frame/text/frtext.h"

using HGrModel = Handle;
using HGrMaterial = Handle;
using HFrameImageList = Handle;

inline constexpr uint32_t FrameLayerCount = 10;
inline constexpr uint32_t FrameLayerCaret = 7;
inline constexpr uint32_t FrameMsgBuildLayers = 8;
inline constexpr uint32_t FrameMsgOwnOpacity = 27;
inline constexpr uint32_t FrameStateOwnOpacity = 0x400;
inline constexpr uint32_t FrameStateTransparent = 0x20000;

// Argument of message 1 (also sent by FrameSendPaint).
struct FramePaintMsg {
    uint32_t value0;
    uint32_t word;
    float rect[4];
    uint32_t value1;
    uint32_t value2;
};
// Argument of message 8.
struct FrameBuildMsg {
    uint32_t mask;
    float width, height;
    float frameRect[4];
    float clientRect[4];
    uint32_t hotPart, pressedPart;
};

enum : uint32_t {
    FrFadeDestroy = 0x1,
    FrFadeFocus = 0x2,
    FrFadeJumpToStart = 0x4,
};

// Fillers; `outModel` null: the layer keeps the only reference.
void FrameSetLayerContent(FrameId frame, uint32_t count, const HGrModel* models, uint32_t layer);
void FrameSetLayerImage(FrameId frame, const float rect[4], HGrMaterial material, const float uvSize[2],
                        const float uvOrigin[2], uint32_t layer, HGrModel* outModel);
void FrameSetLayerImageCell(FrameId frame, const float rect[4], HFrameImageList list, uint32_t cell, uint32_t layer,
                            HGrModel* outModel);
void FrameSetLayerTextureFile(FrameId frame, const float rect[4], const char16_t* file, const uint32_t size[2],
                              const uint32_t srcPos[2], const uint32_t srcSize[2], uint32_t texOp, uint32_t texFlags,
                              uint32_t layer, HGrModel* outModel);
void FrameSetLayerNineGrid(FrameId frame, const float rect[4], const float borders[4], const char16_t* file,
                           const uint32_t size[2], uint32_t texOp, uint32_t texFlags, uint32_t layer,
                           HGrModel* outModel);
void FrameSetLayerNineGridThirds(FrameId frame, const float rect[4], const char16_t* file, const uint32_t size[2],
                                 uint32_t texOp, uint32_t texFlags, uint32_t layer, HGrModel* outModel);
void FrameSetLayerOutline(FrameId frame, const float rect[4], const uint32_t* colour, uint32_t stipple,
                          uint32_t layer, HGrModel* outModel);
void FrameSetLayerText(FrameId frame, const char16_t* text, int32_t budget, const float area[4], uint32_t layoutFlags,
                       int32_t style, uint32_t effectFlags, uint32_t colour, const FrTextOutput* out,
                       TArray<HGrModel>* models, uint32_t layer);
// The record of a control's text-drawing message.
struct FrameDrawTextMsg {
    const char16_t* text;
    uint32_t value0;
    float rect[4];
    uint32_t value1, value2, value3;
    void* data;
    TArray<HGrModel>* models;
};
// A control's text record laid out into layer 6: its text and character count, its
// rectangle, value1 as layout flags, value2 as effect flags, the frame's style and
// colour; `data`, when given, is the FrTextOutput that receives the outputs, and
// `models`, when given, receives the models too.
void FrameSetLayerTextFromRecord(FrameId frame, const FrameDrawTextMsg* record);
uint32_t FrameSendDrawTextMsg(FrameId frame, uint32_t msg, const char16_t* text, uint32_t value0, const float rect[4],
                              uint32_t value1, uint32_t value2, uint32_t value3, void* data, TArray<HGrModel>* models);
void FrameSendPaint(FrameId frame, uint32_t value0, uint32_t word, const float rect[4], uint32_t value1,
                    uint32_t value2);

void FrameInvalidate(FrameId frame);
void FrameInvalidateLayers(FrameId frame, uint32_t mask);
void FrameFade(FrameId frame, uint32_t flags, float start, float end, float seconds);
float FrameGetOpacity(FrameId frame);
void FrameSetOpacity(FrameId frame, float opacity);
void FrameSetOwnOpacity(FrameId frame, uint32_t on);
// Both > 0; the frame's content is then drawn in perspective (frame/view/frview.h).
void FrameSetPerspective(FrameId frame, float fieldOfView, float distance);

// Engine-internal.
void FrContentUpdate(float seconds);
// The frame engine's hooks take the record it holds.
void FrContentFrameCreated(Frame* frame);
// After the class chain: a style its class made modal gets its backdrop.
void FrContentFrameStyled(FrameId frame);
void FrContentFrameReleased(Frame* frame);
void FrContentStateChanged(Frame* frame, uint32_t oldState, uint32_t newState);
// FrameInvalidate for the record the engine holds (a frame placed at a new size).
void FrContentInvalidate(Frame* frame);
// The models of a layer (none when the frame has fewer layer records).
const HGrModel* FrContentLayer(FrameId frame, uint32_t layer, uint32_t* count);
uint32_t FrContentLayerRecords(FrameId frame);
// The frame's rectangles changed but its layers stay: their models are bound to the
// frame's views again. The second form binds every frame's (a device arrived).
void FrContentFrameMoved(FrameId frame);
void FrContentBindAll();
// A modal frame's dimming quad over the whole screen, drawn before its layer 0; or null.
HGrModel FrContentBackdrop(FrameId frame);
uint32_t FrContentInvalidMask(FrameId frame);
void FrContentReset();
