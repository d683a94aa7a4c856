/*
 * Links a material's tokenised vs.1.1 or ps.1.1 program into shader tokens that can stand alone.
 * Link walks the stream once: it copies instructions, gives each constant operand a register from
 * the shared Builder and hands macro opcodes to a callback. The vertex path uses that same Builder
 * for the skinning prologue and the macro expansions, so one constant list serves all the parts.
 * DxShadAssemble chooses between a linked program and a generated shader by the key.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d8/dxshadasm_internal.h"

namespace {

struct Name {
    const char* name;
    uint32_t id;
};
// The named engine constants, sorted by name for the binary search.
constexpr Name kLinkNames[] = {
    {"grCamera", 69},           {"grConstColor", 70},      {"grFogColor", 66},        {"grFogParams", 67},
    {"grHalf", 72},             {"grLightAmbient", 17},    {"grLightDir0", 18},       {"grLightDirDiffuse0", 26},
    {"grOne", 73},              {"grTexTrans0T0", 50},     {"grTexTrans0T1", 51},     {"grTexTrans0T2", 52},
    {"grTexTrans0T3", 53},      {"grTexTrans1T0", 54},     {"grTexTrans1T1", 55},     {"grTexTrans1T2", 56},
    {"grTexTrans1T3", 57},      {"grTexTrans2T0", 58},     {"grTexTrans2T1", 59},     {"grTexTrans2T2", 60},
    {"grTexTrans2T3", 61},      {"grTexTrans3T0", 62},     {"grTexTrans3T1", 63},     {"grTexTrans3T2", 64},
    {"grTexTrans3T3", 65},      {"grViewProjT0", 13},      {"grViewProjT1", 14},      {"grViewProjT2", 15},
    {"grViewProjT3", 16},       {"grViewT0", 7},           {"grViewT1", 8},           {"grViewT2", 9},
    {"grWorldT0", 4},           {"grWorldT1", 5},          {"grWorldT2", 6},          {"grWorldViewProjT0", 0},
    {"grWorldViewProjT1", 1},   {"grWorldViewProjT2", 2},  {"grWorldViewProjT3", 3},  {"grWorldViewT0", 10},
    {"grWorldViewT1", 11},      {"grWorldViewT2", 12},     {"grZhot", 71},
};
// The comparison is strict, so a duplicate name stops the build just as a misplaced one does. A
// new entry has to go in at its sorted place, whatever its id.
constexpr bool LinkNamesSorted() {
    for (size_t i = 1; i < std::size(kLinkNames); ++i)
        if (std::string_view(kLinkNames[i - 1].name) >= std::string_view(kLinkNames[i].name)) return false;
    return true;
}
static_assert(LinkNamesSorted());

constexpr uint32_t kVs11 = 0xFFFE0101u, kPs11 = 0xFFFF0101u, kEnd = 0x0000FFFFu;
constexpr int kProgramTemps = 20;
constexpr uint32_t kComment = 0xFFFE, kDef = 81;
// These four must stay consecutive: Link recognises a macro by a range test from the fog opcode to
// the normal opcode.
constexpr uint32_t kMacroFog = 0xF000, kMacroTexCoords = 0xF001, kMacroPosition = 0xF002, kMacroNormal = 0xF003;

// The type is split in a parameter token: bits 28-30 give its low three bits and bits 11-12 its
// high two. 0xC0000800 gives 4 from the top and 8 from the middle, so type 12.
uint8_t RegType(uint32_t token) { return uint8_t(((token >> 28) & 7) | ((token >> 8) & 0x18)); }

// Token-level link of a material program: constant operands renamed to registers,
// macros expanded by `expand`; false (logged with `operation`) for a malformed stream.
template <class Expand>
bool Link(const char* operation, uint32_t version, const DxProgram& program, dxasm::Builder* b,
          std::vector<uint32_t>* out, Expand expand) {
    const uint32_t* t = program.tokens;
    const uint32_t words = program.words;
    // The whole version token must match, so a pixel program given to the vertex link stops here,
    // before the output is touched.
    if (!t || words == 0 || t[0] != version) {
        LogPrintfA(2, "%s: not a %s program", operation, version == kVs11 ? "vs.1.1" : "ps.1.1");
        return false;
    }
    // Registers already handed out in this link, by name index; -1 means none yet. A constant used
    // by several instructions is therefore resolved once and keeps one register.
    std::vector<int32_t> regOfName(program.nameCount, -1);
    out->assign(1, version);
    uint32_t i = 1;
    while (i < words) {
        const uint32_t op = t[i] & 0xFFFF;
        // The end token is compared as a whole word. Anything after it is ignored, and reaching it
        // is the one way to succeed.
        if (t[i] == kEnd) {
            out->push_back(kEnd);
            return true;
        }
        if (op == kComment) {
            // The length sits in bits 16-30 and does not count the comment token: 0x0003FFFE is
            // followed by 3 words, so 4 are copied. Copying them unread keeps comment data from
            // being taken for instructions. As i < words, the subtraction below cannot wrap.
            const uint32_t len = (t[i] >> 16) & 0x7FFF;
            if (len > words - i - 1) break;
            out->insert(out->end(), t + i, t + i + 1 + len);
            i += 1 + len;
            continue;
        }
        if (op >= kMacroFog && op <= kMacroNormal) {
            // Words taken by the macro, its opcode included: texture coordinates carry a mask
            // only, the others a mask and a destination register.
            const uint32_t need = op == kMacroTexCoords ? 2 : 3;
            if (words - i < need) break;
            if (!expand(op, t[i + 1], need == 3 ? t[i + 2] : 0u, out)) {
                LogPrintfA(2, "%s: macro 0x%x refused", operation, op);
                return false;
            }
            i += need;
            continue;
        }
        out->push_back(t[i++]);
        if (op == kDef) {
            // A def is one destination and four raw floats. They are copied unread because a
            // negative float has bit 31 set and would pass for an operand below; the destination
            // register is thus not renamed either.
            if (words - i < 5) break;
            out->insert(out->end(), t + i, t + i + 5);
            i += 5;
            continue;
        }
        // Parameter tokens have bit 31 set and instruction tokens do not, so operands end at the
        // first word without it and no table of operand counts is needed.
        for (; i < words && (t[i] & 0x80000000u); ++i) {
            uint32_t token = t[i];
            if (RegType(token) == D3dRegConst) {
                // In the incoming stream the low 13 bits of a constant operand index the program's
                // name list; they are not yet a register number.
                const uint32_t index = token & 0x1FFF;
                if (index >= program.nameCount) {
                    LogPrintfA(2, "%s: constant %u of %u names", operation, index, program.nameCount);
                    return false;
                }
                uint32_t reg = 0;
                if (regOfName[index] < 0) {
                    if (!b->TryReg(DxShadAsmNameToId(program.names[index], program.materialId), &reg)) {
                        LogPrintfA(2, "%s: more constants than registers", operation);
                        return false;
                    }
                    regOfName[index] = int32_t(reg);
                }
                // Only the number is replaced; type, swizzle, write mask and modifiers stay. If
                // name 2 was given register 9, 0xA0E40002 becomes 0xA0E40009.
                token = (token & ~0x1FFFu) | uint32_t(regOfName[index]);
            }
            out->push_back(token);
        }
    }
    LogPrintfA(2, "%s: program ends without its end token", operation);
    return false;
}

}  // namespace

// A "gr" name found in the table gives its fixed id, so "grFogColor" gives 66. Any other name, an
// unlisted "gr" one included, becomes a material id offset by DxConstIds; without a callback that
// id is DxConstIds itself.
uint32_t DxShadAsmNameToId(const char* name, uint32_t (*materialId)(const char* name)) {
    if (name[0] == 'g' && name[1] == 'r') {
        const Name* end = std::end(kLinkNames);
        const Name* it = std::lower_bound(std::begin(kLinkNames), end, name,
                                          [](const Name& n, const char* key) { return strcmp(n.name, key) < 0; });
        if (it != end && strcmp(it->name, name) == 0) return it->id;
    }
    return DxConstIds + (materialId ? materialId(name) : 0u);
}

bool DxShadAsmLinkVertex(uint32_t caps, const DxShadKey& key, bool texCoords, const DxProgram& program,
                         std::vector<uint32_t>* tokens, std::vector<DxShadConst>* constants, uint32_t* flags) {
    dxasm::Builder b(caps, key, DxConstFixedRegisters, constants);
    b.Skinning();
    // The skinning code is taken out now, so that it does not mix with the macro parts, and is put
    // in front once the program has linked.
    std::vector<uint32_t> prologue = b.Take();
    auto expand = [&](uint32_t op, uint32_t mask, uint32_t reg, std::vector<uint32_t>* out) {
        const D3dShaderDst d{RegType(reg), uint16_t(reg & 0x7FF), dxasm::ALL};
        // A destination must look like a parameter token. Texture coordinates are exempt because
        // Link passes 0 for the register they do not have.
        if (op != kMacroTexCoords && !(reg & 0x80000000u)) return false;
        // The expansions need a few temporaries of their own.
        if (std::popcount(mask) > kProgramTemps) return false;
        b.Restart(mask);
        switch (op) {
            // The last argument tells whether the target is the fog output, which is register 1 of
            // the rasteriser outputs.
            case kMacroFog: b.Fog(d, d.type == D3dRegRastOut && d.index == 1); break;
            case kMacroTexCoords:
                if (texCoords) b.TexCoords();
                break;
            case kMacroPosition: b.Op(D3dOpMov, d, {b.WorldPosition()}); break;
            default: b.Op(D3dOpMov, d, {b.WorldNormal()}); break;
        }
        const std::vector<uint32_t> part = b.Take();
        out->insert(out->end(), part.begin(), part.end());
        return true;
    };
    // On failure the flags stay unwritten, but tokens may hold the part linked so far.
    if (!Link("DxShadAsmLinkVertex", kVs11, program, &b, tokens, expand)) return false;
    // The version token must remain first, so the prologue goes in at index 1, ahead of the
    // program's own instructions.
    tokens->insert(tokens->begin() + 1, prologue.begin(), prologue.end());
    b.Finish();
    *flags = b.flags;
    return true;
}

bool DxShadAsmLinkPixel(const DxProgram& program, std::vector<uint32_t>* tokens,
                        std::vector<DxShadConst>* constants) {
    const DxShadKey none{};
    dxasm::Builder b(0, none, 8, constants);
    // Pixel programs have no macros; refusing them here makes Link log the opcode and fail.
    auto noMacros = [](uint32_t, uint32_t, uint32_t, std::vector<uint32_t>*) { return false; };
    if (!Link("DxShadAsmLinkPixel", kPs11, program, &b, tokens, noMacros)) return false;
    b.Finish();
    return true;
}

bool DxShadAssemble(uint32_t caps, const DxShadKey& key, bool texCoords, const DxProgram* program,
                    std::vector<uint32_t>* tokens, std::vector<DxShadConst>* constants, uint32_t* flags) {
    // A program of -1 asks for a generated shader, and the program pointer is then not looked at.
    // With any other value the pointer must be set.
    if (key.program != -1) {
        ED_ASSERT(program);
        return DxShadAsmLinkVertex(caps, key, texCoords, *program, tokens, constants, flags);
    }
    *flags = DxShadAsmGenerate(caps, key, texCoords, tokens, constants);
    return true;
}
