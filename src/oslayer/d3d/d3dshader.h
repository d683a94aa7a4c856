// Shader token streams (vs_1_1, ps_1_1 to ps_1_4, ps_2_0) decoded into a small IR,
// checked against the limits the device reports, and written back as tokens.
// Streams come from data files: every read is bounded, only known opcodes, register
// types and indices pass, and anything else is refused with a reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum D3dShaderRegType : uint8_t {
    D3dRegTemp = 0,
    D3dRegInput = 1,
    D3dRegConst = 2,
    D3dRegAddrOrTexture = 3,  // a0 in vertex programs, t# in pixel programs
    D3dRegRastOut = 4,        // oPos, oFog, oPts
    D3dRegAttrOut = 5,        // oD#
    D3dRegTexCrdOut = 6,      // oT#
    D3dRegColorOut = 8,       // oC#
    D3dRegDepthOut = 9,       // oDepth
    D3dRegSampler = 10,       // s#
};

enum D3dShaderOp : uint16_t {
    D3dOpNop = 0, D3dOpMov = 1, D3dOpAdd = 2, D3dOpSub = 3, D3dOpMad = 4, D3dOpMul = 5,
    D3dOpRcp = 6, D3dOpRsq = 7, D3dOpDp3 = 8, D3dOpDp4 = 9, D3dOpMin = 10, D3dOpMax = 11,
    D3dOpSlt = 12, D3dOpSge = 13, D3dOpExp = 14, D3dOpLog = 15, D3dOpLit = 16, D3dOpDst = 17,
    D3dOpLrp = 18, D3dOpFrc = 19, D3dOpM4x4 = 20, D3dOpM4x3 = 21, D3dOpM3x4 = 22,
    D3dOpM3x3 = 23, D3dOpM3x2 = 24, D3dOpDcl = 31, D3dOpPow = 32, D3dOpCrs = 33,
    D3dOpAbs = 35, D3dOpNrm = 36, D3dOpSinCos = 37, D3dOpTexCoord = 64, D3dOpTexKill = 65,
    D3dOpTex = 66, D3dOpTexBem = 67, D3dOpTexBemL = 68, D3dOpTexReg2Ar = 69,
    D3dOpTexReg2Gb = 70, D3dOpTexM3x2Pad = 71, D3dOpTexM3x2Tex = 72, D3dOpTexM3x3Pad = 73,
    D3dOpTexM3x3Tex = 74, D3dOpTexM3x3Spec = 76, D3dOpTexM3x3VSpec = 77, D3dOpExpP = 78,
    D3dOpLogP = 79, D3dOpCnd = 80, D3dOpDef = 81, D3dOpTexReg2Rgb = 82, D3dOpTexDp3Tex = 83,
    D3dOpTexM3x2Depth = 84, D3dOpTexDp3 = 85, D3dOpTexM3x3 = 86, D3dOpTexDepth = 87,
    D3dOpCmp = 88, D3dOpBem = 89, D3dOpDp2Add = 90, D3dOpPhase = 0xFFFD,
};

// Source modifiers as the token stores them.
enum D3dShaderSrcMod : uint8_t {
    D3dSrcNone = 0, D3dSrcNeg = 1, D3dSrcBias = 2, D3dSrcBiasNeg = 3, D3dSrcSign = 4,
    D3dSrcSignNeg = 5, D3dSrcComp = 6, D3dSrcX2 = 7, D3dSrcX2Neg = 8, D3dSrcDz = 9,
    D3dSrcDw = 10,
};

constexpr uint8_t D3dDstSaturate = 1;
constexpr uint8_t D3dDstPartial = 2;

struct D3dShaderDst {
    uint8_t type = 0;
    uint16_t index = 0;
    uint8_t mask = 0xF;      // bit 0 x .. bit 3 w
    uint8_t modifiers = 0;   // D3dDstSaturate | D3dDstPartial
    int8_t shift = 0;        // ps_1_x result scale: 1 x2, 2 x4, 3 x8, -1 d2, -2 d4, -3 d8
};

struct D3dShaderSrc {
    uint8_t type = 0;
    uint16_t index = 0;
    uint8_t swizzle = 0xE4;  // two bits per component, x first
    uint8_t modifier = D3dSrcNone;
    bool relative = false;   // c[a0.x + index] (vertex constants only)
};

struct D3dShaderInstr {
    uint16_t opcode = 0;
    uint8_t control = 0;     // ps_2_0 texld: 1 projected, 2 biased
    bool coissue = false;    // ps_1_x: runs beside the previous instruction
    bool hasDst = false;
    uint8_t srcCount = 0;
    D3dShaderDst dst;
    D3dShaderSrc src[3];
    uint8_t usage = 0;       // dcl: vertex input usage
    uint8_t usageIndex = 0;
    uint8_t samplerType = 0; // dcl of a sampler: 2 2d, 3 cube, 4 volume
    float def[4] = {};       // def: the constant's value
};

struct D3dShaderProgram {
    bool pixel = false;
    uint8_t major = 0;
    uint8_t minor = 0;
    std::vector<D3dShaderInstr> code;
    uint32_t slots = 0;       // instruction slots (vertex) or arithmetic slots (pixel)
    uint32_t texSlots = 0;    // pixel texture-address slots
    uint32_t tempCount = 0;   // highest temporary used + 1
};

// Most words a stream may have; longer streams are refused before reading.
constexpr uint32_t D3dShaderMaxWords = 1u << 16;

// Decodes a token stream of wordCount words into *out. With validate, the limits of the
// version are enforced as well (vs_1_1: 128 slots, 12 temporaries, 256 constants).
// Returns false with *error saying why when the stream is refused.
bool D3dShaderDecode(const uint32_t* tokens, uint32_t wordCount, bool validate, D3dShaderProgram* out,
                     std::string* error);

// The check a device makes on CreateVertexShader/CreatePixelShader: the stream must
// decode as the wanted kind (and pass the limits with validate) and translate. A refusal is logged at
// level 2 with the operation's name and answers an invalid call; acceptance answers ok.
int32_t D3dShaderCheckCreate(const uint32_t* tokens, uint32_t wordCount, bool pixel, bool validate,
                             const char* operation, D3dShaderProgram* out);

// Writes a decoded program back as tokens (version first, end token last).
std::vector<uint32_t> D3dShaderEncode(const D3dShaderProgram& program);

// Token streams as assembler text and back (one instruction a line, full masks omitted).
bool D3dShaderDisassemble(const uint32_t* tokens, uint32_t wordCount, std::string* text, std::string* error);
std::string D3dShaderDisassemble(const D3dShaderProgram& program);
// Assembles text into tokens; on failure *error names the line and what is wrong.
bool D3dShaderAssemble(const std::string& text, std::vector<uint32_t>* tokens, std::string* error);

// The opcode's name for the program's version ("" when the version does not have it).
const char* D3dShaderOpName(const D3dShaderProgram& program, uint16_t opcode);

// What a translation to GLSL is made for beside the program itself.
struct D3dShaderGlslOptions {
    // Vertex programs: the attribute location of an input declared with (usage, usage
    // index), -1 when nothing feeds it (it reads (0, 0, 0, 1)). Null: inputs bind by
    // register number (streams whose declaration lives outside the program).
    int (*inputLocation)(uint8_t usage, uint8_t usageIndex) = nullptr;
    // Pixel programs: per stage 0 no texture, 2 a 2D texture, 3 a cube texture bound;
    // bit s of projected: stage s divides its coordinates by w (ps_1_x tex).
    uint8_t samplerKind[8] = {};
    uint8_t projected = 0;
    // Pixel programs: GLSL run on `vec4 cur` (the program's colour) before it is written.
    std::string epilogue;
};

// GLSL 330 of a decoded program. Vertex programs read uVsC[256] (uniform block
// VsConstants, std140), uniforms uViewport
// (x, y, width, height) and uDepthBias and write the fixed varyings vColor0, vColor1,
// vTex[8] and vFog, so any of them links with any pixel program or the stage combiner.
// Pixel programs read those varyings, uPsC[8 or 32], uTex0..uTex7, uBump[8] and
// uBumpLum[8], and write oColor. False with *error for what the layer cannot run.
bool D3dShaderTranslate(const D3dShaderProgram& program, const D3dShaderGlslOptions& options, std::string* glsl,
                        std::string* error);
