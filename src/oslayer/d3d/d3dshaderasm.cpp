// The assembler text of shader programs: disassembly of decoded programs and the
// assembler that turns the same text back into tokens.
#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oslayer/d3d/d3dshader.h"
#include "oslayer/d3d/d3dshader_internal.h"

namespace {

// Indexed by the declaration's usage number, so the order is part of the format. ParseLine scans
// the same 14 entries to turn a name back into its number.
const char* const kUsages[] = {"position", "blendweight", "blendindices", "normal",    "psize",
                               "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                               "color",    "fog",         "depth",        "sample"};
// Indexed by samplerType. The known types start at 2, so the first two entries are empty and an
// untyped sampler prints no name after the underscore.
const char* const kSamplerTypes[] = {"", "", "2d", "cube", "volume"};
const char kComponents[] = "xyzw";

// Register type 3 is shared by two files: it prints as t# in a pixel program and as a# in a vertex
// program, so the program must be at hand to name a register.
std::string RegName(const D3dShaderProgram& p, uint8_t type, uint16_t index) {
    static const char* const kRast[] = {"oPos", "oFog", "oPts"};
    char text[32];
    switch (type) {
    case D3dRegTemp: std::snprintf(text, sizeof text, "r%u", index); break;
    case D3dRegInput: std::snprintf(text, sizeof text, "v%u", index); break;
    case D3dRegConst: std::snprintf(text, sizeof text, "c%u", index); break;
    case D3dRegAddrOrTexture: std::snprintf(text, sizeof text, p.pixel ? "t%u" : "a%u", index); break;
    // An index past the table falls back to oPos instead of reading beyond the three names.
    case D3dRegRastOut: return index < 3 ? kRast[index] : "oPos";
    case D3dRegAttrOut: std::snprintf(text, sizeof text, "oD%u", index); break;
    case D3dRegTexCrdOut: std::snprintf(text, sizeof text, "oT%u", index); break;
    case D3dRegColorOut: std::snprintf(text, sizeof text, "oC%u", index); break;
    case D3dRegDepthOut: return "oDepth";
    case D3dRegSampler: std::snprintf(text, sizeof text, "s%u", index); break;
    default: std::snprintf(text, sizeof text, "?%u", index); break;
    }
    return text;
}

// A full mask is left out, and ParseDst restores it as 0xF when no suffix follows. A partial one
// lists its components from the low bit up: mask 0x5 on r1 gives "r1.xz".
std::string DstText(const D3dShaderProgram& p, const D3dShaderDst& d) {
    std::string s = RegName(p, d.type, d.index);
    if (d.mask != 0xF) {
        s += '.';
        for (int i = 0; i < 4; ++i)
            if (d.mask & (1 << i)) s += kComponents[i];
    }
    return s;
}

// Builds the text in the order ParseSrc takes it apart: sign or "1-", register, modifier suffix,
// swizzle. For example r0 with D3dSrcSignNeg and swizzle 0xFF becomes "-r0_bx2.w".
std::string SrcText(const D3dShaderProgram& p, const D3dShaderSrc& src) {
    std::string s;
    const uint8_t m = src.modifier;
    if (m == D3dSrcNeg || m == D3dSrcBiasNeg || m == D3dSrcSignNeg || m == D3dSrcX2Neg) s += '-';
    if (m == D3dSrcComp) s += "1-";
    if (src.relative) {
        char text[32];
        std::snprintf(text, sizeof text, src.index ? "c[a0.x + %u]" : "c[a0.x]", src.index);
        s += text;
    } else {
        s += RegName(p, src.type, src.index);
    }
    if (m == D3dSrcBias || m == D3dSrcBiasNeg) s += "_bias";
    if (m == D3dSrcSign || m == D3dSrcSignNeg) s += "_bx2";
    if (m == D3dSrcX2 || m == D3dSrcX2Neg) s += "_x2";
    if (m == D3dSrcDz) s += "_dz";
    if (m == D3dSrcDw) s += "_dw";
    const uint8_t w = src.swizzle;
    if (w != 0xE4) {
        s += '.';
        // Four equal components shrink to one letter, which ParseSrc widens again: 0x55 prints
        // ".y". Any other swizzle prints all four, lowest two bits first, so 0x1B prints ".wzyx".
        // The identity 0xE4 never gets here.
        const bool replicate = (w & 3) == ((w >> 2) & 3) && (w & 3) == ((w >> 4) & 3) && (w & 3) == (w >> 6);
        for (int i = 0; i < (replicate ? 1 : 4); ++i) s += kComponents[(w >> (2 * i)) & 3];
    }
    return s;
}

// Declarations and constant definitions have their own syntax and return early; the rest share one
// layout of name, control letter, result modifiers, destination and sources.
std::string InstrText(const D3dShaderProgram& p, const D3dShaderInstr& in) {
    std::string s = in.coissue ? "+" : "";
    if (in.opcode == D3dOpDcl) {
        s += "dcl";
        if (!p.pixel) {
            s += std::string("_") + kUsages[in.usage];
            // Index 0 is implied by the bare usage name: texcoord 0 prints "dcl_texcoord" and
            // texcoord 2 prints "dcl_texcoord2".
            if (in.usageIndex) s += std::to_string(in.usageIndex);
        } else if (in.dst.type == D3dRegSampler) {
            s += std::string("_") + kSamplerTypes[in.samplerType];
        }
        return s + " " + DstText(p, in.dst);
    }
    if (in.opcode == D3dOpDef) {
        char text[160];
        // Nine significant digits are enough for a finite 32-bit float to survive the trip through
        // text and strtof unchanged. Fewer digits would alter constants on reassembly.
        std::snprintf(text, sizeof text, "def c%u, %.9g, %.9g, %.9g, %.9g", in.dst.index, double(in.def[0]),
                      double(in.def[1]), double(in.def[2]), double(in.def[3]));
        return s + text;
    }
    s += D3dShaderOpName(p, in.opcode);
    if (in.control == 1) s += 'p';
    if (in.control == 2) s += 'b';
    if (in.hasDst) {
        // The signed shift is masked to four bits to index the table, so negative scales land at
        // its end: -1 becomes 15 (_d2), -2 becomes 14 (_d4) and -3 becomes 13 (_d8).
        static const char* const kShifts[] = {"", "_x2", "_x4", "_x8", "", "", "", "",
                                              "", "", "", "", "", "_d8", "_d4", "_d2"};
        s += kShifts[in.dst.shift & 0xF];
        if (in.dst.modifiers & D3dDstSaturate) s += "_sat";
        if (in.dst.modifiers & D3dDstPartial) s += "_pp";
        s += " " + DstText(p, in.dst);
    }
    // The first operand follows a space and later ones follow a comma, so the first source needs
    // the space when the instruction has no destination.
    for (uint32_t i = 0; i < in.srcCount; ++i) s += (i || in.hasDst ? ", " : " ") + SrcText(p, in.src[i]);
    return s;
}

std::string VersionText(const D3dShaderProgram& p) {
    return std::string(p.pixel ? "ps_" : "vs_") + std::to_string(p.major) + "_" + std::to_string(p.minor);
}

// ---- assembler ----

std::string Trim(const std::string& s) {
    // The casts matter: isspace is undefined for negative values, which a plain char can hold for
    // bytes above 127. A string of nothing but whitespace comes back empty.
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Reads decimal digits at *pos and moves *pos past them. It takes at most five, so the value stays
// at or below 99999 and cannot overflow.
bool ParseIndex(const std::string& s, size_t* pos, uint32_t* value) {
    size_t start = *pos;
    uint32_t v = 0;
    while (*pos < s.size() && std::isdigit(static_cast<unsigned char>(s[*pos])) && *pos - start < 5)
        v = v * 10 + uint32_t(s[(*pos)++] - '0');
    *value = v;
    // Fails when there was no digit at all or when a sixth one follows: "123456" stops after
    // 12345, sees the 6 and is refused rather than cut short.
    return *pos > start && !(*pos < s.size() && std::isdigit(static_cast<unsigned char>(s[*pos])));
}

// Register name at s[*pos]; relative constant reads as c[a0.x + N].
bool ParseReg(const D3dShaderProgram& p, const std::string& s, size_t* pos, uint8_t* type, uint16_t* index,
              bool* relative) {
    struct Named {
        const char* name;
        uint8_t type;
        int fixed;  // -1: a number follows
    };
    // The first name that matches decides, so longer names must precede their own prefixes. With
    // "oD" ahead of "oDepth", the text "oDepth" would match "oD" and then fail for want of a
    // number.
    const Named kNames[] = {{"oPos", D3dRegRastOut, 0},    {"oFog", D3dRegRastOut, 1},
                            {"oPts", D3dRegRastOut, 2},    {"oDepth", D3dRegDepthOut, 0},
                            {"oD", D3dRegAttrOut, -1},     {"oT", D3dRegTexCrdOut, -1},
                            {"oC", D3dRegColorOut, -1},    {"r", D3dRegTemp, -1},
                            {"v", D3dRegInput, -1},        {"c", D3dRegConst, -1},
                            {"a", D3dRegAddrOrTexture, -1}, {"t", D3dRegAddrOrTexture, -1},
                            {"s", D3dRegSampler, -1}};
    *relative = false;
    for (const Named& n : kNames) {
        const size_t len = std::strlen(n.name);
        if (s.compare(*pos, len, n.name) != 0) continue;
        // Both letters map to the same register type, so the program kind has to tell them apart
        // here. Otherwise a t# in a vertex program would silently become an a#.
        if ((n.name[0] == 'a' && p.pixel) || (n.name[0] == 't' && !p.pixel)) return false;
        *pos += len;
        *type = n.type;
        if (n.fixed >= 0) {
            *index = uint16_t(n.fixed);
            return true;
        }
        if (n.type == D3dRegConst && *pos < s.size() && s[*pos] == '[') {
            // c[a0.x], c[a0.x + N] or c[N + a0.x]
            const size_t close = s.find(']', *pos);
            if (close == std::string::npos) return false;
            std::string inner;
            // Whitespace is dropped first, so the comparisons below need to know just three
            // spellings: "a0.x", "a0.x+N" and "N+a0.x".
            for (size_t i = *pos + 1; i < close; ++i)
                if (!std::isspace(static_cast<unsigned char>(s[i]))) inner += s[i];
            *pos = close + 1;
            *relative = true;
            uint32_t v = 0;
            size_t at = 0;
            // Each branch leaves the number's place in at and inner. "a0.x+4" starts reading at 5,
            // while "4+a0.x" is cut down to "4" and read from 0.
            if (inner == "a0.x") v = 0;
            else if (inner.compare(0, 5, "a0.x+") == 0) at = 5;
            else if (inner.size() > 5 && inner.compare(inner.size() - 5, 5, "+a0.x") == 0) inner.resize(inner.size() - 5);
            else return false;
            // The number must run to the end of the bracket text, so "a0.x+4y" and a dangling
            // "a0.x+" are both refused.
            if (inner != "a0.x" && (!ParseIndex(inner, &at, &v) || at != inner.size())) return false;
            // A register number has eleven bits in a Direct3D token, so 2047 is the largest index
            // that can be stored. Narrower limits per register type are left to the decoder, which
            // D3dShaderAssemble runs on the result.
            if (v > 0x7FF) return false;
            *index = uint16_t(v);
            return true;
        }
        uint32_t v;
        if (!ParseIndex(s, pos, &v) || v > 0x7FF) return false;
        *index = uint16_t(v);
        return true;
    }
    return false;
}

// Colour letters are aliases of the position letters (r is x, a is w). An unknown letter gives -1,
// which both callers rely on to refuse it.
int ComponentOf(char c) {
    static const char kRgba[] = "rgba";
    for (int i = 0; i < 4; ++i)
        if (c == kComponents[i] || c == kRgba[i]) return i;
    return -1;
}

bool ParseDst(const D3dShaderProgram& p, const std::string& s, D3dShaderDst* d) {
    size_t pos = 0;
    bool relative;
    // Relative addressing is a source form here, so c[a0.x] is refused as a destination.
    if (!ParseReg(p, s, &pos, &d->type, &d->index, &relative) || relative) return false;
    d->mask = 0xF;
    if (pos == s.size()) return true;
    if (s[pos++] != '.' || pos == s.size()) return false;
    d->mask = 0;
    int last = -1;
    for (; pos < s.size(); ++pos) {
        const int c = ComponentOf(s[pos]);
        // One comparison refuses three faults. Because last starts at -1, an unknown letter (-1)
        // fails at once, and repeated or out-of-order letters fail later: ".xz" gives mask 0x5,
        // but ".zx" and ".xx" are refused.
        if (c <= last) return false;
        d->mask |= uint8_t(1 << c);
        last = c;
    }
    return true;
}

// Peels the prefixes off its own copy of the text, reads the register, then takes at most one
// modifier and one swizzle in either order. Sign and modifier are merged into a single value at
// the end, since the IR stores one modifier per source.
bool ParseSrc(const D3dShaderProgram& p, std::string s, D3dShaderSrc* src) {
    bool neg = false, comp = false;
    if (!s.empty() && s[0] == '-') neg = true, s = Trim(s.substr(1));
    if (s.compare(0, 2, "1-") == 0) comp = true, s = Trim(s.substr(2));
    size_t pos = 0;
    if (!ParseReg(p, s, &pos, &src->type, &src->index, &src->relative)) return false;
    std::string mod;
    bool haveSwizzle = false;
    while (pos < s.size()) {
        const char c = s[pos++];
        std::string word;
        while (pos < s.size() && s[pos] != '_' && s[pos] != '.') word += s[pos++];
        if (c == '_' && mod.empty() && !word.empty()) {
            mod = word;
        } else if (c == '.' && !haveSwizzle && !word.empty() && word.size() <= 4) {
            haveSwizzle = true;
            int comps[4];
            for (size_t i = 0; i < 4; ++i) {
                // A short swizzle repeats its last letter: ".xy" reads as x, y, y, y and packs to
                // 0x54, and ".w" packs to 0xFF. Without any swizzle the field keeps its default
                // 0xE4.
                comps[i] = ComponentOf(word[i < word.size() ? i : word.size() - 1]);
                if (comps[i] < 0) return false;
            }
            src->swizzle = uint8_t(comps[0] | comps[1] << 2 | comps[2] << 4 | comps[3] << 6);
        } else {
            return false;
        }
    }
    if (comp) {
        // The complement has no negated or scaled variant among the source modifiers, so "1-r0_x2"
        // and "-1-r0" cannot be expressed and are refused.
        if (neg || !mod.empty()) return false;
        src->modifier = D3dSrcComp;
    } else if (mod.empty()) {
        src->modifier = neg ? D3dSrcNeg : D3dSrcNone;
    } else if (mod == "bias") {
        src->modifier = neg ? D3dSrcBiasNeg : D3dSrcBias;
    } else if (mod == "bx2") {
        src->modifier = neg ? D3dSrcSignNeg : D3dSrcSign;
    } else if (mod == "x2") {
        src->modifier = neg ? D3dSrcX2Neg : D3dSrcX2;
    } else if ((mod == "dz" || mod == "dw") && !neg) {
        src->modifier = mod == "dz" ? D3dSrcDz : D3dSrcDw;
    } else {
        return false;
    }
    return true;
}

// Blank text gives no operands, but an empty piece between commas is kept: "r0,,r1" yields three
// parts. The caller's count check or the register parser then refuses it instead of quietly
// closing the gap.
std::vector<std::string> SplitOperands(const std::string& s) {
    std::vector<std::string> parts;
    if (Trim(s).empty()) return parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(',', start);
        parts.push_back(Trim(s.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// One instruction line into the IR; false with *why on a fault.
bool ParseLine(const D3dShaderProgram& p, std::string line, D3dShaderInstr* in, std::string* why) {
    // The space after the plus sign is optional, so the rest is trimmed before the mnemonic is cut
    // off.
    if (line[0] == '+') in->coissue = true, line = Trim(line.substr(1));
    size_t space = 0;
    while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space]))) ++space;
    const std::string mnemonic = line.substr(0, space);
    const std::vector<std::string> ops = SplitOperands(line.substr(space));
    // Declarations and definitions return before the opcode table is asked, and both write a
    // register. Other instructions overwrite this further down.
    in->hasDst = true;
    if (mnemonic.compare(0, 3, "dcl") == 0) {
        in->opcode = D3dOpDcl;
        const std::string kind = mnemonic.size() > 4 && mnemonic[3] == '_' ? mnemonic.substr(4) : "";
        // Catches "dcl_" with nothing behind it and words such as "dclx". A bare "dcl" passes
        // here; pixel programs accept it, while the usage search refuses it for vertex programs.
        if (mnemonic.size() > 3 && kind.empty()) return *why = "unknown declaration", false;
        if (ops.size() != 1 || !ParseDst(p, ops[0], &in->dst)) return *why = "bad declaration register", false;
        if (!p.pixel) {
            bool found = false;
            for (uint8_t u = 0; u < 14 && !found; ++u) {
                const size_t len = std::strlen(kUsages[u]);
                if (kind.compare(0, len, kUsages[u]) != 0) continue;
                size_t at = len;
                uint32_t index = 0;
                // What follows the usage name must be a complete index of at most 15. This also
                // sorts out names that begin alike: "positiont" matches "position" first, fails on
                // the "t" and goes on to its own entry.
                if (at < kind.size() && (!ParseIndex(kind, &at, &index) || at != kind.size() || index > 15)) continue;
                if (at != kind.size()) continue;
                in->usage = u, in->usageIndex = uint8_t(index), found = true;
            }
            if (!found) return *why = "unknown declaration usage '" + kind + "'", false;
        } else if (!kind.empty()) {
            for (uint8_t t = 2; t < 5; ++t)
                if (kind == kSamplerTypes[t]) in->samplerType = t;
            // Zero is the field's default and no listed type uses it, so it doubles as the sign
            // that nothing matched.
            if (!in->samplerType) return *why = "unknown sampler type '" + kind + "'", false;
        }
        return true;
    }
    std::vector<std::string> parts;
    // Splits the mnemonic at underscores: "mul_x2_sat" becomes the name "mul" and the modifiers
    // "x2" and "sat".
    for (size_t start = 0;;) {
        const size_t u = mnemonic.find('_', start);
        parts.push_back(mnemonic.substr(start, u - start));
        if (u == std::string::npos) break;
        start = u + 1;
    }
    std::string base = parts[0];
    // The projected and biased loads are the same opcode with a different control value, and their
    // letter is attached without an underscore. It must come off before the name lookup, which is
    // given plain "texld".
    if (p.pixel && p.major == 2 && (base == "texldp" || base == "texldb")) {
        in->control = base == "texldp" ? 1 : 2;
        base = "texld";
    }
    in->opcode = D3dShaderOpByName(p, base);
    if (in->opcode == 0xFFFF) return *why = "unknown instruction '" + base + "'", false;
    if (in->opcode == D3dOpDef) {
        if (ops.size() != 5 || !ParseDst(p, ops[0], &in->dst)) return *why = "def needs a register and 4 values", false;
        for (int i = 0; i < 4; ++i) {
            char* end = nullptr;
            in->def[i] = std::strtof(ops[1 + i].c_str(), &end);
            // A number must use up its whole operand. Empty text is tested separately because
            // strtof then converts nothing and still leaves end at the terminator. Values too
            // large for a float become infinite and are refused with the rest.
            if (!std::isfinite(in->def[i]) || ops[1 + i].empty() || *end) return *why = "bad number '" + ops[1 + i] + "'", false;
        }
        return true;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        static const char* const kShifts[] = {"d8", "d4", "d2", "", "x2", "x4", "x8"};
        bool known = false;
        // The scale is the table position less 3: "d8" is -3, "d2" is -1, "x2" is 1 and "x8" is 3.
        // The empty middle entry is skipped so that a trailing underscore, as in "mul_", is
        // reported as an unknown modifier.
        for (int k = 0; k < 7; ++k)
            if (k != 3 && parts[i] == kShifts[k]) in->dst.shift = int8_t(k - 3), known = true;
        if (parts[i] == "sat") in->dst.modifiers |= D3dDstSaturate, known = true;
        if (parts[i] == "pp") in->dst.modifiers |= D3dDstPartial, known = true;
        if (!known) return *why = "unknown modifier '_" + parts[i] + "'", false;
    }
    in->hasDst = D3dShaderOpHasDst(in->opcode);
    in->srcCount = uint8_t(D3dShaderSrcCount(p, in->opcode));
    // This check must come before the operands are read: it guarantees that ops holds an entry for
    // each index used below.
    if (ops.size() != in->srcCount + (in->hasDst ? 1u : 0u))
        return *why = "'" + base + "' takes " + std::to_string(in->srcCount + (in->hasDst ? 1 : 0)) + " operands",
               false;
    const int8_t shift = in->dst.shift;
    const uint8_t mods = in->dst.modifiers;
    if (in->hasDst && !ParseDst(p, ops[0], &in->dst)) return *why = "bad destination '" + ops[0] + "'", false;
    in->dst.shift = shift, in->dst.modifiers = mods;
    for (uint32_t i = 0; i < in->srcCount; ++i) {
        const std::string& op = ops[i + (in->hasDst ? 1 : 0)];
        if (!ParseSrc(p, op, &in->src[i])) return *why = "bad source '" + op + "'", false;
    }
    return true;
}

}  // namespace

std::string D3dShaderDisassemble(const D3dShaderProgram& program) {
    std::string text = VersionText(program) + "\n";
    for (const D3dShaderInstr& in : program.code) text += InstrText(program, in) + "\n";
    return text;
}

// The version's limits are not enforced, so a stream over its slot count can still be listed. On
// refusal *text is left as it was.
bool D3dShaderDisassemble(const uint32_t* tokens, uint32_t wordCount, std::string* text, std::string* error) {
    D3dShaderProgram program;
    if (!D3dShaderDecode(tokens, wordCount, false, &program, error)) return false;
    *text = D3dShaderDisassemble(program);
    return true;
}

// Works in two stages: each line is parsed into the IR, then the whole program is encoded and
// decoded again to catch what a single line cannot show. *tokens is written only when both
// succeed.
bool D3dShaderAssemble(const std::string& text, std::vector<uint32_t>* tokens, std::string* error) {
    D3dShaderProgram program;
    bool haveVersion = false;
    uint32_t lineNumber = 0;
    // Runs parallel to program.code. Blank lines, comments and the version line add no
    // instruction, so an instruction's position alone does not give its line.
    std::vector<uint32_t> lines;  // the line of each instruction
    size_t start = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines are skipped, so reported numbers match the text as the user
        // sees it.
        ++lineNumber;
        // A marker that is not found gives npos, the largest size_t, so the minimum is the earlier
        // of the two comment starts, or npos when there is none.
        const size_t comment = std::min(line.find("//"), line.find(';'));
        if (comment != std::string::npos) line.resize(comment);
        line = Trim(line);
        if (line.empty()) continue;
        // The version has to come first because register names, opcode lookup and source counts
        // all depend on the program's kind and version.
        if (!haveVersion) {
            static const struct {
                const char* name;
                uint32_t token;
            } kVersions[] = {{"vs_1_1", 0xFFFE0101u}, {"vs.1.1", 0xFFFE0101u}, {"ps_1_1", 0xFFFF0101u},
                             {"ps.1.1", 0xFFFF0101u}, {"ps_1_2", 0xFFFF0102u}, {"ps_1_3", 0xFFFF0103u},
                             {"ps_1_4", 0xFFFF0104u}, {"ps_2_0", 0xFFFF0200u}};
            for (const auto& v : kVersions)
                if (line == v.name) haveVersion = D3dShaderSetVersion(v.token, &program);
            if (!haveVersion) return fail("expected a version (vs_1_1, vs.1.1, ps_1_1 to ps_1_4, ps.1.1, ps_2_0)");
            continue;
        }
        D3dShaderInstr in;
        std::string why;
        if (!ParseLine(program, line, &in, &why)) return fail(why);
        program.code.push_back(in);
        lines.push_back(lineNumber);
    }
    if (!haveVersion) return fail("no version line");
    std::vector<uint32_t> whole = D3dShaderEncode(program);
    D3dShaderProgram check;
    std::string why;
    if (D3dShaderDecode(whole.data(), uint32_t(whole.size()), false, &check, &why)) {
        *tokens = std::move(whole);
        return true;
    }
    // The whole program is checked once; a fault is named by the first line whose
    // program up to it fails (a prefix that fails stays failed as lines are added).
    auto prefixFails = [&](size_t n, std::string* reason) {
        D3dShaderProgram prefix = program;
        prefix.code.resize(n);
        const std::vector<uint32_t> words = D3dShaderEncode(prefix);
        D3dShaderProgram decoded;
        return !D3dShaderDecode(words.data(), uint32_t(words.size()), false, &decoded, reason);
    };
    // Binary search for the shortest failing prefix; the full length is already known to fail.
    // With five instructions and a fault in the third, 3 fails, 2 passes, and the search ends at
    // 3. Long programs thus need few extra encode and decode rounds.
    size_t lo = 1, hi = program.code.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (prefixFails(mid, nullptr)) hi = mid;
        else lo = mid + 1;
    }
    // A program with no instructions has no line to blame, and lines[hi - 1] would be out of
    // range. Otherwise the prefix is decoded once more to fetch its reason, which the search
    // discarded.
    if (hi == 0 || !prefixFails(hi, &why)) return fail(why);
    // A prefix of hi instructions ends with the one at hi - 1, so that line introduced the fault.
    lineNumber = lines[hi - 1];
    return fail(why);
}
