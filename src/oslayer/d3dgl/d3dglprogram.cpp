// GLSL programs: the fixed vertex program (pre-transformed vertices or clip-space
// positions), the stage combiner generated per state key, and translated vertex and
// pixel programs; each ends in fog, then the alpha test. Programs are linked per key.
#include <cstdio>

#include "base/diag/log.h"
#include "oslayer/d3dgl/d3dgl_internal.h"

// Turns a state key into GLSL and links it into a GL program. GlBuildProgram drives the work: it
// picks generated or translated source for each half, compiles and links the two, assigns sampler
// units and uniform blocks, and records the uniform locations. Generated and translated pixel code
// both end in GlFragmentEpilogue, and the attribute numbers in GlVertexInterface and
// GlInputLocation have to agree. The hash runs over the key's raw bytes, so any padding counts and
// must be filled alike in equal keys. Compiling and linking need a current GL context; generating
// source does not.
size_t GlProgramKeyHash::operator()(const GlProgramKey& k) const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
}

// With uRhw set, positions are in pixels and aPos.w holds 1/w. The shader recovers w and
// multiplies it back in, so GL's divide returns the same position while interpolation stays
// perspective-correct: 0.5 gives w = 2, and 0 is taken as w = 1. In a viewport 640 wide starting
// at 0, x = 0 becomes 0.5 / 640 * 2 - 1, about -0.998, the centre of the first column. The text is
// built once and kept in a static, so the returned pointer stays valid.
const char* GlVertexSource() {
    // Direct3D puts pixel centres on integers, GL on halves: positions move half a
    // pixel right and down. Rows grow downward in the framebuffer, so clip-space y flips.
    static const std::string source = std::string("#version 330 core\n") + GlVertexInterface() + R"(uniform int uRhw;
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
    return source.c_str();
}

// Shared by the plain and the fixed-function vertex sources. Locations 1 to 4 and 15 are left free
// here; a source that needs normals or blend indices declares them itself.
const char* GlVertexInterface() {
    return R"(layout(location = 0) in vec4 aPos;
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
uniform float uDepthBias;
out vec4 vColor0;
out vec4 vColor1;
out vec4 vTex[8];
out float vFog;
)";
}

namespace {

// Writes one stage argument as a GLSL expression. A selector other than diffuse, texture or factor
// falls back to the running result `cur`. A complemented texture argument gives "(1.0 - t.a)" for
// alpha and "(1.0 - t.rgb)" for colour.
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
    // Ample room: the longest text Arg produces is 20 characters, "(1.0 - uTFactor.rgb)", and no
    // form below uses more than three arguments.
    char text[512];
    switch (op) {
    case D3dTopSelectArg1: return a;
    case D3dTopSelectArg2: return b;
    case D3dTopModulate: snprintf(text, sizeof text, "%s * %s", a.c_str(), b.c_str()); break;
    case D3dTopModulate2x: snprintf(text, sizeof text, "min(2.0 * %s * %s, %s)", a.c_str(), b.c_str(), one); break;
    case D3dTopAdd: snprintf(text, sizeof text, "min(%s + %s, %s)", a.c_str(), b.c_str(), one); break;
    case D3dTopAddSmooth:
        // a + b - ab: two halves give 0.75 where a plain add would give 1.
        snprintf(text, sizeof text, "min(%s + %s * (1.0 - %s), %s)", a.c_str(), b.c_str(), a.c_str(), one);
        break;
    // GLSL's mix weights its second value by the third, so b goes first: texture alpha 1 yields a,
    // alpha 0 yields b.
    case D3dTopBlendTextureAlpha: snprintf(text, sizeof text, "mix(%s, %s, t.a)", b.c_str(), a.c_str()); break;
    case D3dTopBlendTextureAlphaPm:
        // Argument a counts as already multiplied by the texture's alpha, so only b is scaled.
        snprintf(text, sizeof text, "min(%s + %s * (1.0 - t.a), %s)", a.c_str(), b.c_str(), one);
        break;
    case D3dTopBlendCurrentAlpha: snprintf(text, sizeof text, "mix(%s, %s, cur.a)", b.c_str(), a.c_str()); break;
    case D3dTopModulateAlphaAddColor: return alpha ? a : keep;  // the colour form is built by the caller
    // An operation not handled above passes the previous stage's value through.
    default: return keep;
    }
    return text;
}

// MODULATEALPHA_ADDCOLOR reads the alpha of argument 1 beside its colour.
std::string AlphaOf(uint32_t arg) { return Arg(arg, true); }

// Tells whether a stage has to sample before its arithmetic. The blend operations and the bump map
// read `t` without naming it as an argument, so they are tested separately. Alpha arguments count
// only while the alpha operation is enabled.
bool UsesTexture(const GlStageKey& s) {
    // Masked, so a complemented texture argument is still recognised.
    auto tex = [](uint8_t a) { return (a & D3dTaSelectMask) == D3dTaTexture; };
    bool alpha = s.alphaOp != D3dTopDisable;
    return tex(s.colorArg1) || tex(s.colorArg2) || (alpha && (tex(s.alphaArg1) || tex(s.alphaArg2))) ||
           s.colorOp == D3dTopBlendTextureAlpha || s.colorOp == D3dTopBlendTextureAlphaPm ||
           s.alphaOp == D3dTopBlendTextureAlpha || s.alphaOp == D3dTopBlendTextureAlphaPm ||
           s.colorOp == D3dTopBumpEnvMap;
}

// Gives the condition under which a pixel passes. The strings use alphaByte, which the epilogue
// declares just before. A function not listed always passes.
const char* CompareGlsl(uint32_t func) {
    switch (func) {
    case D3dCmpNever: return "false";
    case D3dCmpLess: return "alphaByte < uAlphaRef";
    case D3dCmpEqual: return "alphaByte == uAlphaRef";
    case D3dCmpLessEqual: return "alphaByte <= uAlphaRef";
    case D3dCmpGreater: return "alphaByte > uAlphaRef";
    case D3dCmpNotEqual: return "alphaByte != uAlphaRef";
    case D3dCmpGreaterEqual: return "alphaByte >= uAlphaRef";
    default: return "true";
    }
}

}  // namespace

std::string GlFragmentSource(const GlProgramKey& key) {
    std::string s = "#version 330 core\nin vec4 vColor0;\nin vec4 vColor1;\nin vec4 vTex[8];\nin float vFog;\n"
                    "uniform vec4 uTFactor;\nuniform vec4 uBump[8];\nuniform vec3 uFogColor;\nuniform float uAlphaRef;\n"
                    "out vec4 oColor;\n";
    // Flag 4 marks a cube texture and flag 2 a flat one, with the cube tested first. A stage with
    // neither gets no sampler, so the code below must not name one for it.
    for (uint32_t i = 0; i < D3dStages; ++i) {
        const GlStageKey& st = key.stages[i];
        if (st.flags & 4) s += "uniform samplerCube uTex" + std::to_string(i) + ";\n";
        else if (st.flags & 2) s += "uniform sampler2D uTex" + std::to_string(i) + ";\n";
    }
    s += "void main() {\n    vec4 diffuse = vColor0;\n    vec4 cur = diffuse;\n    vec4 t;\n    vec2 bump = vec2(0.0);\n";
    for (uint32_t i = 0; i < D3dStages; ++i) {
        const GlStageKey& st = key.stages[i];
        // The first disabled stage ends the cascade, whatever later stages hold. If that is stage
        // 0, the diffuse colour goes straight to the epilogue.
        if (st.colorOp == D3dTopDisable) break;
        std::string n = std::to_string(i);
        s += "    {\n";
        if (UsesTexture(st)) {
            std::string tc = "vTex[" + std::to_string(st.texCoordIndex) + "]";
            // Flag 1 asks for projection: (6, 4, 0, 2) reads the texture at (3, 2). The fixed
            // vertex program moves the divisor of a three-component result into w for this.
            std::string uv = (st.flags & 1) ? tc + ".xy / " + tc + ".w" : tc + ".xy";
            if (st.flags & 4) s += "        t = texture(uTex" + n + ", vec3(" + uv + " + bump, 1.0));\n";
            else if (st.flags & 2) s += "        t = texture(uTex" + n + ", " + uv + " + bump);\n";
            else s += "        t = vec4(0.0, 0.0, 0.0, 1.0);\n";
            // An offset moves only the next stage that samples; cleared here, it cannot reach the
            // ones after.
            s += "        bump = vec2(0.0);\n";
        }
        // A bump stage leaves `cur` alone and only sets the offset. With (du, dv) = (0.5, 0.25)
        // and uBump = (0.1, 0, 0, 0.2), the offset is (0.05, 0.05). It closes its own block, so
        // the loop must skip the combiner code below.
        if (st.colorOp == D3dTopBumpEnvMap) {
            // The next stage's coordinates move by this texture's (du, dv) times the matrix.
            s += "        bump = vec2(dot(t.rg, uBump[" + n + "].xz), dot(t.rg, uBump[" + n + "].yw));\n    }\n";
            continue;
        }
        // Built here because Op sees finished text for one channel kind, while this operation
        // needs both the colour and the alpha of argument 1. Colour 0.25 with alpha 0.5 and a
        // second argument of 0.5 gives 0.25 + 0.5 * 0.5 = 0.5.
        std::string c1 = Arg(st.colorArg1, false), c2 = Arg(st.colorArg2, false);
        std::string colour;
        if (st.colorOp == D3dTopModulateAlphaAddColor)
            colour = "min(" + c1 + " + " + AlphaOf(st.colorArg1) + " * " + c2 + ", vec3(1.0))";
        else
            colour = Op(st.colorOp, c1, c2, false, "cur.rgb");
        // A disabled alpha operation keeps the alpha of the stages before, while the colour
        // operation still runs.
        std::string alpha = st.alphaOp == D3dTopDisable
                                ? "cur.a"
                                : Op(st.alphaOp, Arg(st.alphaArg1, true), Arg(st.alphaArg2, true), true, "cur.a");
        // Both results go to temporaries before `cur` is replaced; otherwise an alpha expression
        // reading `cur` would see this stage's value. The block opened for each stage lets c and a
        // be declared again.
        s += "        vec3 c = clamp(" + colour + ", 0.0, 1.0);\n        float a = clamp(" + alpha +
             ", 0.0, 1.0);\n        cur = vec4(c, a);\n    }\n";
    }
    s += GlFragmentEpilogue(key);
    s += "    oColor = cur;\n}\n";
    return s;
}

// Works on a variable named `cur`, which the surrounding shader must have in scope holding its
// final colour. Fog comes first but changes only rgb, so the alpha test sees the unfogged alpha. A
// vFog of 1 means no fog, 0 full fog.
std::string GlFragmentEpilogue(const GlProgramKey& key) {
    std::string s;
    if (key.fog) s += "    cur.rgb = mix(uFogColor, cur.rgb, clamp(vFog, 0.0, 1.0));\n";
    // Zero means no alpha test, and then no discard is emitted.
    if (key.alphaFunc) {
        // Alpha is rounded to a whole byte so that equality tests are exact: 0.5 becomes
        // floor(128.0) = 128. uAlphaRef must therefore be on the 0 to 255 scale.
        s += "    float alphaByte = floor(clamp(cur.a, 0.0, 1.0) * 255.0 + 0.5);\n";
        s += std::string("    if (!(") + CompareGlsl(key.alphaFunc) + ")) discard;\n";
    }
    return s;
}

// Maps a declaration usage to its attribute location, or -1 when there is none. The numbers must
// match the layouts in GlVertexInterface: the second colour goes to 6 and texture coordinate set 3
// to 10.
int GlInputLocation(uint8_t usage, uint8_t usageIndex) {
    constexpr uint8_t blendWeight = 1;
    switch (usage) {
    case D3dDeclUsagePosition: case D3dDeclUsagePositionT: return usageIndex == 0 ? 0 : -1;
    // Location 15 is the last of the sixteen attributes GL guarantees; the texture coordinates end
    // at 14.
    case blendWeight: return usageIndex == 0 ? 15 : -1;
    case D3dDeclUsageBlendIndices: return usageIndex == 0 ? 1 : -1;
    case D3dDeclUsageNormal: return usageIndex == 0 ? 2 : -1;
    case D3dDeclUsageTangent: return usageIndex == 0 ? 3 : -1;
    case D3dDeclUsageBinormal: return usageIndex == 0 ? 4 : -1;
    case D3dDeclUsageColor: return usageIndex < 2 ? 5 + usageIndex : -1;
    case D3dDeclUsageTexCoord: return usageIndex < 8 ? 7 + usageIndex : -1;
    default: return -1;
    }
}

namespace {

// Returns 0 after logging when the text does not compile, and the failed shader is already
// deleted. On success the caller owns the shader.
GLuint Compile(GLenum kind, const std::string& text) {
    const char* source = text.c_str();
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        LogPrintfA(2, "Graphics: GL shader refused: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// Compiles and throws the result away; nothing is linked, so mismatches between the two halves do
// not show here.
bool GlCompileCheck(bool pixel, const std::string& source) {
    GLuint shader = Compile(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, source);
    if (shader) glDeleteShader(shader);
    return shader != 0;
}

bool GlProgramSource(const GlProgramKey& key, const D3dShaderProgram* program, std::string* source,
                     std::string* error) {
    D3dShaderGlslOptions options;
    if (program->pixel) {
        for (uint32_t s = 0; s < D3dStages; ++s) {
            const uint8_t flags = key.stages[s].flags;
            options.samplerKind[s] = (flags & 4) ? 3 : (flags & 2) ? 2 : 0;
            // One bit per stage: projection on stages 0 and 2 gives 1 + 4 = 5.
            if (flags & 1) options.projected |= uint8_t(1u << s);
        }
        options.epilogue = GlFragmentEpilogue(key);
    } else {
        // Programs with dcl instructions bind inputs by usage; Direct3D 8 programs carry
        // none and read the registers their declaration numbers.
        for (const D3dShaderInstr& in : program->code)
            if (in.opcode == D3dOpDcl) options.inputLocation = GlInputLocation;
    }
    if (!D3dShaderTranslate(*program, options, source, error)) return false;
    if (program->pixel) {
        // Fog and the alpha test read these whatever the program is.
        size_t at = source->find("out vec4 oColor;");
        // The declarations go in ahead of the output variable, which puts them at global scope
        // before main. This relies on the translator writing that output line exactly as searched
        // for.
        source->insert(at, "uniform vec3 uFogColor;\nuniform float uAlphaRef;\n");
    }
    return true;
}

// A null vertex program selects the generated vertex source and a null pixel program the stage
// combiner. On failure the reason is logged, false is returned and no GL object is left behind.
bool GlBuildProgram(const GlProgramKey& key, const D3dShaderProgram* vertex, const D3dShaderProgram* pixel,
                    GlProgram* p) {
    std::string vs = (key.ffFlags & GlFfOn) ? GlFixedVertexSource(key) : GlVertexSource();
    std::string fs = pixel ? "" : GlFragmentSource(key), error;
    // Translation overwrites the generated vertex source. The first failure stops the chain, so
    // the logged error belongs to the program that failed.
    if ((vertex && !GlProgramSource(key, vertex, &vs, &error)) || (pixel && !GlProgramSource(key, pixel, &fs, &error))) {
        LogPrintfA(2, "Graphics: program not translated: %s\n", error.c_str());
        return false;
    }
    GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
    // One half may have compiled while the other did not; only the good one still exists and has
    // to be deleted.
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return false;
    }
    p->name = glCreateProgram();
    glAttachShader(p->name, v);
    glAttachShader(p->name, f);
    glLinkProgram(p->name);
    // Attached shaders are only marked for deletion, so the program keeps them for as long as it
    // needs them.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p->name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p->name, sizeof log, nullptr, log);
        LogPrintfA(2, "Graphics: GL program not linked: %s\n", log);
        glDeleteProgram(p->name);
        p->name = 0;
        return false;
    }
    // glUniform1i acts on the program in use, so it has to be bound before the samplers are set.
    // It is still bound on return, replacing the one used before.
    glUseProgram(p->name);
    for (uint32_t s = 0; s < D3dStages; ++s) {
        char name[16];
        snprintf(name, sizeof name, "uTex%u", s);
        // Stage s reads texture unit s. A sampler the program lacks has location -1, which GL
        // ignores; the same holds for the locations recorded below.
        glUniform1i(glGetUniformLocation(p->name, name), static_cast<GLint>(s));
    }
    p->tfactor = glGetUniformLocation(p->name, "uTFactor");
    p->fogColor = glGetUniformLocation(p->name, "uFogColor");
    p->alphaRef = glGetUniformLocation(p->name, "uAlphaRef");
    p->bump = glGetUniformLocation(p->name, "uBump");
    p->bumpLum = glGetUniformLocation(p->name, "uBumpLum");
    p->viewport = glGetUniformLocation(p->name, "uViewport");
    p->rhw = glGetUniformLocation(p->name, "uRhw");
    p->depthBias = glGetUniformLocation(p->name, "uDepthBias");
    // Uniform blocks: vertex-program constants at binding 0, world matrices at 1; the
    // fields say which the program has.
    const GLuint vsBlock = glGetUniformBlockIndex(p->name, "VsConstants");
    const GLuint worldBlock = glGetUniformBlockIndex(p->name, "FixedWorld");
    if (vsBlock != GL_INVALID_INDEX) glUniformBlockBinding(p->name, vsBlock, GlVsConstantsBinding);
    if (worldBlock != GL_INVALID_INDEX) glUniformBlockBinding(p->name, worldBlock, GlFixedWorldBinding);
    // Unlike their neighbours these two are not locations: 0 says the block is present, -1 that it
    // is absent.
    p->vsConst = vsBlock != GL_INVALID_INDEX ? 0 : -1;
    p->world = worldBlock != GL_INVALID_INDEX ? 0 : -1;
    p->psConst = glGetUniformLocation(p->name, "uPsC");
    // Version 2 pixel programs have 32 constants; other versions, and the stage combiner, get 8.
    p->psConstCount = pixel && pixel->major == 2 ? 32 : 8;
    p->view = glGetUniformLocation(p->name, "uView");
    p->proj = glGetUniformLocation(p->name, "uProj");
    p->texM = glGetUniformLocation(p->name, "uTexM");
    p->lightDiffuse = glGetUniformLocation(p->name, "uLightDiffuse");
    p->lightAmbient = glGetUniformLocation(p->name, "uLightAmbient");
    p->lightPos = glGetUniformLocation(p->name, "uLightPos");
    p->lightAtt = glGetUniformLocation(p->name, "uLightAtt");
    p->ambient = glGetUniformLocation(p->name, "uAmbient");
    p->fogRange = glGetUniformLocation(p->name, "uFogRange");
    p->lightSpot = glGetUniformLocation(p->name, "uLightSpot");
    p->lightCone = glGetUniformLocation(p->name, "uLightCone");
    return true;
}

// The serial is drawn from the device at construction. With `holds` set the shader keeps the
// device alive; otherwise the device must outlive it, because the destructor calls into it.
template <class Base>
CGlShaderOf<Base>::CGlShaderOf(CGlDevice* d, D3dShaderProgram&& p, bool holds)
    : device(d), program(std::move(p)), serial(d->NextShaderSerial()), holdsDevice(holds) {
    if (holdsDevice) device->AddRef();
}

template <class Base>
CGlShaderOf<Base>::~CGlShaderOf() {
    // Must precede Release, which may drop the last reference and destroy the device.
    device->ForgetShader(this, serial);
    if (holdsDevice) device->Release();
}

// The member bodies live in this source file, so each base class needs its instantiation here for
// other files to link against.
template class CGlShaderOf<CD3d9VertexShader>;
template class CGlShaderOf<CD3d9PixelShader>;
