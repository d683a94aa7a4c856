// The Direct3D-9-shaped device seam the graphics back ends are written against: the
// object (adapters, caps, modes, format checks, device creation), the device, and its
// textures, cube textures, surfaces, buffers, declarations and shaders. Objects are
// reference counted: the creator holds one reference; Release at 0 destroys. Every
// object of a device belongs to the thread that created the object (the game thread).
// Implementations: D3dGlCreate9 (oslayer/d3dgl) and D3dRecCreate9 (oslayer/d3d/d3drec.h).
#pragma once
#include <cstdint>

#include "oslayer/d3d/d3d9types.h"

// The count is a plain integer with no atomic step, so it depends on the one-thread rule: two
// threads calling AddRef at once could lose a reference.
class CD3dUnknown {
public:
    uint32_t AddRef() { return ++refs_; }
    // A caller must not touch the object after giving up its own reference, because that call may
    // have been the one that destroyed it.
    uint32_t Release();
protected:
    // Protected, so outside code cannot delete an object and bypass the count; virtual, so
    // destruction through a base pointer reaches the implementation's destructor.
    virtual ~CD3dUnknown() = default;
private:
    // Starts at 1 for the creator's reference. An extra AddRef straight after creation would
    // therefore need its own Release, or the object leaks.
    uint32_t refs_ = 1;
};

// Declared ahead because CD3d9Texture::GetSurfaceLevel names the class before its definition.
class CD3d9Surface;

// Textures of every kind: what stage binding and level-of-detail control take.
class CD3d9BaseTexture : public CD3dUnknown {
public:
    // Lets code that holds a base pointer tell a flat texture from a cube before it casts down.
    virtual D3dResourceType GetType() = 0;
    virtual uint32_t GetLevelCount() = 0;
    // The base level sampled (the level-of-detail the budget raises); returns the old one.
    virtual uint32_t SetLOD(uint32_t level) = 0;
    virtual uint32_t GetLOD() = 0;
    virtual uint32_t SetPriority(uint32_t priority) = 0;  // kept, no effect
    virtual void PreLoad() = 0;                           // no effect
};

// Locking sits here and not in the base because a cube needs a face number as well as a level.
class CD3d9Texture : public CD3d9BaseTexture {
public:
    virtual D3dResult GetLevelDesc(uint32_t level, D3dSurfaceDesc* desc) = 0;
    // By the Direct3D 9 convention the surface handed out carries a reference that the caller must
    // release.
    virtual D3dResult GetSurfaceLevel(uint32_t level, CD3d9Surface** surface) = 0;
    // In Direct3D a null rect locks the whole level. Step between rows by the returned pitch, not
    // by width times pixel size, since rows may be padded; in block formats one step covers four
    // pixel rows.
    virtual D3dResult LockRect(uint32_t level, D3dLockedRect* locked, const D3dRect* rect, uint32_t flags) = 0;
    virtual D3dResult UnlockRect(uint32_t level) = 0;
    // In Direct3D this marks a region as changed, which matters after a lock with
    // D3dLockNoDirtyUpdate, because such a lock records no change itself.
    virtual D3dResult AddDirtyRect(const D3dRect* rect) = 0;
};

// The faces of a cube are squares of equal size, so a level's description needs no face, while a
// lock must name one.
class CD3d9CubeTexture : public CD3d9BaseTexture {
public:
    virtual D3dResult GetLevelDesc(uint32_t level, D3dSurfaceDesc* desc) = 0;
    virtual D3dResult LockRect(uint32_t face, uint32_t level, D3dLockedRect* locked, const D3dRect* rect,
                               uint32_t flags) = 0;
    virtual D3dResult UnlockRect(uint32_t face, uint32_t level) = 0;
};

// A single image, so unlike the texture locks these take no level.
class CD3d9Surface : public CD3dUnknown {
public:
    virtual D3dResult GetDesc(D3dSurfaceDesc* desc) = 0;
    virtual D3dResult LockRect(D3dLockedRect* locked, const D3dRect* rect, uint32_t flags) = 0;
    virtual D3dResult UnlockRect() = 0;
};

class CD3d9VertexBuffer : public CD3dUnknown {
public:
    // offset and size 0: the whole buffer.
    virtual D3dResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual D3dResult Unlock() = 0;
    virtual D3dResult GetDesc(D3dBufferDesc* desc) = 0;
};

// Locks count in bytes but draws count in indices: with D3dFmtIndex16, startIndex 100 begins at
// byte 200.
class CD3d9IndexBuffer : public CD3dUnknown {
public:
    virtual D3dResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual D3dResult Unlock() = 0;
    virtual D3dResult GetDesc(D3dBufferDesc* desc) = 0;
};

// Adds no methods: it exists to be handed to SetVertexDeclaration, and being a distinct type stops
// the compiler accepting a shader there.
class CD3d9VertexDecl : public CD3dUnknown {};
// Shader objects made from token streams (vs_1_1, ps_1_x, ps_2_0), checked and
// translated by the layer at creation.
class CD3d9VertexShader : public CD3dUnknown {};
class CD3d9PixelShader : public CD3dUnknown {};

// State set here stays in force until it is replaced, and a draw uses whatever streams, indices,
// shaders and states are current. A frame runs BeginScene, state and draw calls, EndScene, then
// Present.
class CD3d9Device : public CD3dUnknown {
public:
    // Device, reset, present.
    virtual D3dResult TestCooperativeLevel() = 0;
    // In Direct3D 9 a lost device is polled with TestCooperativeLevel until it reports
    // D3dErrDeviceNotReset, and Reset succeeds only after the default-pool resources have been
    // released.
    virtual D3dResult Reset(D3dPresentParams* params) = 0;
    virtual D3dResult Present() = 0;
    virtual D3dResult BeginScene() = 0;
    virtual D3dResult EndScene() = 0;
    // In Direct3D a count of 0 with null rects clears the whole viewport, and z and stencil matter
    // only when their flag bits are set.
    virtual D3dResult Clear(uint32_t count, const D3dRect* rects, uint32_t flags, uint32_t color, float z,
                            uint32_t stencil) = 0;
    virtual D3dResult GetDisplayMode(D3dDisplayMode* mode) = 0;
    virtual void SetDialogBoxMode(bool on) = 0;
    virtual void SetGammaRamp(const D3dGammaRamp* ramp) = 0;
    virtual void GetGammaRamp(D3dGammaRamp* ramp) = 0;
    virtual D3dResult EvictManagedResources() = 0;  // no effect

    // Surfaces and targets.
    virtual D3dResult GetBackBuffer(CD3d9Surface** surface) = 0;
    virtual D3dResult GetDepthStencilSurface(CD3d9Surface** surface) = 0;
    // In Direct3D 9 setting target 0 also resets the viewport to the whole surface, so a smaller
    // viewport has to be set afterwards.
    virtual D3dResult SetRenderTarget(uint32_t index, CD3d9Surface* surface) = 0;
    virtual D3dResult GetRenderTarget(uint32_t index, CD3d9Surface** surface) = 0;
    virtual D3dResult SetDepthStencilSurface(CD3d9Surface* surface) = 0;
    virtual D3dResult CreateRenderTarget(uint32_t width, uint32_t height, D3dFormat format,
                                         D3dMultiSample multiSample, uint32_t quality, bool lockable,
                                         CD3d9Surface** surface) = 0;
    virtual D3dResult CreateDepthStencilSurface(uint32_t width, uint32_t height, D3dFormat format,
                                                D3dMultiSample multiSample, uint32_t quality, bool discard,
                                                CD3d9Surface** surface) = 0;
    virtual D3dResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3dFormat format,
                                                  D3dPool pool, CD3d9Surface** surface) = 0;
    // The read back: in Direct3D 9 dest must be a system-memory surface of the target's size and
    // format, such as CreateOffscreenPlainSurface makes with D3dPoolSystemMem.
    virtual D3dResult GetRenderTargetData(CD3d9Surface* target, CD3d9Surface* dest) = 0;
    virtual D3dResult StretchRect(CD3d9Surface* src, const D3dRect* srcRect, CD3d9Surface* dst,
                                  const D3dRect* dstRect, D3dTexFilter filter) = 0;
    virtual D3dResult SetViewport(const D3dViewport* viewport) = 0;
    virtual D3dResult GetViewport(D3dViewport* viewport) = 0;
    // In Direct3D points with a*x + b*y + c*z + d*w >= 0 are kept, and the plane acts only while
    // bit `index` of D3dRsClipPlaneEnable is set.
    virtual D3dResult SetClipPlane(uint32_t index, const float plane[4]) = 0;

    // Resources.
    virtual D3dResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    D3dFormat format, D3dPool pool, CD3d9Texture** texture) = 0;
    virtual D3dResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3dFormat format,
                                        D3dPool pool, CD3d9CubeTexture** texture) = 0;
    // In Direct3D 9 this copies the changed regions of a system-memory texture into a default-pool
    // one of the same kind.
    virtual D3dResult UpdateTexture(CD3d9BaseTexture* src, CD3d9BaseTexture* dst) = 0;
    virtual D3dResult CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, D3dPool pool,
                                         CD3d9VertexBuffer** buffer) = 0;
    virtual D3dResult CreateIndexBuffer(uint32_t size, uint32_t usage, D3dFormat format, D3dPool pool,
                                        CD3d9IndexBuffer** buffer) = 0;
    // No length is passed, so the array must finish with D3dDeclEnd.
    virtual D3dResult CreateVertexDeclaration(const D3dVertexElement* elements, CD3d9VertexDecl** decl) = 0;
    // Token streams of wordCount 32-bit words; the stream is checked, never trusted.
    virtual D3dResult CreateVertexShader(const uint32_t* tokens, uint32_t wordCount,
                                         CD3d9VertexShader** shader) = 0;
    virtual D3dResult CreatePixelShader(const uint32_t* tokens, uint32_t wordCount,
                                        CD3d9PixelShader** shader) = 0;

    // States.
    virtual D3dResult SetRenderState(D3dRenderState state, uint32_t value) = 0;
    virtual D3dResult GetRenderState(D3dRenderState state, uint32_t* value) = 0;
    // Filtering and addressing belong to the sampler here; the Direct3D 8 shape sets them as
    // texture-stage states 13 to 21 instead.
    virtual D3dResult SetSamplerState(uint32_t sampler, D3dSamplerState state, uint32_t value) = 0;
    virtual D3dResult SetTextureStageState(uint32_t stage, D3dTextureStageState state, uint32_t value) = 0;
    virtual D3dResult GetTextureStageState(uint32_t stage, D3dTextureStageState state, uint32_t* value) = 0;
    virtual D3dResult SetTexture(uint32_t stage, CD3d9BaseTexture* texture) = 0;
    virtual D3dResult SetMaterial(const D3dMaterial* material) = 0;
    virtual D3dResult SetVertexShader(CD3d9VertexShader* shader) = 0;
    virtual D3dResult SetPixelShader(CD3d9PixelShader* shader) = 0;
    // count is in registers of four floats, not in floats: reg 4 with count 3 reads 12 floats and
    // fills registers 4 to 6.
    virtual D3dResult SetVertexShaderConstantF(uint32_t reg, const float* values, uint32_t count) = 0;
    virtual D3dResult SetPixelShaderConstantF(uint32_t reg, const float* values, uint32_t count) = 0;

    // Geometry and draws.
    virtual D3dResult SetFVF(uint32_t fvf) = 0;
    // In Direct3D 9 this and SetFVF set the same thing, the vertex layout, so the later call wins.
    virtual D3dResult SetVertexDeclaration(CD3d9VertexDecl* decl) = 0;
    virtual D3dResult SetStreamSource(uint32_t stream, CD3d9VertexBuffer* buffer, uint32_t offset,
                                      uint32_t stride) = 0;
    virtual D3dResult SetIndices(CD3d9IndexBuffer* buffer) = 0;
    // Counts primitives, not vertices: 10 triangles read 30 vertices as a list but 12 as a strip.
    virtual D3dResult DrawPrimitive(D3dPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // baseVertex is added to each index, so index 5 with baseVertex 100 reads vertex 105. minIndex
    // and vertexCount describe the range of indices before that addition.
    virtual D3dResult DrawIndexedPrimitive(D3dPrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                           uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Reads vertices from the caller's memory. In Direct3D 9 it leaves stream 0 unset, so a later
    // buffered draw must call SetStreamSource again.
    virtual D3dResult DrawPrimitiveUP(D3dPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) = 0;
};

// Answers questions about adapters before any device exists, so a back end can pick a mode and
// formats first and then create the device with them.
class CD3d9 : public CD3dUnknown {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual D3dResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3dAdapterIdentifier* id) = 0;
    virtual D3dResult GetDeviceCaps(uint32_t adapter, D3dDevType type, D3dCaps* caps) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, D3dFormat format) = 0;
    // mode runs from 0 to GetAdapterModeCount - 1 for the same adapter and format.
    virtual D3dResult EnumAdapterModes(uint32_t adapter, D3dFormat format, uint32_t mode, D3dDisplayMode* out) = 0;
    virtual D3dResult GetAdapterDisplayMode(uint32_t adapter, D3dDisplayMode* mode) = 0;
    // The answer is the result code itself: success means the combination is supported.
    virtual D3dResult CheckDeviceFormat(uint32_t adapter, D3dDevType type, D3dFormat adapterFormat, uint32_t usage,
                                        D3dResourceType rtype, D3dFormat format) = 0;
    virtual D3dResult CheckDepthStencilMatch(uint32_t adapter, D3dDevType type, D3dFormat adapterFormat,
                                             D3dFormat targetFormat, D3dFormat depthFormat) = 0;
    virtual D3dResult CheckDeviceMultiSampleType(uint32_t adapter, D3dDevType type, D3dFormat format,
                                                 bool windowed, D3dMultiSample samples, uint32_t* qualityLevels) = 0;
    virtual D3dResult CreateDevice(uint32_t adapter, D3dDevType type, void* focusWindow, uint32_t behaviour,
                                   D3dPresentParams* params, CD3d9Device** device) = 0;
    // The adapter's local video memory in bytes, 0 when unknown (the platform's
    // diagnostic query stands behind this).
    virtual uint32_t GetAdapterVideoMemory(uint32_t adapter) = 0;
};
