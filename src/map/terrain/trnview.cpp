/*
 * Draws one frame of the current map's terrain around the marker. TrnViewDraw finds the terrain
 * and the ground height, loads a camera (the installed one or its own), and only then gathers
 * chunks, overlays, placed models, box and label into the scene's list for a single
 * PostProcRender. The camera must come first because GrModelCaptureView takes the view loaded at
 * that moment. The world stack is shared, so the helpers here reload identity before using it.
 */
#include "map/terrain/trnview.h"

#include "graphics/font/grfont.h"
#include "graphics/model/grmodel.h"
#include "graphics/postproc/postproc.h"
#include "graphics/render/grmarker.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "map/overlay/mapoverlay.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnquery.h"

namespace {

void PlaceAt(HGrModel model, const Vec3& at, float scale) {
    GrTransLoadIdentity(GrTransWorld);
    GrTransTranslate(GrTransWorld, &at);
    GrTransScaleUniform(GrTransWorld, scale);
    GrModelSetTransform(model, 0);
    GrModelCaptureView(model);
}


bool (*g_trnViewCamera)() = nullptr;

}  // namespace

void TrnViewSetCamera(bool (*load)()) { g_trnViewCamera = load; }

// Subtracting from z raises a point. With a marker size of 100 and ground at -50, the eye stands
// 600 back at z -350 and the target is at z -100, half a marker above the ground.
void TrnViewOwnPose(float x, float y, float ground, Vec3* eye, Vec3* target) {
    const float size = GrMarkerSize;
    *eye = {x, y - 6 * size, ground - 3 * size};
    *target = {x, y, ground - size / 2};
}

void TrnViewPlaceChunks(const TArray<void*>& models) {
    GrTransLoadIdentity(GrTransWorld);
    for (void* m : models) {
        GrModelSetTransform(static_cast<HGrModel>(m), 0);
        GrModelCaptureView(static_cast<HGrModel>(m));
    }
}

bool TrnViewDraw(GrMarkerScene* scene, float x, float y, const char16_t* text, uint32_t width, uint32_t height,
                 const std::vector<HGrModel>* under, const std::vector<HGrModel>* placed, float step) {
    Map* map = MapGetCurrent();
    auto* t = map ? static_cast<Terrain*>(map->components[MapCompTerrain]) : nullptr;
    // Both refusals come before the scene or the transform stacks are touched.
    if (!t || t->state != 0) return false;
    float ground = 0;
    if (!TrnQueryAltitude(t, {x, y, 24}, &ground, nullptr)) ground = 0;
    // The terrain's z grows downwards: the camera looks down at the character from
    // behind (south) and above, with (0, 0, -1) as its up.
    const float size = GrMarkerSize;
    // The fallback reloads both stacks from identity, so nothing a declining callback left in them
    // survives.
    if (!g_trnViewCamera || !g_trnViewCamera()) {
        Vec3 eye, target;
        TrnViewOwnPose(x, y, ground, &eye, &target);
        const Vec3 up{0, 0, -1};
        GrTransLoadIdentity(GrTransProjection);
        GrTransPerspective(GrTransProjection, 1.0f, 60000.0f);
        GrTransLoadIdentity(GrTransView);
        GrTransLookAt(GrTransView, &eye, &target, &up);
    }
    TArray<void*> chunks;
    TrnRender(t, 0, &chunks);
    TrnViewPlaceChunks(chunks);
    // The overlays keep the lift above the ground their own transform gives them (placed
    // like the chunks they would lie in the ground and lose its depth test): only the
    // view is captured.
    TArray<void*> overlays;
    if (map->mapFlags & MapFlagDrawOverlays) MapOverlayRenderAll(&map->overlays, map, step, &overlays);
    // Neither under nor placed may point at this list: clear would empty the first before it is
    // copied, and push_back could invalidate the loop over the second.
    scene->models.clear();
    if (under) scene->models.assign(under->begin(), under->end());
    for (void* model : chunks) scene->models.push_back(static_cast<HGrModel>(model));
    for (void* model : overlays) {
        GrModelCaptureView(static_cast<HGrModel>(model));
        scene->models.push_back(static_cast<HGrModel>(model));
    }
    if (placed)
        for (HGrModel model : *placed) {
            GrModelCaptureView(model);
            scene->models.push_back(model);
        }
    if (scene->boxShown) {
        PlaceAt(scene->box.model, {x, y, ground - size / 2}, size);
        scene->models.push_back(scene->box.model);
    }
    GrMarkerSceneAddLabel(scene, text, width, height);
    const ArgbColor clear = GrSampleClearColour;
    PostProcRender(&scene->models, nullptr, 1, &clear);
    return true;
}
