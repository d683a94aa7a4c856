// GLSL for the fixed-function stages: one vertex program (pre-transformed vertices,
// or clip-space positions until vertex programs arrive) and a fragment program
// generated per state key: the seven-stage combiner, then fog, then the alpha test.
#include <cstdio>

#include "oslayer/d3dgl/d3dgl_internal.h"

size_t GlProgramKeyHash::operator()(const GlProgramKey& k) const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
}

const char* GlVertexSource() {
    // Direct3D puts pixel centres on integers, GL on halves: positions move half a
    // pixel right and down. Rows grow downward in the framebuffer, so clip-space y flips.
    return R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 5) in vec4 aColor0;
layout(location = 6) in vec4 aColor1;
layout(location = 7) in vec4 aTex0;
layout(location = 8) in vec4 aTex1;
layout(location = 9) in vec4 aTex2;
layout(location = 10) in vec4 aTex3;
layout(location = 11) in vec4 aTex4;
layout(location = 12) in vec4 aTex5;
layout(location = 13) in vec4 aTex6;
layout(location = 14) in vec4 aTex7;
uniform vec4 uViewport;
uniform int uRhw;
uniform float uDepthBias;
out vec4 vColor0;
out vec4 vColor1;
out vec4 vTex[8];
out float vFog;
void main() {
    vec4 p;
    if (uRhw != 0) {
        float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;
        p = vec4(((aPos.x + 0.5 - uViewport.x) / uViewport.z * 2.0 - 1.0) * w,
                 ((aPos.y + 0.5 - uViewport.y) / uViewport.w * 2.0 - 1.0) * w, aPos.z * w, w);
    } else {
        p = vec4(aPos.x + aPos.w / uViewport.z, -aPos.y + aPos.w / uViewport.w, aPos.z, aPos.w);
    }
    p.z += uDepthBias * p.w;
    gl_Position = p;
    vColor0 = aColor0;
    vColor1 = aColor1;
    vTex[0] = aTex0; vTex[1] = aTex1; vTex[2] = aTex2; vTex[3] = aTex3;
    vTex[4] = aTex4; vTex[5] = aTex5; vTex[6] = aTex6; vTex[7] = aTex7;
    vFog = aColor1.a;
}
)";
}

namespace {

std::string Arg(uint32_t arg, bool alpha) {
    const char* source;
    switch (arg & D3dTaSelectMask) {
    case D3dTaDiffuse: source = "diffuse"; break;
    case D3dTaTexture: source = "t"; break;
    case D3dTaTFactor: source = "uTFactor"; break;
    default: source = "cur"; break;
    }
    std::string v = std::string(source) + (alpha ? ".a" : ".rgb");
    return (arg & D3dTaComplement) ? "(1.0 - " + v + ")" : v;
}

// One operation on arguments a and b (colour or alpha); empty: keep `keep`.
std::string Op(uint32_t op, const std::string& a, const std::string& b, bool alpha, const std::string& keep) {
    const char* one = alpha ? "1.0" : "vec3(1.0)";
    char text[512];
    switch (op) {
    case D3dTopSelectArg1: return a;
    case D3dTopSelectArg2: return b;
    case D3dTopModulate: snprintf(text, sizeof text, "%s * %s", a.c_str(), b.c_str()); break;
    case D3dTopModulate2x: snprintf(text, sizeof text, "min(2.0 * %s * %s, %s)", a.c_str(), b.c_str(), one); break;
    case D3dTopAdd: snprintf(text, sizeof text, "min(%s + %s, %s)", a.c_str(), b.c_str(), one); break;
    case D3dTopAddSmooth:
        snprintf(text, sizeof text, "min(%s + %s * (1.0 - %s), %s)", a.c_str(), b.c_str(), a.c_str(), one);
        break;
    case D3dTopBlendTextureAlpha: snprintf(text, sizeof text, "mix(%s, %s, t.a)", b.c_str(), a.c_str()); break;
    case D3dTopBlendTextureAlphaPm:
        snprintf(text, sizeof text, "min(%s + %s * (1.0 - t.a), %s)", a.c_str(), b.c_str(), one);
        break;
    case D3dTopBlendCurrentAlpha: snprintf(text, sizeof text, "mix(%s, %s, cur.a)", b.c_str(), a.c_str()); break;
    case D3dTopModulateAlphaAddColor: return alpha ? a : keep;  // the colour form is built by the caller
    default: return keep;
    }
    return text;
}

// MODULATEALPHA_ADDCOLOR reads the alpha of argument 1 beside its colour.
std::string AlphaOf(uint32_t arg) { return Arg(arg, true); }

bool UsesTexture(const GlStageKey& s) {
    auto tex = [](uint8_t a) { return (a & D3dTaSelectMask) == D3dTaTexture; };
    bool alpha = s.alphaOp != D3dTopDisable;
    return tex(s.colorArg1) || tex(s.colorArg2) || (alpha && (tex(s.alphaArg1) || tex(s.alphaArg2))) ||
           s.colorOp == D3dTopBlendTextureAlpha || s.colorOp == D3dTopBlendTextureAlphaPm ||
           s.alphaOp == D3dTopBlendTextureAlpha || s.alphaOp == D3dTopBlendTextureAlphaPm ||
           s.colorOp == D3dTopBumpEnvMap;
}

const char* CompareGlsl(uint32_t func) {
    switch (func) {
    case D3dCmpNever: return "false";
    case D3dCmpLess: return "a < uAlphaRef";
    case D3dCmpEqual: return "a == uAlphaRef";
    case D3dCmpLessEqual: return "a <= uAlphaRef";
    case D3dCmpGreater: return "a > uAlphaRef";
    case D3dCmpNotEqual: return "a != uAlphaRef";
    case D3dCmpGreaterEqual: return "a >= uAlphaRef";
    default: return "true";
    }
}

}  // namespace

std::string GlFragmentSource(const GlProgramKey& key) {
    std::string s = "#version 330 core\nin vec4 vColor0;\nin vec4 vColor1;\nin vec4 vTex[8];\nin float vFog;\n"
                    "uniform vec4 uTFactor;\nuniform vec4 uBump[8];\nuniform vec3 uFogColor;\nuniform float uAlphaRef;\n"
                    "out vec4 oColor;\n";
    for (uint32_t i = 0; i < D3dStages; ++i) {
        const GlStageKey& st = key.stages[i];
        if (st.flags & 4) s += "uniform samplerCube uTex" + std::to_string(i) + ";\n";
        else if (st.flags & 2) s += "uniform sampler2D uTex" + std::to_string(i) + ";\n";
    }
    s += "void main() {\n    vec4 diffuse = vColor0;\n    vec4 cur = diffuse;\n    vec4 t;\n    vec2 bump = vec2(0.0);\n";
    for (uint32_t i = 0; i < D3dStages; ++i) {
        const GlStageKey& st = key.stages[i];
        if (st.colorOp == D3dTopDisable) break;
        std::string n = std::to_string(i);
        s += "    {\n";
        if (UsesTexture(st)) {
            std::string tc = "vTex[" + std::to_string(st.texCoordIndex) + "]";
            std::string uv = (st.flags & 1) ? tc + ".xy / " + tc + ".w" : tc + ".xy";
            if (st.flags & 4) s += "        t = texture(uTex" + n + ", vec3(" + uv + " + bump, 1.0));\n";
            else if (st.flags & 2) s += "        t = texture(uTex" + n + ", " + uv + " + bump);\n";
            else s += "        t = vec4(0.0, 0.0, 0.0, 1.0);\n";
            s += "        bump = vec2(0.0);\n";
        }
        if (st.colorOp == D3dTopBumpEnvMap) {
            // The next stage's coordinates move by this texture's (du, dv) times the matrix.
            s += "        bump = vec2(dot(t.rg, uBump[" + n + "].xz), dot(t.rg, uBump[" + n + "].yw));\n    }\n";
            continue;
        }
        std::string c1 = Arg(st.colorArg1, false), c2 = Arg(st.colorArg2, false);
        std::string colour;
        if (st.colorOp == D3dTopModulateAlphaAddColor)
            colour = "min(" + c1 + " + " + AlphaOf(st.colorArg1) + " * " + c2 + ", vec3(1.0))";
        else
            colour = Op(st.colorOp, c1, c2, false, "cur.rgb");
        std::string alpha = st.alphaOp == D3dTopDisable
                                ? "cur.a"
                                : Op(st.alphaOp, Arg(st.alphaArg1, true), Arg(st.alphaArg2, true), true, "cur.a");
        s += "        vec3 c = clamp(" + colour + ", 0.0, 1.0);\n        float a = clamp(" + alpha +
             ", 0.0, 1.0);\n        cur = vec4(c, a);\n    }\n";
    }
    if (key.fog) s += "    cur.rgb = mix(uFogColor, cur.rgb, clamp(vFog, 0.0, 1.0));\n";
    if (key.alphaFunc) {
        s += "    float a = floor(cur.a * 255.0 + 0.5);\n";
        s += std::string("    if (!(") + CompareGlsl(key.alphaFunc) + ")) discard;\n";
    }
    s += "    oColor = cur;\n}\n";
    return s;
}
