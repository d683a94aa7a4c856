// The Direct3D 9 back end's draw batches: a batch is parsed into draw records whose
// geometry is filled into the buffer manager at once, regrouped by vertex format
// within each sort group, then walked material by material and pass by pass, each
// record drawn with its textures, lights, depth states, shader constants and
// buffers, every state sent only when it changes (the device's draw cache). Also the
// device-lifecycle steps of buffers and textures. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/d3d9/dx9fill.h"

struct Dx9Device;
struct DdiDrawPartCmd;
struct DdiSetStagesCmd;
struct DdiSetTextureSetCmd;

struct Dx9DrawRecord {
    const DdiDrawPartCmd* draw = nullptr;
    const DdiSetTextureSetCmd* textureSet = nullptr;
    const DdiSetStagesCmd* material = nullptr;
    Dx9FillOut fill;
    int32_t next = -1;
    bool vertexShader = false;  // Direct3D 8: the draw wants the vertex-shader path
};

struct Dx9DrawCache {
    float camera[4] = {0, 0, 0, 1};
    const DdiSetTextureSetCmd* boundSet = nullptr;
    uint32_t boundPass = 0;
    uint32_t colourWrite = 0xFFFFFFFFu, textureFactor = 0xFFFFFFFFu;
    bool colourWriteKnown = false, textureFactorKnown = false;
    uint32_t depthBias = 0, depthFunc = 4, depthWrite = 1, depthTest = 1;
    int32_t viewId = -1;
    const DdiDrawPartCmd* draw = nullptr;
    const DdiSetStagesCmd* material = nullptr;
    uint32_t directional = 0, point = 0;
    int32_t directionalSlots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t pointSlots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    float ambient[4] = {};
    // A fresh or reset device has fog off and multisampling on: the first fogged draw
    // must turn fog on.
    uint32_t drawBits = 0x100;
    uint32_t ambientColour = 0;
    bool ambientKnown = false;
    float projection[16] = {}, view[16] = {}, viewProj[16] = {};
    int32_t registers[54];
    uint32_t drawCalls = 0, passZeroSets = 0, allSets = 0;
};

// Command 21 (header included, `bytes` long): a DdiResult.
uint32_t Dx9DrawBatch(Dx9Device* dev, const uint8_t* batch, uint32_t bytes);

// What a back end does in the shared parse and walk of a batch: the record's wish for
// the vertex-shader path (set after its fill), whether a record of the current
// material is drawn with the pass in force, the pass applied for a run's first record
// (false: the material has no passes; *last set), a record drawn, and the batch's end
// beyond the shared steps.
class Dx9DrawWalker {
public:
    virtual ~Dx9DrawWalker() = default;
    virtual bool Wanted(Dx9Device*, const Dx9DrawRecord&) { return false; }
    virtual bool SamePass(const Dx9DrawRecord&) const { return true; }
    virtual bool ApplyPass(Dx9Device* dev, const Dx9DrawRecord& rec, uint32_t materialId, uint32_t pass,
                           bool* last) = 0;
    virtual void Draw(Dx9Device* dev, const Dx9DrawRecord& rec, uint32_t pass, bool firstOfPass) = 0;
    virtual void End(Dx9Device*) {}
};
uint32_t Dx9DrawBatchWith(Dx9Device* dev, const uint8_t* batch, uint32_t bytes, Dx9DrawWalker& walker);
// The cache back to its initial values (creation and reset).
void Dx9DrawCacheReset(Dx9Device* dev);
Dx9DrawCache* Dx9DrawCacheOf(Dx9Device* dev);

// Light selection over a mask: up to 8 of each type from the highest bit down (no
// directional ones with draw flag 0x1000); the ambient sum over every selected slot.
void Dx9SelectLights(const Dx9Device* dev, uint32_t mask, uint32_t drawFlags, Dx9DrawCache* cache);
// grTime in seconds of a file time (100 ns units): wraps every 28,800 s.
float Dx9TimeSeconds(uint64_t fileTime);
// Row-vector 4 x 4 helpers: out = a x b; the general inverse (all zeros when the
// determinant is at most 1e-8 in size).
void Dx9Mul4(float out[16], const float a[16], const float b[16]);
void Dx9Inverse4(float out[16], const float m[16]);

// Lifecycle steps of the later table: reset/destruction, restore, end of frame.
void Dx9DrawReleaseDefault(Dx9Device* dev);
void Dx9DrawRestore(Dx9Device* dev);
void Dx9DrawEndFrame(Dx9Device* dev, uint32_t frameBufferBytes);
void Dx9DrawDestroyMembers(Dx9Device* dev);

// The vertex-shader binding the draws use (the shader module's by default; null puts
// it back): binds the draw's shader and fills the engine-constant register table.
struct Dx9ConstOverride;
using Dx9VertexShaderBinder = void (*)(Dx9Device* dev, uint32_t materialId, uint32_t pass, uint32_t drawFlags,
                                       uint32_t layoutCode, uint32_t directionalLights, uint32_t pointLights,
                                       const Dx9ConstOverride* overrides, uint32_t overrideCount,
                                       int32_t engineRegisters[54]);
void Dx9DrawSetBinder(Dx9VertexShaderBinder binder);

// Steps both back ends' record drawing shares (dx9drawrec.cpp): the texture set of
// the pass's stages bound and counted; the view's matrices cached (with oblique
// clipping) on a change of view; the colour, fog, multisampling and depth states
// through the cache; material constants of a draw (override, else the engine's
// table; false when neither has one).
void Dx9DrawBindTextureSet(Dx9Device* dev, Dx9DrawCache* cache, const Dx9DrawRecord& rec, uint32_t pass,
                           uint32_t stages, const uint32_t* textures);
// True when the view changed; `clipSpace`: planes follow the view in clip space.
bool Dx9DrawViewMatrices(Dx9Device* dev, Dx9DrawCache* cache, int32_t viewId, bool clipSpace);
// The transposed inverse of the cached view x projection (clip planes into clip space).
void Dx9DrawClipMatrix(const Dx9DrawCache* cache, float out[16]);
void Dx9DrawColourWrites(Dx9Device* dev, Dx9DrawCache* cache, uint32_t writes);
void Dx9DrawTextureFactor(Dx9Device* dev, Dx9DrawCache* cache, uint32_t materialFlags, uint32_t colour);
void Dx9DrawFogBits(Dx9Device* dev, Dx9DrawCache* cache, uint32_t drawFlags);
void Dx9DrawSetState(Dx9Device* dev, uint32_t state, uint32_t value, uint32_t* cached);
bool Dx9DrawMaterialConstant(const Dx9Device* dev, const DdiDrawPartCmd* draw, uint32_t constant, float out[4]);
void Dx9DrawTransposed(const float m[16], float out[16]);

// Draws one record (dx9drawrec.cpp): the pass's output is the walk's.
struct Dx9PassOut;
void Dx9DrawRecordNow(Dx9Device* dev, const Dx9DrawRecord& rec, uint32_t pass, bool firstOfPass,
                      const Dx9PassOut& out);
