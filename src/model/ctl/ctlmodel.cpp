/*
 * Two frame procedures each keep one object per frame: the drag model control holds a duplicated
 * handle and offers it as layer content, and the 3-D view holds a camera, a light and a model
 * instance and draws them on the self-draw message. The object is allocated on attach, stored in
 * the frame's param slot and deleted on detach, so messages in between find it there. The
 * Ctl3dModel wrappers send messages, or fetch the object through a private one. Some pass
 * addresses of locals, so they rely on a message being handled before the send returns.
 */
#include "model/ctl/ctlmodel.h"

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/cache/frcache.h"
#include "frame/content/frcontent.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlupdate.h"

namespace {

constexpr uint32_t kLayerUpdate = 8, kLayerModelBit = 0x20, kModelLayer = 4;
constexpr uint32_t kViewCreateFlags = 50;
// A private control message that answers the view's object (for the wrappers).
constexpr uint32_t kMsgObject = 0x4000;
// The angle is in radians: 0.5235988 is pi / 6, or 30 degrees.
constexpr float kFieldOfView = 0.5235988f, kDistance = 1000.0f;

struct DragModel {
    HGrModel model = nullptr;
};

// The view owns light, zone and model and closes them on replacement and on detach. The handles in
// drawList are refilled by each update and are not closed here.
struct ModelView {
    FrameId frame = 0;
    float eye[3] = {}, target[3] = {};
    Handle light = nullptr, zone = nullptr;
    HModel model = nullptr;
    TArray<HGrModel> drawList;
};

void Drop(Handle& h) {
    HandleCloseSafe(h);
    h = nullptr;
}

// Bytes {0x10, 0x20, 0x30} with alpha 0xFF give 0xFF302010. The fourth byte is ignored, so the
// caller chooses the alpha.
ArgbColor FromBgr(const uint8_t bgr[4], uint32_t alpha) {
    return alpha << 24 | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}

// The frame keeps its own duplicate, so the caller still owns the handle it passed. A null pointer
// or a null handle clears the model.
void SetDragModel(FrameId frame, DragModel* d, const HGrModel* model) {
    ED_ASSERT_MSG(d, "CtlDragModelProc: no object");
    HandleCloseSafe(d->model);
    d->model = model && *model ? HandleDuplicate(*model) : nullptr;
    FrameInvalidate(frame);
}

// The old light and zone go first, so a record with both intensities 0 leaves the view unlit with
// both handles null.
void ReplaceLight(ModelView* v, const Ctl3dModelLight* r) {
    Drop(v->light);
    Drop(v->zone);
    if (r->intensity == 0.0f && r->ambientIntensity == 0.0f) return;
    v->zone = GrLightZoneCreate(1);
    const ArgbColor colour = FromBgr(r->colour, 0xFF), ambient = FromBgr(r->ambient, 0);
    v->light = GrLightCreateInZone(v->zone, 0, &colour, r->intensity);
    if (!v->light) return;
    GrLightSetDirection(v->light, r->direction, 0);
    GrLightSetAmbient(v->light, &ambient, r->ambientIntensity);
    // The light stays disabled between draws. Render enables it just around its own draw call, so
    // it does not light what other code draws.
    GrLightDisable(v->light);
}

// Takes ownership of the handle: callers pass a newly created instance or a duplicate, never a
// borrowed handle.
void ShowModel(ModelView* v, HModel model) {
    HandleCloseSafe(v->model);
    v->drawList.Truncate(0);
    v->model = model;
    // An update of 0 seconds fills the draw list without advancing time.
    ModelUpdate(v->model, &v->drawList, 0, 0);
    // A model whose first update draws nothing is shown as nothing (and said so).
    if (v->drawList.Count() == 0) {
        LogPrintfA(2, "Ctl3dModelProc: model gives nothing to draw");
        return;
    }
    // The first graphics model takes its transform while the world matrix is identity, so whatever
    // matrix was current outside does not move it. The push and pop restore that matrix.
    GrTransPush(GrTransWorld);
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(v->drawList[0], 0);
    GrTransPop(GrTransWorld, 1);
}

void SetModel(ModelView* v, const char16_t* name) {
    const Vec3 origin{0, 0, 0};
    ShowModel(v, ModelCreate(name, &origin, kViewCreateFlags));
}

// Advances the model by the given seconds, then draws it. The early returns all come before the
// first push, so the matrix stacks stay balanced.
void Render(ModelView* v, float seconds) {
    if (!v->model) return;
    v->drawList.Truncate(0);
    ModelUpdate(v->model, &v->drawList, seconds, 0);
    // Without a graphics device the view only animates.
    if (v->drawList.Count() == 0 || GrDevDefaultId() == 0xFFFFFFFF) return;
    GrTransPush(GrTransProjection);
    GrTransPush(GrTransView);
    GrTransLoadIdentity(GrTransProjection);
    GrTransLoadIdentity(GrTransView);
    const Vec3 eye{v->eye[0], v->eye[1], v->eye[2]}, target{v->target[0], v->target[1], v->target[2]};
    // Up is -z in this world.
    const Vec3 up{0, 0, -1};
    GrTransLookAt(GrTransView, &eye, &target, &up);
    GrTransPerspective(GrTransProjection, kFieldOfView, kDistance);
    const uint32_t count = v->drawList.Count();
    // The view is captured after the camera matrices are loaded, since these are what the models
    // are to be seen through.
    GrModelCaptureViewMany(count, &v->drawList[0]);
    // Without a light the model is drawn unlit rather than refused.
    if (v->zone) GrModelSetLightZone(count, &v->drawList[0], v->zone);
    const uint32_t black = 0;
    GrDevClear(nullptr, 2, &black);
    if (v->light) GrLightEnable(v->light);
    // Fog is set only between this push and the pop below, so the fog state of the surrounding
    // scene comes back after the draw.
    GrDevPushFogState(nullptr);
    GrDevSetFog(nullptr, &black, 0, 0);
    GrDevRenderModels(nullptr, count, &v->drawList[0], 0);
    if (v->light) GrLightDisable(v->light);
    GrDevPopFogState(nullptr);
    GrTransPop(GrTransView, 1);
    GrTransPop(GrTransProjection, 1);
}

// The result starts as null, so a frame that leaves the message unanswered, or has no object,
// gives null.
ModelView* ViewOf(FrameId frame) {
    ModelView* v = nullptr;
    FrameSendMsg(frame, kMsgObject, nullptr, &v);
    return v;
}

}  // namespace

uint32_t CtlDragModelProc(const FrameMsg* msg, void* arg, void* out) {
    auto* d = msg->param ? static_cast<DragModel*>(*msg->param) : nullptr;
    switch (msg->msg) {
    case FrameMsgAttach: {
        d = new DragModel;
        *msg->param = d;
        FrameChangeState(msg->frame, FrameStateInputOff, 0, 0);
        // On attach the argument points to a pointer to a handle, one level more than in
        // CtlDragModelSet. A null inner pointer starts the control empty.
        const auto* model = *static_cast<const HGrModel* const*>(arg);
        if (model) SetDragModel(msg->frame, d, model);
        return 0;
    }
    case FrameMsgDetach:
        if (d) HandleCloseSafe(d->model);
        delete d;
        if (msg->param) *msg->param = nullptr;
        return 0;
    case kLayerUpdate:
        // Content is offered only when the build mask asks for the model layer and a model is set.
        if (d && d->model && (static_cast<const FrameBuildMsg*>(arg)->mask & kLayerModelBit))
            FrameSetLayerContent(msg->frame, 1, &d->model, kModelLayer);
        return 0;
    case CtlDragModelSet:
        SetDragModel(msg->frame, d, static_cast<const HGrModel*>(arg));
        return 1;
    default:
        return 0;
    }
}

uint32_t Ctl3dModelProc(const FrameMsg* msg, void* arg, void* out) {
    // The class query is answered before the object is looked up, because it needs none.
    if (msg->msg == FrameMsgClassQuery) {
        *static_cast<FrameClassQuery*>(arg)->style |= FrameStyleSelfDraw;
        return 0;
    }
    auto* v = msg->param ? static_cast<ModelView*>(*msg->param) : nullptr;
    switch (msg->msg) {
    case FrameMsgAttach:
        v = new ModelView;
        v->frame = msg->frame;
        *msg->param = v;
        // Attach and self-draw go on to the base procedure below; the view's own messages return 1
        // and do not.
        break;
    case FrameMsgDetach:
        if (v) {
            HandleCloseSafe(v->light);
            HandleCloseSafe(v->zone);
            HandleCloseSafe(v->model);
            delete v;
            *msg->param = nullptr;
        }
        return 0;
    case kMsgObject:
        *static_cast<ModelView**>(out) = v;
        return 1;
    case FrameMsgSelfDraw:
        ED_ASSERT_MSG(v, "Ctl3dModelProc: no object");
        Render(v, static_cast<const FrameSelfDrawMsg*>(arg)->seconds);
        break;
    case Ctl3dModelMsgEye:
    case Ctl3dModelMsgTarget: {
        ED_ASSERT_MSG(v, "Ctl3dModelProc: no object");
        float* to = msg->msg == Ctl3dModelMsgEye ? v->eye : v->target;
        const auto* p = static_cast<const float*>(arg);
        to[0] = p[0], to[1] = p[1], to[2] = p[2];
        return 1;
    }
    case Ctl3dModelMsgLight:
        ED_ASSERT_MSG(v, "Ctl3dModelProc: no object");
        ReplaceLight(v, static_cast<const Ctl3dModelLight*>(arg));
        return 1;
    case Ctl3dModelMsgModel:
        ED_ASSERT_MSG(v, "Ctl3dModelProc: no object");
        SetModel(v, *static_cast<const char16_t* const*>(arg));
        return 1;
    case Ctl3dModelMsgInstance:
        ED_ASSERT_MSG(v, "Ctl3dModelProc: no object");
        // The duplicate is made before ShowModel closes the old handle, so passing the instance
        // already shown does not destroy it midway.
        ShowModel(v, HandleDuplicate(*static_cast<const HModel*>(arg)));
        return 1;
    case Ctl3dModelMsgSequence: {
        ED_ASSERT_MSG(v, "Ctl3dModelProc: no object");
        const auto* s = static_cast<const uint32_t*>(arg);
        // The record holds the flags first, but the call takes the sequence id first. Without a
        // model the request is dropped, not kept for a later one.
        if (v->model) ModelPlaySequence(v->model, s[1], s[0]);
        return 1;
    }
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}

void Ctl3dModelSetEye(FrameId view, const float p[3]) { FrameSendMsg(view, Ctl3dModelMsgEye, const_cast<float*>(p), nullptr); }
void Ctl3dModelSetTarget(FrameId view, const float p[3]) {
    FrameSendMsg(view, Ctl3dModelMsgTarget, const_cast<float*>(p), nullptr);
}

void Ctl3dModelSetLight(FrameId view, const float direction[3], ArgbColor colour, float intensity, ArgbColor ambient,
                        float ambientIntensity) {
    Ctl3dModelLight r{};
    for (int k = 0; k < 3; ++k) {
        // Shifts of 0, 8 and 16 take blue, green and red, the order FromBgr reads back. Alpha is
        // lost: 0xFF302010 becomes {0x10, 0x20, 0x30, 0}.
        r.colour[k] = uint8_t(colour >> (8 * k));
        r.ambient[k] = uint8_t(ambient >> (8 * k));
        r.direction[k] = direction[k];
    }
    r.intensity = intensity;
    r.ambientIntensity = ambientIntensity;
    FrameSendMsg(view, Ctl3dModelMsgLight, &r, nullptr);
}

void Ctl3dModelSetModel(FrameId view, const char16_t* fileName) {
    FrameSendMsg(view, Ctl3dModelMsgModel, &fileName, nullptr);
}

void Ctl3dModelSetInstance(FrameId view, HModel model) {
    FrameSendMsg(view, Ctl3dModelMsgInstance, &model, nullptr);
}

void Ctl3dModelPlaySequence(FrameId view, uint32_t sequenceId, uint32_t flags) {
    uint32_t args[2] = {flags, sequenceId};
    FrameSendMsg(view, Ctl3dModelMsgSequence, args, nullptr);
}

// The handles in the result are the view's own, not duplicates, so the caller must not close them.
// When there is no view object the result is left untouched.
bool Ctl3dModelGetState(FrameId view, Ctl3dModelState* out) {
    const ModelView* v = ViewOf(view);
    if (!v) return false;
    *out = {v->model, v->light, v->drawList.Count()};
    return true;
}

void Ctl3dModelRender(FrameId view, float seconds) {
    if (ModelView* v = ViewOf(view)) Render(v, seconds);
}
