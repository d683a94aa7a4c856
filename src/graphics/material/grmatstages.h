// Material stage descriptions: how a material combines its textures, pass by pass,
// as records a back end turns into texture-stage or shader state. Descriptions are
// interned (equal arguments give one object and one id) and registered as graphics
// id type 8 only once they are known to be new. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/hash.h"
#include "graphics/id/grid.h"

class GrMaterialData;
class GrMaterialProgram;

// Words: 0 args, 1 colour op, 2 alpha op, 3 stage flags, 4 texture, 5 texture-coordinate
// set, 6 texture transform, 7 and 8 the pass's programs in a programmed pass end.
struct GrStageRecord {
    int32_t w[9];
};

constexpr int32_t GrStageWordUnused = 2147483647;

// Description flags derived here (the rest come from the material's creation flags).
constexpr uint32_t GrStagesFlagMask = 0x3381b9fe;
constexpr uint32_t GrStagesOp23 = 0x4000;
constexpr uint32_t GrStagesInputsA = 0x20000;
constexpr uint32_t GrStagesSelectorless = 0x40000;
constexpr uint32_t GrStagesInputsB = 0x80000;
constexpr uint32_t GrStagesGenerated = 0x100000;
constexpr uint32_t GrStagesMultiPassTranslucent = 0x400000;
constexpr uint32_t GrStagesTranslucent = 0x4000000;
constexpr uint32_t GrStagesNotOpaqueFirst = 0x8000000;
constexpr uint32_t GrStagesProgrammed = 0x10000000;
constexpr uint32_t GrStagesVertexPrograms = 0x20000000;
constexpr uint32_t GrStagesNewPass = 0x40000000;

class GrMaterialStages : public GrIdObject {
public:
    uint32_t flags = 0;
    uint32_t texArrayCount = 0;
    uint32_t texTransformCount = 0;
    // Identity bytes (kind first); equal keys are one description.
    std::vector<uint8_t> key;
    THashLink<GrMaterialStages> hashLink;

    // recordCounts[passIndex] is the room in `out` on entry and the records written on return.
    virtual bool BuildPass(uint32_t passIndex, uint32_t recordCounts[], GrStageRecord out[], bool* lastPass) = 0;
    virtual uint32_t TextureMask(uint32_t /*level*/) { return 0xFFFFFFFF; }
    virtual bool IsFileBased() const { return false; }

protected:
    GrMaterialStages() = default;
    ~GrMaterialStages() override;
};

// Each returns the interned description; the caller takes its own reference.
GrMaterialStages* GrMaterialStagesFromOps(uint32_t count, const uint32_t ops[], const uint32_t stageFlags[],
                                          const int32_t texArrays[], const int32_t texTransforms[],
                                          uint32_t descFlags);
GrMaterialStages* GrMaterialStagesFromRecords(uint32_t passCount, const uint32_t passBlend[],
                                              const uint32_t passStageCounts[], uint32_t stageCount,
                                              const int32_t textureIndex[], const uint32_t args[],
                                              const uint32_t colorOps[], const uint32_t alphaOps[],
                                              const uint32_t stageFlags[], const int32_t texArrays[],
                                              const int32_t texTransforms[], uint32_t descFlags);
GrMaterialStages* GrMaterialStagesProgrammed(uint32_t passCount, GrMaterialProgram* const pixelPrograms[],
                                             GrMaterialProgram* const vertexPrograms[],
                                             const uint32_t passTextureCounts[], const uint32_t stageFlags[],
                                             const int32_t texArrays[], const int32_t texTransforms[],
                                             const uint32_t passBlend[], uint32_t descFlags);

// Stages read from material data; descFlags are the material's flags translated for
// file stages. The header's bits join at the material's resolution.
GrMaterialStages* GrMaterialStagesFromFile(GrMaterialData* data, uint32_t texTransformCount,
                                           const uint32_t texTransforms[], uint32_t descFlags);

// Callback entry 23: writes the description's flags, then the pass; a pass that
// cannot be built gives the two default records, a count of 2 and false.
bool GrMaterialDdiGetPass(uint32_t descId, uint32_t passIndex, uint32_t recordCounts[], GrStageRecord out[],
                          uint32_t* descFlags, bool* lastPass);
// Callback entry 29.
bool GrMaterialDdiIsFileBased(uint32_t descId);
// Callback entry 26: a chunk of a file description's data, its 8-byte header
// included, or null; also the description's flags and the caller's transform table.
const void* GrMaterialDdiGetChunk(uint32_t stagesId, uint32_t chunkId, uint32_t* descFlags,
                                  uint32_t* texTransformCount, const uint32_t** texTransforms);
