// The GL device: framebuffer and targets, clears, present, copies and resource creation.
#include <algorithm>

#include "base/diag/log.h"
#include "oslayer/d3d/d3dshader.h"
#include "oslayer/d3dgl/d3dgl_internal.h"

namespace {

// Owns the GL framebuffers and the surfaces drawn to, and creates the device's resources.
// Rendering goes off screen into fbo_, whose attachments follow target_ and depth_: the setters
// swap the pointers and raise targetsDirty_, and AttachTargets later brings GL in line. Present,
// reads and copies borrow the other framebuffers and then bind fbo_ again. target_, depth_,
// backBuffer_ and autoDepth_ each hold their own reference, even where two name the same surface.
// Init has to succeed before other calls, since it makes the back buffer and target they rely on.
CD3dMemSurface* AsSurface(CD3d9Surface* s) { return static_cast<CD3dMemSurface*>(s); }

bool IsDepth(const CD3dMemSurface* s) { return (s->usage & D3dUsageDepthStencil) != 0; }

// Attaches a colour surface (texture level or a surface of its own) to the bound framebuffer.
void AttachColor(GLenum target, CD3dMemSurface* s) {
    // Only a face of a cube texture needs its own target. The GL face targets are consecutive, so
    // face 3 is GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, the negative Y face. A surface without an
    // owner is a plain 2D texture with just level 0.
    GLenum where = s->owner && s->image->faces == D3dCubeFaceCount ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + s->face
                                                                    : GL_TEXTURE_2D;
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, where, s ? s->Native() : 0,
                           s->owner ? static_cast<GLint>(s->level) : 0);
}

}  // namespace

// Needs a current GL context, as the body makes GL objects straight away. Surfaces and default
// states are left to Init, which can report failure.
CGlDevice::CGlDevice(CGlObject* object, SDL_Window* window, bool d3d8)
    : object_(object), window_(window), d3d8_(d3d8) {
    GlObjectAddRef(object_);
    glGenVertexArrays(1, &vao_);
    // Core GL keeps attribute setup in a vertex array object and draws nothing without one, so a
    // single one is bound here for the device.
    glBindVertexArray(vao_);
    glGenFramebuffers(1, &fbo_);
    glGenFramebuffers(1, &readFbo_);
    glGenFramebuffers(1, &drawFbo_);
    glGenBuffers(1, &upBuffer_);
    glGenBuffers(2, blocks_);
    glGenSamplers(D3dStages, samplers_);
    // Sampler s serves texture unit s. A bound sampler object overrides the texture's own sampling
    // parameters, so filtering and addressing follow the stage, as in Direct3D, and not the
    // texture.
    for (uint32_t s = 0; s < D3dStages; ++s) glBindSampler(s, samplers_[s]);
    // Direct3D clip space has z from 0 to w, while GL's default is -w to w. Without this a vertex
    // on the near plane (z = 0) would land at depth 0.5 and half the depth range would go unused.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Clockwise on screen (y down) is counter-clockwise in GL's window space here.
    glFrontFace(GL_CCW);
    for (uint32_t i = 0; i < 256; ++i) {
        // A linear ramp: multiplying by 257 repeats the byte in both halves of the 16-bit value,
        // so 0 stays 0, 128 becomes 32896 and 255 becomes exactly 65535.
        uint16_t v = static_cast<uint16_t>(i * 257);
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = v;
    }
}

CGlDevice::~CGlDevice() {
    // These shaders are owned by their slots, so handles the application did not delete are
    // released here.
    for (GlShader8& s : shaders8_)
        if (s.program) s.program->Release();
    ReleaseSurfaces();
    for (auto& [key, program] : programs_) glDeleteProgram(program.name);
    glDeleteSamplers(D3dStages, samplers_);
    glDeleteBuffers(1, &upBuffer_);
    glDeleteBuffers(2, blocks_);
    glDeleteFramebuffers(1, &drawFbo_);
    glDeleteFramebuffers(1, &readFbo_);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteVertexArrays(1, &vao_);
    // Goes last: it drops the reference taken in the constructor, after the GL names above have
    // been deleted.
    GlObjectRelease(object_);
}

bool CGlDevice::Init(const D3dPresentParams& params) {
    if (!MakeSurfaces(params)) return false;
    ResetStates();
    return true;
}

// Makes the back buffer and, if asked, a depth surface, and puts both in force. It overwrites the
// pointers without releasing them, so Reset calls ReleaseSurfaces first.
bool CGlDevice::MakeSurfaces(const D3dPresentParams& p) {
    uint32_t w = std::max(p.backBufferWidth, 1u), h = std::max(p.backBufferHeight, 1u);
    // One missing side is enough to take both from the window: a request for 800 x 0 gets the full
    // drawable size. Without a window a missing side becomes 1.
    if (window_ && (!p.backBufferWidth || !p.backBufferHeight)) {
        int ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(window_, &ww, &wh);
        w = std::max(ww, 1);
        h = std::max(wh, 1);
    }
    // Back buffer formats other than A8R8G8B8 fall back to X8R8G8B8 and are not refused.
    D3dFormat format = p.backBufferFormat == D3dFmtA8R8G8B8 ? D3dFmtA8R8G8B8 : D3dFmtX8R8G8B8;
    if (w > 16384 || h > 16384) return false;
    // The last argument keeps the surface from holding a reference on the device; otherwise each
    // would keep the other alive for good.
    backBuffer_ = new CGlSurface(this, w, h, format, D3dUsageRenderTarget, D3dPoolDefault, false);
    target_ = backBuffer_;
    // A second reference for the second pointer: SetRenderTarget releases target_ when it switches
    // away, and the back buffer has to survive that.
    target_->AddRef();
    if (p.enableAutoDepthStencil) {
        if (!GlDepthFormat(p.autoDepthStencilFormat)) return false;
        autoDepth_ = new CGlSurface(this, w, h, p.autoDepthStencilFormat, D3dUsageDepthStencil, D3dPoolDefault, false);
        depth_ = autoDepth_;
        depth_->AddRef();
    }
    viewport_ = {0, 0, w, h, 0, 1};
    targetsDirty_ = true;
    uniformsDirty_ = true;
    return true;
}

void CGlDevice::ReleaseSurfaces() {
    // Each pointer gives up its own reference and is cleared, so a second call does nothing. A
    // surface the application still holds lives on until its own release.
    for (CD3dMemSurface** s : {&target_, &depth_, &backBuffer_, &autoDepth_})
        if (*s) {
            (*s)->Release();
            *s = nullptr;
        }
}

D3dResult CGlDevice::Reset(D3dPresentParams* params) {
    // Checked before anything is released, so a refused call leaves the surfaces in place.
    if (!params || params->multiSampleType != D3dMultiSampleNone) return D3dErrInvalidCall;
    ReleaseSurfaces();
    if (!MakeSurfaces(*params)) return D3dErrOutOfVideoMemory;
    ResetStates();
    return D3dOk;
}

void CGlDevice::AttachTargets() {
    // Bound even when the attachments are current, because other calls may have left another
    // framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    if (!targetsDirty_) return;
    targetsDirty_ = false;
    AttachColor(GL_FRAMEBUFFER, target_);
    // Clears the depth and stencil points together. Otherwise going from D24S8 to a format with
    // depth alone would leave the old surface attached for stencil.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (depth_) {
        GLenum where = depth_->format == D3dFmtD24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferTexture2D(GL_FRAMEBUFFER, where, GL_TEXTURE_2D, depth_->Native(), 0);
    }
}

D3dResult CGlDevice::Present() {
    if (window_) {
        AttachTargets();
        // Shows the back buffer whatever the current render target is. It gets a framebuffer of
        // its own for the blit, so the attachments of fbo_ stay as they are.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        AttachColor(GL_READ_FRAMEBUFFER, backBuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The scissor test also clips blits, so it has to be off for the whole window to be
        // filled.
        glDisable(GL_SCISSOR_TEST);
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        // Row 0 of ours is the top; the window's row 0 is the bottom.
        glBlitFramebuffer(0, 0, static_cast<GLint>(backBuffer_->width), static_cast<GLint>(backBuffer_->height), 0, h,
                          w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window_);
        // Later drawing has to go to the off-screen target again and not to the window.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    }
    return D3dOk;
}

D3dResult CGlDevice::Clear(uint32_t count, const D3dRect* rects, uint32_t flags, uint32_t color, float z,
                           uint32_t stencil) {
    if ((flags & (D3dClearZBuffer | D3dClearStencil)) && !depth_) return D3dErrInvalidCall;
    // depth_ cannot be null here: the check above has already refused a stencil clear without a
    // depth surface.
    if ((flags & D3dClearStencil) && depth_->format != D3dFmtD24S8) return D3dErrInvalidCall;
    AttachTargets();
    GLbitfield mask = 0;
    if (flags & D3dClearTarget) {
        mask |= GL_COLOR_BUFFER_BIT;
        // glClear obeys the write masks, so each part that is cleared first gets its mask opened;
        // a draw state with writes off would otherwise block the clear.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is packed as ARGB: 0x80FF0000 clears to red 1, green 0, blue 0 and alpha
        // about 0.502.
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     (color >> 24) / 255.0f);
    }
    if (flags & D3dClearZBuffer) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);
        glClearDepth(z);
    }
    if (flags & D3dClearStencil) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xFF);
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
    }
    glEnable(GL_SCISSOR_TEST);
    // GL clears ignore the viewport, so each rectangle is cut to it and applied as the scissor.
    // With a 200 x 200 viewport at (100, 100), the rectangle (50, 50, 150, 150) clears 50 x 50
    // pixels at (100, 100). Rows count from the top on both sides, so y is not flipped.
    auto clearIn = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        l = std::max<int32_t>(l, static_cast<int32_t>(viewport_.x));
        t = std::max<int32_t>(t, static_cast<int32_t>(viewport_.y));
        r = std::min<int32_t>(r, static_cast<int32_t>(viewport_.x + viewport_.width));
        b = std::min<int32_t>(b, static_cast<int32_t>(viewport_.y + viewport_.height));
        if (l >= r || t >= b) return;
        glScissor(l, t, r - l, b - t);
        glClear(mask);
    };
    // Without rectangles a huge one is passed, which the cut reduces to exactly the viewport.
    if (count && rects)
        for (uint32_t i = 0; i < count; ++i) clearIn(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    else
        clearIn(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
    glDisable(GL_SCISSOR_TEST);
    // The states the clear overrode come back.
    uint32_t cw = rs_[D3dRsColorWriteEnable];
    // Bits 0 to 3 stand for red, green, blue and alpha, so a value of 7 writes colour and leaves
    // alpha alone. The values come from rs_, the device's own record, not from GL.
    glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);
    glDepthMask(rs_[D3dRsZWriteEnable] ? GL_TRUE : GL_FALSE);
    glStencilMask(rs_[D3dRsStencilWriteMask]);
    return D3dOk;
}

D3dResult CGlDevice::GetDisplayMode(D3dDisplayMode* mode) {
    if (!mode) return D3dErrInvalidCall;
    *mode = GlObjectDesktop(object_);
    return D3dOk;
}

void CGlDevice::SetGammaRamp(const D3dGammaRamp* ramp) {
    if (ramp) gamma_ = *ramp;  // kept only: no full-screen gamma
}

void CGlDevice::GetGammaRamp(D3dGammaRamp* ramp) {
    if (ramp) *ramp = gamma_;
}

D3dResult CGlDevice::GetBackBuffer(CD3d9Surface** out) {
    if (!out) return D3dErrInvalidCall;
    // The reference added here belongs to the caller, who has to release it; the other surface
    // getters do the same.
    backBuffer_->AddRef();
    *out = backBuffer_;
    return D3dOk;
}

D3dResult CGlDevice::GetDepthStencilSurface(CD3d9Surface** out) {
    if (!out) return D3dErrInvalidCall;
    if (!depth_) return D3dErrNotAvailable;
    depth_->AddRef();
    *out = depth_;
    return D3dOk;
}

D3dResult CGlDevice::SetRenderTarget(uint32_t index, CD3d9Surface* s) {
    CD3dMemSurface* surface = AsSurface(s);
    if (index != 0 || !surface || !(surface->usage & D3dUsageRenderTarget) || !surface->Native())
        return D3dErrInvalidCall;
    // Added before the old one is released: when the same surface is set again, the count cannot
    // fall to zero in between.
    surface->AddRef();
    target_->Release();
    target_ = surface;
    targetsDirty_ = true;
    // A new target resets the viewport to its full size, so a caller wanting a smaller one has to
    // set it afterwards. The uniforms are marked as well, because the viewport is among them.
    viewport_ = {0, 0, surface->width, surface->height, 0, 1};
    glViewport(0, 0, static_cast<GLsizei>(surface->width), static_cast<GLsizei>(surface->height));
    glDepthRange(0, 1);
    uniformsDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::GetRenderTarget(uint32_t index, CD3d9Surface** out) {
    if (index != 0 || !out) return D3dErrInvalidCall;
    target_->AddRef();
    *out = target_;
    return D3dOk;
}

D3dResult CGlDevice::SetDepthStencilSurface(CD3d9Surface* s) {
    CD3dMemSurface* surface = AsSurface(s);
    // Null is allowed and leaves the device without a depth surface; depth clears are then
    // refused.
    if (surface && !IsDepth(surface)) return D3dErrInvalidCall;
    if (surface) surface->AddRef();
    if (depth_) depth_->Release();
    depth_ = surface;
    targetsDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::CreateRenderTarget(uint32_t w, uint32_t h, D3dFormat f, D3dMultiSample ms, uint32_t,
                                        bool, CD3d9Surface** out) {
    const GlFormat* gl = GlFormatOf(f);
    if (!out || !w || !h || w > 16384 || h > 16384 || ms != D3dMultiSampleNone) return D3dErrInvalidCall;
    // A bad argument is an invalid call, while a format that cannot be rendered to is reported as
    // not available.
    if (!gl || !gl->renderTarget) return D3dErrNotAvailable;
    *out = new CGlSurface(this, w, h, f, D3dUsageRenderTarget, D3dPoolDefault);
    return D3dOk;
}

D3dResult CGlDevice::CreateDepthStencilSurface(uint32_t w, uint32_t h, D3dFormat f, D3dMultiSample ms, uint32_t,
                                               bool, CD3d9Surface** out) {
    if (!out || !w || !h || w > 16384 || h > 16384 || ms != D3dMultiSampleNone) return D3dErrInvalidCall;
    if (!GlDepthFormat(f)) return D3dErrNotAvailable;
    *out = new CGlSurface(this, w, h, f, D3dUsageDepthStencil, D3dPoolDefault);
    return D3dOk;
}

D3dResult CGlDevice::CreateOffscreenPlainSurface(uint32_t w, uint32_t h, D3dFormat f, D3dPool pool,
                                                 CD3d9Surface** out) {
    D3dFormatLayout layout;
    // System memory surfaces need a known memory layout for their format, but no GL counterpart.
    if (!out || !w || !h || w > 16384 || h > 16384 || pool != D3dPoolSystemMem || !D3dFormatLayoutOf(f, &layout))
        return D3dErrInvalidCall;
    *out = new CGlSurface(this, w, h, f, 0, pool);
    return D3dOk;
}

D3dResult CGlDevice::GetRenderTargetData(CD3d9Surface* t, CD3d9Surface* d) {
    CD3dMemSurface* target = AsSurface(t);
    CD3dMemSurface* dest = AsSurface(d);
    if (!target || !dest || !(target->usage & D3dUsageRenderTarget) || dest->pool != D3dPoolSystemMem ||
        target->width != dest->width || target->height != dest->height ||
        (dest->format != D3dFmtA8R8G8B8 && dest->format != D3dFmtX8R8G8B8))
        return D3dErrInvalidCall;
    // Sizes are equal by now, so the full rectangle fits at the destination's origin.
    ReadTarget(target, {0, 0, static_cast<int32_t>(target->width), static_cast<int32_t>(target->height)}, dest, {0, 0});
    return D3dOk;
}

// Callers have to pass a rectangle inside both surfaces and a destination of 4 bytes per pixel,
// because the offsets below count on both.
void CGlDevice::ReadTarget(CD3dMemSurface* target, const D3dRect& r, CD3dMemSurface* dest, D3dPoint at) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    AttachColor(GL_READ_FRAMEBUFFER, target);
    const uint32_t pitch = dest->image->Pitch(dest->level);
    // Address of the first pixel: with a pitch of 256 and at = (3, 2) it is 2 * 256 + 3 * 4 = 524
    // bytes in.
    uint8_t* bits = dest->image->Bits(dest->face, dest->level) + size_t(at.y) * pitch + size_t(at.x) * 4;
    const auto w = static_cast<GLsizei>(r.right - r.left), h = static_cast<GLsizei>(r.bottom - r.top);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Row length is counted in pixels, hence pitch / 4. It makes GL step by the destination's full
    // row, so a narrow rectangle does not run together. It is put back to 0 so other reads are not
    // affected.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
    // BGRA bytes are how A8R8G8B8 lies in little-endian memory, so no swap is needed.
    glReadPixels(r.left, r.top, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bits);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // Formats without alpha read back opaque.
    if (target->format == D3dFmtX8R8G8B8 || dest->format == D3dFmtX8R8G8B8)
        for (GLsizei y = 0; y < h; ++y)
            for (GLsizei x = 0; x < w; ++x) bits[size_t(y) * pitch + size_t(x) * 4 + 3] = 0xFF;
}

D3dResult CGlDevice::StretchRect(CD3d9Surface* s, const D3dRect* sr, CD3d9Surface* d, const D3dRect* dr,
                                 D3dTexFilter filter) {
    CD3dMemSurface* src = AsSurface(s);
    CD3dMemSurface* dst = AsSurface(d);
    if (!src || !dst || src == dst || !src->Native() || !dst->Native() || IsDepth(src) || IsDepth(dst) ||
        !(dst->usage & D3dUsageRenderTarget))
        return D3dErrInvalidCall;
    D3dRect a = sr ? *sr : D3dRect{0, 0, static_cast<int32_t>(src->width), static_cast<int32_t>(src->height)};
    D3dRect b = dr ? *dr : D3dRect{0, 0, static_cast<int32_t>(dst->width), static_cast<int32_t>(dst->height)};
    auto inside = [](const D3dRect& r, const CD3dMemSurface* x) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= static_cast<int32_t>(x->width) && r.bottom <= static_cast<int32_t>(x->height);
    };
    // Direct3D rectangles have to lie fully inside their surface; GL would quietly clip instead.
    // An empty or mirrored rectangle fails here as well.
    if (!inside(a, src) || !inside(b, dst)) return D3dErrInvalidCall;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    AttachColor(GL_READ_FRAMEBUFFER, src);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    AttachColor(GL_DRAW_FRAMEBUFFER, dst);
    // A scissor left on would cut the copied area in the destination.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, GL_COLOR_BUFFER_BIT,
                      filter == D3dTexfLinear ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return D3dOk;
}

D3dResult CGlDevice::SetViewport(const D3dViewport* v) {
    // The viewport has to fit the current target, so the target is set first and the viewport
    // after it.
    if (!v || v->width == 0 || v->height == 0 || v->x + v->width > target_->width ||
        v->y + v->height > target_->height || v->minZ < 0 || v->maxZ > 1 || v->minZ > v->maxZ)
        return D3dErrInvalidCall;
    viewport_ = *v;
    glViewport(static_cast<GLint>(v->x), static_cast<GLint>(v->y), static_cast<GLsizei>(v->width),
               static_cast<GLsizei>(v->height));
    glDepthRange(v->minZ, v->maxZ);
    uniformsDirty_ = true;
    return D3dOk;
}

D3dResult CGlDevice::GetViewport(D3dViewport* v) {
    if (!v) return D3dErrInvalidCall;
    *v = viewport_;
    return D3dOk;
}

D3dResult CGlDevice::SetClipPlane(uint32_t index, const float plane[4]) {
    // The adapter reports no user clip planes.
    return D3dErrInvalidCall;
}

namespace {

// A side the context can hold: above its largest texture GL refuses the storage.
bool GlTextureSideFits(uint32_t side) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    // A limit of 0 or less means the query gave no answer, and then any side but zero passes.
    // Testing that first also keeps a negative value out of the unsigned cast.
    return side != 0 && (most <= 0 || side <= uint32_t(most));
}

}  // namespace

D3dResult CGlDevice::CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, D3dFormat f,
                                   D3dPool pool, CD3d9Texture** out) {
    const GlFormat* gl = GlFormatOf(f);
    if (!out || usage & ~(D3dUsageRenderTarget | D3dUsageDynamic)) return D3dErrInvalidCall;
    // Render target textures are limited to the default pool and to formats GL can draw into.
    if (!gl || ((usage & D3dUsageRenderTarget) && (!gl->renderTarget || pool != D3dPoolDefault)))
        return D3dErrNotAvailable;
    if (!GlTextureSideFits(w) || !GlTextureSideFits(h)) return D3dErrInvalidCall;
    auto* t = new CGlTexture(this, gl, usage, pool, w, h, levels);
    // The size and level count are judged by the texture itself, so it is made first and released
    // again when it is not valid; *out is set only on success.
    if (!t->Valid()) {
        t->Release();
        return D3dErrInvalidCall;
    }
    *out = t;
    return D3dOk;
}

D3dResult CGlDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3dFormat f, D3dPool pool,
                                       CD3d9CubeTexture** out) {
    const GlFormat* gl = GlFormatOf(f);
    // Unlike 2D textures, cube textures cannot be asked for as render targets.
    if (!out || usage & ~D3dUsageDynamic) return D3dErrInvalidCall;
    if (!gl) return D3dErrNotAvailable;
    if (!GlTextureSideFits(edge)) return D3dErrInvalidCall;
    auto* t = new CGlCubeTexture(this, gl, usage, pool, edge, levels);
    if (!t->Valid()) {
        t->Release();
        return D3dErrInvalidCall;
    }
    *out = t;
    return D3dOk;
}

D3dResult CGlDevice::UpdateTexture(CD3d9BaseTexture* s, CD3d9BaseTexture* d) {
    // The casts turn away cube textures as well as null, since only 2D textures are copied here.
    auto* src = dynamic_cast<CGlTexture*>(s);
    auto* dst = dynamic_cast<CGlTexture*>(d);
    if (!src || !dst || src->pool != D3dPoolSystemMem || src->image.format != dst->image.format ||
        src->image.width != dst->image.width || src->image.height != dst->image.height)
        return D3dErrInvalidCall;
    // Copies the levels both textures have: from 10 levels to 1, just level 0. Format and size are
    // equal, so the rows line up and one memcpy per level is enough.
    for (uint32_t l = 0; l < src->image.levels && l < dst->image.levels; ++l) {
        memcpy(dst->image.Bits(0, l), src->image.Bits(0, l),
               static_cast<size_t>(src->image.Pitch(l)) * src->image.Rows(l));
        // Reports the level as written, as an unlock would, so the GL texture receives the new
        // pixels.
        dst->OnLevelWritten(0, l);
    }
    return D3dOk;
}

D3dResult CGlDevice::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, D3dPool pool,
                                        CD3d9VertexBuffer** out) {
    if (!out || size == 0 || size > (1u << 28)) return D3dErrInvalidCall;
    *out = new CGlVertexBuffer(this, size, usage, fvf, pool);
    return D3dOk;
}

D3dResult CGlDevice::CreateIndexBuffer(uint32_t size, uint32_t usage, D3dFormat f, D3dPool pool,
                                       CD3d9IndexBuffer** out) {
    // Only 16-bit indices are supported. The size limit, shared with vertex buffers, is 1 << 28
    // bytes, or 256 MiB.
    if (!out || size == 0 || size > (1u << 28) || f != D3dFmtIndex16) return D3dErrInvalidCall;
    *out = new CGlIndexBuffer(this, size, usage, f, pool);
    return D3dOk;
}

D3dResult CGlDevice::CreateVertexDeclaration(const D3dVertexElement* e, CD3d9VertexDecl** out) {
    if (!out || !CD3dMemVertexDecl::Check(e)) return D3dErrInvalidCall;
    *out = new CD3dMemVertexDecl(e);
    return D3dOk;
}

// Streams are checked whole, then translated and compiled once as GL would see them
// (2D textures on every stage); only programs GL accepts become shader objects.
D3dResult CGlDevice::CreateVertexShader(const uint32_t* tokens, uint32_t n, CD3d9VertexShader** out) {
    D3dShaderProgram program;
    if (!out || !tokens || D3dShaderCheckCreate(tokens, n, false, true, "CreateVertexShader", &program) != D3dOk)
        return D3dErrInvalidCall;
    GlProgramKey key;
    memset(&key, 0, sizeof key);
    std::string source, error;
    // When GL refuses the source, error is still empty, which is how the log line tells the two
    // failures apart. The program is moved into the shader object only after this use.
    if (!GlProgramSource(key, &program, &source, &error) || !GlCompileCheck(false, source)) {
        LogPrintfA(2, "CreateVertexShader: shader refused: %s\n", error.empty() ? "GL refused it" : error.c_str());
        return D3dErrInvalidCall;
    }
    *out = new CGlVertexShader(this, std::move(program));
    return D3dOk;
}

D3dResult CGlDevice::CreatePixelShader(const uint32_t* tokens, uint32_t n, CD3d9PixelShader** out) {
    D3dShaderProgram program;
    if (!out || !tokens || D3dShaderCheckCreate(tokens, n, true, true, "CreatePixelShader", &program) != D3dOk)
        return D3dErrInvalidCall;
    GlProgramKey key;
    memset(&key, 0, sizeof key);
    // Flag 2 stands for a bound 2D texture. A cube texture has flag 4 and therefore belongs to a
    // different key.
    for (GlStageKey& stage : key.stages) stage.flags = 2;
    std::string source, error;
    if (!GlProgramSource(key, &program, &source, &error) || !GlCompileCheck(true, source)) {
        LogPrintfA(2, "CreatePixelShader: shader refused: %s\n", error.empty() ? "GL refused it" : error.c_str());
        return D3dErrInvalidCall;
    }
    *out = new CGlPixelShader(this, std::move(program));
    return D3dOk;
}

// Removes a shader from the bindings and from the program cache, matching the bindings by pointer
// and the cache by serial. Serials start at 1, so the 0 that stands for a fixed stage in a key
// cannot match.
void CGlDevice::ForgetShader(CD3dUnknown* shader, uint32_t serial) {
    if (shader == vertexShader_ || shader == pixelShader_) keyDirty_ = true;
    if (shader == vertexShader_) vertexShader_ = nullptr;
    if (shader == pixelShader_) pixelShader_ = nullptr;
    // Programs made with it can never be asked for again.
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.vertexShader == serial || it->first.pixelShader == serial) {
            // program_ points into the map, so it is cleared before its entry is erased; the dirty
            // key makes the device choose a program again.
            if (program_ == &it->second) {
                program_ = nullptr;
                keyDirty_ = true;
            }
            if (it->second.name) glDeleteProgram(it->second.name);
            // Erasing ends the life of this iterator, so the loop goes on from the one erase
            // returns.
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
}

void CGlDevice::ForgetTexture(CD3d9BaseTexture* texture) {
    // One texture can be bound to several stages, so the search does not stop at the first match.
    // The key is marked because it records what kind of texture each stage has.
    for (uint32_t s = 0; s < D3dStages; ++s)
        if (textures_[s] == texture) {
            textures_[s] = nullptr;
            keyDirty_ = true;
        }
}
