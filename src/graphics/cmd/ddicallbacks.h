// The table of 44 engine services a back end receives with CreateDevice (12) and
// copies. Entries that name engine objects take ids and check them. Entries whose
// engine module has not landed yet are null and typed as DdiEntryUnfilled; the
// module that fills one gives it its signature. Game thread only.
#pragma once
#include <cstdint>

struct GrMatrix;
struct GrStageRecord;
struct Vec3;

using DdiEntryUnfilled = void (*)();

struct DdiCallbacks {
    // The texture ids of a material's texture list (id type 0).
    void (*DdiGetTextureSet)(uint32_t listId, uint32_t* count, const uint32_t** ids);  // 0
    void (*DdiDebugHook)(uint32_t deviceId);                                     // 1
    void (*DdiGetConstantTable)(uint32_t deviceId, uint32_t* count, const float** values);  // 2
    uint32_t (*DdiGetValue)(uint32_t deviceId, uint32_t index, uint32_t* value);  // 3
    uint32_t (*DdiGetBank)(uint32_t deviceId, uint32_t* bank);                    // 4
    void* (*DdiGetParentWindow)(uint32_t deviceId);                               // 5
    const char* (*DdiGetTitle)(uint32_t deviceId);                                // 6
    void (*DdiSetValue)(uint32_t deviceId, uint32_t bank, uint32_t index, uint32_t value, uint32_t markDirty);  // 7
    uint32_t (*DdiSelectBank)(uint32_t deviceId, uint32_t bank, uint32_t markAllDirty);  // 8, the previous bank
    void (*DdiDeviceRestored)(uint32_t deviceId);                                 // 9
    DdiEntryUnfilled DdiDynasetFvf;                                               // 10
    DdiEntryUnfilled DdiDynasetIndexCount;                                        // 11
    DdiEntryUnfilled DdiDynasetVertexCount;                                       // 12
    DdiEntryUnfilled DdiDynasetFill;                                              // 13
    // One distance per vertex, to planes[index] (4 floats each) or planes[0] without an index.
    void (*GrFvfPlaneDistances)(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                                const float* planes);                             // 14
    void (*DdiConvertFvf)(void* dst, uint32_t dstFvf, const void* src, uint32_t srcFvf, uint32_t count,
                          const GrMatrix* matrices);                              // 15
    DdiEntryUnfilled DdiGetGeosetIndices;                                         // 16
    DdiEntryUnfilled DdiGetGeosetVertices;                                        // 17
    void (*DdiMarkResident)(uint32_t deviceId, uint32_t type, uint32_t id);      // 18
    DdiEntryUnfilled DdiGetModel;                                                 // 19
    uint32_t (*GrPerfAddCounter)(uint32_t index, uint32_t amount);                // 20
    void (*DdiGetPerfGraphInfo)(uint32_t graphId, const char16_t** name, uint32_t* seriesCount,
                                char16_t* const** seriesNames, const uint32_t** colours, float range[2],
                                uint32_t* labelCount, char16_t* const** labels, uint32_t* backEndWord);  // 21
    void (*DdiSetPerfGraphValue)(uint32_t graphId, uint32_t value);               // 22
    // recordCounts[passIndex] is the room in `out` on entry; false: the default pass.
    bool (*DdiGetMaterialPass)(uint32_t descId, uint32_t passIndex, uint32_t recordCounts[], GrStageRecord out[],
                               uint32_t* descFlags, bool* lastPass);  // 23
    uint32_t (*GrMatConstRegister)(const char* name, uint32_t registerCount);     // 24
    const char* (*DdiGetMatConst)(uint32_t id);                                   // 25
    // A chunk of a file description's material data (8-byte header included) or null,
    // with the description's flags and the material's texture-transform table.
    const void* (*DdiGetMaterialShaderData)(uint32_t descId, uint32_t chunkId, uint32_t* descFlags,
                                            uint32_t* texTransformCount, const uint32_t** texTransforms);  // 26
    // A pixel (27) or vertex (28) program: its code and constant names (count 0, null without).
    void (*DdiGetMaterialPartA)(uint32_t programId, uint32_t* size, const uint8_t** code, uint32_t* constantCount,
                                const char* const** constantNames);  // 27
    void (*DdiGetMaterialPartB)(uint32_t programId, uint32_t* size, const uint8_t** code, uint32_t* constantCount,
                                const char* const** constantNames);  // 28
    bool (*DdiGetMaterialWord)(uint32_t descId);  // 29: the description reads its stages from a material file
    // Texture entries name a texture id (2D or cube); formats are pixel-format numbers.
    void (*DdiTextureDataDone)(uint32_t id);                                      // 30
    // One level converted into the destination.
    void (*DdiTextureBlt)(uint32_t id, void* dst, uint32_t dstFormat, uint32_t dstPitch, uint32_t level);  // 31
    void (*DdiTextureBltRect)(uint32_t id, void* dst, uint32_t dstFormat, const uint32_t dstPoint[2],
                              const uint32_t dstSize[2], uint32_t dstPitch, const uint32_t srcRect[4],
                              uint32_t levelCount);                               // 32
    void (*DdiTextureCubeBlt)(uint32_t id, uint32_t face, void* dst, uint32_t dstFormat, uint32_t dstPitch,
                              uint32_t level);                                    // 33
    void (*DdiGetTextureInfo)(uint32_t id, uint32_t size[2], uint32_t* levelCount, uint32_t* flags);  // 34
    // The attempt-th acceptable format; 0 (format 23, 0 bits) when none is left.
    uint32_t (*DdiGetTextureLevelFormat)(uint32_t id, uint32_t attempt, uint32_t* format,
                                         uint32_t* bitsPerPixel);                 // 35
    uint32_t (*DdiGetTextureKind)(uint32_t id);                                   // 36, 0 2D, 2 cube
    uint32_t (*DdiTextureExists)(uint32_t id);                                    // 37
    // Row-vector 4 x 4 view and projection of a view record, and its camera position.
    void (*DdiGetViewMatrices)(uint32_t viewId, float outView[16], float outProjection[16],
                               Vec3* outEye);                                     // 38
    DdiEntryUnfilled DdiGetDepthPlanes;                                           // 39
    DdiEntryUnfilled DdiGetPartMatrices;                                          // 40
    DdiEntryUnfilled DdiGetPartTransforms;                                        // 41
    DdiEntryUnfilled DdiGetBumpMatrices;                                          // 42
    DdiEntryUnfilled DdiGetTextureMatrices;                                       // 43
};
static_assert(sizeof(DdiCallbacks) == 44 * sizeof(void*));
