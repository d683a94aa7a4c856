// Model files: the streams of a model file id, the chunk ids, and the translations
// the loader applies to stored material, stage and emitter codes (shared with the
// effects file, which stores its stages through the same tables). Pure functions.
#pragma once
#include <cstdint>

enum MdlStream : uint32_t {
    MDL_STREAM_SOURCE = 0,
    MDL_STREAM_UI_IMPOSTOR = 1,
    MDL_STREAM_BLOATED_MODEL = 2,
    MDL_STREAM_COLLISION = 11,
    MDL_STREAM_UI_IMPOSTOR2 = 12,
};

enum MdlChunkId : uint32_t {
    MdlChunkGeomSource = 3000,
    MdlChunkAnimSource = 3001,
    MdlChunkLinesSource = 3002,
    MdlChunkTexNamesSource = 3003,
    MdlChunkSoundNamesSource = 3004,
    MdlChunkAnimFilesSource = 3005,
    MdlChunkOpaqueSource = 3006,
    MdlChunkSurfacesSource = 3007,
    MdlChunkMatNamesSource = 3008,
    MdlChunkAttachNamesSource = 3009,
    MdlChunkGeometry = 4000,
    MdlChunkAnimation = 4001,
    MdlChunkUiImpostor = 4003,
    MdlChunkCollisionLines = 4004,
    MdlChunkTexNames = 4005,
    MdlChunkSoundNames = 4006,
    MdlChunkBounds = 4007,
    MdlChunkAnimFiles = 4008,
    MdlChunkOpaque = 4009,
    MdlChunkUiImpostor2 = 4010,
    MdlChunkSurfaces = 4011,
    MdlChunkCollisionHeader = 4012,
    MdlChunkMatNames = 4013,
    MdlChunkAttachNames = 4014,
};

constexpr uint32_t MdlVersion = 38;
constexpr uint32_t MdlGeomHeaderSize = 84;
constexpr uint32_t MdlAnimHeaderSize = 88;
constexpr uint32_t MdlGeosetHeadSize = 36;
// Container types of model chunk files; type 5 also carries the interface impostor.
constexpr uint8_t MdlFileType = 2;
constexpr uint8_t MdlFileTypeUi = 5;

// Stored texture op 0..12 to the material op; others 0.
uint32_t MdlTranslateTexOp(uint32_t stored);
// Stored sort order (bit 7 ignored) to a GrSortOrder; others 0.
uint32_t MdlTranslateSortOrder(uint32_t stored);
// Stored stage flags to material state bits, with the exclusions applied.
uint32_t MdlTranslateStageFlags(uint32_t stored);
// Whether translated stage flags can build a material: the texture-less bit 0x200000
// needs a blend selector beside it.
bool MdlStageFlagsUsable(uint32_t flags);
// Texture-coordinate sets a stage may name: 0 to this minus one (and the special codes below 0).
constexpr int32_t MdlUvSetCount = 8;
// Stored slot code to the texture slot (6 the model's own texture, 0..5 instance
// slots) with flag 0x20; a stored slot 5 is 6 unless the texture byte names a cube.
uint32_t MdlTranslateSlot(uint32_t stored, uint32_t textureByte);
uint32_t MdlTranslateShape(uint32_t stored);
// A material's flag byte as material flags and sub-flags.
void MdlTranslateMaterialFlags(uint32_t stored, uint32_t* flags, uint32_t* subFlags);

// The one display form of a model file name: a plain path as written, an archive
// id as "%#08x" (at most 11 characters and the terminator).
void MdlDisplayName(const char16_t* name, char16_t out[260]);
