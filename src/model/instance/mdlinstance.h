// Model instances: one placed copy of a model file behind an "HModel" handle, sharing
// the file's geometry and animation records with every other instance, with its own
// placement, scale, opacity, slot textures, effect key and material sets. A file
// without drawable parts or sequences gives an invalid instance drawn as a column.
// Game thread only; the instance lives while a handle or a parent link holds it.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "base/geom/math.h"
#include "base/time/handle.h"
#include "model/load/mdldata.h"
#include "model/matset/mdlmatset.h"

using HModel = Handle;
using HGrModel = Handle;
constexpr uint32_t ModelAccess = 0x6D646C20;

// Instance flags.
constexpr uint32_t ModelFlagNoImpostor = 0x2;
constexpr uint32_t ModelFlagNoSounds = 0x4;
constexpr uint32_t ModelFlagFullDetail = 0x10;
constexpr uint32_t ModelFlagNoFade = 0x20;
constexpr uint32_t ModelFlagVariant = 0x40;
constexpr uint32_t ModelFlagDebugFollows = 0x400;  // the debug model takes bones and visibility
constexpr uint32_t ModelFlagKeepMainSet = 0x1000;
constexpr uint32_t ModelFlagInheritOpacity = 0x2000;
constexpr uint32_t ModelFlagFollowSequences = 0x4000;
constexpr uint32_t ModelFlagPlacedAtLink = 0x8000;
constexpr uint32_t ModelFlagTimedBlend = 0x10000;
constexpr uint32_t ModelFlagOriented = 0x20000;
constexpr uint32_t ModelFlagAlwaysAnimate = 0x40000;
constexpr uint32_t ModelFlagOneShot = 0x80000;
constexpr uint32_t ModelFlagEmittersStopped = 0x100000;
constexpr uint32_t ModelFlagUpdateHidden = 0x200000;
constexpr uint32_t ModelFlagLiveSounds = 0x400000;
constexpr uint32_t ModelFlagLinked = 0x800000;
constexpr uint32_t ModelFlagValid = 0x1000000;
constexpr uint32_t ModelFlagPosed = 0x2000000;
constexpr uint32_t ModelFlagDirty = 0x4000000;
constexpr uint32_t ModelFlagImpostor = 0x8000000;
constexpr uint32_t ModelFlagEmitting = 0x10000000;
constexpr uint32_t ModelFlagColours = 0x20000000;
constexpr uint32_t ModelFlagColourTracks = 0x40000000;
constexpr uint32_t ModelFlagConstTracks = 0x80000000;

// State flags: the level of detail (one of 1, 2, 4), cloth reduced, fade pending,
// textures ready, emitters and geosets hidden by the update flags.
constexpr uint32_t ModelStateLevels = 0x7;
constexpr uint32_t ModelStateFadePending = 0x10;
constexpr uint32_t ModelStateTexturesReady = 0x20;

class CModelInstance;

// A sequence state: play flags, time in ticks and the sequence's index.
struct ModelSeqState {
    uint32_t flags = 0;
    int32_t time = 0;
    uint32_t index = 0;
};
// The cross-fade or timed blend between two states, in ticks.
struct ModelBlendRec {
    int32_t elapsed = 0;
    float weight = 0.0f;
    int32_t duration = 0, fadeIn = 0, fadeOut = 0;
};
struct ModelOverlay {
    uint32_t flags;
    int32_t time;
    uint32_t index;
    uint32_t bone;
    float weight;
};
constexpr uint32_t ModelMarkerLinkId = 0x64B0B3FA;

struct ModelLinkSlot {
    Vec3 position, direction;
    int32_t visible;
    uint32_t id;
    std::vector<CModelInstance*> children;  // each holds one reference
};

// The effect objects of an instance (model/build/mdlfxobj), in part order after the
// geosets: clouds, cloth, lightning, streak sets; lights are not parts.
struct ModelFxCloud {
    uint32_t emitting = 1;
    Handle cloud = nullptr;
    std::vector<uint32_t> stageLinks;  // per cloud emitter: its link location or ~0u
    std::vector<const uint8_t*> stageRecords;
    std::vector<uint8_t> surfaceStages;  // emitting from the main model's surface
};
struct ModelFxObjects {
    std::vector<Handle> lights;
    std::vector<uint8_t> lightOn;
    std::vector<ModelFxCloud> clouds;
    std::vector<Handle> cloths, lightnings, streaks;
    std::vector<uint32_t> clothMaterials, clothIterations;
    std::vector<float> clothWeights;
    std::vector<uint32_t> segmentIndex;  // per segment: its index in its streak set
    std::vector<Vec3> segmentEnds;       // per segment: the two ends of the last step
    int32_t emitterClock = 0;
    bool reduced = false, started = false;
};

// The sound operations models call (the sound subsystem installs them; until then
// nothing plays). Tests install a recording double.
struct ModelSoundOps {
    Handle (*create3d)(const char16_t* name, uint32_t flags) = nullptr;
    void (*setPosition)(Handle sound, const Vec3* position) = nullptr;
    void (*setScriptVar)(Handle sound, uint32_t key, uint32_t value) = nullptr;
    // Whether a sound has finished (null: sounds never finish).
    bool (*ended)(Handle sound) = nullptr;
    // Closes a sound the instance started (null: closes the handle).
    void (*close)(Handle sound) = nullptr;
};
const ModelSoundOps* ModelSetSoundOps(const ModelSoundOps* ops);  // null: the neutral table
const ModelSoundOps* ModelGetSoundOps();
void ModelCloseSound(Handle sound);

// Four bones' key spans of one track part (translation, rotation or scale) in one
// sequence state, a bone a lane, as the bone pass last found them: while after < t <
// before, time t samples the keys at `first` and `next` with the fraction
// (t - after) / length. A length of 0 holds the first key (next is the same), -1 marks a
// bone without keys of the part (first points at the part's default).
struct alignas(16) ModelKeySpans4 {
    int32_t after[4], before[4];
    float length[4];
    const uint8_t* first[4];
    const uint8_t* next[4];
};

class CModelInstance : public RefObject {
public:
    ModelGeomData* geom = nullptr;
    ModelAnimData* anim = nullptr;
    Vec3 position{}, forward{0, 1, 0}, up{0, 0, -1};
    float scale = 1.0f;
    HGrModel mainModel = nullptr;
    ModelMaterialSet* mainSet = nullptr;
    ModelMaterialSet* translucentSet = nullptr;
    std::vector<ModelLinkSlot> links;
    HGrTexture slotTextures[6] = {};
    uint32_t effectKey = 0;
    uint32_t visibility = 0xFFFFFFFF;
    uint32_t targetOpacity = 255, opacity = 255;
    uint32_t flags = 0, stateFlags = 0;
    float effectParams[4][4] = {};
    std::vector<Handle> sounds;  // live sequence and model sounds
    std::vector<Vec3> soundPositions;  // their model-space positions, in the same order
    std::vector<std::pair<uint32_t, uint32_t>> soundVars;  // sorted by key
    float impostorDistance = 0.0f;  // squared, with its sign
    bool hasImpostor = false;
    uint32_t impostor = 0;  // the impostor handle (model/impostor), 0 for none
    HGrModel debugModel = nullptr;
    uint32_t debugView = 0;  // 0 none, 1..10 (model/debug/mdldebugview)
    ModelSeqState current, from;
    ModelBlendRec blend;
    std::vector<ModelOverlay> overlays;  // sorted by bone
    // Per bone, the keys the bone pass found last (translation, rotation, scale) in the
    // current state, then in the blend-from state: where the next lookups start.
    std::vector<uint16_t> keyHints;
    // Per four bones: the spans of the current state's parts, then the blend-from
    // state's; each state's are good for the file and the record stamp noted with them.
    std::vector<ModelKeySpans4> keySpans;
    // Per four bones and state: the parts (bits 1, 2, 4) some of the bones have keys of.
    std::vector<uint8_t> keySpanParts;
    const ModelAnimData* keySpanFiles[2] = {};
    uint64_t keySpanStamps[2] = {};
    int32_t fadeStart = 0;
    uint32_t childCount = 0;
    ModelFxObjects fx;

protected:
    ~CModelInstance() override;
};

HModel ModelCreate(const char16_t* name, const Vec3* position, uint32_t flags = 0,
                   const HGrTexture slotTextures[6] = nullptr);
// The instance over records whose references the caller hands over.
HModel ModelCreateOn(ModelGeomData* geom, ModelAnimData* anim, const Vec3* position, uint32_t flags,
                     const HGrTexture slotTextures[6]);
CModelInstance* ModelFromHandle(HModel model);
void ModelSetKeepCaches(bool keep);
// Purges every unreferenced shared record, both effects files, idle material sets and
// the default materials (shut-down).
void ModelFlushCaches();
uint32_t ModelLiveCount();

void ModelSetPosition(HModel model, const Vec3* position);
void ModelSetPosition(HModel model, const Vec3* position, const Vec3* forward);
void ModelSetPosition(HModel model, const Vec3* position, const Vec3* forward, const Vec3* up);
float ModelGetScale(HModel model);
void ModelSetScale(HModel model, float scale);
void ModelBuildTransformRows(const Vec3* position, const Vec3* forward, const Vec3* up, float scale, float rows[3][4]);

void ModelSetOpacity(HModel model, uint8_t opacity);
void ModelSetEffectParam(HModel model, uint32_t index, const float value[4]);
void ModelAddEffect(HModel model, uint32_t id);
void ModelRemoveEffect(HModel model, uint32_t id);
void ModelGetTexture(HModel model, uint32_t blitId, HGrTexture* instanceTexture, HGrTexture* modelTexture);
// Replaces the instance's own texture of a slot (null: none) and re-acquires both sets.
void ModelSetTexture(HModel model, uint32_t blitId, HGrTexture texture);
// Copies the model's slot texture back into the instance's own, undoing recolouring.
void ModelResetTexture(HModel model, uint32_t blitId);
// For an instance whose animation data may use an impostor: 0 takes the data's
// distance; infinity switches the impostor off.
void ModelSetImpostorDistance(HModel model, float distance);
void ModelSetRenderGroup(HModel model, uint32_t group);
void ModelGetFileName(HModel model, uint32_t size, char16_t* out);

bool ModelIsValid(HModel model);
bool ModelIsPosed(HModel model);
uint32_t ModelGetClassFlags(HModel model);
uint32_t ModelGetFileFlags(HModel model);
float ModelGetFileScale(HModel model);
void ModelGetBounds(HModel model, uint32_t index, float* radius, float* top, float* bottom);
bool ModelGetMarkerPosition(HModel model, uint32_t kind, Vec3* position, float* value);
