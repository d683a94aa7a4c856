#include "frame/view/frview.h"

#include <algorithm>
#include <cmath>

#include "frame/api/frame_internal.h"
#include "frame/rect/frrect.h"
#include "graphics/device/grdev.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"

namespace {

// The viewport's rectangle in screen frame units; false when nothing of it is on screen.
bool Visible(FrameId frame, bool client, float r[4]) {
    FrViewPhaseRect(frame, client, r);
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    r[0] = std::max(r[0], 0.0f);
    r[1] = std::max(r[1], 0.0f);
    r[2] = std::min(r[2], sw);
    r[3] = std::min(r[3], sh);
    return r[0] < r[2] && r[1] < r[3];
}

void SnappedClip(const Frame* f, float out[4]) {
    const float p = FrGetPixelSize();
    out[0] = std::floor(f->clip[0] / p + 0.01f) * p;
    out[1] = std::floor(f->clip[1] / p + 0.01f) * p;
    out[2] = std::ceil(f->clip[2] / p - 0.01f) * p;
    out[3] = std::ceil(f->clip[3] / p - 0.01f) * p;
}

// The perspective volume over the clip rectangle (aspect a, half height h at the given
// distance) is cut down to the viewport. The view keeps frame units (the view stack
// takes no scale), so the volume is measured in them too: one frame unit is h / clip
// height at the distance. Content sits halfway to the far plane, where the viewport's
// rectangle is seen whole, so the frame's plane shows as it does without perspective.
bool LoadPerspective(const Frame* f, const float viewport[4]) {
    float clip[4];
    SnappedClip(f, clip);
    const float cw = clip[2] - clip[0], ch = clip[3] - clip[1];
    const float fov = f->perspective[0], distance = f->perspective[1];
    if (!(cw > 0 && ch > 0)) return false;
    const float a = cw / ch;
    const float h = std::tan(fov / 2) * distance / std::sqrt(a * a + 1);
    if (!(h > 0)) return false;
    const float far = distance * ch / h;
    const float cx = (clip[0] + clip[2]) / 2, cy = (clip[1] + clip[3]) / 2;
    const float window[4] = {(viewport[0] - cx) * 2, (viewport[1] - cy) * 2, (viewport[2] - cx) * 2,
                             (viewport[3] - cy) * 2};
    GrTransFrustum(GrTransProjection, window, far);
    const Vec3 origin{f->outer[0] - cx, f->outer[1] - cy, far / 2};
    GrTransTranslate(GrTransView, &origin);
    return true;
}

}  // namespace

void FrViewPhaseRect(FrameId frame, bool client, float out[4]) {
    if (client) FrameGetClientRect(out, frame);
    else FrameGetOuterRect(out, frame);
    // Seen only inside the parent's clip (a scrolling view's area); a top-level frame
    // only inside the screen.
    const Frame* f = FrameFromId(frame);
    if (!f->parent || (f->style & FrameStyleTopLevel)) return;
    float clip[4];
    SnappedClip(f->parent, clip);
    out[0] = std::max(out[0], clip[0]);
    out[1] = std::max(out[1], clip[1]);
    out[2] = std::max(out[0], std::min(out[2], clip[2]));
    out[3] = std::max(out[1], std::min(out[3], clip[3]));
}

bool FrViewPush(FrameId frame, bool client) {
    float viewport[4];
    if (!Visible(frame, client, viewport)) return false;
    const Frame* f = FrameFromId(frame);
    GrTransPush(GrTransProjection);
    GrTransPush(GrTransView);
    GrTransLoadIdentity(GrTransProjection);
    GrTransLoadIdentity(GrTransView);
    if (f->perspective[1] > 0 && LoadPerspective(f, viewport)) return true;
    GrTransOrtho(GrTransProjection, viewport, 1);
    const Vec3 origin{f->outer[0], f->outer[1], 0};
    GrTransTranslate(GrTransView, &origin);
    return true;
}

void FrViewPop() {
    GrTransPop(GrTransView, 1);
    GrTransPop(GrTransProjection, 1);
}

void FrViewBind(FrameId frame, bool client, uint32_t count, const HGrModel* models) {
    if (!count || !GrDevExists() || !FrViewPush(frame, client)) return;
    GrModelCaptureViewMany(count, models);
    FrViewPop();
}

void FrViewBindScreen(FrameId frame, HGrModel model) {
    if (!model || !GrDevExists()) return;
    const Frame* f = FrameFromId(frame);
    float screen[4] = {0, 0, 0, 0};
    FrGetScreenSize(&screen[2], &screen[3]);
    GrTransPush(GrTransProjection);
    GrTransPush(GrTransView);
    GrTransLoadIdentity(GrTransProjection);
    GrTransLoadIdentity(GrTransView);
    GrTransOrtho(GrTransProjection, screen, 1);
    const Vec3 origin{f->outer[0], f->outer[1], 0};
    GrTransTranslate(GrTransView, &origin);
    GrModelCaptureViewMany(1, &model);
    FrViewPop();
}
