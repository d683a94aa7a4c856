/*
 * Decodes Direct3D shader token streams into a D3dShaderProgram, encodes such programs back into
 * tokens, and decides whether a stream may become a shader. Creation starts in
 * D3dShaderCheckCreate, which decodes the words, compares the shader kind and then tries the GLSL
 * translation. The decoder reads the version first, since the opcode, register and modifier checks
 * all derive their rules from the version fields in the program. After that it takes one
 * instruction at a time, looks it up in a constant table and passes its operands to the token
 * helpers. Failures travel back as false plus an optional message. The table is the only state
 * shared between calls, and it is not modified.
 */
#include "oslayer/d3d/d3dshader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/diag/log.h"
#include "oslayer/d3d/d3d9types.h"
#include "oslayer/d3d/d3dshader_internal.h"

namespace {

// Which versions have an opcode.
constexpr uint8_t kVs = 1, kP11 = 2, kP12 = 4, kP13 = 8, kP14 = 16, kP20 = 32;
// The group masks are tested with & against the single bit from VersionBit, so one test covers
// several versions.
constexpr uint8_t kP1x = kP11 | kP12 | kP13;
constexpr uint8_t kPs1 = kP1x | kP14;
constexpr uint8_t kAll = kVs | kPs1 | kP20;

// One row serves every version that has the opcode. Where operand counts differ by version,
// D3dShaderSrcCount overrides src, and the decoder sets its own operand totals for dcl and def.
struct OpInfo {
    uint16_t op;
    const char* name;
    uint8_t dst;
    uint8_t src;
    uint8_t versions;
    // Also the slot cost in ps_2_0, despite the name; the older pixel versions charge 1 for any
    // nonzero value. Zero marks instructions that cost nothing, such as dcl, def and phase.
    uint8_t vsSlots;
    bool tex;  // counts as a pixel texture-address instruction
};

// The versions column decides what the decoder accepts, so widening a mask here admits the opcode
// for that version at once. Lookups take the first row that matches, so each opcode needs exactly
// one row.
const OpInfo kOps[] = {
    {D3dOpNop, "nop", 0, 0, kAll, 1, false},
    {D3dOpMov, "mov", 1, 1, kAll, 1, false},
    {D3dOpAdd, "add", 1, 2, kAll, 1, false},
    {D3dOpSub, "sub", 1, 2, kAll, 1, false},
    {D3dOpMad, "mad", 1, 3, kAll, 1, false},
    {D3dOpMul, "mul", 1, 2, kAll, 1, false},
    {D3dOpRcp, "rcp", 1, 1, kVs | kP20, 1, false},
    {D3dOpRsq, "rsq", 1, 1, kVs | kP20, 1, false},
    {D3dOpDp3, "dp3", 1, 2, kAll, 1, false},
    {D3dOpDp4, "dp4", 1, 2, kVs | kP12 | kP13 | kP14 | kP20, 1, false},
    {D3dOpMin, "min", 1, 2, kVs | kP20, 1, false},
    {D3dOpMax, "max", 1, 2, kVs | kP20, 1, false},
    {D3dOpSlt, "slt", 1, 2, kVs, 1, false},
    {D3dOpSge, "sge", 1, 2, kVs, 1, false},
    {D3dOpExp, "exp", 1, 1, kVs | kP20, 1, false},
    {D3dOpLog, "log", 1, 1, kVs | kP20, 1, false},
    {D3dOpLit, "lit", 1, 1, kVs, 1, false},
    {D3dOpDst, "dst", 1, 2, kVs, 1, false},
    {D3dOpLrp, "lrp", 1, 3, kPs1 | kP20, 1, false},
    {D3dOpFrc, "frc", 1, 1, kVs | kP20, 1, false},
    {D3dOpM4x4, "m4x4", 1, 2, kVs | kP20, 4, false},
    {D3dOpM4x3, "m4x3", 1, 2, kVs | kP20, 3, false},
    {D3dOpM3x4, "m3x4", 1, 2, kVs | kP20, 4, false},
    {D3dOpM3x3, "m3x3", 1, 2, kVs | kP20, 3, false},
    {D3dOpM3x2, "m3x2", 1, 2, kVs | kP20, 2, false},
    {D3dOpDcl, "dcl", 1, 0, kVs | kP20, 0, false},
    {D3dOpPow, "pow", 1, 2, kP20, 1, false},
    {D3dOpCrs, "crs", 1, 2, kP20, 1, false},
    {D3dOpAbs, "abs", 1, 1, kP20, 1, false},
    {D3dOpNrm, "nrm", 1, 1, kP20, 1, false},
    {D3dOpSinCos, "sincos", 1, 3, kP20, 1, false},
    {D3dOpTexCoord, "texcoord", 1, 0, kPs1, 1, true},
    {D3dOpTexKill, "texkill", 1, 0, kPs1 | kP20, 1, true},
    {D3dOpTex, "tex", 1, 0, kPs1 | kP20, 1, true},
    {D3dOpTexBem, "texbem", 1, 1, kP1x, 1, true},
    {D3dOpTexBemL, "texbeml", 1, 1, kP1x, 1, true},
    {D3dOpTexReg2Ar, "texreg2ar", 1, 1, kP1x, 1, true},
    {D3dOpTexReg2Gb, "texreg2gb", 1, 1, kP1x, 1, true},
    {D3dOpTexM3x2Pad, "texm3x2pad", 1, 1, kP1x, 1, true},
    {D3dOpTexM3x2Tex, "texm3x2tex", 1, 1, kP1x, 1, true},
    {D3dOpTexM3x3Pad, "texm3x3pad", 1, 1, kP1x, 1, true},
    {D3dOpTexM3x3Tex, "texm3x3tex", 1, 1, kP1x, 1, true},
    {D3dOpTexM3x3Spec, "texm3x3spec", 1, 2, kP1x, 1, true},
    {D3dOpTexM3x3VSpec, "texm3x3vspec", 1, 1, kP1x, 1, true},
    {D3dOpExpP, "expp", 1, 1, kVs, 1, false},
    {D3dOpLogP, "logp", 1, 1, kVs, 1, false},
    {D3dOpCnd, "cnd", 1, 3, kPs1, 1, false},
    {D3dOpDef, "def", 1, 0, kAll, 0, false},
    {D3dOpTexReg2Rgb, "texreg2rgb", 1, 1, kP12 | kP13, 1, true},
    {D3dOpTexDp3Tex, "texdp3tex", 1, 1, kP12 | kP13, 1, true},
    {D3dOpTexM3x2Depth, "texm3x2depth", 1, 1, kP13, 1, true},
    {D3dOpTexDp3, "texdp3", 1, 1, kP12 | kP13, 1, true},
    {D3dOpTexM3x3, "texm3x3", 1, 1, kP12 | kP13, 1, true},
    {D3dOpTexDepth, "texdepth", 1, 0, kP14, 1, true},
    {D3dOpCmp, "cmp", 1, 3, kP12 | kP13 | kP14 | kP20, 1, false},
    {D3dOpBem, "bem", 1, 2, kP14, 1, false},
    {D3dOpDp2Add, "dp2add", 1, 3, kP20, 1, false},
    {D3dOpPhase, "phase", 0, 0, kP14, 0, false},
};

// The result points into the constant table, so it stays valid and must not be freed. Null means
// that no version has the opcode.
const OpInfo* FindOp(uint16_t op) {
    for (const OpInfo& info : kOps)
        if (info.op == op) return &info;
    return nullptr;
}

// Expects fields that D3dShaderSetVersion has accepted. Any vertex program maps to kVs without a
// look at its numbers, and any pixel minor other than 1 to 3 falls through to kP14 unless the
// major is 2.
uint8_t VersionBit(const D3dShaderProgram& p) {
    if (!p.pixel) return kVs;
    if (p.major == 2) return kP20;
    switch (p.minor) {
    case 1: return kP11;
    case 2: return kP12;
    case 3: return kP13;
    default: return kP14;
    }
}

// Returns false in every case so that callers can write "return Fail(...)". Both values are passed
// even if the format uses fewer, which printf ignores; a format must not ask for more than two or
// for anything but 32-bit unsigned values. Longer messages are cut at 159 characters.
bool Fail(std::string* error, const char* format, uint32_t a = 0, uint32_t b = 0) {
    if (error) {
        char line[160];
        std::snprintf(line, sizeof line, format, a, b);
        *error = line;
    }
    return false;
}

// Register counts of a version: what the decoder accepts, and what validation allows.
struct RegLimits {
    // The hard bound, applied even without validation. In ps_1_1 temporary 5 passes this bound of
    // 32 but fails the valid bound of 2, so it decodes only when validate is false.
    uint16_t decode;
    uint16_t valid;
    // Whether an instruction may read or write the register type. Declarations are checked against
    // src, because the registers they name are read-only to instructions.
    bool src;
    bool dst;
};

// A type the version lacks gets an all-zero entry, whose cleared src and dst flags make CheckReg
// refuse it before any index is compared.
RegLimits Limits(const D3dShaderProgram& p, uint8_t type) {
    const uint8_t v = VersionBit(p);
    switch (type) {
    case D3dRegTemp:
        if (v == kVs || v == kP20) return {32, 12, true, true};
        return {32, uint16_t(v == kP14 ? 6 : 2), true, true};
    case D3dRegInput:
        return v == kVs ? RegLimits{16, 16, true, false} : RegLimits{2, 2, true, false};
    case D3dRegConst:
        if (v == kVs) return {256, 256, true, false};
        return v == kP20 ? RegLimits{32, 32, true, false} : RegLimits{8, 8, true, false};
    // One type number has two meanings: the address register in vertex shaders, the texture
    // registers in pixel shaders. The vertex entry is not readable as an ordinary source; it takes
    // effect only through the relative flag of a constant read.
    case D3dRegAddrOrTexture:
        if (v == kVs) return {1, 1, false, true};
        if (v == kP20) return {8, 8, true, false};
        return v == kP14 ? RegLimits{6, 6, true, true} : RegLimits{4, 4, true, true};
    case D3dRegRastOut: return v == kVs ? RegLimits{3, 3, false, true} : RegLimits{};
    case D3dRegAttrOut: return v == kVs ? RegLimits{2, 2, false, true} : RegLimits{};
    case D3dRegTexCrdOut: return v == kVs ? RegLimits{8, 8, false, true} : RegLimits{};
    case D3dRegColorOut: return v == kP20 ? RegLimits{4, 4, false, true} : RegLimits{};
    case D3dRegDepthOut: return v == kP20 ? RegLimits{1, 1, false, true} : RegLimits{};
    case D3dRegSampler: return v == kP20 ? RegLimits{16, 16, true, false} : RegLimits{};
    default: return {};
    }
}

// The five type bits are split in the token: the low three sit in bits 28 to 30, the high two in
// bits 11 and 12. Type 10 is 2 in the low field plus 8 in the high one, so with index 0 RegBits
// gives 0xA0000800, and this function returns 10 from it.
uint8_t RegType(uint32_t token) { return uint8_t(((token >> 28) & 7) | ((token >> 8) & 0x18)); }

// The inverse of RegType, with bit 31 set as register tokens require. The index is not masked, so
// it must stay below 0x800 or it would spill into the high type bits.
uint32_t RegBits(uint8_t type, uint16_t index) {
    return 0x80000000u | (uint32_t(type & 7) << 28) | (uint32_t(type & 0x18) << 8) | index;
}

bool CheckReg(const D3dShaderProgram& p, uint8_t type, uint16_t index, bool asDst, bool validate,
              std::string* error) {
    const RegLimits l = Limits(p, type);
    if (!(asDst ? l.dst : l.src)) return Fail(error, "register type %u not allowed here", type);
    if (index >= l.decode || (validate && index >= l.valid))
        return Fail(error, "register %u of type %u out of range", index, type);
    return true;
}

// A declaration names an input register in the destination's place.
bool DecodeDst(const D3dShaderProgram& p, uint32_t t, bool validate, D3dShaderDst* d, std::string* error,
               bool declaration = false) {
    // Bit 31 marks a register token, and bits 13 to 15 must be clear. Bit 13 is the relative flag
    // in a source token, so a relative destination is refused here.
    if (!(t & 0x80000000u) || (t & 0xE000u)) return Fail(error, "bad destination token 0x%08x", t);
    d->type = RegType(t);
    d->index = uint16_t(t & 0x7FF);
    d->mask = uint8_t((t >> 16) & 0xF);
    d->modifiers = uint8_t((t >> 20) & 0xF);
    const uint32_t shift = (t >> 24) & 0xF;
    // The shift is a four-bit two's complement number: 1 and 2 stay as they are, while 15 becomes
    // -1 and 14 becomes -2.
    d->shift = int8_t(shift >= 8 ? int(shift) - 16 : int(shift));
    // An instruction that writes no component is refused even without validation.
    if (d->mask == 0) return Fail(error, "empty write mask");
    const uint8_t v = VersionBit(p);
    const uint8_t allowedMods = v == kVs ? 0 : v == kP20 ? (D3dDstSaturate | D3dDstPartial) : D3dDstSaturate;
    if (d->modifiers & ~allowedMods) return Fail(error, "result modifier 0x%x not allowed", d->modifiers);
    // Shifts exist only in the ps_1_x versions; a limit of 0 elsewhere refuses any nonzero shift.
    // The message prints the raw field, so -3 shows up as 13.
    const int maxShift = (v & kP1x) ? 2 : v == kP14 ? 3 : 0;
    if (d->shift > maxShift || d->shift < -maxShift) return Fail(error, "result shift %u not allowed", shift);
    // A declaration inverts the direction of the check: input, constant and sampler registers
    // cannot be written by instructions, so they pass only as readable registers.
    return CheckReg(p, d->type, d->index, !declaration, validate, error);
}

bool DecodeSrc(const D3dShaderProgram& p, uint32_t t, bool validate, D3dShaderSrc* s, std::string* error) {
    // The mask is narrower than for destinations because bit 13 is legal here as the relative
    // flag.
    if (!(t & 0x80000000u) || (t & 0xC000u)) return Fail(error, "bad source token 0x%08x", t);
    s->type = RegType(t);
    s->index = uint16_t(t & 0x7FF);
    s->swizzle = uint8_t((t >> 16) & 0xFF);
    s->modifier = uint8_t((t >> 24) & 0xF);
    s->relative = (t & 0x2000u) != 0;
    const uint8_t v = VersionBit(p);
    // Modifiers are accepted as a range from 0 up to the highest one the version knows, so this
    // depends on the numeric order of the D3dSrc constants.
    const uint8_t maxMod = (v & kP1x) ? D3dSrcComp : v == kP14 ? D3dSrcDw : D3dSrcNeg;
    if (s->modifier > maxMod) return Fail(error, "source modifier %u not allowed", s->modifier);
    // Only vertex shader constants can be indexed through the address register. The range check
    // below then covers just the base index, as the offset is known only at run time.
    if (s->relative && !(v == kVs && s->type == D3dRegConst)) return Fail(error, "relative read not allowed");
    return CheckReg(p, s->type, s->index, false, validate, error);
}

// A stream's instruction token: which bits may be set for the version.
bool DecodeInstrToken(const D3dShaderProgram& p, uint32_t t, const OpInfo** info, D3dShaderInstr* in,
                      std::string* error) {
    in->opcode = uint16_t(t & 0xFFFF);
    in->control = uint8_t((t >> 16) & 0xFF);
    in->coissue = (t & 0x40000000u) != 0;
    *info = FindOp(in->opcode);
    if (!*info || !((*info)->versions & VersionBit(p))) return Fail(error, "unknown opcode %u", in->opcode);
    // Bits 28 and 31 must be clear. Bits 24 to 27 hold the length, which the caller checks once it
    // knows the operand count.
    if (t & 0x90000000u) return Fail(error, "bad instruction token 0x%08x", t);
    const bool texld20 = VersionBit(p) == kP20 && in->opcode == D3dOpTex;
    // The control field must be zero except on the ps_2_0 texture load, where 1 and 2 are accepted
    // as well.
    if (in->control && !(texld20 && in->control <= 2)) return Fail(error, "bad instruction control %u", in->control);
    // Pairing exists only for ps_1_x arithmetic that writes a result. The dst test excludes nop
    // and phase, and def needs its own test because it has a destination too.
    if (in->coissue && !((VersionBit(p) & kPs1) && !(*info)->tex && (*info)->dst && in->opcode != D3dOpDef))
        return Fail(error, "co-issue not allowed on opcode %u", in->opcode);
    return true;
}

}  // namespace

// The decoder steps through the stream by this count, so a wrong number would make it read
// operands as instructions. The overrides cover the opcodes that gained sources: the ps_1_4 forms
// read a coordinate register, and the ps_2_0 load reads coordinates and then a sampler.
uint32_t D3dShaderSrcCount(const D3dShaderProgram& p, uint16_t op) {
    const OpInfo* info = FindOp(op);
    if (!info) return 0;
    const uint8_t v = VersionBit(p);
    if (op == D3dOpTexCoord && v == kP14) return 1;
    if (op == D3dOpTex && v == kP14) return 1;
    if (op == D3dOpTex && v == kP20) return 2;
    return info->src;
}

// Tells whether the token layout has a destination slot, whatever the version. Texkill counts,
// although the register in that slot is tested and not written.
bool D3dShaderOpHasDst(uint16_t op) {
    const OpInfo* info = FindOp(op);
    return info && info->dst;
}

const char* D3dShaderOpName(const D3dShaderProgram& p, uint16_t op) {
    const OpInfo* info = FindOp(op);
    if (!info || !(info->versions & VersionBit(p))) return "";
    const uint8_t v = VersionBit(p);
    if (op == D3dOpTexCoord && v == kP14) return "texcrd";
    if (op == D3dOpTex && (v == kP14 || v == kP20)) return "texld";
    return info->name;
}

// Compares with the spelling of the given version, so in ps_1_4 "texld" finds D3dOpTex while "tex"
// matches nothing and gives 0xFFFF.
uint16_t D3dShaderOpByName(const D3dShaderProgram& p, const std::string& name) {
    for (const OpInfo& info : kOps)
        if (name == D3dShaderOpName(p, info.op)) return info.op;
    return 0xFFFF;
}

// Splits the token into kind, major and minor: 0xFFFE0101 is vs_1_1 and 0xFFFF0104 is ps_1_4. The
// fields are written even when the version is refused, so the program is usable only after a true
// result.
bool D3dShaderSetVersion(uint32_t token, D3dShaderProgram* p) {
    const uint32_t kind = token & 0xFFFF0000u;
    p->pixel = kind == 0xFFFF0000u;
    p->major = uint8_t((token >> 8) & 0xFF);
    p->minor = uint8_t(token & 0xFF);
    if (kind == 0xFFFE0000u) return p->major == 1 && p->minor == 1;
    if (kind != 0xFFFF0000u) return false;
    return (p->major == 1 && p->minor >= 1 && p->minor <= 4) || (p->major == 2 && p->minor == 0);
}

// Makes one pass, with pos always at the next unread word. Without validate the token layout,
// opcodes and modifiers are still checked; only the version's register counts, the co-issue masks
// and the slot limits are skipped. After a failure out holds whatever was decoded up to that
// point.
bool D3dShaderDecode(const uint32_t* tokens, uint32_t wordCount, bool validate, D3dShaderProgram* out,
                     std::string* error) {
    *out = D3dShaderProgram();
    if (!tokens || wordCount == 0) return Fail(error, "empty stream");
    if (wordCount > D3dShaderMaxWords) return Fail(error, "stream of %u words too long", wordCount);
    if (!D3dShaderSetVersion(tokens[0], out)) return Fail(error, "unknown version token 0x%08x", tokens[0]);
    const uint8_t v = VersionBit(*out);
    uint32_t pos = 1;
    bool ended = false;
    while (pos < wordCount) {
        const uint32_t t = tokens[pos++];
        // Tested before the opcode lookup, which would refuse this word. Anything behind the end
        // token is ignored.
        if (t == 0x0000FFFFu) {
            ended = true;
            break;
        }
        // A comment carries its word count in bits 16 to 30, so 0x0003FFFE skips the three words
        // after it. Comments are not stored in the program.
        if ((t & 0xFFFF) == 0xFFFE) {
            if (t & 0x80000000u) return Fail(error, "bad comment token 0x%08x", t);
            const uint32_t length = (t >> 16) & 0x7FFF;
            // Comparing with the words left avoids an overflow in pos + length; pos never exceeds
            // wordCount, so the subtraction cannot wrap.
            if (length > wordCount - pos) return Fail(error, "comment of %u words runs past the end", length);
            pos += length;
            continue;
        }
        D3dShaderInstr in;
        const OpInfo* info = nullptr;
        if (!DecodeInstrToken(*out, t, &info, &in, error)) return false;
        const uint32_t srcCount = D3dShaderSrcCount(*out, in.opcode);
        uint32_t operands = info->dst + srcCount;
        // The table does not count the usage word of dcl or the four values of def, so their
        // totals are set here: usage plus register, and register plus four floats.
        if (in.opcode == D3dOpDcl) operands = 2;
        if (in.opcode == D3dOpDef) operands = 5;
        const uint32_t length = (t >> 24) & 0xF;
        // Only ps_2_0 stores the operand count in the token, without counting the token itself: 3
        // for an add with one destination and two sources. The other versions must leave the field
        // zero.
        if (length != (v == kP20 ? operands : 0)) return Fail(error, "instruction length %u should be %u", length,
                                                              v == kP20 ? operands : 0);
        // Must come before any use of op, since the operand reads below have no bounds checks of
        // their own.
        if (operands > wordCount - pos) return Fail(error, "instruction at word %u runs past the end", pos - 1);
        const uint32_t* op = tokens + pos;
        pos += operands;
        in.hasDst = info->dst != 0;
        in.srcCount = uint8_t(srcCount);
        if (in.opcode == D3dOpDcl) {
            const uint32_t u = op[0];
            if (!DecodeDst(*out, op[1], validate, &in.dst, error, true)) return false;
            if (in.dst.modifiers || in.dst.shift) return Fail(error, "modifier on a declaration");
            if (v == kVs) {
                // Only the usage in bits 0 to 4, the usage index in bits 16 to 19 and the marker
                // bit 31 may be set. Usage 5 with index 1 is 0x80010005.
                if ((u & 0x7FF0FFE0u) || !(u & 0x80000000u) || in.dst.type != D3dRegInput || in.dst.mask != 0xF ||
                    (u & 0x1F) > 13)
                    return Fail(error, "bad vertex declaration 0x%08x", u);
                in.usage = uint8_t(u & 0x1F);
                in.usageIndex = uint8_t((u >> 16) & 0xF);
            } else if (in.dst.type == D3dRegSampler) {
                // The sampler type lies in bits 27 to 30, so 0x90000000 declares type 2. All lower
                // bits must be zero.
                in.samplerType = uint8_t((u >> 27) & 0xF);
                if ((u & 0x07FFFFFFu) || !(u & 0x80000000u) || in.samplerType < 2 || in.samplerType > 4 ||
                    in.dst.mask != 0xF)
                    return Fail(error, "bad sampler declaration 0x%08x", u);
            } else if (u != 0x80000000u ||
                       !(in.dst.type == D3dRegInput || in.dst.type == D3dRegAddrOrTexture)) {
                return Fail(error, "bad pixel declaration 0x%08x", u);
            }
        } else if (in.opcode == D3dOpDef) {
            if (!DecodeDst(*out, op[0], validate, &in.dst, error, true)) return false;
            if (in.dst.type != D3dRegConst || in.dst.mask != 0xF || in.dst.modifiers || in.dst.shift)
                return Fail(error, "def needs a whole constant register");
            for (int i = 0; i < 4; ++i) {
                // Copies the bit pattern, as the word holds a float and not an integer to convert.
                // Infinities and NaNs are then refused, with or without validation.
                std::memcpy(&in.def[i], &op[1 + i], 4);
                if (!std::isfinite(in.def[i])) return Fail(error, "def value not finite");
            }
        } else {
            // Texture-address instructions of ps_1_x and texkill name their register as a destination.
            if (in.hasDst && !DecodeDst(*out, op[0], validate, &in.dst, error)) return false;
            // Sources start right after the destination, or at word 0 if the opcode has none.
            for (uint32_t i = 0; i < srcCount; ++i)
                if (!DecodeSrc(*out, op[info->dst + i], validate, &in.src[i], error)) return false;
            if (info->tex && v != kP20 && in.dst.type != D3dRegAddrOrTexture &&
                !(v == kP14 && in.dst.type == D3dRegTemp))
                return Fail(error, "texture instruction must write a texture register");
            // What the translation cannot express: a sampler is read only by texld (as its
            // second source), texkill tests a temporary or texture register, and ps_1_4's
            // texdepth writes a temporary.
            if (v == kP20)
                for (uint32_t i = 0; i < srcCount; ++i)
                    if ((in.src[i].type == D3dRegSampler) != (in.opcode == D3dOpTex && i == 1))
                        return Fail(error, "sampler register read by opcode %u as source %u", in.opcode, i);
            if (in.opcode == D3dOpTexKill && in.dst.type != D3dRegTemp && in.dst.type != D3dRegAddrOrTexture)
                return Fail(error, "texkill of register type %u", in.dst.type);
            if (in.opcode == D3dOpTexDepth && in.dst.type != D3dRegTemp)
                return Fail(error, "texdepth must write a temporary register");
        }
        // The partner is the instruction stored just before; comments may stand between the two
        // because they are never stored. Refusing a partner that is itself co-issued limits a
        // group to two.
        if (in.coissue && (out->code.empty() || out->code.back().coissue || !out->code.back().hasDst ||
                           out->code.back().opcode == D3dOpDef))
            return Fail(error, "co-issue without a partner");
        if (in.coissue && validate) {
            // The pair runs as one: one half writes alpha only, the other colour only.
            const uint8_t a = out->code.back().dst.mask, b = in.dst.mask;
            // Bit 8 is alpha. Masks 7 and 8 pass in either order, while 0xF with 8 fails because
            // both halves would write alpha.
            if (!((a == 8 && !(b & 8)) || (b == 8 && !(a & 8))))
                return Fail(error, "co-issued masks 0x%x and 0x%x overlap", a, b);
        }
        // tempCount is the highest temporary index used plus one, not the number of distinct
        // registers: a program that touches only r3 gets 4. Reads count too, so the sources are
        // scanned below.
        if (in.hasDst && in.dst.type == D3dRegTemp && in.dst.index + 1u > out->tempCount)
            out->tempCount = in.dst.index + 1u;
        for (uint32_t i = 0; i < srcCount; ++i)
            if (in.src[i].type == D3dRegTemp && in.src[i].index + 1u > out->tempCount)
                out->tempCount = in.src[i].index + 1u;
        // The second half of a pair is free, as both run in one slot. Pixel shaders count texture
        // instructions apart from arithmetic, and ps_2_0 charges a matrix opcode in full, so m4x4
        // adds 4.
        if (!in.coissue) {
            if (!out->pixel) out->slots += info->vsSlots;
            else if (info->tex) out->texSlots += 1;
            else out->slots += info->vsSlots ? (v == kP20 ? info->vsSlots : 1) : 0;
        }
        out->code.push_back(in);
    }
    // Running out of words exactly after an instruction is still an error; the end token is
    // required.
    if (!ended) return Fail(error, "no end token");
    if (validate) {
        // The defaults are for vertex shaders, which never raise texSlots, so a maximum of 0 is
        // harmless there. Phase does not reset the counters, so the ps_1_4 limits apply to the
        // whole program.
        uint32_t maxSlots = 128, maxTex = 0;
        if (v & kP1x) maxSlots = 8, maxTex = 4;
        if (v == kP14) maxSlots = 16, maxTex = 12;
        if (v == kP20) maxSlots = 64, maxTex = 32;
        if (out->slots > maxSlots) return Fail(error, "%u instruction slots, at most %u", out->slots, maxSlots);
        if (out->texSlots > maxTex) return Fail(error, "%u texture instructions, at most %u", out->texSlots, maxTex);
    }
    return true;
}

// Writes the layout that D3dShaderDecode reads, but checks nothing, so the fields must already be
// in range. Comments from a decoded stream do not come back.
std::vector<uint32_t> D3dShaderEncode(const D3dShaderProgram& p) {
    std::vector<uint32_t> t;
    t.push_back((p.pixel ? 0xFFFF0000u : 0xFFFE0000u) | (uint32_t(p.major) << 8) | p.minor);
    const bool lengths = p.pixel && p.major == 2;
    for (const D3dShaderInstr& in : p.code) {
        // Kept as an index because later push_back calls may move the storage. The length is
        // filled in at this position once the operands are written.
        const size_t at = t.size();
        t.push_back(in.opcode | (uint32_t(in.control) << 16) | (in.coissue ? 0x40000000u : 0));
        auto dst = [&](const D3dShaderDst& d) {
            // Masking with 0xF turns a negative shift back into its four-bit form, so -1 becomes
            // 15.
            t.push_back(RegBits(d.type, d.index) | (uint32_t(d.mask) << 16) | (uint32_t(d.modifiers) << 20) |
                        (uint32_t(d.shift & 0xF) << 24));
        };
        if (in.opcode == D3dOpDcl) {
            // The usage or sampler word goes before the register, the order in which the decoder
            // reads op[0] and op[1].
            if (!p.pixel) t.push_back(0x80000000u | in.usage | (uint32_t(in.usageIndex) << 16));
            else t.push_back(0x80000000u | (uint32_t(in.samplerType) << 27));
            dst(in.dst);
        } else if (in.opcode == D3dOpDef) {
            dst(in.dst);
            for (float f : in.def) {
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                t.push_back(bits);
            }
        } else {
            if (in.hasDst) dst(in.dst);
            for (uint32_t i = 0; i < in.srcCount; ++i) {
                const D3dShaderSrc& s = in.src[i];
                t.push_back(RegBits(s.type, s.index) | (uint32_t(s.swizzle) << 16) | (uint32_t(s.modifier) << 24) |
                            (s.relative ? 0x2000u : 0));
            }
        }
        // The extra 1 leaves out the instruction token, so def gets length 5.
        if (lengths) t[at] |= uint32_t(t.size() - at - 1) << 24;
    }
    t.push_back(0x0000FFFFu);
    return t;
}

// Creation gate that turns every refusal into D3dErrInvalidCall and logs the reason under the
// caller's operation name. out must not be null, and its contents count as a shader only when
// D3dOk is returned.
int32_t D3dShaderCheckCreate(const uint32_t* tokens, uint32_t wordCount, bool pixel, bool validate,
                             const char* operation, D3dShaderProgram* out) {
    std::string error;
    if (!D3dShaderDecode(tokens, wordCount, validate, out, &error)) {
        LogPrintfA(2, "%s: shader refused: %s", operation, error.c_str());
        return D3dErrInvalidCall;
    }
    // The stream itself states its kind, so a valid vertex program passed to pixel shader creation
    // gets this far and is stopped here.
    if (out->pixel != pixel) {
        LogPrintfA(2, "%s: shader refused: a %s program", operation, out->pixel ? "pixel" : "vertex");
        return D3dErrInvalidCall;
    }
    // Both devices refuse what the GL layer could not run.
    std::string glsl;
    // A trial run with default options: the GLSL text is thrown away and only success matters, so
    // an untranslatable shader fails at creation and not at its first use.
    if (!D3dShaderTranslate(*out, D3dShaderGlslOptions(), &glsl, &error)) {
        LogPrintfA(2, "%s: shader refused: %s", operation, error.c_str());
        return D3dErrInvalidCall;
    }
    return D3dOk;
}
