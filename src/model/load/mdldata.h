// The shared per-file records of a model: ModelAnimData (skeleton, sequences, tracks)
// and ModelGeomData (materials, geosets, emitters and the rest of the geometry). The
// loader fills them from the rebuilt chunks; each keeps one copy of its chunk's bytes
// and views into it (byte pointers, little-endian, unaligned: read with memcpy).
// Game thread only; records live in the model file cache (mdlload.h).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/containers/hash.h"
#include "base/time/handle.h"

struct ModelAnimData;

enum ModelDataKind : uint32_t { ModelDataAnim = 0, ModelDataGeom = 1 };

constexpr uint32_t ModelAnimImpostor = 0x1;
constexpr uint32_t ModelAnimAnimated = 0x2;
constexpr uint32_t ModelAnimCombinable = 0x4;

constexpr uint32_t ModelGeomBoneless = 0x1;
constexpr uint32_t ModelGeomEffects = 0x2;
constexpr uint32_t ModelGeomParamZero = 0x4;
constexpr uint32_t ModelGeomNegativeUv = 0x8;
constexpr uint32_t ModelGeomClass1000 = 0x20;
constexpr uint32_t ModelGeomPlainPath = 0x40;

struct ModelBoundTriple {
    float radius, top, bottom;
};

struct ModelSeqEvent {
    uint32_t code;
    float time;  // seconds
};

struct ModelSequence {
    uint32_t id, fileIndex;
    int32_t start, end;
    uint32_t dataWord;
    int32_t loopOffset;
    uint32_t eventCount;
    const ModelSeqEvent* events;
};

struct ModelBone {
    const uint8_t* record;  // 16 bytes: pivot x, y, z, flags
    const uint8_t* track;   // u16 Np, Nr, Ns, then the keys
};

struct ModelUvAnim {
    const uint8_t* head;   // 20 bytes
    const uint8_t* track;  // u16 Np, Ns, then the keys
};

// Records of one variable-size section: one pointer per record into the copy.
using ModelRecordList = std::vector<const uint8_t*>;

struct ModelDataBase {
    std::u16string name;
    uint32_t kind = 0;
    uint32_t refs = 0;
    uint32_t flags = 0;
    uint32_t hash = 0;
    uint32_t expires = 0;  // millisecond clock after which an unreferenced record may go
    THashLink<ModelDataBase> link;
    // Not in the file cache (a private animation copy or a combined geometry): freed
    // when its last reference goes.
    bool owned = false;
};

// What the loader fills; emptying a record resets these and keeps its identity.
struct ModelAnimFields {
    std::vector<uint8_t> bytes;  // the copy of chunk 4001 the views point into
    uint32_t modelSignature = 0, visualSignature = 0, fileFlags = 0;
    ModelBoundTriple bounds[3] = {{36.0f, 72.0f, 0.0f}, {36.0f, 72.0f, 0.0f}, {36.0f, 72.0f, 0.0f}};
    std::vector<ModelSequence> sequences;
    std::vector<ModelSeqEvent> events;
    std::vector<ModelBone> bones;
    ModelRecordList visTracks, deformers, colorTracks, group2Tracks, group3Tracks, byteTracks, vec16Tracks;
    std::vector<ModelUvAnim> uvAnims;
    uint32_t soundEventCount = 0, keyedSoundCount = 0;
    const uint8_t* soundEvents = nullptr;  // sequence indices, 18-byte events, keyed records
    uint32_t attachEventCount = 0;
    const uint8_t* attachTimes = nullptr;
    const uint8_t* attachRecords = nullptr;
    uint32_t linkCount = 0;
    const uint8_t* links = nullptr;  // 24 bytes each
    uint32_t attachLinkId = 0;
    float scale = 0.0f;
    uint32_t skeletonWord = 0;
    float impostorDistance = 0.0f;
    std::vector<std::u16string> soundNames, attachNames, animFileNames;
    std::vector<ModelAnimData*> animFiles;  // one reference per name, null when not taken
    // Records rewritten by a combine (bones, deformers, link locations); each block
    // stays put while the record lives.
    std::vector<std::vector<uint8_t>> ownBlocks;
};

// One bone's local transform as the posing pass last worked it out: rows when it
// rotates or scales, else only its translation.
struct ModelPoseMemoBone {
    alignas(16) float rows[3][4];
    float t[3];
    bool rotates;
};
// The sequence states the posing pass last posed an instance of the record at, and
// once `filled` its bone transforms for them: instances of one model posed at the same
// times in the same frame share them. Valid while `stamp` equals ModelAnimStamp().
struct ModelPoseMemo {
    const ModelAnimData *current = nullptr, *from = nullptr;
    int32_t currentTime = 0, fromTime = 0;
    uint32_t weightBits = 0;
    uint64_t stamp = 0;
    bool filled = false;
    std::vector<ModelPoseMemoBone> bones;
    // The skeleton's stack levels (ModelSkeletonLevels) for the bone table and depth
    // they were counted for; a combine rewrites both.
    const uint8_t* levelsOf = nullptr;
    uint32_t levelsWord = 0, levelsCount = 0, levelsAbove = 0, levelsBelow = 0;
    bool levelsLogged = false;
};

struct ModelAnimData : ModelDataBase, ModelAnimFields {
    // The loaded record a private copy shares its arrays with (it holds a reference).
    ModelAnimData* source = nullptr;
    ModelPoseMemo poseMemo;
};

// Whatever changes an animation record's bones, tracks or files in place calls
// ModelAnimChanged: results worked out from records before it are stale. The stamp
// counts the changes from 1.
void ModelAnimChanged();
uint64_t ModelAnimStamp();

struct ModelPlainMaterial {
    uint32_t flags, subFlags, stageCount, sortOrder, colorKey, colorPos, layerKind;
};
static_assert(sizeof(ModelPlainMaterial) == 28);

// The stages of all plain materials in material order, as parallel arrays.
struct ModelStages {
    std::vector<uint32_t> slot, flags, uvCode, value, texXform, texOp, texByte;
};

struct ModelFileMaterial {
    uint32_t flags, subFlags, nameIndex, texCount, colorKey, colorPos, firstConst, endConst, paramCount;
};
static_assert(sizeof(ModelFileMaterial) == 36);

struct ModelTexRef {
    uint32_t stageFlags, texByte, slot;
};

struct ModelNamedConst {
    uint32_t flags, track, zero, id;
    const char* name;
};

struct ModelParam {
    uint32_t first, current, second;
};

struct ModelGeoset {
    const uint8_t* head;  // the 36-byte head as stored, its format word still the model code
    uint32_t material;
    uint32_t indexCount[3];
    const uint8_t* indices[3];  // u16 lists; a level not reduced shares the previous list
    uint32_t vertexCount;
    uint32_t fvf;  // the GrFvf code
    uint32_t vertexSize;
    const uint8_t* vertices;
    uint32_t runCount, paletteSize, seamCount;
    const uint8_t* runs;
    const uint8_t* palette;
    const uint8_t* seams;  // 12 bytes each
};

struct ModelCollisionMesh {
    Handle geoset;
    uint32_t indexCount, vertexCount;
    const uint8_t* indices;
    const uint8_t* positions;
};

struct ModelEmitterStage {
    const uint8_t* stage;  // 80 bytes; byte 16 is the sort key
    uint8_t emitter;
    uint8_t ordinal;
};

struct ModelGeomFields {
    std::vector<uint8_t> bytes;  // the copy of chunk 4000 the views point into
    uint32_t word1 = 0, word2 = 0, classFlags = 0, requiredBones = 0;
    uint32_t lightCount = 0;
    const uint8_t* lights = nullptr;  // 28 bytes each
    ModelRecordList lightAnims;       // key times already in ticks
    std::vector<ModelPlainMaterial> plainMaterials;
    ModelStages stages;
    std::vector<ModelFileMaterial> fileMaterials;
    std::vector<ModelTexRef> texRefs;
    std::vector<ModelNamedConst> namedConsts;
    std::vector<ModelParam> params;
    uint32_t clothCount = 0, clothBytes = 0;
    const uint8_t* cloth = nullptr;
    uint32_t lightningCount = 0, boltCount = 0, targetCount = 0;
    const uint8_t* lightning = nullptr;
    const uint8_t* bolts = nullptr;
    const uint8_t* targets = nullptr;
    std::vector<ModelGeoset> geosets;
    std::vector<ModelCollisionMesh> collisionMeshes;
    uint32_t streakCount = 0, segmentCount = 0;
    const uint8_t* streaks = nullptr;
    const uint8_t* segments = nullptr;
    ModelRecordList visGroups;
    uint32_t emitterCount = 0;
    const uint8_t* emitters = nullptr;  // 88 bytes each
    std::vector<ModelEmitterStage> emitterStages;  // sorted by sort key
    uint32_t shapeCount = 0;
    const uint8_t* shapes = nullptr;  // 20 bytes each
    std::vector<uint32_t> shapeCodes;
    std::vector<std::u16string> texNames, matNames;
    // Textures loaded on demand by the texture setup (model/texture), closed with the record.
    std::vector<Handle> textures;  // per texture index
    Handle slotTextures[6] = {};
    Handle blitSources[6] = {};
    // The geosets of each level of detail (full, 2, 4), built by the first instance.
    std::vector<Handle> levelSets[3];
    // Filled once by the first build against the animation data (model/build/
    // mdlresolve): per named constant its track's 1-based position in the list of its
    // kind, per streak segment its colour track's, per texture-coordinate animation
    // whether an environment-mapped stage uses it (0 all: none).
    bool keysResolved = false;
    std::vector<uint32_t> constTracks, segmentColours;
    std::vector<uint8_t> uvEnvironment;
    // The mip-level view's textures per texture index, built on first use.
    mutable std::vector<Handle> mipViewTextures;
    // The debug views' geometry, built on first use (model/debug/mdldebugview): per
    // geoset its normal lines and its skinning influences (null where the format has
    // no positions); the collision hulls (count -1 until built) with their colours,
    // the two wall geosets and the three route-line geosets.
    bool normalLinesBuilt = false, influencesBuilt = false, wallsBuilt = false;
    std::vector<Handle> normalLines, influences;
    int32_t hullCount = -1;
    std::vector<Handle> hulls;
    std::vector<uint32_t> hullColours;
    Handle walls[2] = {}, routes[3] = {};
    // The records of a combined geometry (no chunk copy behind them): each block
    // stays put while the record lives.
    std::vector<std::vector<uint8_t>> ownBlocks;
};

struct ModelGeomData : ModelDataBase, ModelGeomFields {};

// Little-endian reads from the views.
inline uint32_t ModelReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ModelReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline float ModelReadF32(const uint8_t* p) {
    const uint32_t bits = ModelReadU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
