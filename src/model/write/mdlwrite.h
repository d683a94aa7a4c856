// The writer of rebuilt model streams from a description: chunks 4000, 4001 and the
// name lists of stream 2, and the collision chunks of stream 11. Test content, the
// model tool and the benchmarks build their models with it. Pure; any thread.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MdlDescStage {
    uint16_t flags = 0;
    int8_t uvCode = 0;
    uint32_t value = 0;
    uint8_t texOp = 0;
    uint8_t texByte = 0;
    uint8_t slot = 0;
};

struct MdlDescPlainMaterial {
    uint8_t flags = 0, sortOrder = 0;
    uint32_t colorKey = 0;
    uint8_t layerKind = 0;
    std::vector<MdlDescStage> stages;
};

struct MdlDescFileMaterial {
    struct TexRef {
        uint16_t flags;
        uint8_t texByte, slot;
    };
    struct Constant {
        uint32_t flags, track;
        std::string name;
    };
    uint8_t flags = 0, nameIndex = 0;
    uint32_t colorKey = 0;
    std::vector<TexRef> texRefs;
    std::vector<Constant> constants;
    std::vector<std::pair<uint32_t, uint32_t>> params;
};

struct MdlDescGeoset {
    uint16_t material = 0;
    uint32_t code = 0x15;  // model vertex format code
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;  // vertexCount x the code's vertex size
    std::vector<uint16_t> indices, level1, level2;  // empty levels repeat the previous one
    std::vector<uint32_t> runs{1}, palette{0};
    std::vector<uint32_t> seams;  // vertex numbers
    std::vector<std::array<uint32_t, 2>> seamKeys;  // per seam its key words; missing ones 0
};

// Sections kept opaque by the loader are described by their counts only.
struct MdlDescGeometry {
    uint32_t version = 38;
    uint32_t word1 = 0, word2 = 0, classFlags = 0;
    bool slotCodes = false;
    uint32_t lights = 0;
    struct LightAnim {
        uint32_t light, colorKeys, keys1, keys2, keys3;
        float time;  // every key's time, in seconds
    };
    std::vector<LightAnim> lightAnims;
    std::vector<MdlDescPlainMaterial> plainMaterials;
    std::vector<MdlDescFileMaterial> fileMaterials;
    std::vector<uint32_t> cloth;  // byte sizes of cloth records (46 or more)
    bool clothSection = false;
    std::vector<std::pair<uint32_t, uint32_t>> lightning;  // bolts, targets
    bool lightningSection = false;
    std::vector<MdlDescGeoset> geosets;
    std::vector<std::pair<std::vector<uint16_t>, uint32_t>> collisionMeshes;  // indices, vertex count
    // Per collision mesh its vertex positions; missing: vertex v at (v, v % 2, 0).
    std::vector<std::vector<std::array<float, 3>>> collisionPositions;
    std::vector<std::pair<uint32_t, uint32_t>> extraRecords;  // the 0x400 records: Na, Nb
    std::vector<uint32_t> streakBones;
    uint32_t segments = 0;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> visGroups;
    struct Emitter {
        uint32_t bone, material;
        std::vector<uint8_t> stageKeys;
    };
    std::vector<Emitter> emitters;
    std::vector<uint32_t> shapeCodes;
    // The opaque records' bytes; empty: zeros. Each must have the length the counts
    // above give: 28 per light; the cloth records; the lightning, bolt and target
    // records; the streak and segment records; the emitter block.
    std::vector<uint8_t> lightData, clothData, lightningData, streakData, emitterData;
};

struct MdlDescBone {
    float pivot[3] = {0, 0, 0};
    uint32_t flags = 0;
    std::vector<uint32_t> positionTimes, scaleTimes;
    std::vector<std::pair<uint32_t, float>> rotations;  // time, angle about the axis (radians)
    uint8_t rotationAxis = 2;                            // 0 x, 1 y, 2 z
    std::vector<std::array<float, 4>> quaternions;      // when set, the stored rotations instead
    std::vector<std::array<float, 3>> positions, scales;  // per key; missing keys 0 and 1
};

struct MdlDescSequence {
    uint32_t id = 0;
    int32_t start = 0, end = 100000;
    uint8_t fileIndex = 0, firstEvent = 0, endEvent = 0;
    int32_t loopOffset = -1;
    uint32_t dataWord = 0;
};

struct MdlDescAnimation {
    uint32_t version = 38;
    uint32_t flags = 0, modelSignature = 0, visualSignature = 0, fileFlags = 0;
    float impostorDistance = 0.0f, scale = 1.0f;
    uint32_t attachLinkId = 0, skeletonWord = 0;
    struct Bound {
        uint32_t kind;
        float radius, top, bottom;
    };
    std::vector<Bound> bounds;
    uint32_t links = 0;
    std::vector<uint32_t> linkIds;  // per link; missing ones 1, 2, ...
    std::vector<std::array<float, 3>> linkPositions;
    std::vector<MdlDescBone> bones;
    std::vector<uint32_t> visTracks;  // key counts
    std::vector<std::pair<uint32_t, uint8_t>> events;  // time, code
    std::vector<MdlDescSequence> sequences;
    std::vector<uint32_t> deformers;  // bone counts
    std::vector<uint32_t> deformerIds;  // their sequence ids (0 where not given)
    uint32_t soundEvents = 0, keyedSounds = 0;
    std::vector<std::pair<uint16_t, uint16_t>> uvAnims;  // translation keys, scale keys
    std::vector<uint32_t> colorTracks, group2, group3, byteTracks, vec16Tracks;  // key counts
    uint32_t attachEvents = 0;
};

struct MdlDescModel {
    uint8_t type = 2;
    bool hasGeometry = true, hasAnimation = true;
    MdlDescGeometry geometry;
    MdlDescAnimation animation;
    std::vector<std::u16string> texNames, soundNames, animFiles, matNames, attachNames;
};

// Where a section of a chunk ends (the loader's code for it cut short there).
struct MdlSectionEnd {
    uint32_t code;
    uint32_t end;
};

std::vector<uint8_t> MdlWriteGeometry(const MdlDescGeometry& desc, std::vector<MdlSectionEnd>* ends = nullptr);
std::vector<uint8_t> MdlWriteAnimation(const MdlDescAnimation& desc, std::vector<MdlSectionEnd>* ends = nullptr);
std::vector<uint8_t> MdlWriteNameList(const std::vector<std::u16string>& names);
// The rebuilt stream (stream 2) and the collision stream (stream 11) as chunk files.
std::vector<uint8_t> MdlWriteModel(const MdlDescModel& desc);
std::vector<uint8_t> MdlWriteCollision(const MdlDescModel& desc);
// A chunk file of the given chunks, in order.
std::vector<uint8_t> MdlWriteChunkFile(uint8_t type, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks);

// The sample models: one plain material and stage, one triangle, one sequence, one
// key-less bone; and an arm of three bones with rotation keys and one looping sequence.
MdlDescModel MdlSampleMinimal();
MdlDescModel MdlSampleArm();
// A flat grid of (n + 1)^2 vertices with position, normal and one texture set (code
// 0x15) and 2 n^2 triangles, heights from `bump` (0: flat) with a fixed seed.
MdlDescGeoset MdlSampleGrid(uint32_t n, float bump, uint32_t seed);
