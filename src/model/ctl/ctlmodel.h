// Model controls of the frame engine: the drag model frame, whose content is one
// graphics model, and the 3-D model view, which draws a model instance with its own
// camera, perspective and directional light as the frame draws itself. Game thread
// only; each object lives from message 9 to message 11 of its frame.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"
#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HGrModel = Handle;

// Drag model messages: 64 sets the model (a pointer to a handle; null for none).
inline constexpr uint32_t CtlDragModelSet = 64;
uint32_t CtlDragModelProc(const FrameMsg* msg, void* arg, void* out);

// 3-D model view control messages.
enum : uint32_t {
    Ctl3dModelMsgEye = 64,       // {x, y, z}
    Ctl3dModelMsgLight = 65,     // Ctl3dModelLight
    Ctl3dModelMsgModel = 67,     // pointer to a model file name
    Ctl3dModelMsgSequence = 68,  // {flags, sequence id}
    Ctl3dModelMsgTarget = 69,    // {x, y, z}
    Ctl3dModelMsgInstance = 70,  // pointer to an HModel the view shows (it takes its own handle)
};
// Layout of message 65's record: colours as blue, green, red bytes (the fourth ignored).
struct Ctl3dModelLight {
    uint8_t ambient[4];
    float ambientIntensity;
    float direction[3];
    uint8_t colour[4];
    float intensity;
};
static_assert(sizeof(Ctl3dModelLight) == 28);

uint32_t Ctl3dModelProc(const FrameMsg* msg, void* arg, void* out);
void Ctl3dModelSetEye(FrameId view, const float position[3]);
void Ctl3dModelSetTarget(FrameId view, const float position[3]);
void Ctl3dModelSetLight(FrameId view, const float direction[3], ArgbColor colour, float intensity, ArgbColor ambient,
                        float ambientIntensity);
void Ctl3dModelSetModel(FrameId view, const char16_t* fileName);
// Shows an instance made elsewhere (a combined one, say).
void Ctl3dModelSetInstance(FrameId view, Handle model);
void Ctl3dModelPlaySequence(FrameId view, uint32_t sequenceId, uint32_t flags);

// What a view holds (tests and the status panel).
struct Ctl3dModelState {
    Handle model;          // HModel
    Handle light;          // HGrLight, null while unlit
    uint32_t drawn;        // graphics models in the last draw list
};
bool Ctl3dModelGetState(FrameId view, Ctl3dModelState* out);
// Draws the view now as message 43 would (seconds since the last draw).
void Ctl3dModelRender(FrameId view, float seconds);
