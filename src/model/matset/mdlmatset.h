// Model material sets: one material per material of a model's geometry, built for
// one (effect key, six slot textures, material flags) and shared by every instance
// asking for the same; parked when unused and destroyed after 1,000,000 idle ticks
// of model time. Also the light mode and the texture-wait suspension. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/time/handle.h"
#include "model/effects/mdleffects.h"
#include "model/load/mdldata.h"

using HGrMaterial = Handle;

constexpr int32_t ModelMaterialIdleTicks = 1000000;
constexpr uint32_t ModelKeyTranslucent = 1;
constexpr uint32_t ModelKeyOverlay = 2;
constexpr uint32_t ModelKeyFlatView = 0xFFFFFFFE;  // -2: every material flat white
constexpr uint32_t ModelKeyMipView = 0xFFFFFFFF;   // -1: textures tinted by mip level

struct ModelMaterialSet {
    const ModelGeomData* geom = nullptr;
    uint32_t key = 0;
    HGrTexture textures[6] = {};  // compared, not owned
    uint32_t materialFlags = 0;
    uint32_t setFlags = 0;
    std::vector<HGrMaterial> materials;  // plain materials first
    std::vector<const ModelEffectReplacement*> effects;
    // Per material, its range in constIndices (indices into the named-constant table).
    std::vector<uint32_t> constFirst, constEnd, constIndices;
    const ModelEffectsFile* effectsFile = nullptr;
    uint32_t refs = 1;
    int32_t released = 0;
};

// Material flags of a request from instance flags.
uint32_t ModelMaterialRequestFlags(uint32_t instanceFlags);
// The light mode's change to a stage list: flags with 2 and 0x20 get 4 instead of 2
// and the material flags 0x2000. Nothing while the mode is off.
void ModelLightModeStages(uint32_t count, uint32_t stageFlags[], uint32_t* materialFlags);

void ModelMaterialSetAcquire(ModelGeomData* geom, uint32_t key, const HGrTexture textures[6], uint32_t transformSlot,
                             ModelMaterialSet** set, uint32_t* flags);
void ModelMaterialSetRelease(ModelGeomData* geom, ModelMaterialSet* set);
void ModelMaterialSetTrim(int32_t ticks);
void ModelMaterialSetFlushIdle();
// Destroys every set of a geometry record (all must be idle); the record is going.
void ModelMaterialSetsDestroyFor(const ModelGeomData* geom);
uint32_t ModelMaterialSetCount(const ModelGeomData* geom);
uint32_t ModelMaterialSetIdleCount();
// Sets that instances hold (referenced, not idle).
uint32_t ModelMaterialSetInUseCount();

// True while texture waiting is suspended; otherwise when the material of every
// geoset of the geometry is ready in the set (a missing material is fatal).
bool ModelMaterialsReady(const ModelGeomData* geom, const ModelMaterialSet* set);

void ModelSetLightMode(bool on);
bool ModelGetLightMode();
void ModelSuspendTextureWait(bool push);
bool ModelTextureWaitSuspended();

// The step of the translucent builder that made its last material (for the debug
// views and tests): layer, multi-stage fade, two-stage fade, op-4 fade, plain.
enum class ModelTranslucentStep : uint32_t { Layer, MultiStage, TwoStage, Op4, Plain };
ModelTranslucentStep ModelTranslucentLastStep();

// The default textures (4 x 4 solid colours) and materials (one stage, sort order
// 0), built on first use and kept until ModelMaterialDefaultsShutdown.
enum ModelDefaultTex : uint32_t {
    ModelTexClear,      // 0x00000000
    ModelTexGreyA0,     // 0xFFA0A0A0
    ModelTexGreyC8,     // 0xFFC8C8C8
    ModelTexMissing,    // 0xFF300000: any texture index outside the table
    ModelTexDarkGreen,  // 0xFF003000
    ModelTexRed,
    ModelTexGreen,
    ModelTexWhite,
    ModelTexShade,      // 0x99000000
    ModelTexHalfRed,    // 0x60FF0000
    ModelTexHalfGreen,  // 0x6000FF00
    ModelTexHalfBlue,   // 0x600000FF
    ModelDefaultTexCount
};
enum ModelDefaultMat : uint32_t {
    ModelMatRed,          // op 0, material flags 0x80
    ModelMatGreen,        //
    ModelMatWhite,        //
    ModelMatMarkedWhite,  // white, stage flags 0x400000
    ModelMatFallback,     // white, stage flags 0x400062: wherever an effect lookup fails
    ModelMatHalfRed,      // op 7, material flags 0x80
    ModelMatHalfGreen,    //
    ModelMatHalfBlue,     //
    ModelMatFlatWhite,    // white, op 7, stage flags 0x1A, material flags 0
    ModelDefaultMatCount
};
HGrTexture ModelDefaultTexture(ModelDefaultTex which);
HGrMaterial ModelDefaultMaterial(ModelDefaultMat which);
HGrMaterial ModelMaterialFallback();
void ModelMaterialDefaultsShutdown();
