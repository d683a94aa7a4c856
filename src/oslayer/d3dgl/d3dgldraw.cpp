// States and draws of the GL device: render, sampler and stage states become GL state
// or the fragment program's key; vertex layouts become attribute pointers.
#include <cstdio>
#include <iterator>

#include "base/diag/log.h"
#include "oslayer/d3dgl/d3dgl_internal.h"

namespace {

// States pass floats as raw 32-bit patterns, so the bits are copied unchanged rather than
// converted: 0x3F800000 becomes 1.0f. memcpy avoids the aliasing trouble a pointer cast would
// bring.
float Float(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// A value outside the listed ones, zero included, compares as always passing.
GLenum Compare(uint32_t f) {
    switch (f) {
    case D3dCmpNever: return GL_NEVER;
    case D3dCmpLess: return GL_LESS;
    case D3dCmpEqual: return GL_EQUAL;
    case D3dCmpLessEqual: return GL_LEQUAL;
    case D3dCmpGreater: return GL_GREATER;
    case D3dCmpNotEqual: return GL_NOTEQUAL;
    case D3dCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// D3dBlendOne has no case of its own; it reaches GL_ONE through the default, as does any factor
// not listed.
GLenum Blend(uint32_t b) {
    switch (b) {
    case D3dBlendZero: return GL_ZERO;
    case D3dBlendSrcColor: return GL_SRC_COLOR;
    case D3dBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case D3dBlendSrcAlpha: return GL_SRC_ALPHA;
    case D3dBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case D3dBlendDestAlpha: return GL_DST_ALPHA;
    case D3dBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case D3dBlendDestColor: return GL_DST_COLOR;
    case D3dBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

// Direct3D's saturating operations are GL's plain increment and decrement, while its plain ones
// wrap around and need the _WRAP forms. Unlisted values keep the stencil.
GLenum StencilOp(uint32_t op) {
    switch (op) {
    case D3dStencilOpZero: return GL_ZERO;
    case D3dStencilOpReplace: return GL_REPLACE;
    case D3dStencilOpIncrSat: return GL_INCR;
    case D3dStencilOpDecrSat: return GL_DECR;
    case D3dStencilOpInvert: return GL_INVERT;
    case D3dStencilOpIncr: return GL_INCR_WRAP;
    case D3dStencilOpDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Modes other than mirror and clamp become repeat.
GLint Address(uint32_t a) {
    switch (a) {
    case D3dTaddressMirror: return GL_MIRRORED_REPEAT;
    case D3dTaddressClamp: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Turns a primitive count into GL's vertex count. Ten primitives give 20 vertices as a line list,
// 11 as a line strip, 12 as a triangle strip and 30 as a triangle list. Other types give GL_NONE
// and a count of 0, which the draw methods check for and refuse.
GLenum Mode(D3dPrimitiveType type, uint32_t primitives, GLsizei* count) {
    switch (type) {
    case D3dPtLineList: *count = static_cast<GLsizei>(primitives * 2); return GL_LINES;
    case D3dPtLineStrip: *count = static_cast<GLsizei>(primitives + 1); return GL_LINE_STRIP;
    case D3dPtTriangleStrip: *count = static_cast<GLsizei>(primitives + 2); return GL_TRIANGLE_STRIP;
    case D3dPtTriangleList: *count = static_cast<GLsizei>(primitives * 3); return GL_TRIANGLES;
    default: *count = 0; return GL_NONE;
    }
}

}  // namespace

// Brings both the state tables and GL to the defaults. viewport_ must already hold the target's
// size, because the GL viewport is set from it here.
void CGlDevice::ResetStates() {
    static const std::pair<D3dRenderState, uint32_t> defaults[] = {
        {D3dRsZEnable, 1}, {D3dRsFillMode, D3dFillSolid}, {D3dRsZWriteEnable, 1}, {D3dRsAlphaTestEnable, 0},
        {D3dRsSrcBlend, D3dBlendOne}, {D3dRsDestBlend, D3dBlendZero}, {D3dRsCullMode, D3dCullCcw},
        {D3dRsZFunc, D3dCmpLessEqual}, {D3dRsAlphaRef, 0}, {D3dRsAlphaFunc, D3dCmpAlways},
        {D3dRsDitherEnable, 0}, {D3dRsAlphaBlendEnable, 0}, {D3dRsFogEnable, 0}, {D3dRsFogColor, 0},
        {D3dRsStencilEnable, 0}, {D3dRsStencilFail, D3dStencilOpKeep}, {D3dRsStencilZFail, D3dStencilOpKeep},
        {D3dRsStencilPass, D3dStencilOpKeep}, {D3dRsStencilFunc, D3dCmpAlways}, {D3dRsStencilRef, 0},
        {D3dRsStencilMask, 0xFFFFFFFF}, {D3dRsStencilWriteMask, 0xFFFFFFFF}, {D3dRsTextureFactor, 0xFFFFFFFF},
        {D3dRsLighting, 1}, {D3dRsColorWriteEnable, 0xF}, {D3dRsDepthBias, 0}, {D3dRsMultiSampleAntiAlias, 1},
        {D3dRsAmbient, 0}, {D3dRsFogVertexMode, 0}, {D3dRsFogStart, 0}, {D3dRsFogEnd, 0x3F800000},
        {D3dRsNormalizeNormals, 0}, {D3dRsVertexBlend, 0}, {D3dRsIndexedVertexBlendEnable, 0},
    };
    ResetFixed();
    // A reset leaves no program set.
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    byRegister_ = false;
    // Calls ApplyRenderState directly, since SetRenderState would skip a value the table already
    // holds even if GL did not match it. States that share one GL call, such as the two blend
    // factors, are sent once per member; the last call sees the complete group and leaves GL
    // right.
    for (const auto& [state, value] : defaults) {
        rs_[state] = value;
        ApplyRenderState(state, value);
    }
    for (uint32_t s = 0; s < D3dStages; ++s) {
        uint32_t* t = tss_[s];
        // The size is taken from the row tss_[s]; t is only a pointer, and its size would clear
        // just a few bytes.
        memset(t, 0, sizeof tss_[s]);
        // Only stage 0 is active by default, so MakeKey stops at stage 1 until a further stage is
        // enabled.
        t[D3dTssColorOp] = s == 0 ? D3dTopModulate : D3dTopDisable;
        t[D3dTssColorArg1] = t[D3dTssAlphaArg1] = D3dTaTexture;
        t[D3dTssColorArg2] = t[D3dTssAlphaArg2] = D3dTaCurrent;
        t[D3dTssAlphaOp] = s == 0 ? D3dTopSelectArg1 : D3dTopDisable;
        // By default each stage reads the coordinate set of its own number.
        t[D3dTssTexCoordIndex] = s;
        uint32_t* m = samp_[s];
        memset(m, 0, sizeof samp_[s]);
        m[D3dSampAddressU] = m[D3dSampAddressV] = D3dTaddressWrap;
        m[D3dSampMagFilter] = m[D3dSampMinFilter] = D3dTexfPoint;
        m[D3dSampMipFilter] = D3dTexfNone;
        m[D3dSampMaxAnisotropy] = 1;
        // The GL sampler objects are not touched here; PrepareDraw brings them up to date at the
        // next draw.
        samplerDirty_[s] = true;
    }
    glViewport(0, 0, static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
    glDepthRange(0, 1);
    // Elements a vertex does not carry read as Direct3D's defaults: white diffuse,
    // fog factor 1, texture coordinates (0, 0, 0, 1).
    glVertexAttrib4f(5, 1, 1, 1, 1);
    glVertexAttrib4f(6, 0, 0, 0, 1);
    for (GLuint i = 7; i < 15; ++i) glVertexAttrib4f(i, 0, 0, 0, 1);
    glVertexAttrib4f(15, 0, 0, 0, 1);
    // Forces the next draw to set the attribute pointers, look up a program and send its uniforms
    // anew.
    keyDirty_ = uniformsDirty_ = layoutDirty_ = true;
}

// Callers store v in rs_ first, because the cases that feed several states into one GL call read
// the whole group from rs_. States that live in the program only set a dirty flag: keyDirty_ when
// the program itself may change, uniformsDirty_ when just a value does.
void CGlDevice::ApplyRenderState(D3dRenderState state, uint32_t v) {
    switch (state) {
    case D3dRsZEnable: v ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); break;
    case D3dRsFillMode:
        glPolygonMode(GL_FRONT_AND_BACK, v == D3dFillPoint ? GL_POINT : v == D3dFillWireframe ? GL_LINE : GL_FILL);
        break;
    case D3dRsZWriteEnable: glDepthMask(v ? GL_TRUE : GL_FALSE); break;
    // GL takes both factors in one call, so a change of either sends the pair.
    case D3dRsSrcBlend: case D3dRsDestBlend: glBlendFunc(Blend(rs_[D3dRsSrcBlend]), Blend(rs_[D3dRsDestBlend])); break;
    case D3dRsCullMode:
        if (v == D3dCullNone) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            // The mapping assumes that GL's front faces are the triangles Direct3D sees as
            // clockwise; a change of glFrontFace would swap the two cull modes.
            glCullFace(v == D3dCullCcw ? GL_BACK : GL_FRONT);
        }
        break;
    case D3dRsZFunc: glDepthFunc(Compare(v)); break;
    case D3dRsAlphaBlendEnable: v ? glEnable(GL_BLEND) : glDisable(GL_BLEND); break;
    // The alpha test and fog are part of the fragment program, so switching them selects another
    // program instead of calling GL.
    case D3dRsAlphaTestEnable: case D3dRsAlphaFunc: case D3dRsFogEnable: keyDirty_ = true; break;
    // These shape the fixed vertex program and also what is sent to it, hence both flags.
    case D3dRsLighting: case D3dRsFogVertexMode: case D3dRsNormalizeNormals: case D3dRsVertexBlend:
    case D3dRsIndexedVertexBlendEnable: keyDirty_ = uniformsDirty_ = true; break;
    case D3dRsAmbient: case D3dRsFogStart: case D3dRsFogEnd: uniformsDirty_ = true; break;
    case D3dRsAlphaRef: case D3dRsFogColor: case D3dRsTextureFactor: case D3dRsDepthBias: uniformsDirty_ = true; break;
    case D3dRsStencilEnable: v ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST); break;
    case D3dRsStencilFail: case D3dRsStencilZFail: case D3dRsStencilPass:
        // GL's argument order is stencil fail, depth fail, pass.
        glStencilOp(StencilOp(rs_[D3dRsStencilFail]), StencilOp(rs_[D3dRsStencilZFail]),
                    StencilOp(rs_[D3dRsStencilPass]));
        break;
    case D3dRsStencilFunc: case D3dRsStencilRef: case D3dRsStencilMask:
        // Function, reference and read mask go to GL together; the write mask is separate.
        glStencilFunc(Compare(rs_[D3dRsStencilFunc]), static_cast<GLint>(rs_[D3dRsStencilRef]),
                      rs_[D3dRsStencilMask]);
        break;
    case D3dRsStencilWriteMask: glStencilMask(v); break;
    // Bits 0 to 3 are red, green, blue and alpha: 0x7 writes colour and leaves the target's alpha
    // alone.
    case D3dRsColorWriteEnable: glColorMask(v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1); break;
    default: break;  // kept for GetRenderState; the vertex pipeline reads them
    }
}

// Skipping equal values is right only while rs_ mirrors what GL holds, which ResetStates
// establishes. Code that changes such GL state directly must restore it, or a later call here may
// be skipped wrongly.
D3dResult CGlDevice::SetRenderState(D3dRenderState state, uint32_t value) {
    if (state >= D3dRsCount) return D3dErrInvalidCall;
    if (rs_[state] == value) return D3dOk;
    rs_[state] = value;
    ApplyRenderState(state, value);
    return D3dOk;
}

// Answers from the table without asking GL, so states without a GL counterpart read back too.
D3dResult CGlDevice::GetRenderState(D3dRenderState state, uint32_t* value) {
    if (state >= D3dRsCount || !value) return D3dErrInvalidCall;
    *value = rs_[state];
    return D3dOk;
}

// Only records the value and marks the sampler; several changes between two draws cost one
// ApplySampler.
D3dResult CGlDevice::SetSamplerState(uint32_t sampler, D3dSamplerState state, uint32_t value) {
    if (sampler >= D3dStages || state >= D3dSampCount) return D3dErrInvalidCall;
    if (samp_[sampler][state] != value) {
        samp_[sampler][state] = value;
        samplerDirty_[sampler] = true;
    }
    return D3dOk;
}

// Writes the whole state row into the stage's sampler object. The sampler is separate from the
// texture, so changing textures does not require this again.
void CGlDevice::ApplySampler(uint32_t s) {
    samplerDirty_[s] = false;
    const uint32_t* m = samp_[s];
    GLuint name = samplers_[s];
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, Address(m[D3dSampAddressU]));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, Address(m[D3dSampAddressV]));
    // The third coordinate follows the address mode of u.
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, Address(m[D3dSampAddressU]));
    // Magnification has no mip levels, so every filter but point becomes linear, anisotropic
    // included.
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, m[D3dSampMagFilter] == D3dTexfPoint ? GL_NEAREST : GL_LINEAR);
    bool linear = m[D3dSampMinFilter] != D3dTexfPoint;
    GLint min;
    // GL joins the minification and mip filters in one value. A linear minification filter with a
    // point mip filter gives GL_LINEAR_MIPMAP_NEAREST; with no mip filter the result is plain
    // GL_LINEAR and only the base level is sampled.
    switch (m[D3dSampMipFilter]) {
    case D3dTexfPoint: min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
    case D3dTexfLinear: min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
    default: min = linear ? GL_LINEAR : GL_NEAREST; break;
    }
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, min);
    glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, Float(m[D3dSampMipMapLodBias]));
    // Anisotropy applies only when the minification filter asks for it. Otherwise 1 is written,
    // which also switches off a value left from earlier.
    float anisotropy = m[D3dSampMinFilter] == D3dTexfAnisotropic && m[D3dSampMaxAnisotropy] > 1
                           ? static_cast<float>(m[D3dSampMaxAnisotropy])
                           : 1.0f;
    glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
}

D3dResult CGlDevice::SetTextureStageState(uint32_t stage, D3dTextureStageState state, uint32_t value) {
    if (stage >= D3dStages || state >= D3dTssCount) return D3dErrInvalidCall;
    // Direct3D 8 samples by texture-stage states 13 to 21: address u, v, border colour,
    // mag, min and mip filters, bias, top level, anisotropy. They do not run parallel to
    // the sampler states (which have address w before the border colour).
    static const uint32_t kSamplerOf8[] = {D3dSampAddressU,  D3dSampAddressV,      4 /* border colour */,
                                           D3dSampMagFilter, D3dSampMinFilter,     D3dSampMipFilter,
                                           D3dSampMipMapLodBias, 9 /* top level */, D3dSampMaxAnisotropy};
    // Keeps the table as long as the range tested below, so the subtraction cannot index past its
    // end.
    static_assert(std::size(kSamplerOf8) == D3dTss8MaxAnisotropy - D3dTss8AddressU + 1);
    // State 16 becomes index 3, the magnification filter. The value is stored in tss_ as well, so
    // GetTextureStageState can return it under its Direct3D 8 number; SetSamplerState does the
    // comparison and marks the sampler.
    if (d3d8_ && state >= D3dTss8AddressU && state <= D3dTss8MaxAnisotropy) {
        tss_[stage][state] = value;
        return SetSamplerState(stage, static_cast<D3dSamplerState>(kSamplerOf8[state - D3dTss8AddressU]), value);
    }
    if (tss_[stage][state] == value) return D3dOk;
    tss_[stage][state] = value;
    // The bump matrix, scale and offset are uniforms, so changing them keeps the program. Any
    // other stage state is treated as a possible change of the key.
    if ((state >= D3dTssBumpEnvMat00 && state <= D3dTssBumpEnvMat11) || state == D3dTssBumpEnvLScale ||
        state == D3dTssBumpEnvLOffset)
        uniformsDirty_ = true;
    else keyDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::GetTextureStageState(uint32_t stage, D3dTextureStageState state, uint32_t* value) {
    if (stage >= D3dStages || state >= D3dTssCount || !value) return D3dErrInvalidCall;
    *value = tss_[stage][state];
    return D3dOk;
}

D3dResult CGlDevice::SetTexture(uint32_t stage, CD3d9BaseTexture* texture) {
    if (stage >= D3dStages) return D3dErrInvalidCall;
    if (textures_[stage] == texture) return D3dOk;
    CD3d9BaseTexture* old = textures_[stage];
    textures_[stage] = texture;
    // glBindTexture acts on the active unit, so the unit is chosen before any binding below.
    glActiveTexture(GL_TEXTURE0 + stage);
    bool cube = texture && texture->GetType() == D3dRtypeCubeTexture;
    // A unit has separate 2D and cube bindings. When the kind changes, the old one is cleared, as
    // binding the new texture would not replace it. With a null texture the types compare equal
    // here, and the branch below does the unbinding.
    if (old && old->GetType() != (texture ? texture->GetType() : old->GetType()))
        glBindTexture(old->GetType() == D3dRtypeCubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 0);
    if (texture) {
        GLuint name = cube ? static_cast<CGlCubeTexture*>(texture)->native : static_cast<CGlTexture*>(texture)->native;
        glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, name);
    } else if (old) {
        glBindTexture(old->GetType() == D3dRtypeCubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 0);
    }
    // The key records only whether a stage has a texture and whether it is a cube. Exchanging two
    // textures of the same kind therefore keeps the program.
    if (!old || !texture || old->GetType() != texture->GetType()) keyDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::SetMaterial(const D3dMaterial* material) { return material ? D3dOk : D3dErrInvalidCall; }

// Null returns to the fixed vertex program or the stage combiner.
D3dResult CGlDevice::SetVertexShader(CD3d9VertexShader* shader) {
    // A shader made by another device is refused. Selecting a new one marks only the key; if that
    // leads to another program, UseProgram sends the constants again.
    auto* s = static_cast<CGlVertexShader*>(shader);
    if (s && s->device != this) return D3dErrInvalidCall;
    if (s != vertexShader_) {
        vertexShader_ = s;
        keyDirty_ = true;
    }
    return D3dOk;
}

D3dResult CGlDevice::SetPixelShader(CD3d9PixelShader* shader) {
    // With a pixel shader set, MakeKey leaves the stage operations out of the key, so both setting
    // and clearing one require a new key.
    auto* s = static_cast<CGlPixelShader*>(shader);
    if (s && s->device != this) return D3dErrInvalidCall;
    if (s != pixelShader_) {
        pixelShader_ = s;
        keyDirty_ = true;
    }
    return D3dOk;
}

D3dResult CGlDevice::SetVertexShaderConstantF(uint32_t reg, const float* values, uint32_t count) {
    // Subtracting instead of adding keeps the check from wrapping around: register 250 allows up
    // to 6 registers, and 256 allows only a count of 0.
    if (!values || reg > 256 || count > 256 - reg) return D3dErrInvalidCall;
    // A register is four floats, 16 bytes. The values of def instructions are laid over a copy in
    // SendConstants, so this array keeps what the caller set.
    memcpy(vsConst_[reg], values, count * 16);
    uniformsDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::SetPixelShaderConstantF(uint32_t reg, const float* values, uint32_t count) {
    // Same check as for vertex constants, with 32 registers.
    if (!values || reg > 32 || count > 32 - reg) return D3dErrInvalidCall;
    memcpy(psConst_[reg], values, count * 16);
    uniformsDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::SetFVF(uint32_t fvf) {
    D3dVertexElement elements[17];
    if (!D3dFvfElements(fvf, elements)) return D3dErrInvalidCall;
    // The end mark, an element with stream 0xFF, is not counted.
    elementCount_ = 0;
    while (elements[elementCount_].stream != 0xFF) ++elementCount_;
    memcpy(elements_, elements, sizeof elements);
    layoutDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::SetVertexDeclaration(CD3d9VertexDecl* decl) {
    if (!decl) return D3dErrInvalidCall;
    const auto& list = static_cast<CD3dMemVertexDecl*>(decl)->elements;
    elementCount_ = static_cast<uint32_t>(list.size());
    // The elements are copied, so later draws do not read the declaration object.
    for (uint32_t i = 0; i < elementCount_; ++i) elements_[i] = list[i];
    layoutDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::SetStreamSource(uint32_t stream, CD3d9VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    // Only stream 0 is supported. A null buffer is accepted here, and draws that need a stream
    // then refuse.
    if (stream != 0) return D3dErrInvalidCall;
    stream_ = static_cast<CGlVertexBuffer*>(buffer);
    streamOffset_ = offset;
    streamStride_ = stride;
    // No GL call yet: attribute pointers depend on the layout as well, so ApplyLayout sets them at
    // the draw.
    layoutDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::SetIndices(CD3d9IndexBuffer* buffer) {
    indices_ = static_cast<CGlIndexBuffer*>(buffer);
    // The binding stays in GL until the next call, and DrawIndexedPrimitive relies on it without
    // binding again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_ ? indices_->native : 0);
    return D3dOk;
}

// Reduces the current states to what shapes the program. Values that can be uniforms stay out,
// because every distinct key means another program to build.
GlProgramKey CGlDevice::MakeKey() const {
    GlProgramKey key;
    // Unused stages and fields must be zero, so that equal states give equal keys.
    memset(&key, 0, sizeof key);
    for (uint32_t s = 0; s < D3dStages; ++s) {
        const uint32_t* t = tss_[s];
        if (pixelShader_) {
            // A pixel program samples stage s whatever the stage's operations say.
            GlStageKey& k = key.stages[s];
            // Bit 0 means projected coordinates, bit 1 a 2D texture and bit 2 a cube texture; no
            // texture leaves the last two clear.
            k.flags = (t[D3dTssTextureTransformFlags] & D3dTtffProjected) ? 1 : 0;
            if (textures_[s]) k.flags |= textures_[s]->GetType() == D3dRtypeCubeTexture ? 4 : 2;
            continue;
        }
        // The first disabled stage ends the chain. Later stages stay zero in the key, so their
        // leftover states cannot cause further programs.
        if (t[D3dTssColorOp] == D3dTopDisable) break;
        GlStageKey& k = key.stages[s];
        k.colorOp = static_cast<uint8_t>(t[D3dTssColorOp]);
        k.colorArg1 = static_cast<uint8_t>(t[D3dTssColorArg1]);
        k.colorArg2 = static_cast<uint8_t>(t[D3dTssColorArg2]);
        k.alphaOp = static_cast<uint8_t>(t[D3dTssAlphaOp]);
        k.alphaArg1 = static_cast<uint8_t>(t[D3dTssAlphaArg1]);
        k.alphaArg2 = static_cast<uint8_t>(t[D3dTssAlphaArg2]);
        // Only the low three bits name the coordinate set; the upper half selects generated
        // coordinates and is used for ffTex below.
        k.texCoordIndex = static_cast<uint8_t>(t[D3dTssTexCoordIndex] & 7);
        k.flags = (t[D3dTssTextureTransformFlags] & D3dTtffProjected) ? 1 : 0;
        if (textures_[s]) k.flags |= textures_[s]->GetType() == D3dRtypeCubeTexture ? 4 : 2;
    }
    // Stays 0 while the test is off, so changing the function then does not lead to a new program.
    if (rs_[D3dRsAlphaTestEnable]) key.alphaFunc = static_cast<uint8_t>(rs_[D3dRsAlphaFunc]);
    key.fog = rs_[D3dRsFogEnable] ? 1 : 0;
    key.vertexShader = vertexShader_ ? vertexShader_->serial : 0;
    // rhw_ comes from ApplyLayout, which therefore has to run before the key is made.
    if (d3d8_ && !vertexShader_ && !rhw_) {
        // The fixed vertex pipeline: the stages read the coordinates it makes per stage.
        key.ffFlags = GlFfOn;
        if (rs_[D3dRsLighting]) key.ffFlags |= GlFfLighting;
        if (rs_[D3dRsNormalizeNormals]) key.ffFlags |= GlFfNormalize;
        if (rs_[D3dRsIndexedVertexBlendEnable] && rs_[D3dRsVertexBlend] == D3dVbf0Weights)
            key.ffFlags |= GlFfIndexedBlend;
        if (rs_[D3dRsFogVertexMode] == D3dFogLinear) key.ffFlags |= GlFfFogLinear;
        for (uint32_t i = 0; i < elementCount_; ++i) {
            // Location 2 is the normal, 5 the diffuse colour and 1 the blend indices, whose type
            // decides how the program reads them.
            const int l = LayoutLocation(elements_[i]);
            if (l == 2) key.ffFlags |= GlFfNormal;
            if (l == 5) key.ffFlags |= GlFfDiffuse;
            if (l == 1 && elements_[i].type == D3dDeclD3dColor) key.ffFlags |= GlFfColorIndices;
        }
        // A light that is off keeps type 0, and without lighting no light enters the key.
        if (key.ffFlags & GlFfLighting)
            for (uint32_t i = 0; i < D3dLights; ++i)
                if (lightOn_[i]) key.ffLights[i] = static_cast<uint8_t>(lights_[i].type);
        for (uint32_t s = 0; s < D3dStages; ++s) {
            const uint32_t tci = tss_[s][D3dTssTexCoordIndex], flags = tss_[s][D3dTssTextureTransformFlags];
            // Generation modes above 3 and counts above 4 fall back to 0, so that they fit the
            // bits packed below.
            const uint32_t gen = (tci >> 16) <= 3 ? tci >> 16 : 0;
            const uint32_t count = (flags & 0xFF) <= 4 ? flags & 0xFF : 0;
            // Bits 0 to 2 hold the coordinate set, 3 and 4 the generation mode, 5 to 7 the count.
            // Set 1, mode 2 and count 2 give 1 + 16 + 64 = 81.
            key.ffTex[s] = static_cast<uint8_t>((tci & 7) | gen << 3 | count << 5);
            // The vertex program has already picked the set, so the fragment stage reads the
            // output of its own number.
            key.stages[s].texCoordIndex = static_cast<uint8_t>(s);
        }
    }
    key.pixelShader = pixelShader_ ? pixelShader_->serial : 0;
    return key;
}

// Makes the program for the current states current and sends its uniforms if needed. False means
// there is nothing to draw with. It must follow ApplyLayout, which may set both dirty flags.
bool CGlDevice::UseProgram() {
    if (keyDirty_) {
        keyDirty_ = false;
        GlProgramKey key = MakeKey();
        auto it = programs_.find(key);
        if (it == programs_.end()) {
            GlProgram p;
            // A program GL refuses is remembered as refused (name 0) and not drawn.
            GlBuildProgram(key, vertexShader_ ? &vertexShader_->program : nullptr,
                           pixelShader_ ? &pixelShader_->program : nullptr, &p);
            it = programs_.emplace(key, p).first;
        }
        // program_ points into programs_, so that container must keep its elements at fixed
        // addresses as it grows.
        if (program_ != &it->second) {
            program_ = &it->second;
            if (program_->name) glUseProgram(program_->name);
            // Uniform values belong to each GL program, so a newly selected one may hold old
            // values.
            uniformsDirty_ = true;
        }
    }
    if (!program_ || !program_->name) {
        // Later draws look the key up again and find the remembered refusal, without building
        // anew.
        keyDirty_ = true;
        return false;
    }
    if (!uniformsDirty_) return true;
    uniformsDirty_ = false;
    const GlProgram& p = *program_;
    // Unpacks A, R, G, B from the high byte down into red, green, blue, alpha: 0x80FF0000 gives 1,
    // 0, 0 and about 0.5.
    auto colour = [](uint32_t c, float out[4]) {
        out[0] = ((c >> 16) & 0xFF) / 255.0f;
        out[1] = ((c >> 8) & 0xFF) / 255.0f;
        out[2] = (c & 0xFF) / 255.0f;
        out[3] = (c >> 24) / 255.0f;
    };
    float v[4];
    colour(rs_[D3dRsTextureFactor], v);
    glUniform4fv(p.tfactor, 1, v);
    colour(rs_[D3dRsFogColor], v);
    glUniform3fv(p.fogColor, 1, v);
    // The reference is sent on the 0 to 255 scale, not divided to 0 to 1.
    glUniform1f(p.alphaRef, static_cast<float>(rs_[D3dRsAlphaRef] & 0xFF));
    // The four matrix states are read by adding to D3dTssBumpEnvMat00, so their numbers must stay
    // consecutive.
    float bump[D3dStages][4];
    for (uint32_t s = 0; s < D3dStages; ++s)
        for (uint32_t i = 0; i < 4; ++i) bump[s][i] = Float(tss_[s][D3dTssBumpEnvMat00 + i]);
    glUniform4fv(p.bump, D3dStages, &bump[0][0]);
    glUniform4f(p.viewport, static_cast<float>(viewport_.x), static_cast<float>(viewport_.y),
                static_cast<float>(viewport_.width), static_cast<float>(viewport_.height));
    glUniform1i(p.rhw, rhw_ ? 1 : 0);
    glUniform1f(p.depthBias, Float(rs_[D3dRsDepthBias]));
    SendConstants(p);
    // Location -1 means the program lacks the uniform; a world uniform is the sign that it needs
    // the fixed pipeline's values.
    if (p.world >= 0) SendFixed(p);
    return true;
}

void CGlDevice::SendConstants(const GlProgram& p) {
    float lum[D3dStages][2];
    for (uint32_t s = 0; s < D3dStages; ++s) {
        lum[s][0] = Float(tss_[s][D3dTssBumpEnvLScale]);
        lum[s][1] = Float(tss_[s][D3dTssBumpEnvLOffset]);
    }
    if (p.bumpLum >= 0) glUniform2fv(p.bumpLum, D3dStages, &lum[0][0]);
    if (p.vsConst >= 0 && vertexShader_) {
        // Values of def instructions stand in the program's constants for as long as it is set.
        bool defs = false;
        for (const D3dShaderInstr& in : vertexShader_->program.code) defs |= in.opcode == D3dOpDef;
        // The overlay is made in a copy, so the caller's constants are in force again once another
        // shader is set. The array is left unfilled when the shader has no def instructions.
        float merged[256][4];
        if (defs) {
            memcpy(merged, vsConst_, sizeof merged);
            for (const D3dShaderInstr& in : vertexShader_->program.code)
                if (in.opcode == D3dOpDef && in.dst.index < 256) memcpy(merged[in.dst.index], in.def, 16);
        }
        // This also binds the buffer to the general uniform target, which the glBufferData call
        // below writes to.
        glBindBufferBase(GL_UNIFORM_BUFFER, GlVsConstantsBinding, blocks_[0]);
        // Both sources are 256 registers of 16 bytes, 4096 bytes in all. Giving the buffer new
        // storage spares a wait for draws still using the old contents.
        glBufferData(GL_UNIFORM_BUFFER, sizeof merged, defs ? &merged[0][0] : &vsConst_[0][0], GL_STREAM_DRAW);
    }
    if (p.psConst >= 0) glUniform4fv(p.psConst, static_cast<GLsizei>(p.psConstCount), &psConst_[0][0]);
}

// The vertex buffer must already be bound to GL_ARRAY_BUFFER. Nothing is done if layout, base,
// stride and buffer are all as before.
void CGlDevice::ApplyLayout(GLintptr base, uint32_t stride) {
    GLuint buffer = 0;
    // glVertexAttribPointer records the buffer bound at the time of the call, so the same offsets
    // in another buffer still need new pointers.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, reinterpret_cast<GLint*>(&buffer));
    if (!layoutDirty_ && base == layoutBase_ && stride == layoutStride_ && buffer == layoutBuffer_) return;
    bool wasRhw = rhw_;
    layoutDirty_ = false;
    layoutBase_ = base;
    layoutStride_ = stride;
    layoutBuffer_ = buffer;
    rhw_ = false;
    // Arrays of the previous layout must not stay enabled; disabled locations read the constant
    // values set in ResetStates.
    for (GLuint i = 0; i < GlInputLocations; ++i) glDisableVertexAttribArray(i);
    for (uint32_t i = 0; i < elementCount_; ++i) {
        const D3dVertexElement& e = elements_[i];
        int location = LayoutLocation(e);
        // Elements without an input location are skipped.
        if (location < 0) continue;
        // One pre-transformed position marks the whole layout, which rules out the fixed vertex
        // pipeline in MakeKey.
        if (e.usage == D3dDeclUsagePositionT) rhw_ = true;
        // With a buffer bound, GL takes this pointer as a byte offset into it.
        const void* at = reinterpret_cast<const void*>(base + e.offset);
        GLuint l = static_cast<GLuint>(location);
        glEnableVertexAttribArray(l);
        switch (e.type) {
        case D3dDeclFloat1: glVertexAttribPointer(l, 1, GL_FLOAT, GL_FALSE, stride, at); break;
        case D3dDeclFloat2: glVertexAttribPointer(l, 2, GL_FLOAT, GL_FALSE, stride, at); break;
        case D3dDeclFloat3: glVertexAttribPointer(l, 3, GL_FLOAT, GL_FALSE, stride, at); break;
        case D3dDeclFloat4: glVertexAttribPointer(l, 4, GL_FLOAT, GL_FALSE, stride, at); break;
        // Colours are stored as B, G, R, A bytes.
        case D3dDeclD3dColor: glVertexAttribPointer(l, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at); break;
        // Bytes are passed without normalising, so an index of 3 arrives as 3.0 rather than 3/255.
        default: glVertexAttribPointer(l, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at); break;
        }
    }
    if (rhw_ != wasRhw) uniformsDirty_ = true;
    // The fixed pipeline's program depends on the layout's elements.
    if (d3d8_) keyDirty_ = true;
}

// Steps common to the draws, taken before the vertex buffer is bound. It fails when no vertex
// layout was set.
bool CGlDevice::PrepareDraw() {
    if (!elementCount_) return false;
    AttachTargets();
    for (uint32_t s = 0; s < D3dStages; ++s)
        if (samplerDirty_[s]) ApplySampler(s);
    return true;
}

D3dResult CGlDevice::DrawPrimitive(D3dPrimitiveType type, uint32_t start, uint32_t primitives) {
    GLsizei count;
    GLenum mode = Mode(type, primitives, &count);
    if (mode == GL_NONE || !stream_ || !streamStride_) return D3dErrInvalidCall;
    // Start 4 with two listed triangles, stride 32 and offset 64 ends at (4 + 6) * 32 + 64 = 384
    // bytes. The sum is made in 64 bits so that large arguments cannot wrap past the check.
    uint64_t end = (static_cast<uint64_t>(start) + count) * streamStride_ + streamOffset_;
    if (end > stream_->data.bytes.size()) return D3dErrInvalidCall;
    if (!PrepareDraw()) return D3dErrInvalidCall;
    glBindBuffer(GL_ARRAY_BUFFER, stream_->native);
    // The stream offset goes into the attribute pointers, so start counts vertices from there.
    ApplyLayout(streamOffset_, streamStride_);
    // A program GL refused skips the draw but still reports success to the caller.
    if (!UseProgram()) return D3dOk;
    glDrawArrays(mode, static_cast<GLint>(start), count);
    return D3dOk;
}

D3dResult CGlDevice::DrawIndexedPrimitive(D3dPrimitiveType type, int32_t base, uint32_t, uint32_t vertices,
                                          uint32_t start, uint32_t primitives) {
    GLsizei count;
    GLenum mode = Mode(type, primitives, &count);
    // Direct3D 8 names the base vertex with the indices.
    if (baseVertex8_) base += static_cast<int32_t>(baseVertex8_);
    if (mode == GL_NONE || !stream_ || !streamStride_ || !indices_ || base < 0) return D3dErrInvalidCall;
    // Indices are 16 bits wide: start 6 with two listed triangles needs (6 + 6) * 2 = 24 bytes.
    if ((static_cast<uint64_t>(start) + count) * 2 > indices_->data.bytes.size()) return D3dErrInvalidCall;
    if (!PrepareDraw()) return D3dErrInvalidCall;
    glBindBuffer(GL_ARRAY_BUFFER, stream_->native);
    ApplyLayout(streamOffset_, streamStride_);
    if (!UseProgram()) return D3dOk;
    // The pointer is a byte offset into the bound index buffer, twice the first index. GL adds
    // base to each index, so the attribute pointers need not change with it.
    glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(start * 2ull), base);
    return D3dOk;
}

D3dResult CGlDevice::DrawPrimitiveUP(D3dPrimitiveType type, uint32_t primitives, const void* vertices,
                                     uint32_t stride) {
    GLsizei count;
    GLenum mode = Mode(type, primitives, &count);
    if (mode == GL_NONE || !vertices || !stride || count <= 0) return D3dErrInvalidCall;
    if (!PrepareDraw()) return D3dErrInvalidCall;
    glBindBuffer(GL_ARRAY_BUFFER, upBuffer_);
    // Copies exactly the vertices drawn into a buffer kept for this purpose; new storage on each
    // call leaves earlier draws their data.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, vertices, GL_STREAM_DRAW);
    layoutDirty_ = true;
    // The copy starts at the beginning of the buffer, so the base is 0 and the stream's own offset
    // plays no part.
    ApplyLayout(0, stride);
    if (!UseProgram()) return D3dOk;
    glDrawArrays(mode, 0, count);
    // Direct3D leaves no stream bound after a draw from user memory.
    stream_ = nullptr;
    return D3dOk;
}
