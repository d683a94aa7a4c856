// Building an instance: the main graphics model from the file's shared geometry (the
// geosets of the three levels of detail are made once per file and kept with it), its
// materials from the instance's two material sets and its part colours; a file
// without drawable parts or sequences gives the column placeholder. Game thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

void ModelBuildInstance(CModelInstance* m);
// The geosets of the three levels of detail from the geometry's geoset records, once
// (a level whose index count equals the previous level's shares its handle).
void ModelBuildLevelSets(ModelGeomData* g);

// The graphics engine's codes for the file's: emitter shapes 0..4 -> 0, 1, 2, 4, 3
// (others 4), lightning kinds 0..2 kept (others 0), light type 0 -> point (1), 1 ->
// directional (0), others point.
uint32_t ModelEmitterShape(uint32_t code);
uint32_t ModelLightningKind(uint32_t kind);
uint32_t ModelLightType(uint32_t type);
// Emitters step in batches of at least 500 ticks: adds n to the emitter clock and
// answers whether to step now (the clock then holds the batch to step with and must
// be reset by the caller).
constexpr int32_t ModelEmitterBatch = 500;
inline bool ModelEmitterClockAdd(int32_t* clock, int32_t n) {
    *clock += n;
    return *clock >= ModelEmitterBatch;
}
// The part colour (ARGB) from effect parameter 3 and the current opacity.
uint32_t ModelBaseColour(const CModelInstance* m);
// Parts of the main model (geosets, clouds, cloth, lightning, streak sets) and the
// material number of one.
uint32_t ModelPartCount(const CModelInstance* m);
uint32_t ModelPartMaterial(const CModelInstance* m, uint32_t part);
// Gives every geoset and cloth part the material of the set in use (translucent
// below full opacity).
void ModelApplySetMaterials(CModelInstance* m);
