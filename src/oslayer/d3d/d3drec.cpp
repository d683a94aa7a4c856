/*
 * Stands in for a Direct3D 9 and 8 implementation that draws nothing and writes the calls it
 * receives into a log as text. D3dRecCreate8 makes the object, which owns the configuration and
 * the log; its devices write to that log and hand it to the textures, surfaces and buffers they
 * create, so lines from all of them end up in one sequence. A logged call first asks the log,
 * which may answer with a result queued by D3dRecInject, and only on D3dOk do methods that return
 * a result go on to check arguments and change state. Capability questions are answered from the
 * configuration, while state getters return what the setters stored. The object must stay alive
 * while resources made from it are still being called, since they hold only a bare pointer to the
 * log.
 */
#include "oslayer/d3d/d3drec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "oslayer/d3d/d3dformat.h"
#include "oslayer/d3d/d3dmem.h"
#include "oslayer/d3d/d3dshader.h"

namespace {

// Pointers are logged only as set or null, so the lines do not depend on addresses.
const char* Ptr(const void* p) { return p ? "ptr" : "null"; }

// The shared log of an object and everything made from it.
class CRecLog : public CD3dCallSink {
public:
    // The line is stored before the lookup, so a call that is made to fail is in the log too.
    D3dResult Call(const std::string& line) override {
        calls.push_back(line);
        // Cuts out the bare method name: "tex3.LockRect(0, 1, null, 0x0)" has its dot at 4 and its
        // parenthesis at 13, which leaves "LockRect". An injected result thus hits the next
        // LockRect of any object, not of a particular one. A dot after the parenthesis belongs to
        // a number, as in "SetClipPlane(0, 0.5, ...)", and must not count as a prefix.
        size_t dot = line.find('.');
        size_t paren = line.find('(');
        size_t start = (dot != std::string::npos && dot < paren) ? dot + 1 : 0;
        auto it = injected.find(line.substr(start, paren - start));
        if (it == injected.end() || it->second.empty()) return D3dOk;
        // One queued result is used up per matching call, oldest first. A queued D3dOk lets its
        // call through, so two of them followed by an error make the third call fail.
        D3dResult r = it->second.front();
        it->second.erase(it->second.begin());
        return r;
    }
    // Textures, surfaces, buffers and declarations draw from this one sequence, starting at 1, so
    // a number is not shared between kinds: "tex3" and "vb3" cannot both occur in a log.
    uint32_t NextId() override { return ++lastId; }
    std::vector<std::string> calls;
    std::map<std::string, std::vector<D3dResult>> injected;
    uint32_t lastId = 0;
};

// Takes its own copy of the words, so the caller's array may go away after creation.
class CRecShader : public CD3d9VertexShader {
public:
    std::vector<uint32_t> tokens;
};
class CRecPixelShader : public CD3d9PixelShader {
public:
    std::vector<uint32_t> tokens;
};

bool Contains(const std::vector<D3dFormat>& list, D3dFormat f) {
    return std::find(list.begin(), list.end(), f) != list.end();
}

// Setters log first, then check, then store: a refused call is still in the log, and an injected
// result leaves the stored state as it was. Where the line itself needs data behind a pointer, as
// in SetViewport or SetTransform, null is refused before anything is logged. The plain state
// getters, such as GetRenderState and GetViewport, are not logged at all.
class CRecDevice final : public CD3d8Device {
public:
    CRecDevice(CD3d9* object, CRecLog* log, const D3dPresentParams& params, bool validateShaders)
        : object_(object), log_(log), validateShaders_(validateShaders) {
        // log_ points into the object, so the device keeps it alive with this reference.
        object_->AddRef();
        // The surfaces take their ids here: on a fresh log the back buffer is surf1 and an
        // automatic depth surface surf2, and later resources count on from there.
        MakeSurfaces(params);
        for (uint32_t s = 0; s < D3dStages; ++s) {
            // Stage 0 starts by modulating the texture with the current colour and taking the
            // texture's alpha; the later stages start disabled. Each stage begins with the texture
            // coordinate set of its own number.
            tss_[s][D3dTssColorOp] = s == 0 ? D3dTopModulate : D3dTopDisable;
            tss_[s][D3dTssColorArg1] = D3dTaTexture;
            tss_[s][D3dTssColorArg2] = D3dTaCurrent;
            tss_[s][D3dTssAlphaOp] = s == 0 ? D3dTopSelectArg1 : D3dTopDisable;
            tss_[s][D3dTssAlphaArg1] = D3dTaTexture;
            tss_[s][D3dTssAlphaArg2] = D3dTaCurrent;
            tss_[s][D3dTssTexCoordIndex] = s;
        }
        // Starting values that GetRenderState returns until they are set. States not listed here
        // start at 0 from the array's initialiser.
        rs_[D3dRsZEnable] = 1;
        rs_[D3dRsFillMode] = D3dFillSolid;
        rs_[D3dRsZWriteEnable] = 1;
        rs_[D3dRsSrcBlend] = D3dBlendOne;
        rs_[D3dRsDestBlend] = D3dBlendZero;
        rs_[D3dRsCullMode] = D3dCullCcw;
        rs_[D3dRsZFunc] = D3dCmpLessEqual;
        rs_[D3dRsAlphaFunc] = D3dCmpAlways;
        rs_[D3dRsStencilFail] = rs_[D3dRsStencilZFail] = rs_[D3dRsStencilPass] = D3dStencilOpKeep;
        rs_[D3dRsStencilFunc] = D3dCmpAlways;
        rs_[D3dRsStencilMask] = rs_[D3dRsStencilWriteMask] = 0xFFFFFFFF;
        rs_[D3dRsTextureFactor] = 0xFFFFFFFF;
        rs_[D3dRsLighting] = 1;
        rs_[D3dRsColorWriteEnable] = 0xF;
        for (uint32_t i = 0; i < 256; ++i) {
            // Multiplying by 257 repeats the byte in both halves, so the 8-bit range fills the
            // 16-bit one exactly: 0 gives 0, 128 gives 32896 and 255 gives 65535. This is the
            // identity ramp.
            uint16_t v = static_cast<uint16_t>(i * 257);
            gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = v;
        }
    }
    ~CRecDevice() override {
        // The surfaces go first, because releasing the object may delete it and with it the log
        // they point to.
        ReleaseSurfaces();
        object_->Release();
    }

    D3dResult TestCooperativeLevel() override { return Log("TestCooperativeLevel()"); }
    D3dResult Reset(D3dPresentParams* p) override {
        if (!p) {
            // Null is logged too, and an injected result takes precedence over the invalid-call
            // answer.
            D3dResult r = Log("Reset(null)");
            return r != D3dOk ? r : D3dErrInvalidCall;
        }
        // The depth format is printed as 0 when no automatic depth surface is asked for, whatever
        // the format field holds.
        if (D3dResult r = Log(D3dLine("Reset(%ux%u, %u, depth %u)", p->backBufferWidth, p->backBufferHeight,
                                      p->backBufferFormat, p->enableAutoDepthStencil ? static_cast<uint32_t>(p->autoDepthStencilFormat) : 0u));
            r != D3dOk)
            return r;
        // Only the surfaces and the viewport are replaced: render states, stage states, shader
        // handles and the gamma ramp survive a reset. An old surface that the caller still
        // references stays alive, and the new ones get new ids. After an injected failure the old
        // surfaces stay in place.
        ReleaseSurfaces();
        MakeSurfaces(*p);
        return D3dOk;
    }
    D3dResult Present() override { return Log("Present()"); }
    D3dResult BeginScene() override { return Log("BeginScene()"); }
    D3dResult EndScene() override { return Log("EndScene()"); }
    D3dResult Clear(uint32_t count, const D3dRect* rects, uint32_t flags, uint32_t color, float z,
                    uint32_t stencil) override {
        return Log(D3dLine("Clear(%u, %s, 0x%x, 0x%08x, %g, %u)", count, Ptr(rects), flags, color, z, stencil));
    }
    D3dResult GetDisplayMode(D3dDisplayMode* mode) override {
        if (D3dResult r = Log("GetDisplayMode()"); r != D3dOk) return r;
        if (!mode) return D3dErrInvalidCall;
        // Goes through the object's own method, so the log gains a second line,
        // GetAdapterDisplayMode(0).
        object_->GetAdapterDisplayMode(0, mode);
        return D3dOk;
    }
    void SetDialogBoxMode(bool on) override { Log(D3dLine("SetDialogBoxMode(%d)", on ? 1 : 0)); }
    // There is no result to return, so an injected one has no effect here and the ramp is stored
    // regardless.
    void SetGammaRamp(const D3dGammaRamp* ramp) override {
        Log("SetGammaRamp()");
        if (ramp) gamma_ = *ramp;
    }
    void GetGammaRamp(D3dGammaRamp* ramp) override {
        Log("GetGammaRamp()");
        if (ramp) *ramp = gamma_;
    }
    D3dResult EvictManagedResources() override { return Log("EvictManagedResources()"); }

    D3dResult GetBackBuffer(CD3d9Surface** out) override { return Hand(Log("GetBackBuffer()"), backBuffer_, out); }
    D3dResult GetDepthStencilSurface(CD3d9Surface** out) override {
        D3dResult r = Log("GetDepthStencilSurface()");
        // A missing depth surface counts as an error only if the log answered D3dOk; an injected
        // result passes through Hand unchanged.
        if (r == D3dOk && !depth_) return D3dErrNotAvailable;
        return Hand(r, depth_, out);
    }
    D3dResult SetRenderTarget(uint32_t index, CD3d9Surface* s) override {
        if (D3dResult r = Log(D3dLine("SetRenderTarget(%u, %s)", index, Name(s).c_str())); r != D3dOk) return r;
        // There is only target 0, and it can be replaced but not removed.
        if (index != 0 || !s) return D3dErrInvalidCall;
        Keep(&target_, s);
        D3dSurfaceDesc d;
        s->GetDesc(&d);
        // A new target resets the viewport to its full area with depth range 0 to 1, so a viewport
        // set earlier does not carry over.
        viewport_ = {0, 0, d.width, d.height, 0, 1};
        return D3dOk;
    }
    D3dResult GetRenderTarget(uint32_t index, CD3d9Surface** out) override {
        D3dResult r = Log(D3dLine("GetRenderTarget(%u)", index));
        return index ? D3dErrInvalidCall : Hand(r, target_, out);
    }
    D3dResult SetDepthStencilSurface(CD3d9Surface* s) override {
        if (D3dResult r = Log(D3dLine("SetDepthStencilSurface(%s)", Name(s).c_str())); r != D3dOk) return r;
        // Null is accepted and leaves the device without a depth surface.
        Keep(&depth_, s);
        return D3dOk;
    }
    D3dResult CreateRenderTarget(uint32_t w, uint32_t h, D3dFormat f, D3dMultiSample ms, uint32_t q, bool lockable,
                                 CD3d9Surface** out) override {
        if (D3dResult r = Log(D3dLine("CreateRenderTarget(%u, %u, %u, %u, %u, %d)", w, h, f, ms, q, lockable ? 1 : 0));
            r != D3dOk)
            return r;
        // The multisample type, quality and lockable arguments are only logged. The surface
        // refuses locks in any case, being a render target outside system memory.
        return MakeSurface(w, h, f, D3dUsageRenderTarget, D3dPoolDefault, out);
    }
    D3dResult CreateDepthStencilSurface(uint32_t w, uint32_t h, D3dFormat f, D3dMultiSample ms, uint32_t q,
                                        bool discard, CD3d9Surface** out) override {
        if (D3dResult r =
                Log(D3dLine("CreateDepthStencilSurface(%u, %u, %u, %u, %u, %d)", w, h, f, ms, q, discard ? 1 : 0));
            r != D3dOk)
            return r;
        // Depth surfaces are made without bytes, so their format needs no memory layout.
        return MakeSurface(w, h, f, D3dUsageDepthStencil, D3dPoolDefault, out);
    }
    D3dResult CreateOffscreenPlainSurface(uint32_t w, uint32_t h, D3dFormat f, D3dPool pool,
                                          CD3d9Surface** out) override {
        if (D3dResult r = Log(D3dLine("CreateOffscreenPlainSurface(%u, %u, %u, %u)", w, h, f, pool)); r != D3dOk)
            return r;
        // With usage 0 the surface can be locked whichever pool is asked for.
        return MakeSurface(w, h, f, 0, pool, out);
    }
    D3dResult GetRenderTargetData(CD3d9Surface* t, CD3d9Surface* d) override {
        if (D3dResult r = Log(D3dLine("GetRenderTargetData(%s, %s)", Name(t).c_str(), Name(d).c_str())); r != D3dOk)
            return r;
        // No pixels are copied; the answer depends only on both surfaces being given.
        return t && d ? D3dOk : D3dErrInvalidCall;
    }
    D3dResult StretchRect(CD3d9Surface* s, const D3dRect*, CD3d9Surface* d, const D3dRect*, D3dTexFilter f) override {
        if (D3dResult r = Log(D3dLine("StretchRect(%s, %s, %u)", Name(s).c_str(), Name(d).c_str(), f)); r != D3dOk)
            return r;
        // Nothing is copied or scaled here either, and the rectangles do not appear in the line.
        return s && d ? D3dOk : D3dErrInvalidCall;
    }
    D3dResult SetViewport(const D3dViewport* v) override {
        if (!v) return D3dErrInvalidCall;
        if (D3dResult r = Log(D3dLine("SetViewport(%u, %u, %u, %u, %g, %g)", v->x, v->y, v->width, v->height,
                                      v->minZ, v->maxZ));
            r != D3dOk)
            return r;
        viewport_ = *v;
        return D3dOk;
    }
    D3dResult GetViewport(D3dViewport* v) override {
        if (!v) return D3dErrInvalidCall;
        *v = viewport_;
        return D3dOk;
    }
    D3dResult SetClipPlane(uint32_t i, const float p[4]) override {
        if (!p) return D3dErrInvalidCall;
        return Log(D3dLine("SetClipPlane(%u, %g, %g, %g, %g)", i, p[0], p[1], p[2], p[3]));
    }

    D3dResult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, D3dFormat f, D3dPool pool,
                            CD3d9Texture** out) override {
        if (D3dResult r = Log(D3dLine("CreateTexture(%u, %u, %u, 0x%x, %u, %u)", w, h, levels, usage, f, pool));
            r != D3dOk)
            return r;
        if (!out) return D3dErrInvalidCall;
        auto* t = new CD3dMemTexture(log_, w, h, levels, usage, f, pool);
        // The constructor cannot report a refused size or format, so it is asked for here. Release
        // deletes the texture and *out is not written, but the id it took is spent and the next
        // resource gets a higher one.
        if (!t->Valid()) {
            t->Release();
            return D3dErrInvalidCall;
        }
        *out = t;
        return D3dOk;
    }
    D3dResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3dFormat f, D3dPool pool,
                                CD3d9CubeTexture** out) override {
        if (D3dResult r = Log(D3dLine("CreateCubeTexture(%u, %u, 0x%x, %u, %u)", edge, levels, usage, f, pool));
            r != D3dOk)
            return r;
        if (!out) return D3dErrInvalidCall;
        auto* t = new CD3dMemCubeTexture(log_, edge, levels, usage, f, pool);
        // Same check and clean-up as for CreateTexture.
        if (!t->Valid()) {
            t->Release();
            return D3dErrInvalidCall;
        }
        *out = t;
        return D3dOk;
    }
    D3dResult UpdateTexture(CD3d9BaseTexture* s, CD3d9BaseTexture* d) override {
        if (D3dResult r = Log("UpdateTexture()"); r != D3dOk) return r;
        // The casts give null for a null argument and for a cube texture, so both end in the
        // invalid-call answer below.
        auto* src = dynamic_cast<CD3dMemTexture*>(s);
        auto* dst = dynamic_cast<CD3dMemTexture*>(d);
        if (!src || !dst || src->image.format != dst->image.format || src->image.width != dst->image.width ||
            src->image.height != dst->image.height)
            return D3dErrInvalidCall;
        // Copies the levels both chains have: with 7 and 4 levels, the first 4. Equal format and
        // top size mean equal pitch and rows on each common level, so the source's byte count also
        // fits the destination. The copy bypasses the locks and so also works on textures that
        // refuse them.
        for (uint32_t l = 0; l < src->image.levels && l < dst->image.levels; ++l)
            memcpy(dst->image.Bits(0, l), src->image.Bits(0, l),
                   static_cast<size_t>(src->image.Pitch(l)) * src->image.Rows(l));
        return D3dOk;
    }
    D3dResult CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, D3dPool pool,
                                 CD3d9VertexBuffer** out) override {
        if (D3dResult r = Log(D3dLine("CreateVertexBuffer(%u, 0x%x, 0x%x, %u)", size, usage, fvf, pool)); r != D3dOk)
            return r;
        // A buffer must hold at least one byte.
        if (!out || size == 0) return D3dErrInvalidCall;
        *out = new CD3dMemVertexBuffer(log_, size, usage, fvf, pool);
        return D3dOk;
    }
    D3dResult CreateIndexBuffer(uint32_t size, uint32_t usage, D3dFormat f, D3dPool pool,
                                CD3d9IndexBuffer** out) override {
        if (D3dResult r = Log(D3dLine("CreateIndexBuffer(%u, 0x%x, %u, %u)", size, usage, f, pool)); r != D3dOk)
            return r;
        // Only 16-bit indices are offered; another index format is refused, but its call is still
        // in the log.
        if (!out || size == 0 || f != D3dFmtIndex16) return D3dErrInvalidCall;
        *out = new CD3dMemIndexBuffer(log_, size, usage, f, pool);
        return D3dOk;
    }
    D3dResult CreateVertexDeclaration(const D3dVertexElement* e, CD3d9VertexDecl** out) override {
        if (D3dResult r = Log("CreateVertexDeclaration()"); r != D3dOk) return r;
        // Check must come before the constructor, which runs to the end marker without a limit of
        // its own.
        if (!out || !CD3dMemVertexDecl::Check(e)) return D3dErrInvalidCall;
        auto* d = new CD3dMemVertexDecl(e);
        // The declaration takes no sink, so its number is drawn here. This moves the shared
        // sequence on, and the next buffer or texture is numbered after it.
        d->id = log_->NextId();
        *out = d;
        return D3dOk;
    }
    D3dResult CreateVertexShader(const uint32_t* tokens, uint32_t n, CD3d9VertexShader** out) override {
        if (D3dResult r = Log(D3dLine("CreateVertexShader(%u words)", n)); r != D3dOk) return r;
        if (!out || !tokens || n == 0) return D3dErrInvalidCall;
        // Only the verdict of the check is used, and its own error code goes back to the caller;
        // the parsed program is dropped when the method returns.
        D3dShaderProgram program;
        if (D3dResult r = D3dShaderCheckCreate(tokens, n, false, validateShaders_, "CreateVertexShader", &program);
            r != D3dOk)
            return r;
        auto* s = new CRecShader;
        s->tokens.assign(tokens, tokens + n);
        *out = s;
        return D3dOk;
    }
    D3dResult CreatePixelShader(const uint32_t* tokens, uint32_t n, CD3d9PixelShader** out) override {
        if (D3dResult r = Log(D3dLine("CreatePixelShader(%u words)", n)); r != D3dOk) return r;
        if (!out || !tokens || n == 0) return D3dErrInvalidCall;
        D3dShaderProgram program;
        // The same check as for vertex shaders, with true as the third argument to select the
        // pixel kind.
        if (D3dResult r = D3dShaderCheckCreate(tokens, n, true, validateShaders_, "CreatePixelShader", &program);
            r != D3dOk)
            return r;
        auto* s = new CRecPixelShader;
        s->tokens.assign(tokens, tokens + n);
        *out = s;
        return D3dOk;
    }

    D3dResult SetRenderState(D3dRenderState s, uint32_t v) override {
        if (D3dResult r = Log(D3dLine("SetRenderState(%u, 0x%x)", s, v)); r != D3dOk) return r;
        // Guards the index into rs_. The call has been logged by then, so out-of-range states show
        // up in the log.
        if (s >= D3dRsCount) return D3dErrInvalidCall;
        rs_[s] = v;
        return D3dOk;
    }
    D3dResult GetRenderState(D3dRenderState s, uint32_t* v) override {
        if (s >= D3dRsCount || !v) return D3dErrInvalidCall;
        *v = rs_[s];
        return D3dOk;
    }
    D3dResult SetSamplerState(uint32_t sampler, D3dSamplerState s, uint32_t v) override {
        if (D3dResult r = Log(D3dLine("SetSamplerState(%u, %u, 0x%x)", sampler, s, v)); r != D3dOk) return r;
        // Sampler states are checked for range but not stored; the log is their only record.
        return sampler < D3dStages && s < D3dSampCount ? D3dOk : D3dErrInvalidCall;
    }
    D3dResult SetTextureStageState(uint32_t stage, D3dTextureStageState s, uint32_t v) override {
        if (D3dResult r = Log(D3dLine("SetTextureStageState(%u, %u, 0x%x)", stage, s, v)); r != D3dOk) return r;
        // Both indices are checked, since together they address tss_.
        if (stage >= D3dStages || s >= D3dTssCount) return D3dErrInvalidCall;
        tss_[stage][s] = v;
        return D3dOk;
    }
    D3dResult GetTextureStageState(uint32_t stage, D3dTextureStageState s, uint32_t* v) override {
        if (stage >= D3dStages || s >= D3dTssCount || !v) return D3dErrInvalidCall;
        *v = tss_[stage][s];
        return D3dOk;
    }
    D3dResult SetTexture(uint32_t stage, CD3d9BaseTexture* t) override {
        if (D3dResult r = Log(D3dLine("SetTexture(%u, %s)", stage, Ptr(t))); r != D3dOk) return r;
        // The texture is neither stored nor referenced, so binding it does not keep it alive.
        return stage < D3dStages ? D3dOk : D3dErrInvalidCall;
    }
    // A null material is refused without a line in the log.
    D3dResult SetMaterial(const D3dMaterial* m) override { return m ? Log("SetMaterial()") : D3dErrInvalidCall; }
    // Null is a valid argument here and is logged as such.
    D3dResult SetVertexShader(CD3d9VertexShader* s) override { return Log(D3dLine("SetVertexShader(%s)", Ptr(s))); }
    D3dResult SetPixelShader(CD3d9PixelShader* s) override { return Log(D3dLine("SetPixelShader(%s)", Ptr(s))); }
    D3dResult SetVertexShaderConstantF(uint32_t reg, const float* v, uint32_t n) override {
        if (!v) return D3dErrInvalidCall;
        // The line shows the first register and the count, not the later registers. Four floats
        // are read whatever n is, so v must point to at least one whole register.
        return Log(D3dLine("SetVertexShaderConstantF(%u, %g %g %g %g, %u)", reg, v[0], v[1], v[2], v[3], n));
    }
    D3dResult SetPixelShaderConstantF(uint32_t reg, const float* v, uint32_t n) override {
        if (!v) return D3dErrInvalidCall;
        // Shows only the first register, like the vertex shader variant.
        return Log(D3dLine("SetPixelShaderConstantF(%u, %g %g %g %g, %u)", reg, v[0], v[1], v[2], v[3], n));
    }

    D3dResult SetFVF(uint32_t fvf) override { return Log(D3dLine("SetFVF(0x%x)", fvf)); }
    D3dResult SetVertexDeclaration(CD3d9VertexDecl* d) override {
        return Log(D3dLine("SetVertexDeclaration(%s)", Ptr(d)));
    }
    D3dResult SetStreamSource(uint32_t stream, CD3d9VertexBuffer* b, uint32_t offset, uint32_t stride) override {
        // The cast is unchecked: the buffer must come from this implementation.
        auto* vb = static_cast<CD3dMemVertexBuffer*>(b);
        // The inner D3dLine result is a temporary that lives until the whole expression ends, so
        // its c_str() is still valid while the outer line is formatted.
        return Log(D3dLine("SetStreamSource(%u, %s, %u, %u)", stream,
                           vb ? D3dLine("vb%u", vb->id).c_str() : "null", offset, stride));
    }
    D3dResult SetIndices(CD3d9IndexBuffer* b) override {
        // Relies on the buffer coming from this implementation, like SetStreamSource.
        auto* ib = static_cast<CD3dMemIndexBuffer*>(b);
        return Log(D3dLine("SetIndices(%s)", ib ? D3dLine("ib%u", ib->id).c_str() : "null"));
    }
    D3dResult DrawPrimitive(D3dPrimitiveType t, uint32_t start, uint32_t count) override {
        // Draws are not checked against buffers, shaders or declarations; they just become lines
        // in call order.
        return Log(D3dLine("DrawPrimitive(%u, %u, %u)", t, start, count));
    }
    D3dResult DrawIndexedPrimitive(D3dPrimitiveType t, int32_t base, uint32_t minIndex, uint32_t vertices,
                                   uint32_t start, uint32_t count) override {
        return Log(D3dLine("DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", t, base, minIndex, vertices, start, count));
    }
    D3dResult DrawPrimitiveUP(D3dPrimitiveType t, uint32_t count, const void* v, uint32_t stride) override {
        // The vertex data is not read, so its contents do not appear in the log.
        return Log(D3dLine("DrawPrimitiveUP(%u, %u, %s, %u)", t, count, Ptr(v), stride));
    }

    // Direct3D 8: the same checks as the GL layer, answered from memory.
    D3dResult SetTransform(uint32_t state, const float m[16]) override {
        if (!m) return D3dErrInvalidCall;
        // Elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix. That shows scaling but
        // not translation, so two matrices that differ only in translation give the same line.
        if (D3dResult r = Log(D3dLine("SetTransform(%u, %g %g %g %g)", state, m[0], m[5], m[10], m[15])); r != D3dOk)
            return r;
        // View and projection are single codes; texture and world matrices are half-open ranges,
        // so the code D3dStages above D3dTsTexture0 is no longer a texture matrix. The matrix
        // itself is not stored.
        const bool known = state == D3dTsView || state == D3dTsProjection ||
                           (state >= D3dTsTexture0 && state < D3dTsTexture0 + D3dStages) ||
                           (state >= D3dTsWorldMatrix && state < D3dTsWorldMatrix + D3dWorldMatrices);
        return known ? D3dOk : D3dErrInvalidCall;
    }
    D3dResult SetLight(uint32_t index, const D3dLight8* l) override {
        // A null light is logged with type 0 and then refused.
        if (D3dResult r = Log(D3dLine("SetLight(%u, %u)", index, l ? l->type : 0u)); r != D3dOk) return r;
        // The type test is a range, point to directional inclusive. The light's values are not
        // kept.
        return index < D3dLights && l && l->type >= D3dLightPoint && l->type <= D3dLightDirectional
                   ? D3dOk
                   : D3dErrInvalidCall;
    }
    D3dResult LightEnable(uint32_t index, bool on) override {
        if (D3dResult r = Log(D3dLine("LightEnable(%u, %d)", index, on ? 1 : 0)); r != D3dOk) return r;
        return index < D3dLights ? D3dOk : D3dErrInvalidCall;
    }
    D3dResult ValidateDevice(uint32_t* passes) override {
        if (D3dResult r = Log("ValidateDevice()"); r != D3dOk) return r;
        if (!passes) return D3dErrInvalidCall;
        *passes = 1;
        return D3dOk;
    }
    D3dResult CreateVertexShader8(const uint32_t* decl, const uint32_t* function, uint32_t n,
                                  uint32_t* handle) override {
        // Without a function the word count is logged as 0, whatever n says.
        if (D3dResult r = Log(D3dLine("CreateVertexShader8(%s, %u words)", Ptr(decl), function ? n : 0u)); r != D3dOk)
            return r;
        D3dVertexElement elements[17];
        uint32_t count = 0;
        std::string error;
        // The declaration is parsed only to find out whether it is valid: elements, count and
        // error are dropped afterwards.
        if (!handle || !D3dDecl8Elements(decl, elements, &count, &error)) return D3dErrInvalidCall;
        D3dShaderProgram program;
        // A null function is allowed and leaves only the declaration to check. A failed check
        // becomes D3dErrInvalidCall here, while CreateVertexShader passes the checker's own code
        // on.
        if (function &&
            D3dShaderCheckCreate(function, n, false, validateShaders_, "CreateVertexShader", &program) != D3dOk)
            return D3dErrInvalidCall;
        // A handle is 2 * index + 1, so the first three are 1, 3 and 5. The set low bit tells
        // handles from vertex-format codes in SetVertexShader8, and halving gives the index back:
        // 5 / 2 = 2.
        handles_.push_back(true);
        *handle = 2 * uint32_t(handles_.size() - 1) + 1;
        return D3dOk;
    }
    D3dResult DeleteVertexShader8(uint32_t handle) override {
        if (D3dResult r = Log(D3dLine("DeleteVertexShader8(%u)", handle)); r != D3dOk) return r;
        // Refuses even codes, handles that were not given out and handles already deleted, so a
        // second delete of the same handle fails.
        if (!(handle & 1) || handle / 2 >= handles_.size() || !handles_[handle / 2]) return D3dErrInvalidCall;
        // The entry is only marked dead. Removing it would shift the later indices and give old
        // handles a new meaning.
        handles_[handle / 2] = false;
        return D3dOk;
    }
    D3dResult SetVertexShader8(uint32_t code) override {
        if (D3dResult r = Log(D3dLine("SetVertexShader8(0x%x)", code)); r != D3dOk) return r;
        // An odd code is a handle and must still be live. An even one is taken as a vertex-format
        // code below, valid if it describes a vertex of non-zero size.
        if (code & 1) return code / 2 < handles_.size() && handles_[code / 2] ? D3dOk : D3dErrInvalidCall;
        D3dVertexElement elements[17];
        return D3dFvfElements(code, elements) ? D3dOk : D3dErrInvalidCall;
    }
    D3dResult CopyRects(CD3d9Surface* s, const D3dRect* rects, uint32_t count, CD3d9Surface* d,
                        const D3dPoint*) override {
        // Without rectangles the count is logged as 0. The destination points are not logged and
        // no pixels are copied.
        if (D3dResult r = Log(D3dLine("CopyRects(%s, %u, %s)", Name(s).c_str(), rects ? count : 0u, Name(d).c_str()));
            r != D3dOk)
            return r;
        return s && d ? D3dOk : D3dErrInvalidCall;
    }
    D3dResult SetRenderTarget8(CD3d9Surface* t, CD3d9Surface* d) override {
        if (D3dResult r = Log(D3dLine("SetRenderTarget8(%s, %s)", Name(t).c_str(), Name(d).c_str())); r != D3dOk)
            return r;
        // The target is required but the depth surface is not: null takes the current one away,
        // unlike SetRenderTarget, which leaves depth alone.
        if (!t) return D3dErrInvalidCall;
        Keep(&target_, t);
        Keep(&depth_, d);
        D3dSurfaceDesc desc;
        t->GetDesc(&desc);
        // The viewport follows the new target, as in SetRenderTarget.
        viewport_ = {0, 0, desc.width, desc.height, 0, 1};
        return D3dOk;
    }
    D3dResult CreateImageSurface(uint32_t w, uint32_t h, D3dFormat f, CD3d9Surface** out) override {
        if (D3dResult r = Log(D3dLine("CreateImageSurface(%u, %u, %u)", w, h, f)); r != D3dOk) return r;
        // System memory and usage 0 give a surface that can be locked.
        return MakeSurface(w, h, f, 0, D3dPoolSystemMem, out);
    }
    D3dResult ResourceManagerDiscardBytes(uint32_t bytes) override {
        return Log(D3dLine("ResourceManagerDiscardBytes(%u)", bytes));
    }
    D3dResult SetIndices8(CD3d9IndexBuffer* b, uint32_t base) override {
        // The same unchecked cast as in SetIndices; the base index is only logged.
        auto* ib = static_cast<CD3dMemIndexBuffer*>(b);
        return Log(D3dLine("SetIndices8(%s, %u)", ib ? D3dLine("ib%u", ib->id).c_str() : "null", base));
    }

private:
    // D3dOk from here means the caller goes on with its own checks; another answer is normally
    // returned as it is.
    D3dResult Log(const std::string& line) { return last_ = log_->Call(line); }
    // The surface must be one of this implementation's, as the cast is not checked.
    static std::string Name(CD3d9Surface* s) {
        return s ? D3dLine("surf%u", static_cast<CD3dMemSurface*>(s)->id) : std::string("null");
    }
    // Gives a stored surface to the caller with a reference of its own, which the caller must
    // release. A failed result leaves *out alone; an empty slot is handed out as null with D3dOk.
    static D3dResult Hand(D3dResult r, CD3d9Surface* s, CD3d9Surface** out) {
        if (r != D3dOk) return r;
        if (!out) return D3dErrInvalidCall;
        *out = s;
        if (s) s->AddRef();
        return D3dOk;
    }
    // The new surface is referenced before the old one is released. In the other order, setting
    // the surface already in the slot could delete it when the slot held its last reference.
    static void Keep(CD3d9Surface** slot, CD3d9Surface* s) {
        if (s) s->AddRef();
        if (*slot) (*slot)->Release();
        *slot = s;
    }
    D3dResult MakeSurface(uint32_t w, uint32_t h, D3dFormat f, uint32_t usage, D3dPool pool, CD3d9Surface** out) {
        if (!out || w == 0 || h == 0) return D3dErrInvalidCall;
        // Depth formats have no memory layout, so asking for bytes would make creating them fail.
        bool memory = !(usage & D3dUsageDepthStencil);
        auto* s = new CD3dMemSurface(log_, w, h, f, usage, pool, memory);
        // No levels despite asking for memory means that the image refused the format or a side
        // above 16384. Depth surfaces skip this test because they have no levels by design.
        if (memory && s->own.levels == 0) {
            s->Release();
            return D3dErrInvalidCall;
        }
        *out = s;
        return D3dOk;
    }
    // The three slots must be empty on entry: they are overwritten without a release, and depth_
    // is not touched when no automatic depth surface is wanted. Reset therefore calls
    // ReleaseSurfaces first.
    void MakeSurfaces(const D3dPresentParams& p) {
        // A size left at 0 becomes 1, and an unset format becomes D3dFmtX8R8G8B8, so the back
        // buffer has at least one pixel.
        uint32_t w = p.backBufferWidth ? p.backBufferWidth : 1, h = p.backBufferHeight ? p.backBufferHeight : 1;
        D3dFormat f = p.backBufferFormat ? p.backBufferFormat : D3dFmtX8R8G8B8;
        // The back buffer does get bytes, but locks on it are still refused because it is a render
        // target in the default pool.
        backBuffer_ = new CD3dMemSurface(log_, w, h, f, D3dUsageRenderTarget, D3dPoolDefault, true);
        target_ = backBuffer_;
        // The same surface now sits in two slots, and each slot releases its own reference.
        target_->AddRef();
        if (p.enableAutoDepthStencil)
            depth_ = new CD3dMemSurface(log_, w, h, p.autoDepthStencilFormat, D3dUsageDepthStencil, D3dPoolDefault,
                                        false);
        viewport_ = {0, 0, w, h, 0, 1};
    }
    // Clearing the slots makes a repeated call harmless and gives MakeSurfaces the empty slots it
    // needs.
    void ReleaseSurfaces() {
        for (CD3d9Surface** s : {&backBuffer_, &target_, &depth_})
            if (*s) {
                (*s)->Release();
                *s = nullptr;
            }
    }

    CD3d9* object_;
    // Lives inside object_, so it is valid as long as the device holds its reference.
    CRecLog* log_;
    bool validateShaders_;
    D3dResult last_ = D3dOk;
    // Each of these three slots owns one reference on its surface; target_ and backBuffer_ may
    // hold the same one.
    CD3d9Surface* backBuffer_ = nullptr;
    CD3d9Surface* target_ = nullptr;
    CD3d9Surface* depth_ = nullptr;
    D3dViewport viewport_{};
    D3dGammaRamp gamma_{};
    uint32_t rs_[D3dRsCount] = {};
    uint32_t tss_[D3dStages][D3dTssCount] = {};
    // Indexed by handle / 2; it only grows, so handles are not reused.
    std::vector<bool> handles_;  // Direct3D 8 vertex shaders, live or deleted
};

// Answers adapter questions from its own copy of the configuration. The log is a member, so it
// lives exactly as long as the object, and devices made from the same object share it.
class CRecObject final : public CD3d8 {
public:
    explicit CRecObject(const D3dRecConfig& c) : config(c) {}

    uint32_t GetAdapterCount() override {
        // The return value is a count, so an injected result is used up without effect.
        log.Call("GetAdapterCount()");
        return config.adapterCount;
    }
    D3dResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3dAdapterIdentifier* id) override {
        if (D3dResult r = log.Call(D3dLine("GetAdapterIdentifier(%u, 0x%x)", adapter, flags)); r != D3dOk) return r;
        if (adapter >= config.adapterCount || !id) return D3dErrInvalidCall;
        *id = config.identifier;
        return D3dOk;
    }
    D3dResult GetDeviceCaps(uint32_t adapter, D3dDevType type, D3dCaps* caps) override {
        if (D3dResult r = log.Call(D3dLine("GetDeviceCaps(%u, %u)", adapter, type)); r != D3dOk) return r;
        if (adapter >= config.adapterCount || !caps) return D3dErrInvalidCall;
        // Only the hardware device type is described; for others the answer is "not available"
        // rather than "invalid call".
        if (type != D3dDevTypeHal) return D3dErrNotAvailable;
        *caps = config.caps;
        // The configured caps serve all adapters, so the ordinal has to be put in for the one
        // asked about.
        caps->adapterOrdinal = adapter;
        return D3dOk;
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, D3dFormat f) override {
        log.Call(D3dLine("GetAdapterModeCount(%u, %u)", adapter, f));
        // Modes are listed for D3dFmtX8R8G8B8 only. EnumAdapterModes applies the same condition,
        // so a loop up to this count finds each index valid.
        return adapter < config.adapterCount && f == D3dFmtX8R8G8B8 ? static_cast<uint32_t>(config.modes.size()) : 0;
    }
    D3dResult EnumAdapterModes(uint32_t adapter, D3dFormat f, uint32_t mode, D3dDisplayMode* out) override {
        if (D3dResult r = log.Call(D3dLine("EnumAdapterModes(%u, %u, %u)", adapter, f, mode)); r != D3dOk) return r;
        if (adapter >= config.adapterCount || f != D3dFmtX8R8G8B8 || mode >= config.modes.size() || !out)
            return D3dErrInvalidCall;
        *out = config.modes[mode];
        return D3dOk;
    }
    D3dResult GetAdapterDisplayMode(uint32_t adapter, D3dDisplayMode* mode) override {
        if (D3dResult r = log.Call(D3dLine("GetAdapterDisplayMode(%u)", adapter)); r != D3dOk) return r;
        if (adapter >= config.adapterCount || !mode) return D3dErrInvalidCall;
        *mode = config.desktop;
        return D3dOk;
    }
    D3dResult CheckDeviceFormat(uint32_t adapter, D3dDevType type, D3dFormat af, uint32_t usage, D3dResourceType rt,
                                D3dFormat f) override {
        if (D3dResult r = log.Call(D3dLine("CheckDeviceFormat(%u, %u, %u, 0x%x, %u, %u)", adapter, type, af, usage,
                                           rt, f));
            r != D3dOk)
            return r;
        if (adapter >= config.adapterCount) return D3dErrInvalidCall;
        // The usage picks the list, and depth wins if both flags are set. With the default
        // configuration D3dFmtR5G6B5 passes as a plain texture but not as a render target. Device
        // type, adapter format and resource type are only logged.
        bool ok = (usage & D3dUsageDepthStencil)   ? Contains(config.depthFormats, f)
                  : (usage & D3dUsageRenderTarget) ? Contains(config.renderTargetFormats, f)
                                                   : Contains(config.textureFormats, f);
        return ok ? D3dOk : D3dErrNotAvailable;
    }
    D3dResult CheckDepthStencilMatch(uint32_t adapter, D3dDevType type, D3dFormat af, D3dFormat tf,
                                     D3dFormat df) override {
        if (D3dResult r = log.Call(D3dLine("CheckDepthStencilMatch(%u, %u, %u, %u, %u)", adapter, type, af, tf, df));
            r != D3dOk)
            return r;
        if (adapter >= config.adapterCount) return D3dErrInvalidCall;
        // Pairs are not listed one by one: any configured target format goes with any configured
        // depth format.
        return Contains(config.renderTargetFormats, tf) && Contains(config.depthFormats, df) ? D3dOk
                                                                                             : D3dErrNotAvailable;
    }
    D3dResult CheckDeviceMultiSampleType(uint32_t adapter, D3dDevType type, D3dFormat f, bool windowed,
                                         D3dMultiSample ms, uint32_t* quality) override {
        if (D3dResult r = log.Call(D3dLine("CheckDeviceMultiSampleType(%u, %u, %u, %d, %u)", adapter, type, f,
                                           windowed ? 1 : 0, ms));
            r != D3dOk)
            return r;
        // The quality count is written on refusal too: 1 level without multisampling, 0 for the
        // other types.
        if (quality) *quality = ms == D3dMultiSampleNone ? 1 : 0;
        return ms == D3dMultiSampleNone ? D3dOk : D3dErrNotAvailable;
    }
    D3dResult CreateDevice(uint32_t adapter, D3dDevType type, void* window, uint32_t behaviour, D3dPresentParams* p,
                           CD3d9Device** out) override {
        // Missing parameters are logged as 0x0 and refused below.
        if (D3dResult r = log.Call(D3dLine("CreateDevice(%u, %u, %s, 0x%x, %ux%u)", adapter, type, Ptr(window),
                                           behaviour, p ? p->backBufferWidth : 0, p ? p->backBufferHeight : 0));
            r != D3dOk)
            return r;
        // The window is only logged as set or null, and the parameters are read but not written
        // back.
        if (adapter >= config.adapterCount || !p || !out) return D3dErrInvalidCall;
        *out = new CRecDevice(this, &log, *p, config.validateShaders);
        return D3dOk;
    }
    D3dResult CreateDevice8(uint32_t adapter, D3dDevType type, void* window, uint32_t behaviour,
                            D3dPresentParams* p, CD3d8Device** out) override {
        // Builds the same device class as CreateDevice, so a device behaves alike through either
        // interface; only the logged name differs.
        if (D3dResult r = log.Call(D3dLine("CreateDevice8(%u, %u, %s, 0x%x, %ux%u)", adapter, type, Ptr(window),
                                           behaviour, p ? p->backBufferWidth : 0, p ? p->backBufferHeight : 0));
            r != D3dOk)
            return r;
        if (adapter >= config.adapterCount || !p || !out) return D3dErrInvalidCall;
        *out = new CRecDevice(this, &log, *p, config.validateShaders);
        return D3dOk;
    }

    uint32_t GetAdapterVideoMemory(uint32_t adapter) override {
        log.Call(D3dLine("GetAdapterVideoMemory(%u)", adapter));
        // An unknown adapter has 0 bytes.
        return adapter < config.adapterCount ? config.videoMemory : 0;
    }

    D3dRecConfig config;
    CRecLog log;
};

}  // namespace

// Fields not set here keep the defaults of D3dRecConfig. A caller can take this result, change
// single values and pass it to D3dRecCreate9 or D3dRecCreate8.
D3dRecConfig D3dRecDefaultConfig() {
    D3dRecConfig c;
    c.caps.deviceType = D3dDevTypeHal;
    c.caps.devCaps = D3dDevCapsHwRasterization | D3dDevCapsHwTransformAndLight;
    c.caps.textureCaps = D3dPtexCapsMipCubeMap;
    c.caps.textureFilterCaps = D3dPtfMinFPoint | D3dPtfMinFLinear | D3dPtfMinFAnisotropic | D3dPtfMipFPoint |
                               D3dPtfMipFLinear | D3dPtfMagFPoint | D3dPtfMagFLinear;
    // Copies the value set just above, so it has to follow that assignment.
    c.caps.cubeTextureFilterCaps = c.caps.textureFilterCaps;
    c.caps.maxAnisotropy = 16;
    c.caps.maxTextureBlendStages = D3dStages;
    c.caps.maxSimultaneousTextures = D3dStages;
    // Vertex shaders are reported as 1.1 and pixel shaders as 2.0; the last argument marks the
    // pixel kind.
    c.caps.vertexShaderVersion = D3dShaderVersion(1, 1, false);
    c.caps.maxVertexShaderConst = 256;
    c.caps.pixelShaderVersion = D3dShaderVersion(2, 0, true);
    snprintf(c.identifier.description, sizeof c.identifier.description, "OpenGL recording");
    // The desktop mode is also the last entry of the mode list below, so a search of the list for
    // it succeeds.
    c.desktop = {1024, 768, 60, D3dFmtX8R8G8B8};
    c.modes = {{640, 480, 60, D3dFmtX8R8G8B8}, {800, 600, 60, D3dFmtX8R8G8B8}, {1024, 768, 60, D3dFmtX8R8G8B8}};
    // These three lists decide what CheckDeviceFormat answers. They do not limit creation:
    // CreateTexture takes any format that has a memory layout.
    c.textureFormats = {D3dFmtA8R8G8B8, D3dFmtX8R8G8B8, D3dFmtA4R4G4B4, D3dFmtA1R5G5B5, D3dFmtX1R5G5B5,
                        D3dFmtR5G6B5,   D3dFmtR32F,     D3dFmtA8L8,     D3dFmtL8,       D3dFmtA8,
                        D3dFmtV8U8,     D3dFmtDxt1,     D3dFmtDxt2,     D3dFmtDxt3,     D3dFmtDxt4,
                        D3dFmtDxt5};
    c.renderTargetFormats = {D3dFmtA8R8G8B8, D3dFmtX8R8G8B8};
    c.depthFormats = {D3dFmtD24S8, D3dFmtD16};
    return c;
}

// The Direct3D 8 object also serves as a Direct3D 9 one, so both entry points return the same
// class and the casts below hold for either.
CD3d9* D3dRecCreate9(const D3dRecConfig* config) { return D3dRecCreate8(config); }

CD3d8* D3dRecCreate8(const D3dRecConfig* config) {
    // The configuration is copied, so the caller's may go away or change afterwards. Null selects
    // the default one.
    return new CRecObject(config ? *config : D3dRecDefaultConfig());
}

// The object must come from D3dRecCreate9 or D3dRecCreate8, as the cast is not checked. The
// reference is to the live list: it grows with later calls and ends with the object, so copy it to
// keep a snapshot.
const std::vector<std::string>& D3dRecCalls(CD3d9* object) { return static_cast<CRecObject*>(object)->log.calls; }

// Only the lines go; queued results stay queued and ids go on counting.
void D3dRecClearCalls(CD3d9* object) { static_cast<CRecObject*>(object)->log.calls.clear(); }

// The name is given bare, as "LockRect" and not "tex3.LockRect" or "LockRect(", since that is the
// form Call looks up. Results are added behind those already waiting: an error with times = 2
// fails the next two matching calls, and the third runs normally.
void D3dRecInject(CD3d9* object, const char* call, D3dResult result, uint32_t times) {
    auto& queue = static_cast<CRecObject*>(object)->log.injected[call];
    queue.insert(queue.end(), times, result);
}
