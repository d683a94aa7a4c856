// The work state of one combine, shared by its steps: material groups with the
// objects they gather, bone groups, vertex copy runs and seam records, the bone
// table and the name tables. Work records come from typed pools emptied after
// every combine (the seam pools as soon as the vertices are written).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/hash.h"
#include "base/containers/pool.h"
#include "model/build/mdlfxcloth.h"
#include "model/combine/mdlcombine.h"

namespace MdlCombine {

// A pool of one record type; Empty destroys every record and frees the blocks.
template <class T>
class TypedPool {
public:
    explicit TypedPool(const char* name) : name_(name) {}
    ~TypedPool() { Empty(); }
    T* New() {
        T* t = new (PoolAlloc(&pool_, sizeof(T), name_)) T();
        live_.push_back(t);
        return t;
    }
    void Empty() {
        for (T* t : live_) t->~T();
        live_.clear();
        PoolDestroy(&pool_);
    }
    uint32_t Live() const { return uint32_t(live_.size()); }

private:
    const char* name_;
    Pool pool_;
    std::vector<T*> live_;
};

struct SeamVertex;
struct MaterialGroup;

struct CopyVertex {
    uint32_t count = 0;
    const uint8_t* first = nullptr;
    uint32_t vertex = 0;  // in its geoset
    uint32_t geoset = 0;  // within its material group
    SeamVertex* seam = nullptr;
};

struct GroupData {
    THashLink<GroupData> link;
    uint32_t hash = 0;
    uint32_t use = 0;  // 1 has vertices, 2 named by cloth
    int32_t number = -1;
    uint32_t count = 0;
    uint32_t bones[4] = {};
    std::vector<CopyVertex*> runs;
};

struct SeamGroup {
    GroupData* group = nullptr;
};

struct SeamCopyCmd {
    CopyVertex* first = nullptr;
    std::vector<CopyVertex*> merged;
    GroupData* group = nullptr;
    MaterialGroup* material = nullptr;
};

struct SeamVertex {
    THashLink<SeamVertex> link;
    uint32_t a = 0, b = 0;
    float position[3] = {}, normal[3] = {};
    std::vector<SeamCopyCmd*> commands;
    std::vector<SeamGroup*> groups;
};

struct BoneKey {
    uint32_t count;
    const uint32_t* bones;
};
struct GroupEqual {
    bool operator()(const GroupData& g, const BoneKey& k) const {
        if (g.count != k.count) return false;
        for (uint32_t i = 0; i < k.count; ++i)
            if (g.bones[i] != k.bones[i]) return false;
        return true;
    }
};
struct SeamKey {
    uint32_t a, b;
};
struct SeamEqual {
    bool operator()(const SeamVertex& s, const SeamKey& k) const { return s.a == k.a && s.b == k.b; }
};

// An emitter with its stages and obstacles, copied from its part.
struct EmitterCopy {
    uint8_t record[88];
    std::vector<std::vector<uint8_t>> stages;  // 80 bytes each
    std::vector<uint32_t> stageSource;         // the stage's number in its part
    std::vector<std::vector<uint8_t>> obstacles;  // 16 bytes each
    std::vector<uint32_t> obstacleValues, obstacleTypes;
    std::vector<int32_t> stageLinks;  // per stage: its entry in the combined link list
};

struct MaterialGroup {
    THashLink<MaterialGroup> link;
    uint32_t hash = 0;
    uint32_t kind = 0;  // 0 plain, 1 file
    const ModelGeomData* part = nullptr;
    ModelPlainMaterial plain{};
    ModelFileMaterial file{};
    std::vector<uint32_t> slot, stageFlags, uvCode, value, texOp;  // plain stages
    std::vector<ModelTexRef> texRefs;                             // file stages
    std::vector<ModelNamedConst> consts;
    std::vector<ModelParam> params;
    int32_t number = -1;
    uint32_t visibility = 0;
    uint32_t materialName = 0;
    uint32_t stageCount = 0;
    uint32_t tex[15] = {};
    uint32_t texByte[15] = {};
    uint32_t fvf = 0, vertexSize = 0, uvSets = 0, vertexTotal = 0, indexTotal[3] = {};
    std::vector<const ModelGeoset*> geosets;
    std::vector<ModelClothView> cloth;
    std::vector<EmitterCopy> emitters;
    // The vertex stage's tables.
    THash<GroupData, GroupEqual> boneGroups;
    std::vector<std::vector<GroupData*>> geosetGroups, clothGroups;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> lists[3];
    std::vector<std::vector<uint32_t>> remap;
    uint32_t outputVertices = 0;
    int32_t mesh = -1;
    MaterialGroup() { boneGroups.HashSetup(&GroupData::link, 16); }
};

struct GroupMatch {
    bool operator()(const MaterialGroup& a, const MaterialGroup& b) const;
};

struct BoneInfo {
    float pivot[3] = {};
    uint32_t flags = 0;
    uint32_t use = 0;  // 0 not used, 1 deforming, 2 kept without deforming
    int32_t number = -1, deforming = -1;
    uint32_t links = 0;
};

struct LinkEntry {
    uint32_t id;
    float x, y, z;
    uint32_t bone, visibility;
    int32_t stage;  // the emitter stage it was made for (over all groups), or -1
};

struct NameEntry {
    THashLink<NameEntry> link;
    uint32_t index = 0;
    std::u16string name;
};
struct NameEqual {
    bool operator()(const NameEntry& e, const char16_t* name) const;
};

struct NameTable {
    THash<NameEntry, NameEqual> table;
    std::vector<NameEntry*> ordered;
    uint32_t totalLength = 0;
    NameTable() { table.HashSetup(&NameEntry::link, 64); }
    ~NameTable();
    uint32_t Index(const std::u16string& name);
};

struct Context {
    ModelGeomData* out = nullptr;
    ModelAnimData* base = nullptr;
    const HGrTexture* slotTextures = nullptr;
    THash<MaterialGroup, GroupMatch> groupTable;
    std::vector<MaterialGroup*> groups;
    NameTable textures, materialNames;
    int32_t slotTexture[6] = {-1, -1, -1, -1, -1, -1};
    bool slotUsed[6] = {};
    uint32_t slotsUsed = 0;
    uint32_t plainGroups = 0, plainStages = 0, fileGroups = 0, fileTexRefs = 0, constants = 0, paramCount = 0;
    THash<SeamVertex, SeamEqual> seams;
    std::vector<BoneInfo> bones;
    std::vector<LinkEntry> links;
    Context() {
        groupTable.HashSetup(&MaterialGroup::link, 64);
        seams.HashSetup(&SeamVertex::link, 64);
    }
    ~Context();
};

// The process-wide pools (game thread only).
TypedPool<GroupData>& GroupPool();
TypedPool<CopyVertex>& CopyPool();
TypedPool<SeamVertex>& SeamPool();
TypedPool<SeamGroup>& SeamGroupPool();
TypedPool<SeamCopyCmd>& SeamCommandPool();

inline uint32_t Rol3(uint32_t v) { return v << 3 | v >> 29; }

// Part gathering, names and materials (mdlcombgroups.cpp). A part that breaks an
// invariant of part files is refused whole: null when it may join, else why not.
const char* CheckPart(const ModelGeomData* part, uint32_t boneCount);
void GatherPart(Context* c, const ModelGeomData* part, uint32_t flagWord);
void NumberMaterials(Context* c);
void WriteMaterials(Context* c);
void WriteNames(Context* c);

// Vertex stage (mdlcombvert.cpp).
GroupData* FindGroupData(MaterialGroup* g, uint32_t n, const uint32_t* bones);
void CollectBoneGroups(Context* c);
void CopyVertices(Context* c);
void SeamBones(Context* c);
bool NumberGroups(MaterialGroup* g);
void WriteVertices(Context* c);
void RemapIndices(Context* c);
void CreateGeosets(Context* c);

// Every step but the pools' emptying.
void CombineAll(ModelGeomData* combined, uint32_t count, const ModelGeomData* const parts[], ModelAnimData* base,
                const HGrTexture slotTextures[6], uint32_t results[]);

// Skeleton, links and tracks (mdlcombskel.cpp).
void GatherLinks(Context* c);
void CompactSkeleton(Context* c);
void FilterSecondaryTracks(Context* c);

}  // namespace MdlCombine
