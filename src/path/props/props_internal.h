// The records of the props component, shared by its source files and tests.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/containers/pool.h"
#include "base/core/str.h"
#include "base/geom/partition.h"
#include "path/props/props.h"

struct PropModelFile {
    virtual ~PropModelFile();
    char16_t* name = nullptr;  // owned
    float radius = 0, top = 0, bottom = 0;  // bound record 0, unscaled
    uint32_t flags = 0;  // PropFileBounds, PropFileClass40
    THashLink<PropModelFile> link;
};
constexpr uint32_t PropFileBounds = 1u << 0;
constexpr uint32_t PropFileClass40 = 1u << 1;

// Case-blind whole-name comparison of the model-file tables.
struct PropNameEqual {
    template <class T>
    bool operator()(const T& node, const char16_t* name) const {
        return StrCmpIN(node.name, name, StrNoLimit) == 0;
    }
};

struct PropKeyNode {
    uint32_t key;
    uint32_t prop;
    THashLink<PropKeyNode> link;
};
struct PropKeyEqual {
    bool operator()(const PropKeyNode& node, uint32_t key) const { return node.key == key; }
};

struct PropColorAdjust {
    uint32_t check;  // XOR of the five values' words
    float values[5];
};

struct PropTextureHook {
    uint32_t key;
    PrTextureHookFn callback;
};

struct PropPoint {
    float x, y;
};

namespace IProps {
struct Prop {
    uint16_t color = 0;
    uint16_t hook = 0;
    PartitionEntry tag;
    uint32_t index = 0;
    Vec3 position{}, forward{}, up{};
    float scale = 1;
    PropModelFile* file = nullptr;
    HModel model = nullptr;
    uint32_t viewStamp = 0;
    uint32_t renderPass = 0;
    uint32_t drawStart = 0, drawCount = 0;
    uint32_t sequenceId = 0, sequenceFlags = 0;
    uint32_t flags = 0;
    float opacity = 1.0f;
    float fadeTimer = 1.5f;
    uint32_t pathPointCount = 0, firstPathPoint = 0;
    PropKeyNode* keyNode = nullptr;
    char16_t* textureName = nullptr;  // owned
};
}  // namespace IProps

struct PropsComponent {
    TArray<PropKeyNode> keyNodes;
    THash<PropKeyNode, PropKeyEqual> keys;
    THash<PropModelFile, PropNameEqual> files;
    TArray<PropColorAdjust> colors{10};
    TArray<PropTextureHook> hooks{32};
    float distance = 0;
    Vec3 eye{}, toTarget{}, direction{0, 1, 0};
    TArray<PropPoint> pathPoints{32};
    float maxViewDistance = 0;
    uint32_t frozen = 0;
    uint32_t displayMode = 6;
    TArray<IProps::Prop*> alwaysVisible{64};
    Partition partition;
    TArray<IProps::Prop*> props{64};
    Pool pool;
    TArray<HGrModel> drawList{64};
    TArray<IProps::Prop*> shadowList{64};
    uint32_t renderPass = 1;
    TArray<IProps::Prop*> visibleList{64};
    TArray<PathSourcePoint> sourcePoints{10};
    TArray<uint16_t> planeOwners{128};
    TArray<PropPoint> portalLines{32};
    HGrTexture postProcTexture = nullptr;
};

// The placement record of the Bloated data (48 bytes, packed).
constexpr uint32_t kPropPlacementSize = 48;
struct PropPlacementView {
    uint16_t modelFile;
    Vec3 position, up, forward;
    float scale, radius;
    uint8_t flags, pointCount;
};
PropPlacementView PrReadPlacement(const uint8_t* bytes);

// The dependency list's index: the start of each name, in characters.
void PrDepsIndex(const char16_t* deps, TArray<uint32_t>* index);

// Creates prop `index` from a placement and files it in the partition or the
// always-visible list; the caller appends it to the prop array.
IProps::Prop* PrPropCreate(PropsComponent* props, uint32_t index, const char16_t* modelFile,
                           const PropPlacementView& placement);
// The key sub-chunk's entries {u16 key, u16 prop}; false when one names no prop.
bool PrAddKeys(PropsComponent* props, const uint8_t* entries, uint32_t count);
PropModelFile* PrModelFileGet(PropsComponent* props, const char16_t* name);
void PrPropBuildModel(PropsComponent* props, IProps::Prop* prop);
void PrApplyColor(PropsComponent* props, IProps::Prop* prop);
void PrApplyTextureHook(PropsComponent* props, IProps::Prop* prop);
void PrPlace(PropsComponent* props, IProps::Prop* prop, float radius);
const PrHostOps& PrHost();
// The view-range multiplier in force.
uint32_t PrViewRangeMultiplier();
