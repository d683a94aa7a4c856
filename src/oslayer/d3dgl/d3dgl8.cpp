// The Direct3D 8 calls of the GL device: transforms and lights for the fixed vertex
// pipeline, vertex shaders from declaration tokens, copies, image surfaces and indices
// with a base vertex.
#include <cmath>

#include "base/diag/log.h"
#include "oslayer/d3d/d3dformat.h"
#include "oslayer/d3dgl/d3dgl_internal.h"

namespace {

// Keeps the device's Direct3D 8 state and turns it into what GL needs. The setters check their
// input, store matrices, lights, vertex elements and the base vertex in members, and mark
// uniforms, program key or layout as dirty; SendFixed later uploads the fixed-pipeline values to
// the program in use. Vertex shaders sit in the slots of shaders8_, which CreateVertexShader8
// fills, SetVertexShader8 reads and DeleteVertexShader8 frees. Copies, target changes and image
// surfaces are checked here, then handed to the device's other surface calls.
void Identity(float m[16]) {
    memset(m, 0, 64);
    m[0] = m[5] = m[10] = m[15] = 1;
}

// v (w = 0 or 1) times a row-vector matrix.
void Transform(const float v[3], float w, const float m[16], float out[3]) {
    // Translation sits in m[12..14], so w decides whether it counts: with a translation of (0, 0,
    // 5), position (1, 2, 3) and w = 1 gives (1, 2, 8), while direction (0, 0, 1) and w = 0 stays
    // as it is.
    for (int c = 0; c < 3; ++c) out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + w * m[12 + c];
}

bool CombinerHas(uint32_t op) {
    switch (op) {
    case D3dTopDisable: case D3dTopSelectArg1: case D3dTopSelectArg2: case D3dTopModulate: case D3dTopModulate2x:
    case D3dTopAdd: case D3dTopAddSmooth: case D3dTopBlendTextureAlpha: case D3dTopBlendTextureAlphaPm:
    case D3dTopBlendCurrentAlpha: case D3dTopModulateAlphaAddColor: case D3dTopBumpEnvMap: return true;
    default: return false;
    }
}

}  // namespace

void CGlDevice::ResetFixed() {
    for (auto& m : world_) Identity(m);
    Identity(view_);
    Identity(proj_);
    for (auto& m : texM_) Identity(m);
    // Type 0 in a zeroed light means never set; LightEnable relies on it to supply the default
    // light.
    memset(lights_, 0, sizeof lights_);
    memset(lightOn_, 0, sizeof lightOn_);
    baseVertex8_ = 0;
}

int CGlDevice::LayoutLocation(const D3dVertexElement& e) const {
    if (!byRegister_) return GlInputLocation(e.usage, e.usageIndex);
    // Vertex programs read register r at location r; the fixed pipeline reads the
    // registers Direct3D 8 gives its inputs.
    if (vertexShader_) return e.usage;
    // Indexed by register, giving the attribute location; -1 marks a register that is ignored.
    // Register 3 goes to location 2, and usages of 16 and up get -1 without touching the table.
    static const int8_t fixed[16] = {0, 15, 1, 2, -1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -1};
    return e.usage < 16 ? fixed[e.usage] : -1;
}

D3dResult CGlDevice::SetTransform(uint32_t state, const float m[16]) {
    if (!m) return D3dErrInvalidCall;
    float* to = nullptr;
    if (state == D3dTsView) to = view_;
    else if (state == D3dTsProjection) to = proj_;
    else if (state >= D3dTsTexture0 && state < D3dTsTexture0 + D3dStages) to = texM_[state - D3dTsTexture0];
    else if (state >= D3dTsWorldMatrix && state < D3dTsWorldMatrix + D3dWorldMatrices) to = world_[state - D3dTsWorldMatrix];
    else return D3dErrInvalidCall;
    memcpy(to, m, 64);
    // Matrices reach the program as uniforms, so the key stays clean here. The light setters dirty
    // the key too, because it records the type of each enabled light.
    uniformsDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::SetLight(uint32_t index, const D3dLight8* light) {
    if (index >= D3dLights || !light) return D3dErrInvalidCall;
    if (light->type != D3dLightPoint && light->type != D3dLightDirectional && light->type != D3dLightSpot)
        return D3dErrInvalidCall;
    lights_[index] = *light;
    keyDirty_ = uniformsDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::LightEnable(uint32_t index, bool enable) {
    if (index >= D3dLights) return D3dErrInvalidCall;
    // A light enabled before it was set is Direct3D's default: white, directional, down z.
    if (enable && lights_[index].type == 0) {
        D3dLight8 light{};
        light.type = D3dLightDirectional;
        light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 1;
        light.direction[2] = 1;
        lights_[index] = light;
    }
    lightOn_[index] = enable;
    keyDirty_ = uniformsDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::ValidateDevice(uint32_t* passes) {
    if (!passes) return D3dErrInvalidCall;
    *passes = 0;
    // Stages after the first disabled one are not looked at, so they may hold anything. On an
    // unsupported colour or alpha operation *passes stays 0.
    for (uint32_t s = 0; s < D3dStages; ++s) {
        if (tss_[s][D3dTssColorOp] == D3dTopDisable) break;
        if (!CombinerHas(tss_[s][D3dTssColorOp]) || !CombinerHas(tss_[s][D3dTssAlphaOp])) return D3dErrNotAvailable;
    }
    *passes = 1;
    return D3dOk;
}

D3dResult CGlDevice::CreateVertexShader8(const uint32_t* declaration, const uint32_t* function, uint32_t words,
                                         uint32_t* handle) {
    if (!declaration || !handle) return D3dErrInvalidCall;
    // Built in a local first: shaders8_ and *handle change only after the declaration and any
    // function have passed. Without a function the program stays null, which selects the fixed
    // pipeline.
    GlShader8 shader;
    std::string error;
    if (!D3dDecl8Elements(declaration, shader.elements, &shader.elementCount, &error)) {
        LogPrintfA(2, "CreateVertexShader: declaration refused: %s", error.c_str());
        return D3dErrInvalidCall;
    }
    if (function) {
        D3dShaderProgram program;
        if (D3dShaderCheckCreate(function, words, false, true, "CreateVertexShader", &program) != D3dOk)
            return D3dErrInvalidCall;
        GlProgramKey key;
        memset(&key, 0, sizeof key);
        std::string source;
        // Without dcl instructions inputs bind by register (the declaration's numbering).
        D3dShaderGlslOptions options;
        if (!D3dShaderTranslate(program, options, &source, &error) || !GlCompileCheck(false, source)) {
            LogPrintfA(2, "CreateVertexShader: shader refused: %s", error.empty() ? "GL refused it" : error.c_str());
            return D3dErrInvalidCall;
        }
        // Translation has to come first, since the move takes the program's contents. The slot
        // keeps the reference made here, and DeleteVertexShader8 or the device's destructor drops
        // it.
        shader.program = new CGlVertexShader(this, std::move(program), false);
    }
    // Freed slots are taken again before the vector grows. Slot i becomes handle 2 * i + 1, so
    // slot 3 is handle 7, which the integer division 7 / 2 turns back into 3.
    for (uint32_t i = 0; i < shaders8_.size(); ++i)
        if (shaders8_[i].elementCount == 0 && !shaders8_[i].program) {
            shaders8_[i] = shader;
            *handle = 2 * i + 1;
            return D3dOk;
        }
    shaders8_.push_back(shader);
    *handle = 2 * uint32_t(shaders8_.size() - 1) + 1;
    return D3dOk;
}

D3dResult CGlDevice::DeleteVertexShader8(uint32_t handle) {
    const uint32_t i = handle / 2;
    if (!(handle & 1) || i >= shaders8_.size() || !shaders8_[i].elementCount) return D3dErrInvalidCall;
    if (shaders8_[i].program) {
        // Unbound before the release, so vertexShader_ is not left pointing at a program that may
        // be gone.
        if (vertexShader_ == shaders8_[i].program) SetVertexShader(nullptr);
        shaders8_[i].program->Release();
    }
    // An element count of 0 and a null program mark the slot as free; its handle number can be
    // given out again.
    shaders8_[i] = GlShader8();
    return D3dOk;
}

D3dResult CGlDevice::SetVertexShader8(uint32_t code) {
    // Handles are odd; FVF codes never set bit 0.
    if (!(code & 1)) {
        // The FVF is tried first: when it is refused, byRegister_ and the bound program are not
        // touched here.
        if (SetFVF(code) != D3dOk) return D3dErrInvalidCall;
        byRegister_ = false;
        return SetVertexShader(nullptr);
    }
    const uint32_t i = code / 2;
    if (i >= shaders8_.size() || !shaders8_[i].elementCount) return D3dErrInvalidCall;
    const GlShader8& s = shaders8_[i];
    memcpy(elements_, s.elements, sizeof elements_);
    elementCount_ = s.elementCount;
    // A declaration for the fixed pipeline names its registers as Direct3D 8 numbers
    // them: 0 position, 2 blend indices, 3 normal, 5 diffuse, 6 specular, 7 up sets.
    byRegister_ = true;
    // New elements make the attribute setup stale even when the vertex buffer and stride are
    // unchanged.
    layoutDirty_ = true;
    return SetVertexShader(s.program);
}

D3dResult CGlDevice::CopyRects(CD3d9Surface* src, const D3dRect* rects, uint32_t count, CD3d9Surface* dst,
                               const D3dPoint* points) {
    auto* from = static_cast<CD3dMemSurface*>(src);
    auto* to = static_cast<CD3dMemSurface*>(dst);
    if (!from || !to || from == to) return D3dErrInvalidCall;
    // Into system memory: the pixels of a render target read back, 32-bit on both sides.
    const bool readBack = to->pool == D3dPoolSystemMem;
    auto bgra = [](D3dFormat f) { return f == D3dFmtA8R8G8B8 || f == D3dFmtX8R8G8B8; };
    if (readBack && (!(from->usage & D3dUsageRenderTarget) || !from->Native() || !bgra(from->format) ||
                     !bgra(to->format)))
        return D3dErrInvalidCall;
    const D3dRect whole = {0, 0, int32_t(from->width), int32_t(from->height)};
    // Without rects the caller's count is ignored and the whole source is copied once; points[0],
    // if given, still says where it goes.
    if (!rects) count = 1;
    auto inside = [](const D3dRect& r, const CD3dMemSurface* s) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= static_cast<int32_t>(s->width) && r.bottom <= static_cast<int32_t>(s->height);
    };
    // Every rectangle is checked before any is copied.
    for (uint32_t pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < count; ++i) {
            const D3dRect r = rects ? rects[i] : whole;
            const D3dPoint at = points ? points[i] : D3dPoint{r.left, r.top};
            // Same size at the new corner: (10, 10, 30, 20) placed at (5, 0) becomes (5, 0, 25,
            // 10). Equal sizes make the StretchRect below a one-to-one copy.
            const D3dRect placed = {at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
            if (pass == 0 && (!inside(r, from) || !inside(placed, to))) return D3dErrInvalidCall;
            if (pass == 0) continue;
            if (readBack) {
                ReadTarget(from, r, to, at);
            } else if (D3dResult e = StretchRect(src, &r, dst, &placed, D3dTexfPoint); e != D3dOk) {
                return e;
            }
        }
    return D3dOk;
}

D3dResult CGlDevice::SetRenderTarget8(CD3d9Surface* t, CD3d9Surface* d) {
    auto* target = static_cast<CD3dMemSurface*>(t);
    auto* depth = static_cast<CD3dMemSurface*>(d);
    // Both are checked first; the depth surface must cover the target.
    if (!target || !(target->usage & D3dUsageRenderTarget) || !target->Native()) return D3dErrInvalidCall;
    if (depth && (!(depth->usage & D3dUsageDepthStencil) || depth->width < target->width ||
                  depth->height < target->height))
        return D3dErrInvalidCall;
    // The checks above cover what the two setters refuse, so target and depth change together. A
    // null depth detaches the depth surface.
    if (D3dResult r = SetRenderTarget(0, t); r != D3dOk) return r;
    return SetDepthStencilSurface(d);
}

D3dResult CGlDevice::CreateImageSurface(uint32_t width, uint32_t height, D3dFormat format, CD3d9Surface** surface) {
    return CreateOffscreenPlainSurface(width, height, format, D3dPoolSystemMem, surface);
}

D3dResult CGlDevice::SetIndices8(CD3d9IndexBuffer* buffer, uint32_t baseVertex) {
    if (baseVertex > 0x7FFFFFFF) return D3dErrInvalidCall;
    baseVertex8_ = baseVertex;
    return SetIndices(buffer);
}

// p must be the program in use, because glUniform calls write to the current program.
void CGlDevice::SendFixed(const GlProgram& p) {
    glBindBufferBase(GL_UNIFORM_BUFFER, GlFixedWorldBinding, blocks_[1]);
    glBufferData(GL_UNIFORM_BUFFER, sizeof world_, &world_[0][0], GL_STREAM_DRAW);
    // Sent untransposed: row-major matrices made for row vectors, read by GL as columns, are what
    // GLSL needs for matrix * vector.
    glUniformMatrix4fv(p.view, 1, GL_FALSE, view_);
    glUniformMatrix4fv(p.proj, 1, GL_FALSE, proj_);
    glUniformMatrix4fv(p.texM, D3dStages, GL_FALSE, &texM_[0][0]);
    float diffuse[D3dLights][4], ambient[D3dLights][4], pos[D3dLights][4], att[D3dLights][4];
    float spot[D3dLights][4], cone[D3dLights][2];
    for (uint32_t i = 0; i < D3dLights; ++i) {
        const D3dLight8& l = lights_[i];
        memcpy(diffuse[i], l.diffuse, 16);
        memcpy(ambient[i], l.ambient, 16);
        // Lights go to camera space: positions, or for directional lights the unit
        // vector toward the light.
        float d[3];
        Transform(l.direction, 0, view_, d);
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A zero direction stays a zero vector instead of dividing by zero.
        for (int c = 0; c < 3; ++c) spot[i][c] = len > 0 ? d[c] / len : 0;
        spot[i][3] = l.falloff;
        // theta and phi are full cone angles, hence the halves: a phi of pi / 2 gives cos(pi / 4),
        // about 0.707.
        cone[i][0] = std::cos(l.theta / 2);
        cone[i][1] = std::cos(l.phi / 2);
        if (l.type == D3dLightDirectional) {
            for (int c = 0; c < 3; ++c) pos[i][c] = -spot[i][c];
        } else {
            Transform(l.position, 1, view_, pos[i]);
        }
        pos[i][3] = 0;
        att[i][0] = l.attenuation0;
        att[i][1] = l.attenuation1;
        att[i][2] = l.attenuation2;
        att[i][3] = l.range;
    }
    glUniform4fv(p.lightDiffuse, D3dLights, &diffuse[0][0]);
    glUniform4fv(p.lightAmbient, D3dLights, &ambient[0][0]);
    glUniform4fv(p.lightPos, D3dLights, &pos[0][0]);
    glUniform4fv(p.lightAtt, D3dLights, &att[0][0]);
    glUniform4fv(p.lightSpot, D3dLights, &spot[0][0]);
    glUniform2fv(p.lightCone, D3dLights, &cone[0][0]);
    const uint32_t a = rs_[D3dRsAmbient];
    // The state is packed as ARGB: 0xFF804000 gives about (0.502, 0.251, 0), and its alpha byte is
    // replaced by 1.
    glUniform4f(p.ambient, ((a >> 16) & 0xFF) / 255.0f, ((a >> 8) & 0xFF) / 255.0f, (a & 0xFF) / 255.0f, 1);
    float start, end;
    // Float states are kept as their bit pattern in a uint32_t, so the bytes are copied; a cast
    // would turn 0x3F800000 into 1065353216 instead of 1.0.
    memcpy(&start, &rs_[D3dRsFogStart], 4);
    memcpy(&end, &rs_[D3dRsFogEnd], 4);
    glUniform2f(p.fogRange, start, end);
}
