/*
 * Builds and draws a small scene: a ground slab, an optional box and a line of text over them.
 * Each frame GrMarkerSceneDraw sets the camera, places the models, collects them in scene->models
 * and hands that list to PostProcRender. A model captures the transforms in force when it is
 * placed, so the camera must come before the ground and box, and the label, which loads its own
 * projection, after them.
 */
#include "graphics/render/grmarker.h"

#include "base/time/handle.h"
#include "graphics/build/grbuild.h"
#include "graphics/model/grmodel.h"
#include "graphics/postproc/postproc.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr float kTextSize = 21;

// For (100, 200) the eye is at (100, -88, 144) and looks at (100, 200, 24), half the box's height.
void Camera(float x, float y) {
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, 20000.0f);
    GrTransLoadIdentity(GrTransView);
    // Behind the character (south of it) and above, z up.
    const Vec3 eye{x, y - 6 * GrMarkerSize, 3 * GrMarkerSize}, target{x, y, GrMarkerSize / 2}, up{0, 0, 1};
    GrTransLookAt(GrTransView, &eye, &target, &up);
}

// Loads the world transform afresh but leaves view and projection alone, so Camera must have run
// first.
void Place(HGrModel model, const Vec3& at, float scale) {
    GrTransLoadIdentity(GrTransWorld);
    GrTransTranslate(GrTransWorld, &at);
    GrTransScaleUniform(GrTransWorld, scale);
    GrModelSetTransform(model, 0);
    GrModelCaptureView(model);
}

}  // namespace

bool GrMarkerSceneCreate(GrMarkerScene* scene) {
    if (!GrSampleSceneCreate(&scene->box)) return false;
    const ArgbColor ground = GrMarkerGroundColour;
    scene->groundMaterial = GrBuildSolidMaterialDefault(&ground);
    // A thin slab whose top is z = 0: a box's faces all face out.
    const Vec3 low{-1, -1, -0.01f}, high{1, 1, 0};
    HGrGeoset slab = scene->groundMaterial ? GrBuildBoxGeoset(&low, &high) : nullptr;
    if (slab) {
        scene->ground = GrModelCreate(1, &slab, &scene->groundMaterial, nullptr, nullptr);
        HandleClose(slab);
    }
    if (scene->ground) scene->font = GrFontCreateDefault();
    // Each step runs only if the one before it succeeded, so a missing font stands for a failure
    // anywhere above.
    if (!scene->font) {
        GrMarkerSceneDestroy(scene);
        return false;
    }
    return true;
}

// Copes with a partly built scene, as GrMarkerSceneCreate needs: null handles are skipped and
// closed ones set to null.
void GrMarkerSceneDestroy(GrMarkerScene* scene) {
    for (Handle* h : {&scene->label, &scene->font, &scene->ground, &scene->groundMaterial})
        if (*h) {
            HandleClose(*h);
            *h = nullptr;
        }
    GrSampleSceneDestroy(&scene->box);
    scene->text.clear();
    // The list only borrows its handles, so it is emptied without closing them.
    scene->models.clear();
}

// The text on screen: one unit a pixel, y up, from the top left.
void GrMarkerSceneAddLabel(GrMarkerScene* scene, const char16_t* text, uint32_t width, uint32_t height) {
    // A label that could not be built stays null and is tried again on the next call, even with
    // the same text.
    if (!scene->label || scene->text != text) {
        if (scene->label) HandleClose(scene->label);
        scene->text = text;
        // With a height of 600 the text is placed at y = 567: 12 pixels of margin and 21 of text
        // below the top.
        const FntVec3 at{12, static_cast<float>(height) - 12 - kTextSize, 0.5f};
        const FntRectF noClip{-1e6f, -1e6f, 1e6f, 1e6f};
        scene->label = GrFontBuildModel(scene->font, text, static_cast<uint32_t>(scene->text.size()), kTextSize, &at,
                                        &noClip, 0xFFFFFFFF, 0);
    }
    if (!scene->label) return;
    const float screen[4] = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    // Replaces the camera's projection and view; models placed earlier have already captured
    // theirs.
    GrTransLoadIdentity(GrTransProjection);
    GrTransOrtho(GrTransProjection, screen, 1);
    GrTransLoadIdentity(GrTransView);
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(scene->label, 0);
    GrModelCaptureView(scene->label);
    scene->models.push_back(scene->label);
}

void GrMarkerSceneDraw(GrMarkerScene* scene, float x, float y, const char16_t* text, uint32_t width,
                       uint32_t height, const std::vector<HGrModel>* under) {
    Camera(x, y);
    Place(scene->ground, {x, y, 0}, GrMarkerGroundHalf);
    // Starts the frame's list anew, with the caller's models ahead of the ground.
    scene->models = under ? *under : std::vector<HGrModel>{};
    scene->models.push_back(scene->ground);
    if (scene->boxShown) {
        // Raised by 24, half its edge, so that the box stands on the ground at z = 0.
        Place(scene->box.model, {x, y, GrMarkerSize / 2}, GrMarkerSize);
        scene->models.push_back(scene->box.model);
    }
    GrMarkerSceneAddLabel(scene, text, width, height);
    const ArgbColor clear = GrSampleClearColour;
    PostProcRender(&scene->models, nullptr, 1, &clear);
}
