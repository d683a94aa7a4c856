// The table of 44 engine services a back end receives with CreateDevice (12) and
// copies. Entries that name engine objects take ids and check them. Game thread only.
#pragma once
#include <cstdint>

struct GrMatrix;
struct GrStageRecord;
struct Vec3;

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
    // Dynasets by id of type 2: vertex format, index count (0 unindexed), vertex count.
    uint32_t (*DdiDynasetFvf)(uint32_t id);                                       // 10
    uint32_t (*DdiDynasetIndexCount)(uint32_t id);                                // 11
    uint32_t (*DdiDynasetVertexCount)(uint32_t id);                               // 12
    // The dynaset writes its geometry for the view record (id type 3).
    void (*DdiDynasetFill)(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                           uint16_t* indices, uint32_t id, uint32_t viewId, const GrMatrix* matrices,
                           uint32_t* transformed, uint32_t drawFlags);            // 13
    // One distance per vertex, to planes[index] (4 floats each) or planes[0] without an index.
    void (*GrFvfPlaneDistances)(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                                const float* planes);                             // 14
    void (*DdiConvertFvf)(void* dst, uint32_t dstFvf, const void* src, uint32_t srcFvf, uint32_t count,
                          const GrMatrix* matrices);                              // 15
    // A geoset (id type 4) and its vertex block (id type 5).
    void (*DdiGetGeosetIndices)(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                                uint32_t* vertexCount);                           // 16
    void (*DdiGetGeosetVertices)(uint32_t verticesId, uint32_t* vertexCount, const uint8_t** bytes,
                                 uint32_t* format);                               // 17
    void (*DdiMarkResident)(uint32_t deviceId, uint32_t type, uint32_t id);      // 18
    uint32_t (*DdiGetModel)(uint32_t modelId);                                    // 19, the debug id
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
    // Models by id (type 6); results stay valid until the same entry is called again.
    // One depth row per group of the part for the view record.
    void (*DdiGetDepthPlanes)(uint32_t viewId, uint32_t modelId, uint32_t part,
                              const float (**rows)[4]);                           // 39
    void (*DdiGetPartMatrices)(uint32_t modelId, uint32_t part, const GrMatrix** matrices);  // 40
    // The part's group matrices in device (row-vector 4 x 4) form.
    void (*DdiGetPartTransforms)(uint32_t modelId, uint32_t part, uint32_t* count,
                                 const float (**matrices)[16]);                   // 41
    // Per stage with a code other than 0xFFFFFFFF; the other entries are left alone.
    void (*DdiGetBumpMatrices)(uint32_t modelId, uint32_t n, const uint32_t* codes, float (*rows)[4]);  // 42
    void (*DdiGetTextureMatrices)(uint32_t modelId, uint32_t n, const uint32_t* codes, const uint32_t* full,
                                  float (*matrices)[16]);                         // 43
};
static_assert(sizeof(DdiCallbacks) == 44 * sizeof(void*));
