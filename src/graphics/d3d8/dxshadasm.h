// The Direct3D 8 back end's vs.1.1 generator and program linker: a vertex shader made
// from a 21-word key (position, skinning, lights, fog, texture coordinates) with every
// engine constant at its fixed register, or a material's vs.1.1 program linked into
// that layout with the engine macros expanded; and ps.1.1 material programs linked to
// eight registers. Each call hands back the (constant id, register) pairs the draw
// must upload, sorted by register. Pure; any thread.
#pragma once
#include <cstdint>
#include <vector>

// The vertex-shader key (Direct3D 8 draw state): 21 words, compared and hashed whole.
struct DxShadKey {
    uint32_t dualLight;
    uint32_t layout;  // vertex code
    uint32_t fogMode;  // 0 linear, 1 haze, 2 none, 3 distance
    uint32_t dirLights;
    uint32_t pointLights;
    uint32_t farPlane;
    uint32_t codes[7];       // texture-coordinate index words
    uint32_t transforms[7];  // texture-transform flag words
    int32_t program;         // material vertex program id, -1 for none
};
static_assert(sizeof(DxShadKey) == 21 * 4);

// Constant ids below 96 are the engine's; 96 + id is material constant id.
constexpr uint32_t DxConstIds = 96;
constexpr uint32_t DxConstFixedRegisters = 75;  // bones from here
constexpr uint32_t DxConstAmbient = 17, DxConstLightDir = 18, DxConstLightDirColour = 26, DxConstPointPos = 34,
                   DxConstPointColour = 42, DxConstTexTrans = 50, DxConstFogColour = 66, DxConstFogParams = 67,
                   DxConstHaze = 68, DxConstCamera = 69, DxConstColour = 70, DxConstZhot = 71, DxConstHalf = 72,
                   DxConstOne = 73, DxConstBoneScale = 74;

// Matrix flags: the engine matrices the draw must load.
enum DxMatrixFlags : uint32_t {
    DxMatCamera = 0x1,
    DxMatView = 0x2,
    DxMatViewProj = 0x4,
    DxMatWorld = 0x8,
    DxMatWorldView = 0x10,
    DxMatWorldViewProj = 0x20,
};

// Device capability: blend indices as four unsigned bytes (else a colour).
constexpr uint32_t DxCapUByte4 = 0x1000000;

struct DxShadConst {
    uint32_t id;
    uint32_t reg;
};

// A material program as its data holds it: the tokens (constant operands carry an
// index into `names`, macro tokens 0xF000-0xF003 are each followed by the mask of the
// temporaries the program uses and, except 0xF001, by the register they write) and the
// names of its constants; `materialId` gives a material constant's id for a name.
struct DxProgram {
    const uint32_t* tokens;
    uint32_t words;
    const char* const* names;
    uint32_t nameCount;
    uint32_t (*materialId)(const char* name);
};

// A constant's id for its name: the engine's fixed id for a name of the table, else
// 96 + materialId(name).
uint32_t DxShadAsmNameToId(const char* name, uint32_t (*materialId)(const char* name));

// The generated shader for `key` (whose program word is not read): matrix flags.
uint32_t DxShadAsmGenerate(uint32_t caps, const DxShadKey& key, bool texCoords, std::vector<uint32_t>* tokens,
                           std::vector<DxShadConst>* constants);
// The material's program linked for `key`: false (logged) when the program is not
// a sound vs.1.1 program of this form; *flags gets the matrix flags.
bool DxShadAsmLinkVertex(uint32_t caps, const DxShadKey& key, bool texCoords, const DxProgram& program,
                         std::vector<uint32_t>* tokens, std::vector<DxShadConst>* constants, uint32_t* flags);
// A ps.1.1 material program linked to registers 0-7: false (logged) as above.
bool DxShadAsmLinkPixel(const DxProgram& program, std::vector<uint32_t>* tokens, std::vector<DxShadConst>* constants);
// Links the key's program when it names one, else generates: false only for a link
// that failed.
bool DxShadAssemble(uint32_t caps, const DxShadKey& key, bool texCoords, const DxProgram* program,
                    std::vector<uint32_t>* tokens, std::vector<DxShadConst>* constants, uint32_t* flags);
