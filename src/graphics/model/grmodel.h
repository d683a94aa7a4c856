// Models: what every drawing client hands to the renderer, a list of parts (a
// geoset or dynamic geometry drawn with a material) with a palette of transform
// slots filled from stack 2, texture and bump matrices, per-part colours, enable
// words and keyed constants, a layer, a light zone and a view record. Slot
// transforms become group matrices through a combine program built once per
// geometry; bounds follow lazily. A model may not change geometry, material, zone
// or view, nor die, while a device's render queue holds it. Game thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "graphics/id/grid.h"
#include "graphics/model/grmodelmat.h"

using HGrModel = Handle;
using HGrGeoset = Handle;
using HGrLightZone = Handle;
class GrGeoset;
class GrModel;
struct GrModelPart;

// Creation and life. geometry: geosets or dynamic geometry (key 'grgm').
HGrModel GrModelCreate(uint32_t count, const HGrGeoset* geometry, const HGrMaterial* materials,
                       const uint32_t* enabled, const uint32_t* colors);
// At most this many vertices merge into one model (its indices are 16-bit); more gives
// null, logged.
constexpr uint32_t GrModelMergedVertexLimit = 65536;
HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*row0)[4], const float (*row1)[4], const float (*row2)[4],
                             const Vec3* texU, const Vec3* texV, uint32_t texCoordCode);
HGrModel GrModelClone(HGrModel model);
void GrModelCacheAcquire(uint32_t count, const HGrModel* models);
void GrModelCacheRelease(uint32_t count, const HGrModel* models);

// Per-part state.
void GrModelSetColor(HGrModel model, uint32_t part, const uint32_t* color);
void GrModelSetColorAll(HGrModel model, const uint32_t* color);
void GrModelSetAlphaAll(HGrModel model, uint32_t alpha);
void GrModelSetPartEnabled(HGrModel model, uint32_t part, uint32_t enabled);
void GrModelSetEnabledAll(HGrModel model, uint32_t enabled);
void GrModelSetMaterial(HGrModel model, uint32_t part, HGrMaterial material);
void GrModelSetMaterialAll(HGrModel model, HGrMaterial material);
void GrModelSetGeoset(HGrModel model, uint32_t part, HGrGeoset geometry);
void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeoset* geometry);
// New geometry for a model of one geoset part drawn with `material`, as GrModelSetGeoset
// of a new geoset of it would give; the geoset is filled where it is when only the model
// holds it. False, with nothing changed, for a model of another shape or material.
bool GrModelRefill(HGrModel model, uint32_t vertexCount, uint32_t format, const void* vertices, uint32_t indexCount,
                   const uint16_t* indices, HGrMaterial material);
void GrModelSetPartConstant(HGrModel model, uint32_t part, uint32_t key, const float value[4]);

// Transforms: slot <-> stack 2's top; texture and bump matrices from stacks 3 and 4.
// A slot used only by groups of several slots is stored in one of those groups'
// matrices, so after a combine it reads back as that group's mean: its clients set
// every such slot before each combine (skinned characters set all of them).
void GrModelSetTransform(HGrModel model, uint32_t slot);
void GrModelLoadTransform(HGrModel model, uint32_t slot);
// Pushes a copy of a stored slot on stack 2 (one entry deeper).
void GrModelPushTransform(HGrModel model, uint32_t slot);
// Transform slots the parts' palettes name (slots past it are not stored).
uint32_t GrModelSlotCount(HGrModel model);
void GrModelSetTexTransform(HGrModel model, uint32_t index);
void GrModelSetBumpMatrix(HGrModel model, uint32_t index);

// Other state.
void GrModelSetLayer(HGrModel model, uint32_t layer);
void GrModelSetDebugId(HGrModel model, uint32_t value);
void GrModelCaptureView(HGrModel model);
void GrModelCaptureViewMany(uint32_t count, const HGrModel* models);
void GrModelSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone);
void GrModelSetCurrentLightZone(uint32_t count, const HGrModel* models);
// direction must be a unit vector (within 0.02 in squared length).
bool GrModelIntersectRay(HGrModel model, const Vec3* origin, const Vec3* direction, float slope, float* distance,
                         uint32_t flags);
// Horizontal radius around centre and the z range of the models' part bounds.
void GrModelsCylinderExtent(uint32_t count, const HGrModel* models, const float centre[2], float* radius,
                            float zRange[2]);

// For holders that keep a model to use it again as it was made: how often it was changed
// through the setters other than alpha, enable words, views and slot transforms (those
// its holder sets again, and GrModelHeldAsMade checks transforms); and true when only
// the handle holds the model (no other reference, no queue, no cache) and every stored
// transform is the identity, with the count.
uint32_t GrModelEdits(HGrModel model);
bool GrModelHeldAsMade(HGrModel model, uint32_t* edits);

// Asks for the memory a refill or draw of the model reads, a link of its chain a call:
// step 0 the handle record, 1 the model object, 2 its parts and tables, 3 to 5 the
// first part's geoset (GrGeosetPrefetch's steps 0 to 2). A walker over many models asks
// for step k of the model it will reach k places on; a closed or null handle is skipped.
void GrModelPrefetch(HGrModel model, uint32_t step);

// Engine-internal.
GrModel* GrModelFromHandle(HGrModel model);
GrModel* GrModelNew(uint32_t count, const HGrGeoset* geometry, const HGrMaterial* materials,
                    const uint32_t* enabled, const uint32_t* colors);
// GrModelNew of one part, its geometry given as the object (the caller keeps its own
// reference): no handle needs making for geometry made only to be handed over.
GrModel* GrModelNewOfGeoset(GrGeoset* geoset, HGrMaterial material);
void GrModelResetTransform(GrModel* model, uint32_t slot);
// GrModelSetTransform on the object (callers storing many slots look it up once).
void GrModelStoreTransform(GrModel* model, uint32_t slot);
// The same with the matrix given (the world stack's top the caller already holds).
void GrModelStoreMatrix(GrModel* model, uint32_t slot, const struct GrMatrix* t);
// A skeleton bone's step and store in one: GrTransPushParentMultiply on the world
// stack, then GrModelStoreMatrix of the new top, with the same results and checks.
void GrModelStoreBoneStep(GrModel* model, uint32_t slot, uint32_t levels, const float rows[3][4]);
// GrModelStoreBoneStep for `count` bones in turn into slots slot, slot + 1, ...: bone i
// goes back levels[i] marks and takes the rows `stride` bytes after bone i - 1's.
void GrModelStoreBoneSteps(GrModel* model, uint32_t slot, uint32_t count, const uint8_t* levels,
                           const float (*rows)[4], size_t stride);
// Tests: that run's AVX2 form on or off (on only where the processor has AVX2; it
// starts on there). Both give the same results to the bit.
void GrModelUseWideBoneSteps(bool on);
// A handle on a model object, taking over its one reference.
HGrModel GrModelMakeHandle(GrModel* model);
void GrModelBuildCombiner(GrModel* model);
void GrModelCombine(GrModel* model);
// Brings a new model's group matrices and part bounds up to date now, as its first draw
// would (a model with dynamic parts is left to its draws): its maker has it in cache,
// the draw, after thousands of others are made, has not.
void GrModelSettle(GrModel* model);
const struct GrMatrix* GrModelGetPartMatrices(GrModel* model, uint32_t part, uint32_t* count);
struct GrMatrix* GrModelGetSlotMatrix(GrModel* model, uint32_t slot);
void GrModelGetGroupSpheres(GrModel* model, uint32_t* count, const float** spheres);
uint32_t GrModelGetDebugId(const GrModel* model);
// The vertex block (for GrGeosetDdiGetVertices) when the part exists and is a geoset.
bool GrModelGetPartGeometry(const GrModel* model, uint32_t part, uint32_t* verticesId);
// sortLists: 17 lists, one per sort order. flags bit 1: only sort order 16. level: the
// device's detail level when the caller has it (GrIdNone: read at the first queued part).
// Answers the sort orders it added parts to (bit n: list n).
uint32_t GrModelQueue(uint32_t deviceId, GrModel* model, uint32_t layerMask, uint32_t flags,
                      TArray<GrModelPart*>* sortLists, uint32_t level = GrIdNone);
void GrModelUnqueueAll(uint32_t deviceId);
// The number of the device's open queue, opening one if its queue is empty: a number
// not used before, the same until the queue is emptied (at the end of each scene).
uint32_t GrModelQueueOpen(uint32_t deviceId);

// Callback entries 19 and 39 to 43, and the direct 3 x 4 accessor; results stay
// valid until the same entry is called again.
uint32_t GrModelDdiGetDebugId(uint32_t modelId);
void GrModelDdiGetDepthRows(uint32_t viewId, uint32_t modelId, uint32_t part, const float (**rows)[4]);
void GrModelDdiGetPartMatrices(uint32_t modelId, uint32_t part, const struct GrMatrix** matrices);
void GrModelDdiGetPartMatrices3x4(uint32_t modelId, uint32_t part, uint32_t* count, const float (**matrices)[12]);
void GrModelDdiGetPartMatrices4x4(uint32_t modelId, uint32_t part, uint32_t* count, const float (**matrices)[16]);
void GrModelDdiGetBumpMatrices(uint32_t modelId, uint32_t n, const uint32_t* codes, float (*rows)[4]);
void GrModelDdiGetTexTransforms(uint32_t modelId, uint32_t n, const uint32_t* codes, const uint32_t* full,
                                float (*matrices)[16]);
