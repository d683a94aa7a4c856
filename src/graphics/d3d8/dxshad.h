// The Direct3D 8 back end's material passes: per material, the passes compiled from
// the engine's stage records into program words (a header the draw code reads, one
// texture-stage block per stage, the render-state block), each pass fitted to what
// the device validates; applying a pass sets its states, its pixel program and the
// fog colour of its blend. PrepareMaterial (command 32) compiles ahead of drawing.
// Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/d3d8/dxshadasm.h"

struct DxDevice;
struct GrStageRecord;

constexpr uint32_t DxMaxPasses = 8;
constexpr uint32_t DxMaxRecords = 8;

// Word offsets of a pass's header for n records (the blend record included). After
// the texture-transform indexes come the stage flags (word 3 of each record), which
// the draw code reads for projected and bump stages.
struct DxPassLayout {
    uint32_t n;
    uint32_t BlendOp() const { return 0; }
    uint32_t PixelProgram() const { return 1; }
    uint32_t VertexProgram() const { return 2; }
    uint32_t PassFlags() const { return 3; }
    uint32_t CoordIndexes() const { return 4; }
    uint32_t TransformFlags() const { return 4 + n; }
    uint32_t Textures() const { return 4 + 2 * n; }
    uint32_t ArgFlags() const { return 4 + 3 * n; }
    uint32_t Transforms() const { return 4 + 4 * n; }
    uint32_t StageFlags() const { return 4 + 5 * n; }
    uint32_t Blocks() const { return 4 + 6 * n; }
};

// What the device gives a pass build.
struct DxPassEnv {
    uint32_t compat = 0;  // DxCompatFlags (Direct3D 8 numbering)
    uint32_t caps = 0;    // GrCapFlags
    uint32_t trilinearSetting = 0;
};

// Appends one pass (n >= 2 records) in the layout above; false, `words` as it was,
// when a stage has no fixed-function form here. A generated coordinate source other
// than -1, -2 or -3 is fatal.
bool DxPassBuild(const DxPassEnv& env, const GrStageRecord* records, uint32_t n, uint32_t materialFlags,
                 uint32_t pass, std::vector<uint32_t>* words);

// What applying a pass hands the draw code. Entry 0 of the per-stage lists leads and
// is not a texture stage; entries 1 to entries - 1 are texture stages 0 up.
struct DxPassOut {
    uint32_t entries = 0;
    uint32_t textures[DxMaxRecords + 1] = {};    // texture index, -1 none
    uint32_t argFlags[DxMaxRecords + 1] = {};
    uint32_t transforms[DxMaxRecords + 1] = {};  // texture-transform index, -1 none
    uint32_t stageFlags[DxMaxRecords + 1] = {};
    uint32_t coordIndexes[7] = {};  // the vertex-shader key's codes (own number where missing)
    uint32_t transformFlags[7] = {};
    uint32_t passFlags = 0;  // 0x800 only
    int32_t vertexProgram = -1;
    int32_t pixelProgram = -1;
    bool last = false;
    const std::vector<DxShadConst>* pixelConstants = nullptr;
};

// Applies pass `pass` (compiling the material's passes first when it has none); with
// `vertexShader` (or a pass naming a vertex program) the coordinate states are left to
// the shader. False when the material has no passes (a failed compile destroys its
// record) or the pass cannot be applied on this device.
bool DxShadApplyPass(DxDevice* dev, uint32_t materialId, uint32_t pass, bool vertexShader, DxPassOut* out);
// Command 32: 4 without device, 2 while lost, 0 when the material has passes, else 7.
uint32_t DxPrepareMaterial(DxDevice* dev, uint32_t materialId);
// ReleaseResource of a material: its record goes.
void DxShadReleaseMaterial(DxDevice* dev, uint32_t materialId);
// Every record of the device goes.
void DxShadReleaseMaterials(DxDevice* dev);
uint32_t DxShadPassCount(const DxDevice* dev, uint32_t materialId);
// The compiled words of a material (empty without a record).
const std::vector<uint32_t>& DxShadProgramWords(const DxDevice* dev, uint32_t materialId);
