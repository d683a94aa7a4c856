// Decoded programs as GLSL 330. Every register becomes a vec4 local; each instruction
// computes its whole result first and then writes the masked components, so co-issued
// pairs read what was there before either wrote.
#include <cstdio>

#include "oslayer/d3d/d3dshader.h"

namespace {

// Returns false so a caller can record the message and leave in one statement. A null error
// pointer only drops the text; the failure still reaches the caller.
bool GlslFail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Prints a float as a GLSL float literal. Nine significant digits are enough to bring the same
// 32-bit float back. A whole number needs a point added, or GLSL would see an integer: 2 prints as
// "2" and becomes "2.0", while 1e+10 already has its exponent. The "n" in the search keeps ".0"
// off "inf", which is then spelled as a division.
std::string Num(float f) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", f);
    std::string s = text;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    if (s == "inf") return "(1.0 / 0.0)";
    if (s == "-inf") return "(-1.0 / 0.0)";
    return s;
}

std::string Vec4(const float v[4]) {
    return "vec4(" + Num(v[0]) + ", " + Num(v[1]) + ", " + Num(v[2]) + ", " + Num(v[3]) + ")";
}

// Bit 0 stands for x and bit 3 for w, so 0x5 gives ".xz". The letters come out in xyzw order,
// which lets Write put the same suffix on both sides of an assignment.
std::string Mask(uint8_t mask) {
    std::string m = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) m += "xyzw"[i];
    return m;
}

// Translates one program into one shader text. Instr and Write turn the instructions into a body
// and meanwhile note which inputs, samplers and depth output it uses; VertexFrame or PixelFrame
// then declares just what those notes call for. The notes are never reset, so an object serves a
// single Run.
class CTranslator {
public:
    CTranslator(const D3dShaderProgram& p, const D3dShaderGlslOptions& o) : p_(p), o_(o) {
        ps1_ = p.pixel && p.major == 1;
        ps14_ = ps1_ && p.minor == 4;
        // Gathers the def constants before any instruction is translated, so Reg can inline them
        // wherever the def stands in the program. If a register is defined twice, the last def
        // wins. The index is used unchecked here; D3dShaderTranslate has already refused 256 and
        // above.
        for (const D3dShaderInstr& in : p.code)
            if (in.opcode == D3dOpDef) {
                defined_[in.dst.index] = true;
                for (int i = 0; i < 4; ++i) {
                    float v = in.def[i];
                    // ps_1_x constants live in [-1, 1].
                    if (ps1_) v = v < -1 ? -1 : v > 1 ? 1 : v;
                    def_[in.dst.index][i] = v;
                }
            }
    }

    bool Run(std::string* glsl, std::string* error) {
        // The body has to be complete before the frame is built, because translating it fills
        // usedInputs_, samplers_ and depth_, which the frame reads to choose its declarations. On
        // failure *glsl is left as it was.
        std::string body;
        for (size_t i = 0; i < p_.code.size(); ++i) {
            const D3dShaderInstr& in = p_.code[i];
            if (in.opcode == D3dOpDcl || in.opcode == D3dOpDef || in.opcode == D3dOpNop || in.opcode == D3dOpPhase)
                continue;
            // The coissue flag sits on the second instruction of a pair, hence the look ahead.
            // Both results, q0 and q1, are computed before either Write, and the braces around
            // each block let the next one reuse the names.
            const bool pair = i + 1 < p_.code.size() && p_.code[i + 1].coissue;
            std::string a, b;
            if (!Instr(in, "q0", &a, error)) return false;
            if (pair) {
                if (!Instr(p_.code[i + 1], "q1", &b, error)) return false;
                body += "    {\n" + a + b + Write(in, "q0") + Write(p_.code[i + 1], "q1") + "    }\n";
                ++i;
            } else {
                body += "    {\n" + a + Write(in, "q0") + "    }\n";
            }
        }
        *glsl = p_.pixel ? PixelFrame(body) : VertexFrame(body);
        return true;
    }

private:
    // Gives the GLSL expression that reads one register. Indices beyond a file give a zero vector
    // instead of an undeclared name. An unreadable type clears *ok, and nothing here sets it back,
    // so a caller can test it once after several reads.
    std::string Reg(uint8_t type, uint16_t index, bool relative, std::string* error, bool* ok) {
        const std::string n = std::to_string(index);
        // Matrix rows past the register file read zero.
        const char* zero = "vec4(0.0)";
        switch (type) {
        case D3dRegTemp: return index < Temps() ? "r" + n : zero;
        case D3dRegInput:
            if (index >= (p_.pixel ? 2 : 16)) return zero;
            // Remembered so that VertexFrame can declare the register even if the program has no
            // dcl for it.
            if (!p_.pixel) usedInputs_ |= 1u << index;
            return "v" + n;
        case D3dRegConst:
            // A relative read survives a base past the file, since a0 may be negative: base 260
            // with a0 = -10 lands on register 250. Only the sum counts, and vsRel checks it at run
            // time. A direct read past the end is known to be zero already.
            if (index >= (!p_.pixel ? 256 : p_.major == 2 ? 32 : 8)) return relative ? "vsRel(a0 + " + n + ")" : zero;
            if (!p_.pixel) {
                // The register is unknown until run time, so a relative read goes to the uniform
                // block; a direct read of a defined constant becomes a literal.
                if (relative) return "vsRel(a0 + " + n + ")";
                return defined_[index] ? Vec4(def_[index]) : "uVsC[" + n + "]";
            }
            if (defined_[index]) return Vec4(def_[index]);
            // Uniform constants get the same [-1, 1] limit for ps_1_x that the constructor applies
            // to def values.
            return ps1_ ? "clamp(uPsC[" + n + "], -1.0, 1.0)" : "uPsC[" + n + "]";
        case D3dRegAddrOrTexture:
            if (!p_.pixel) return "vec4(float(a0))";
            // ps_1_0..1_3: texture results; ps_1_4 and ps_2_0: the coordinates themselves.
            if (index >= (p_.major == 1 && !ps14_ ? 4 : 8)) return zero;
            return (p_.major == 1 && !ps14_) ? "t" + n : "vTex[" + n + "]";
        default:
            *ok = false;
            GlslFail(error, "register type " + std::to_string(type) + " cannot be read");
            return "";
        }
    }

    // Builds a full operand: register, then swizzle, then modifier. The offset selects later
    // matrix rows, so c4 with offset 2 reads c6. What comes back is a name, a call, a postfix
    // expression or something in brackets, so Instr can join operands with operators without
    // changing precedence.
    std::string Src(const D3dShaderSrc& s, uint16_t offset, std::string* error, bool* ok) {
        std::string r = Reg(s.type, uint16_t(s.index + offset), s.relative, error, ok);
        // Each component takes two bits, x lowest. 0xE4 is 11 10 01 00, which selects x, y, z, w
        // in order and needs no suffix; 0xFF would give "wwww".
        if (s.swizzle != 0xE4) {
            r = "(" + r + ").";
            for (int i = 0; i < 4; ++i) r += "xyzw"[(s.swizzle >> (2 * i)) & 3];
        }
        switch (s.modifier) {
        case D3dSrcNeg: return "(-" + r + ")";
        case D3dSrcBias: return "(" + r + " - 0.5)";
        case D3dSrcBiasNeg: return "(0.5 - " + r + ")";
        case D3dSrcSign: return "(2.0 * " + r + " - 1.0)";
        case D3dSrcSignNeg: return "(1.0 - 2.0 * " + r + ")";
        case D3dSrcComp: return "(1.0 - " + r + ")";
        case D3dSrcX2: return "(2.0 * " + r + ")";
        case D3dSrcX2Neg: return "(-2.0 * " + r + ")";
        // The divisor is taken after the swizzle. Only the first two components are divided: (4,
        // 2, 2, 1) becomes (2, 1, 2, 1). D3dSrcDw does the same with the fourth component.
        case D3dSrcDz: return "(" + r + " / vec4(" + r + ".zz, 1.0, 1.0))";
        case D3dSrcDw: return "(" + r + " / vec4(" + r + ".ww, 1.0, 1.0))";
        default: return r;
        }
    }

    // The sampling of stage s at a vec4 of coordinates.
    bool Sample(uint32_t stage, const std::string& coord, std::string* out, std::string* error,
                const char* variant = "") {
        if (stage >= 8) return GlslFail(error, "sampler " + std::to_string(stage) + " beyond the stages");
        // The bit makes PixelFrame emit the samp, sampProj and sampBias helpers for this stage.
        // Without it the call built next would name a function that does not exist. Stage 2 with
        // variant "Proj" gives "sampProj2(...)".
        samplers_ |= 1u << stage;
        *out = "samp" + std::string(variant) + std::to_string(stage) + "(" + coord + ")";
        return true;
    }

    std::string DstName(const D3dShaderDst& d) {
        const std::string n = std::to_string(d.index);
        switch (d.type) {
        case D3dRegTemp: return "r" + n;
        // Write handles the vertex address register before it asks for a name, so the second
        // choice here is not reached from there.
        case D3dRegAddrOrTexture: return p_.pixel ? "t" + n : "a0f";
        case D3dRegRastOut: return d.index == 0 ? "oPos" : d.index == 1 ? "oFog" : "oPts";
        case D3dRegAttrOut: return "oD" + n;
        case D3dRegTexCrdOut: return "oT[" + n + "]";
        case D3dRegColorOut: return "oC" + n;
        case D3dRegDepthOut: return "oDepth";
        default: return "qDiscard";
        }
    }

    // The statements computing instruction `in` into the vec4 `q`.
    bool Instr(const D3dShaderInstr& in, const std::string& q, std::string* out, std::string* error) {
        // Normally leaves a declaration of q holding the finished result, with Write storing it
        // afterwards. Instructions that act directly, such as a discard or a depth write, return
        // early without declaring q, and Write must then emit nothing for them.
        bool ok = true;
        std::string s[3];
        for (uint32_t i = 0; i < in.srcCount; ++i) {
            // Matrix rows are read below, register by register.
            if (i == 1 && in.opcode >= D3dOpM4x4 && in.opcode <= D3dOpM3x2) continue;
            // A sampler is no value to read, and Reg would reject its type. The D3dOpTex case
            // takes the sampler's index straight from src[1].
            if (in.src[i].type == D3dRegSampler) continue;
            s[i] = Src(in.src[i], 0, error, &ok);
        }
        if (!ok) return false;
        const std::string& a = s[0];
        const std::string& b = s[1];
        const std::string& c = s[2];
        // Scalar operations read w. With a replicated swizzle such as .xxxx all four components
        // are equal, so w carries the chosen one.
        auto w = [](const std::string& x) { return "(" + x + ").w"; };
        std::string e;
        const uint16_t n = in.dst.index;
        const std::string tn = "t" + std::to_string(n);
        const std::string coordN = "vTex[" + std::to_string(n) + "]";
        std::string pre;
        switch (in.opcode) {
        // A move into the address register returns before the modifier code below. The plain value
        // goes into q, and Write does the floor.
        case D3dOpMov:
            e = a;
            if (!p_.pixel && in.dst.type == D3dRegAddrOrTexture) {
                // The address register floors (Direct3D documents rounding; floor keeps
                // bone index i on register 3i for every index the generator makes).
                *out = "        vec4 " + q + " = " + a + ";\n";
                return true;
            }
            break;
        case D3dOpAdd: e = a + " + " + b; break;
        case D3dOpSub: e = a + " - " + b; break;
        case D3dOpMad: e = a + " * " + b + " + " + c; break;
        case D3dOpMul: e = a + " * " + b; break;
        case D3dOpRcp: e = "vec4(1.0 / " + w(a) + ")"; break;
        case D3dOpRsq: e = "vec4(inversesqrt(abs(" + w(a) + ")))"; break;
        case D3dOpDp3: e = "vec4(dot((" + a + ").xyz, (" + b + ").xyz))"; break;
        case D3dOpDp4: e = "vec4(dot(" + a + ", " + b + "))"; break;
        case D3dOpMin: e = "min(" + a + ", " + b + ")"; break;
        case D3dOpMax: e = "max(" + a + ", " + b + ")"; break;
        // lessThan yields a bvec4, which the vec4 constructor turns into 1.0 for true and 0.0 for
        // false. D3dOpSge works the same way.
        case D3dOpSlt: e = "vec4(lessThan(" + a + ", " + b + "))"; break;
        case D3dOpSge: e = "vec4(greaterThanEqual(" + a + ", " + b + "))"; break;
        case D3dOpExp: e = "vec4(exp2(" + w(a) + "))"; break;
        case D3dOpLog: case D3dOpLogP: e = "vec4(log2(abs(" + w(a) + ")))"; break;
        // expPartial is defined in VertexFrame and returns (2^floor(w), fract(w), 2^w, 1). For w =
        // 2.5 that is (4, 0.5, about 5.657, 1).
        case D3dOpExpP: e = "expPartial(" + w(a) + ")"; break;
        // litOp, also from VertexFrame, gives a specular term only if both x and y are positive,
        // and limits the exponent in w to [-128, 128].
        case D3dOpLit: e = "litOp(" + a + ")"; break;
        case D3dOpDst: e = "vec4(1.0, (" + a + ").y * (" + b + ").y, (" + a + ").z, (" + b + ").w)"; break;
        // GLSL's mix takes the weight last and returns its first argument at weight 0, so the
        // operands are reversed. With a = 0.25, b = 1 and c = 0 the result is 0.25.
        case D3dOpLrp: e = "mix(" + c + ", " + b + ", " + a + ")"; break;
        case D3dOpFrc: e = "fract(" + a + ")"; break;
        // Each row is one dot product against the next constant register. M4x3 with its matrix at
        // c4 reads c4, c5 and c6 and puts 0.0 in w. M3x2 fills x and y only.
        case D3dOpM4x4: case D3dOpM4x3: case D3dOpM3x4: case D3dOpM3x3: case D3dOpM3x2: {
            const bool four = in.opcode == D3dOpM4x4 || in.opcode == D3dOpM4x3;
            const int rows = in.opcode == D3dOpM4x4 || in.opcode == D3dOpM3x4 ? 4
                             : in.opcode == D3dOpM3x2                         ? 2
                                                                              : 3;
            e = "vec4(";
            for (int r = 0; r < 4; ++r) {
                if (r) e += ", ";
                if (r >= rows) {
                    e += "0.0";
                    continue;
                }
                // Goes back through Src for every row, so the swizzle and modifier of the matrix
                // operand apply to each of them and range checks use the row's own index.
                std::string row = Src(in.src[1], uint16_t(r), error, &ok);
                if (!ok) return false;
                e += four ? "dot(" + a + ", " + row + ")" : "dot((" + a + ").xyz, (" + row + ").xyz)";
            }
            e += ")";
            break;
        }
        case D3dOpPow: e = "vec4(pow(abs(" + w(a) + "), " + w(b) + "))"; break;
        case D3dOpCrs: e = "vec4(cross((" + a + ").xyz, (" + b + ").xyz), 0.0)"; break;
        case D3dOpAbs: e = "abs(" + a + ")"; break;
        // The length comes from xyz alone, but all four components are scaled by it, w included.
        case D3dOpNrm: e = "(" + a + " * inversesqrt(dot((" + a + ").xyz, (" + a + ").xyz)))"; break;
        // Cosine goes to x and sine to y; an angle of 0 gives (1, 0, 0, 0).
        case D3dOpSinCos: e = "vec4(cos(" + w(a) + "), sin(" + w(a) + "), 0.0, 0.0)"; break;
        // With a boolean selector mix picks whole components instead of blending, so an infinity
        // on the side not chosen cannot spoil the result. The test here is strict: exactly 0.5
        // takes c. In D3dOpCmp below, exactly 0 takes b.
        case D3dOpCnd: e = "mix(" + c + ", " + b + ", greaterThan(" + a + ", vec4(0.5)))"; break;
        case D3dOpCmp: e = "mix(" + c + ", " + b + ", greaterThanEqual(" + a + ", vec4(0.0)))"; break;
        case D3dOpDp2Add: e = "vec4(dot((" + a + ").xy, (" + b + ").xy) + " + w(c) + ")"; break;
        // The destination index also picks the bump matrix. Its x and z weigh the offsets for u,
        // its y and w those for v. With a matrix of (0.5, 0, 0, 0.5), a = (0.1, 0.1) and b = (0.2,
        // 0.4), the result starts (0.2, 0.3).
        case D3dOpBem:
            e = "vec4((" + a + ").x + dot((" + b + ").xy, uBump[" + std::to_string(n) + "].xz), (" + a +
                ").y + dot((" + b + ").xy, uBump[" + std::to_string(n) + "].yw), 0.0, 0.0)";
            break;
        // One negative component among x, y and z discards the pixel. Zero passes, and w is not
        // looked at.
        case D3dOpTexKill: {
            // ps_1_0..1_3 test the stage's coordinates; later versions the register named.
            std::string x;
            if (in.dst.type == D3dRegAddrOrTexture) x = coordN;
            else x = "r" + std::to_string(n);
            *out = "        if (any(lessThan((" + x + ").xyz, vec3(0.0)))) discard;\n";
            return true;
        }
        case D3dOpTexCoord:
            if (ps14_) e = "vec4((" + a + ").xyz, 1.0)";
            else e = "vec4(clamp(" + coordN + ".xyz, 0.0, 1.0), 1.0)";
            break;
        // The stage comes from a different place in each version: ps_2_0 names a sampler, ps_1_4
        // uses the destination number with coordinates from the source, and older versions use the
        // destination number for both. For those, bit n of o_.projected asks for the divide by w,
        // so 0x4 means stage 2.
        case D3dOpTex:
            if (p_.major == 2) {
                uint32_t sampler = in.src[1].index;
                const char* variant = in.control == 1 ? "Proj" : in.control == 2 ? "Bias" : "";
                if (!Sample(sampler, a, &e, error, variant)) return false;
            } else if (ps14_) {
                if (!Sample(n, a, &e, error)) return false;
            } else {
                const char* variant = (o_.projected >> n) & 1 ? "Proj" : "";
                if (!Sample(n, coordN, &e, error, variant)) return false;
            }
            break;
        case D3dOpTexBem: case D3dOpTexBemL: {
            const std::string k = std::to_string(n);
            // A projected stage divides its coordinates before the offsets move them.
            const std::string base = (o_.projected >> n) & 1 ? "(" + coordN + " / " + coordN + ".w)" : coordN;
            if (!Sample(n, base + " + vec4(dot((" + a + ").xy, uBump[" + k + "].xz), dot((" + a + ").xy, uBump[" +
                               k + "].yw), 0.0, 0.0)",
                        &e, error))
                return false;
            // The luminance factor is the third component times a scale plus an offset, held to
            // [0, 1]. A z of 0.5 with (1, 0.25) multiplies the sample by 0.75.
            if (in.opcode == D3dOpTexBemL)
                e = "(" + e + " * clamp((" + a + ").z * uBumpLum[" + k + "].x + uBumpLum[" + k + "].y, 0.0, 1.0))";
            break;
        }
        // The first source channel used becomes u and the second v: here w then x, in the next
        // case y then z.
        case D3dOpTexReg2Ar: if (!Sample(n, "vec4((" + a + ").wx, 0.0, 1.0)", &e, error)) return false; break;
        case D3dOpTexReg2Gb: if (!Sample(n, "vec4((" + a + ").yz, 0.0, 1.0)", &e, error)) return false; break;
        case D3dOpTexReg2Rgb: if (!Sample(n, "vec4((" + a + ").xyz, 1.0)", &e, error)) return false; break;
        case D3dOpTexM3x2Pad: case D3dOpTexM3x3Pad: {
            // pads_ counts, during translation, the rows already emitted: 0 writes pad.x, 1 writes
            // pad.y. A third row in a row is refused, as the closing instruction supplies the last
            // one itself.
            if (pads_ > 1) return GlslFail(error, "texture matrix rows out of order");
            *out = "        pad." + std::string(1, "xy"[pads_]) + " = dot(" + coordN + ".xyz, (" + a + ").xyz);\n";
            ++pads_;
            return true;
        }
        case D3dOpTexM3x2Tex: case D3dOpTexM3x2Depth: case D3dOpTexM3x3Tex: case D3dOpTexM3x3Spec:
        case D3dOpTexM3x3VSpec: case D3dOpTexM3x3: {
            const bool two = in.opcode == D3dOpTexM3x2Tex || in.opcode == D3dOpTexM3x2Depth;
            // A two-row matrix needs exactly one pad before it and a three-row matrix two. The
            // count then returns to zero so another matrix can follow in the same program.
            if (pads_ != (two ? 1 : 2)) return GlslFail(error, "texture matrix rows out of order");
            pads_ = 0;
            pre = "        pad." + std::string(two ? "y" : "z") + " = dot(" + coordN + ".xyz, (" + a + ").xyz);\n";
            if (in.opcode == D3dOpTexM3x2Tex) {
                if (!Sample(n, "vec4(pad.xy, 0.0, 1.0)", &e, error)) return false;
            } else if (in.opcode == D3dOpTexM3x2Depth) {
                depth_ = true;
                // A zero divisor gives the far depth 1.0 instead of dividing. The register result
                // is zero, since the value of this instruction is its depth.
                pre += "        gl_FragDepth = pad.y == 0.0 ? 1.0 : clamp(pad.x / pad.y, 0.0, 1.0);\n";
                e = "vec4(0.0)";
            } else if (in.opcode == D3dOpTexM3x3) {
                e = "vec4(pad, 1.0)";
            } else if (in.opcode == D3dOpTexM3x3Tex) {
                if (!Sample(n, "vec4(pad, 1.0)", &e, error)) return false;
            } else {
                // The eye vector is either the second operand or the w components of three
                // consecutive stages ending at n, so n must be at least 2.
                std::string eye = in.opcode == D3dOpTexM3x3Spec
                                      ? "(" + b + ").xyz"
                                      : "vec3(vTex[" + std::to_string(n - 2) + "].w, vTex[" + std::to_string(n - 1) +
                                            "].w, " + coordN + ".w)";
                if (n < 2) return GlslFail(error, "texture matrix rows out of order");
                pre += "        vec3 eye = " + eye + ";\n";
                // Reflects the eye vector about the normal in pad. Dividing by dot(pad, pad) means
                // the normal need not have unit length: pad (0, 0, 2) and eye (1, 0, 1) give (0,
                // 0, 2) minus the eye, or (-1, 0, 1).
                if (!Sample(n, "vec4(2.0 * pad * dot(pad, eye) / dot(pad, pad) - eye, 1.0)", &e, error)) return false;
            }
            break;
        }
        case D3dOpTexDp3Tex:
            if (!Sample(n, "vec4(dot(" + coordN + ".xyz, (" + a + ").xyz), 0.0, 0.0, 1.0)", &e, error)) return false;
            break;
        case D3dOpTexDp3: e = "vec4(dot(" + coordN + ".xyz, (" + a + ").xyz))"; break;
        case D3dOpTexDepth: {
            // Without this flag PixelFrame would not emit the default depth written at the start
            // of main.
            depth_ = true;
            const std::string r = "r" + std::to_string(n);
            *out = "        gl_FragDepth = " + r + ".y == 0.0 ? 1.0 : clamp(" + r + ".x / " + r + ".y, 0.0, 1.0);\n";
            return true;
        }
        default:
            return GlslFail(error, "opcode " + std::to_string(in.opcode) + " has no translation");
        }
        if (p_.pixel && in.dst.type == D3dRegAddrOrTexture && (p_.major == 2 || ps14_))
            return GlslFail(error, "texture registers are read-only here");
        // Result modifiers: the scale, then saturation, then the range of ps_1_x registers.
        if (in.dst.shift > 0) e = "(" + e + ") * " + Num(float(1 << in.dst.shift));
        else if (in.dst.shift < 0) e = "(" + e + ") / " + Num(float(1 << -in.dst.shift));
        if (in.dst.modifiers & D3dDstSaturate) e = "clamp(" + e + ", 0.0, 1.0)";
        // Applied to each result, so later instructions see the limited value: [-8, 8] for ps_1_4,
        // [-1, 1] for the older versions and no limit for ps_2_0.
        if (ps1_) e = ps14_ ? "clamp(" + e + ", -8.0, 8.0)" : "clamp(" + e + ", -1.0, 1.0)";
        *out = pre + "        vec4 " + q + " = " + e + ";\n";
        return true;
    }

    // Stores a finished q in its destination. The opcodes listed first are those for which Instr
    // declares no q; an opcode added there with an early return must be listed here too.
    std::string Write(const D3dShaderInstr& in, const std::string& q) {
        switch (in.opcode) {
        case D3dOpTexKill: case D3dOpTexM3x2Pad: case D3dOpTexM3x3Pad: case D3dOpTexDepth: return "";
        default: break;
        }
        // floor rounds toward minus infinity, where a bare int() would cut toward zero: -0.5 gives
        // -1, not 0.
        if (!p_.pixel && in.dst.type == D3dRegAddrOrTexture) return "        a0 = int(floor(" + q + ".x));\n";
        if (in.dst.type == D3dRegDepthOut) {
            depth_ = true;
            return "        gl_FragDepth = clamp(" + q + ".x, 0.0, 1.0);\n";
        }
        // ps_1_4 texture instructions write r registers; ps_1_x texture registers t.
        std::string m = in.dst.mask == 0xF ? "" : Mask(in.dst.mask);
        return "        " + DstName(in.dst) + m + " = " + q + m + ";\n";
    }

    // Collects two texts at once: attribute declarations go to global scope in s, while the v
    // registers become locals that are copied in at the top of main.
    std::string VertexFrame(const std::string& body) {
        std::string s = "#version 330 core\n";
        std::string inputs;
        uint32_t declared = 0;
        for (const D3dShaderInstr& in : p_.code) {
            if (in.opcode != D3dOpDcl || in.dst.type != D3dRegInput) continue;
            const uint16_t r = in.dst.index;
            if (declared & (1u << r)) continue;
            declared |= 1u << r;
            // With a callback the caller decides where a usage lives; without one the register
            // number is the location. A negative answer means the vertex data has no such element,
            // and the register gets (0, 0, 0, 1).
            const int l = o_.inputLocation ? o_.inputLocation(in.usage, in.usageIndex) : r;
            if (l < 0) {
                inputs += "    vec4 v" + std::to_string(r) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
                continue;
            }
            // Two registers may map to one location. The attribute is then declared once and both
            // registers copy from it.
            if (!(locations_ & (1u << l))) {
                s += "layout(location = " + std::to_string(l) + ") in vec4 aIn" + std::to_string(l) + ";\n";
                locations_ |= 1u << l;
            }
            inputs += "    vec4 v" + std::to_string(r) + " = aIn" + std::to_string(l) + ";\n";
        }
        // Covers registers the body reads but no dcl named. They have no usage to hand to the
        // callback, so they take the default value if there is one, and their own number as
        // location if not.
        for (uint16_t r = 0; r < 16; ++r) {
            if (!(usedInputs_ & (1u << r)) || (declared & (1u << r))) continue;
            if (!o_.inputLocation) {
                s += "layout(location = " + std::to_string(r) + ") in vec4 aIn" + std::to_string(r) + ";\n";
                inputs += "    vec4 v" + std::to_string(r) + " = aIn" + std::to_string(r) + ";\n";
            } else {
                inputs += "    vec4 v" + std::to_string(r) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            }
        }
        // The constants live in a uniform block: 256 registers are more than GL promises
        // for plain uniforms.
        s += "layout(std140) uniform VsConstants {\n    vec4 uVsC[256];\n};\nuniform vec4 uViewport;\nuniform float uDepthBias;\n"
             "out vec4 vColor0;\nout vec4 vColor1;\nout vec4 vTex[8];\nout float vFog;\n"
             // Relative reads outside the constants read zero.
             "vec4 vsRel(int i) { return (i >= 0 && i < 256) ? uVsC[clamp(i, 0, 255)] : vec4(0.0); }\n"
             "vec4 litOp(vec4 s) {\n"
             "    float p = clamp(s.w, -128.0, 128.0);\n"
             "    return vec4(1.0, max(s.x, 0.0), (s.x > 0.0 && s.y > 0.0) ? pow(s.y, p) : 0.0, 1.0);\n}\n"
             "vec4 expPartial(float w) { return vec4(exp2(floor(w)), fract(w), exp2(w), 1.0); }\n"
             "void main() {\n";
        s += inputs;
        s += TempDecls();
        // Gives each output a value in case the program never writes it: white for the first
        // colour, black for the second, 1 for fog.
        s += "    int a0 = 0;\n    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n    vec4 oFog = vec4(1.0);\n"
             "    vec4 oPts = vec4(0.0);\n    vec4 oD0 = vec4(1.0);\n    vec4 oD1 = vec4(0.0);\n    vec4 oT[8];\n"
             "    for (int i = 0; i < 8; ++i) oT[i] = vec4(0.0, 0.0, 0.0, 1.0);\n";
        // The program writes only locals, so the position can be adjusted once afterwards. After
        // the divide by w the shift in x is 1 / uViewport.z: for 800 that is 0.00125, half a pixel
        // where 800 pixels span the clip range of 2.
        s += body;
        // Direct3D puts pixel centres on integers and rows downward: the same half-pixel
        // move and flip as pre-transformed vertices, and the depth bias.
        s += "    gl_Position = vec4(oPos.x + oPos.w / uViewport.z, -oPos.y + oPos.w / uViewport.w,\n"
             "                       oPos.z + uDepthBias * oPos.w, oPos.w);\n"
             "    vColor0 = clamp(oD0, 0.0, 1.0);\n    vColor1 = clamp(oD1, 0.0, 1.0);\n"
             "    for (int i = 0; i < 8; ++i) vTex[i] = oT[i];\n    vFog = oFog.x;\n}\n";
        return s;
    }

    // At least one, because PixelFrame reads r0 as the result of ps_1_x programs even if they use
    // no temporaries. Reg and TempDecls share this count, so a read never names an undeclared
    // register.
    uint32_t Temps() const { return p_.tempCount > 0 ? p_.tempCount : 1; }
    std::string TempDecls() {
        std::string s;
        for (uint32_t i = 0; i < Temps(); ++i) s += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
        return s;
    }

    std::string PixelFrame(const std::string& body) {
        const bool two = p_.major == 2;
        std::string s = "#version 330 core\nin vec4 vColor0;\nin vec4 vColor1;\nin vec4 vTex[8];\nin float vFog;\n";
        s += "uniform vec4 uPsC[" + std::string(two ? "32" : "8") + "];\n";
        s += "uniform vec4 uBump[8];\nuniform vec2 uBumpLum[8];\nout vec4 oColor;\n";
        for (uint32_t i = 0; i < 8; ++i) {
            // Only stages that Sample marked get a uniform and helpers.
            if (!(samplers_ & (1u << i))) continue;
            const std::string k = std::to_string(i);
            const uint8_t kind = o_.samplerKind[i];
            std::string at, bias;
            if (kind == 2) {
                s += "uniform sampler2D uTex" + k + ";\n";
                at = "texture(uTex" + k + ", c.xy)";
                bias = "texture(uTex" + k + ", c.xy, c.w)";
            } else if (kind == 3) {
                s += "uniform samplerCube uTex" + k + ";\n";
                at = "texture(uTex" + k + ", c.xyz)";
                bias = "texture(uTex" + k + ", c.xyz, c.w)";
            } else {
                // For any other kind no sampler is declared, and sampling returns opaque black.
                at = bias = "vec4(0.0, 0.0, 0.0, 1.0)";
            }
            s += "vec4 samp" + k + "(vec4 c) { return " + at + "; }\n";
            // The whole vector is divided before the lookup, so (4, 2, 0, 2) samples at (2, 1).
            s += "vec4 sampProj" + k + "(vec4 c) { c /= c.w; return " + at + "; }\n";
            s += "vec4 sampBias" + k + "(vec4 c) { return " + bias + "; }\n";
        }
        s += "void main() {\n";
        // GLSL leaves the depth undefined on paths that skip the write once a shader assigns
        // gl_FragDepth at all. Starting from the rasterised depth covers them.
        if (depth_) s += "    gl_FragDepth = gl_FragCoord.z;\n";
        // Colours reach ps_1_x programs in [0, 1].
        s += ps1_ ? "    vec4 v0 = clamp(vColor0, 0.0, 1.0);\n    vec4 v1 = clamp(vColor1, 0.0, 1.0);\n"
                  : "    vec4 v0 = vColor0;\n    vec4 v1 = vColor1;\n";
        s += TempDecls();
        if (!two && !ps14_)
            for (int i = 0; i < 4; ++i) s += "    vec4 t" + std::to_string(i) + " = vec4(0.0);\n";
        // pad lives outside the instruction blocks because the rows of one texture matrix are
        // written by separate instructions.
        s += "    vec3 pad = vec3(0.0);\n    vec4 qDiscard;\n";
        // The further colour registers exist so that writes to them compile; only oC0 reaches the
        // output.
        if (two) s += "    vec4 oC0 = vec4(0.0), oC1, oC2, oC3;\n";
        s += body;
        s += two ? "    vec4 cur = oC0;\n" : "    vec4 cur = clamp(r0, 0.0, 1.0);\n";
        // The caller's text runs with cur in scope and before oColor is assigned, so whatever it
        // does to cur shows in the final colour.
        s += o_.epilogue;
        s += "    oColor = cur;\n}\n";
        return s;
    }

    // Both are references, so the program and options must outlive the translator.
    const D3dShaderProgram& p_;
    const D3dShaderGlslOptions& o_;
    bool ps1_ = false, ps14_ = false;
    bool defined_[256] = {};
    float def_[256][4] = {};
    uint32_t usedInputs_ = 0;
    uint32_t locations_ = 0;
    uint32_t samplers_ = 0;
    uint32_t pads_ = 0;
    bool depth_ = false;
};

}  // namespace

// Runs the checks that the translator relies on, then translates. The glsl pointer must be valid;
// error may be null.
bool D3dShaderTranslate(const D3dShaderProgram& program, const D3dShaderGlslOptions& options, std::string* glsl,
                        std::string* error) {
    if (program.code.size() > D3dShaderMaxWords) return GlslFail(error, "program too long");
    for (const D3dShaderInstr& in : program.code) {
        if (program.pixel && in.opcode == D3dOpDcl && in.dst.type == D3dRegSampler && in.samplerType == 4)
            return GlslFail(error, "volume samplers are not supported");
        // Must come before the translator is constructed, as its constructor writes to arrays of
        // 256 entries at this index.
        if (in.opcode == D3dOpDef && in.dst.index >= 256) return GlslFail(error, "def out of range");
    }
    CTranslator translator(program, options);
    return translator.Run(glsl, error);
}
