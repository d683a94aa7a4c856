#include "graphics/render/grsample.h"

#include <cmath>

#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/mem/imgmem.h"

namespace {

constexpr uint32_t kChecker = 64;
constexpr uint32_t kTextureTimesDiffuse = 0x401;  // argument 1 the texture, argument 2 the vertex colour
constexpr uint32_t kModulate = 13;
constexpr uint32_t kStageLit = 0x21;  // the stage's vertex colour is lit

}  // namespace

uint32_t GrSampleChecker(uint32_t x, uint32_t y) { return ((x / 8 + y / 8) & 1) ? 0xFFE0C040 : 0xFF40A0E0; }

bool GrSampleSceneCreate(GrSampleScene* scene) {
    *scene = GrSampleScene{};
    const ImgSize size{kChecker, kChecker};
    ImgImage* pixels = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    if (!pixels) return false;
    auto* texels = static_cast<uint32_t*>(pixels[0]);
    for (uint32_t y = 0; y < kChecker; ++y)
        for (uint32_t x = 0; x < kChecker; ++x) texels[y * kChecker + x] = GrSampleChecker(x, y);
    scene->texture = GrTextureCreate(pixels, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
    // One opaque pass of one stage: the texture modulated by the lit vertex colour.
    const uint32_t blend = 0, stages = 1, args = kTextureTimesDiffuse, colourOp = kModulate, alphaOp = 0;
    const uint32_t stageFlags = kStageLit;
    if (scene->texture)
        scene->material = GrMaterialCreateStages(1, &blend, &stages, 1, &args, &scene->texture, &colourOp, &alphaOp,
                                                 &stageFlags, nullptr, nullptr, 0, 2);
    const Vec3 low{-0.5f, -0.5f, -0.5f}, high{0.5f, 0.5f, 0.5f};
    HGrGeoset box = scene->material ? GrBuildBoxGeoset(&low, &high) : nullptr;
    if (box) {
        scene->model = GrModelCreate(1, &box, &scene->material, nullptr, nullptr);
        HandleClose(box);
    }
    const ArgbColor white = 0xFFFFFFFF, dim = 0xFF404040;
    if (scene->model) scene->light = GrLightCreate(GrLightDirectional, &white, 1.0f);
    if (!scene->light) {
        GrSampleSceneDestroy(scene);
        return false;
    }
    GrLightSetAmbient(scene->light, &dim, 1.0f);
    // From above, behind the camera and to its left.
    const float direction[3] = {0.5f, 0.7f, -0.6f};
    GrLightSetDirection(scene->light, direction, 0);
    GrLightEnable(scene->light);
    return true;
}

void GrSampleSceneDestroy(GrSampleScene* scene) {
    for (Handle* h : {&scene->light, &scene->model, &scene->material, &scene->texture})
        if (*h) {
            HandleClose(*h);
            *h = nullptr;
        }
}

void GrSampleCamera() {
    // The stack operations compose with the top: start each frame from identity.
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, 100.0f);
    GrTransLoadIdentity(GrTransView);
    // The stock box stands on z: look at it from the side, z up.
    const Vec3 eye{0, -3.0f, 1.2f}, target{0, 0, 0}, up{0, 0, 1};
    GrTransLookAt(GrTransView, &eye, &target, &up);
}

void GrSampleSceneDraw(HGrDevice device, const GrSampleScene* scene, float angle) {
    const uint32_t colour = GrSampleClearColour;
    GrDevClear(device, 3, &colour);
    GrSampleCamera();
    GrTransLoadIdentity(GrTransWorld);
    const Vec3 axis{0, 0, 1};
    GrTransRotate(GrTransWorld, &axis, angle);
    GrModelSetTransform(scene->model, 0);
    GrModelCaptureView(scene->model);
    GrDevRenderModels(device, 1, &scene->model, 0);
}
