/*
 * Advances the models of the visible props and of those in the shadow list, and gathers what they
 * draw. PrRenderPass rebuilds the component's own draw list, records each prop's run in it, steps
 * its opacity and copies the run to the caller's lists; the opacity step casts rays at that run,
 * so the run has to be set first. PrShadowPass appends straight to the caller's list and leaves
 * the runs alone. Both stamp a prop with the view, so its animation moves on once per view
 * whichever pass comes first. The display modes are separate and act on models already built.
 */
#include "path/props/proprender.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/model/grmodel.h"
#include "map/zones/znfade.h"
#include "model/debug/mdldebugtint.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlupdate.h"
#include "path/props/props_internal.h"

namespace {
// The models' own display settings unless a table is installed.
constexpr PrDisplayOps kPrModelDisplay{&ModelSetDebugShade, &ModelSetDebugTint};
// Held as a copy, so an installed table need not outlive the PrSetDisplayOps call.
PrDisplayOps g_display = kPrModelDisplay;

// Props next to each other in the list get different speeds. The factors average 7.21 / 7 = 1.03,
// which a prop gets over seven passes if the stamp rises by one each time and its place in the
// list stays.
constexpr float kRateFactors[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
constexpr float kMinHidingTop = 36.0f;

void AppendRun(const PropsComponent* props, const IProps::Prop* prop, TArray<HGrModel>* out) {
    for (uint32_t k = 0; k < prop->drawCount; ++k) out->Add(props->drawList[prop->drawStart + k]);
}

// Whether the prop stands between the eye and the target this frame.
bool Hides(const PropsComponent* props, const IProps::Prop* prop) {
    const PropModelFile* file = prop->file;
    if (props->frozen || (file->flags & PropFileClass40) || !(file->top > kMinHidingTop)) return false;
    const Vec3& u = props->direction;
    const float lengthSq = u.x * u.x + u.y * u.y + u.z * u.z;
    // These bound the squared length, so the length itself may run from about 0.89 to 1.10; NaN
    // fails too.
    if (!(lengthSq >= 0.8f && lengthSq <= 1.2f)) {
        LogPrintfA(2, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", double(u.x), double(u.y), double(u.z),
                   double(props->eye.x), double(props->eye.y), double(props->eye.z), double(props->distance));
        ED_ASSERT_MSG(false, "Props::UpdateOpacity");
        return false;
    }
    float t0, t1;
    const Circle circle{prop->position.x, prop->position.y, file->radius};
    if (!SegmentCircleIntersect(circle, {props->eye.x, props->eye.y}, {props->toTarget.x, props->toTarget.y}, &t0,
                                &t1))
        return false;
    for (uint32_t k = 0; k < prop->drawCount; ++k) {
        // A fresh copy for each ray: only a yes or no is wanted, and the shared distance must stay
        // as it is.
        float distance = props->distance;
        if (GrModelIntersectRay(props->drawList[prop->drawStart + k], &props->eye, &u, 0.0f, &distance, 0))
            return true;
    }
    return false;
}
}  // namespace

void PrSetDisplayOps(const PrDisplayOps* ops) { g_display = ops ? *ops : kPrModelDisplay; }

namespace Props {
void UpdateOpacity(PropsComponent* props, IProps::Prop* prop, float dt) {
    // An eye on its target has no view direction: the fade waits for the next frame.
    const Vec3& d = props->toTarget;
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return;
    const bool hiding = Hides(props, prop);
    if (OcclusionFadeStep(&prop->opacity, &prop->fadeTimer, hiding, dt) && prop->model)
        ModelSetOpacity(prop->model, OcclusionFadeByte(prop->opacity));
}
}  // namespace Props

void PrRenderPass(PropsComponent* props, uint32_t viewStamp, float dt, TArray<HGrModel>* drawList,
                  TArray<HGrModel>* secondList) {
    ED_ASSERT(props && drawList);
    uint32_t j = viewStamp % 7;
    // Runs recorded in earlier passes point into the list cleared below; the new number makes
    // PrIntersectPropModel refuse them.
    ++props->renderPass;
    props->drawList.Truncate(0);
    for (IProps::Prop* prop : props->visibleList) {
        if (!prop->model) PrPropBuildModel(props, prop);
        prop->drawStart = props->drawList.Count();
        const float step = prop->viewStamp == viewStamp ? 0.0f : dt * kRateFactors[j];
        if (prop->model) ModelUpdate(prop->model, &props->drawList, step, 0);
        j = (j + 1) % 7;
        prop->drawCount = props->drawList.Count() - prop->drawStart;
        prop->viewStamp = viewStamp;
        // Stamped even when the model could not be built, so such a prop has a current but empty
        // run.
        prop->renderPass = props->renderPass;
        if (!prop->model) continue;
        Props::UpdateOpacity(props, prop, dt);
        if (!prop->drawCount) continue;
        AppendRun(props, prop, drawList);
        if (secondList && (prop->flags & PropFlagPostProc)) AppendRun(props, prop, secondList);
    }
}

void PrShadowPass(PropsComponent* props, uint32_t viewStamp, float dt, TArray<HGrModel>* drawList) {
    ED_ASSERT(props && drawList);
    for (IProps::Prop* prop : props->shadowList) {
        if (!prop->model) PrPropBuildModel(props, prop);
        if (!prop->model) continue;
        ModelUpdate(prop->model, drawList, prop->viewStamp == viewStamp ? 0.0f : dt, ModelUpdateKeepDetail);
        prop->viewStamp = viewStamp;
    }
}

// Flags 0x80 give 2 in mode 0 and 0 in modes 1 and 2; modes 5 and 6 carry no tint.
uint32_t PrDisplayTint(uint32_t mode, uint32_t flags) {
    switch (mode) {
    case 0: return (flags & 0x01) ? 0 : 2;
    case 1: return (flags & 0x80) ? 0 : 1;
    case 2: return (flags & 0x81) ? 0 : 3;
    case 3: return 9;
    case 4: return 10;
    default: return 0;
    }
}

void PrApplyDisplayMode(IProps::Prop* prop, uint32_t mode, uint32_t previous) {
    ED_ASSERT(prop && prop->model);
    // Only mode 5 shades, so its shade has to be taken off when the mode moves on to 6.
    if (previous == 5 && g_display.debugShade) g_display.debugShade(prop->model, 0);
    if (mode == 5 && g_display.debugShade) g_display.debugShade(prop->model, 2);
    if (g_display.debugTint) g_display.debugTint(prop->model, PrDisplayTint(mode, prop->flags));
}

void PrStepDisplayMode(PropsComponent* props) {
    ED_ASSERT(props);
    const uint32_t previous = props->displayMode;
    props->displayMode = (previous + 1) % 7;
    for (IProps::Prop* prop : props->props)
        if (prop && prop->model) PrApplyDisplayMode(prop, props->displayMode, previous);
}
