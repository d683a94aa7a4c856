#include "ui/pregame/uienvview.h"

#include "base/containers/array.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "map/env/envmap.h"
#include "map/terrain/trnview.h"
#include "ui/game/gmcam.h"

namespace {
// The ground under the character, sampled as the terrain view samples it.
constexpr float kGroundRadius = 24;
}  // namespace

bool UiEnvViewUpdate(float x, float y, float step, Vec3* eye, Vec3* target) {
    if (!MapIsLoaded()) return false;
    const Vec3 up{0, 0, -1};
    // The map lays its visibility grid from this eye, and the agent views cull with that
    // grid: the eye is the game camera's once it follows the character (its matrices
    // loaded, so the grid is cut to its view); before that, the terrain view's own
    // camera behind the character and above the ground under it.
    if (GmCamLoad()) {
        GmCamGetPose(eye, target);
    } else {
        TrnViewOwnPose(x, y, MapQueryAltitudeAt({x, y, 0, 0}, kGroundRadius), eye, target);
    }
    Vec3 direction{};
    MapUpdateView(*eye, *target, step, up, &direction);
    return true;
}

void UiEnvViewModels(float x, float y, float step, std::vector<HGrModel>* models) {
    models->clear();
    Vec3 eye{}, target{};
    if (!UiEnvViewUpdate(x, y, step, &eye, &target)) return;
    const Vec3 up{0, 0, -1};
    // Only the environment's models: the terrain's chunks stand in world coordinates
    // and are drawn through the terrain view.
    TArray<void*> list;
    if (Map* map = MapGetCurrent()) EnvMapRender(map, map->lastEye, &list);
    // The environment's models are built around the origin: the view's origin lies
    // under the eye.
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, 100000.0f);
    GrTransLoadIdentity(GrTransView);
    const Vec3 localEye{0, 0, eye.z}, localTarget{target.x - eye.x, target.y - eye.y, target.z};
    GrTransLookAt(GrTransView, &localEye, &localTarget, &up);
    for (void* m : list) {
        GrModelCaptureView(static_cast<HGrModel>(m));
        models->push_back(static_cast<HGrModel>(m));
    }
}
