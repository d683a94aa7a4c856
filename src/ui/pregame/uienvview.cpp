#include "ui/pregame/uienvview.h"

#include "base/containers/array.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "map/env/envmap.h"

namespace {
// The camera behind the character (south of it) and above; the map's z points down.
constexpr float kBack = 300, kHigh = 150, kAim = 24;
}  // namespace

void UiEnvViewModels(float x, float y, float step, std::vector<HGrModel>* models) {
    models->clear();
    if (!MapIsLoaded()) return;
    const Vec3 eye{x, y - kBack, -kHigh}, target{x, y, -kAim}, up{0, 0, -1};
    Vec3 direction{};
    MapUpdateView(eye, target, step, up, &direction);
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
