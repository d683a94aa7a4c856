// Materials: how a model part is drawn. A material names its textures (an interned
// texture list), how they combine (an interned stage description), material flags
// and the sort order that picks its render list. Equal requests share one material.
// Materials made from material data are checked against it once, on first use
// ("resolution"), which may correct their sort order or make them invalid.
// Handles are "HGrMaterial", key 'grmt'. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "base/time/handle.h"

class CGrTexture;
class GrMaterialStages;
class GrMaterialTextures;

using HGrMaterial = Handle;
using HGrTexture = Handle;
using HGrMaterialProgram = Handle;
constexpr uint32_t GrMaterialAccess = HandleKey("grmt");

// Material flags with an effect of their own here.
constexpr uint32_t GrMaterialFlagWaitTextures = 0x2;  // readiness waits for the textures
constexpr uint32_t GrMaterialFlagsNotForFiles = 0x718418;

class GrMaterial final : public RefObject {
public:
    GrMaterialTextures* textures = nullptr;
    uint32_t flags = 0;
    bool resolved = false;  // false only for file stages not yet compared with their data
    GrMaterialStages* stages = nullptr;
    uint32_t sortOrder = 0;
    bool valid = true;
    bool fileBased = false;
    THashLink<GrMaterial> hashLink;

private:
    friend class GrMaterialAccessor;
    GrMaterial() = default;
    ~GrMaterial() override;
};

// Creators: a new handle, or null after a failed assertion on the arguments.
HGrMaterial GrMaterialCreate(uint32_t count, const HGrTexture textures[], const uint32_t ops[],
                             const uint32_t stageFlags[], const int32_t texArrays[], const int32_t texTransforms[],
                             uint32_t flags, uint32_t sortOrder);
HGrMaterial GrMaterialCreateStages(uint32_t passCount, const uint32_t passBlend[], const uint32_t passStageCounts[],
                                   uint32_t stageCount, const uint32_t args[], const HGrTexture textures[],
                                   const uint32_t colorOps[], const uint32_t alphaOps[], const uint32_t stageFlags[],
                                   const int32_t texArrays[], const int32_t texTransforms[], uint32_t flags,
                                   uint32_t sortOrder);
HGrMaterial GrMaterialCreateProgrammed(uint32_t passCount, const HGrMaterialProgram pixelPrograms[],
                                       const HGrMaterialProgram vertexPrograms[], const uint32_t passTextureCounts[],
                                       const HGrTexture textures[], const uint32_t stageFlags[],
                                       const int32_t texArrays[], const int32_t texTransforms[],
                                       const uint32_t passBlend[], uint32_t flags, uint32_t sortOrder);
// Material data in memory (resolved at once), or a file by name or archive id
// (resolved on first use; a file still arriving waits on the pending list).
HGrMaterial GrMaterialCreateFromData(uint32_t size, const void* data, uint32_t textureCount,
                                     const HGrTexture textures[], uint32_t texTransformCount,
                                     const uint32_t texTransforms[], uint32_t flags);
HGrMaterial GrMaterialOpen(const char16_t* fileName, uint32_t textureCount, const HGrTexture textures[],
                           uint32_t texTransformCount, const uint32_t texTransforms[], uint32_t flags);
bool GrMaterialIsReady(HGrMaterial material);
GrMaterial* GrMaterialFromHandle(HGrMaterial material);

// Engine-internal forms.
// As GrMaterialCreate with texture objects and no trimming; one reference for the caller.
GrMaterial* GrMaterialNew(uint32_t count, CGrTexture* const textures[], const uint32_t ops[],
                          const uint32_t stageFlags[], const int32_t texArrays[], const int32_t texTransforms[],
                          uint32_t flags, uint32_t sortOrder);
bool GrMaterialResolve(GrMaterial* material);
struct GrMaterialDrawInfo {
    uint32_t stagesId;
    uint32_t stagesFlags;
    uint32_t texturesId;
    uint32_t flags;
    uint32_t sortOrder;
};
GrMaterialDrawInfo GrMaterialGetDrawInfo(GrMaterial* material);
uint32_t GrMaterialGetTexArrayCount(GrMaterial* material);
uint32_t GrMaterialGetTexTransformCount(GrMaterial* material);
bool GrMaterialIsReadyObject(GrMaterial* material);
// The textures the stages want at this level go to the device's wanted set.
void GrMaterialMarkTexturesWanted(GrMaterial* material, uint32_t deviceId, uint32_t level, float priority);
