// Stage programs of the Direct3D 9 back end: one material pass's stage records (the
// engine's texture-stage description, the last record the frame-buffer blend) turned
// into program words: a header the draw code reads, then a texture-stage and a
// sampler block per stage and the pass's render-state block. The engine op table
// is shared by texture stages and frame-buffer blending. Pure; game thread only.
#pragma once
#include <cstdint>
#include <vector>

struct GrStageRecord;

constexpr uint32_t Dx9EngineOpCount = 24;
constexpr uint32_t Dx9EngineOpKeep = 16;  // as an alpha op: alpha left as it is
constexpr int64_t Dx9FogNoOverride = -1;

struct Dx9EngineOp {
    uint32_t stageOp;  // 0: no fixed-function stage form
    bool swapped;
    uint32_t complement;
    uint32_t srcBlend, destBlend;
    bool alphaTest;
    int64_t fogColour;  // Dx9FogNoOverride: the fog colour set by the engine
};
extern const Dx9EngineOp Dx9EngineOps[Dx9EngineOpCount];

// What the build reads of the device.
struct Dx9StageEnv {
    uint32_t compat = 0;             // DxCompatFlags (0x400: no BUMPENVMAP)
    uint32_t caps = 0;               // GrCapFlags: anisotropy and linear mip filtering
    uint32_t anisotropySetting = 0;  // device value 12
    uint32_t trilinearSetting = 0;   // device value 14
    // Direct3D 8 form: sampling as texture-stage states in the stage block, values from
    // the highest state down, no anisotropy setting, its alpha-test and wireframe rules.
    bool api8 = false;
};

// Word offsets of the pass header for n records.
struct Dx9StageLayout {
    uint32_t n;
    uint32_t BlendOp() const { return 0; }
    uint32_t PassFlags() const { return 1; }
    uint32_t KeyFlags() const { return 2; }
    uint32_t Codes() const { return 3; }
    uint32_t Textures() const { return 3 + n; }
    uint32_t Transforms() const { return 3 + 2 * n; }
    uint32_t Blocks() const { return 3 + 3 * n; }
};

// The texture-coordinate code the vertex-shader generator reads for one record.
uint32_t Dx9StageTexCoordCode(const GrStageRecord& r);

// The state blocks of one pass (n >= 2 records) appended to `words`: per texture stage
// its texture-stage block (Direct3D 9: then its sampler block), then the render-state
// block. Direct3D 8 puts each textured stage's coordinate index and transform flags
// (`tci`, `ttf`; null: own number and 0) into its stage block, and a wireframe pass's
// number into ZBIAS. False, with `words` as it was, when a stage has no form here.
bool Dx9StageBuildBlocks(const Dx9StageEnv& env, const GrStageRecord* records, uint32_t n, uint32_t materialFlags,
                         uint32_t pass, const uint32_t* tci, const uint32_t* ttf, std::vector<uint32_t>* words);

// Appends one pass (n >= 2 records) to `words`; false, with `words` as it was, when
// the pass has no fixed-function form here.
bool Dx9StageBuildPass(const Dx9StageEnv& env, const GrStageRecord* records, uint32_t n, uint32_t materialFlags,
                       bool firstPass, std::vector<uint32_t>* words);
