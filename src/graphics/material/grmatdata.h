// Material data: the chunked bytes ("AMAT", version 4) that models, maps and files
// carry for a material: a header chunk, the stage entries and shader data of the
// back ends. The bytes come from outside: every chunk and table is checked against
// the data's end once, when the bytes arrive, and one that runs past it counts as
// absent (logged at level 2 with the operation). Data given in memory is interned
// by content; data of a file starts empty and is filled when the file is read.
// Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/hash.h"
#include "base/time/handle.h"

constexpr uint32_t GrMatDataSignature = 0x54414D41;  // "AMAT"
constexpr uint32_t GrMatDataVersion = 4;
constexpr uint32_t GrMatChunkHeader = 0x544D5247;  // "GRMT"
constexpr uint32_t GrMatChunkStages = 0x4E535247;  // "GRSN"
constexpr uint32_t GrMatChunkShader = 0x53395844;  // "DX9S", the Direct3D 9 back end's own
constexpr uint32_t GrMatChunkHeaderBytes = 8;      // id and payload size

// The header chunk's payload (24 bytes, little-endian).
struct GrMatHeader {
    uint8_t texArrayRange;      // texture-coordinate sets used, 0..8
    uint8_t textureCount;       // textures expected
    uint8_t texTransformRange;  // texture transforms used, 0..8
    uint8_t sortCode;           // 0..11
    uint16_t flags;             // file bits
    uint16_t cubeMask;          // bit i: texture i must be a cube texture
    uint32_t textureMasks[4];   // by level
};
static_assert(sizeof(GrMatHeader) == 24);

// The stage chunk's payload: entry count, then five table offsets, each counted from
// its own field: ops, texArrays, texTransforms, stage flags, texture indices.
constexpr uint32_t GrMatStagesFixedBytes = 24;

struct GrMaterialFile;

class GrMaterialData final : public RefObject {
public:
    std::vector<uint8_t> bytes;
    uint32_t textureMasks[4] = {};  // zero until a material resolves against the header
    GrMaterialFile* file = nullptr;  // null for data given in memory
    THashLink<GrMaterialData> hashLink;

    // Read from the bytes when they are set. Stage entries are converted to engine
    // numbering, except the texture transforms (the file's values).
    bool hasHeader = false;
    GrMatHeader header{};
    bool hasStages = false;
    std::vector<uint32_t> ops, stageFlags;
    std::vector<int32_t> texArrays, texTransforms, textures;

    GrMaterialData() = default;
    void SetBytes(const void* data, uint32_t size, const char* operation);
    // The first whole chunk with this id, its 8-byte header included; null without one.
    const uint8_t* FindChunk(uint32_t id, uint32_t* payloadSize) const;

private:
    friend GrMaterialData* GrMaterialDataIntern(const void* data, uint32_t size);
    ~GrMaterialData() override;
    uint32_t chunkEnd_ = 0;  // chunks lie whole in [8, chunkEnd_)
    bool interned_ = false;
};

// The data object with these bytes (given in memory); the caller takes a reference.
GrMaterialData* GrMaterialDataIntern(const void* data, uint32_t size);

// The file format's numbering, as the engine reads it.
uint32_t GrMatSortOrderFromCode(uint32_t code);
uint32_t GrMatOpFromFile(uint32_t fileOp);
int32_t GrMatTexArrayFromFile(int32_t fileValue);
uint32_t GrMatStageFlagsFromFile(uint32_t fileFlags);
// The description flags a header's file bits add.
uint32_t GrMatDescFlagsFromFile(uint32_t headerFlags);
