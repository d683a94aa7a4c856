// The GL layer's classes, shared by its source files only.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "oslayer/d3d/d3d8.h"
#include "oslayer/d3d/d3dmem.h"
#include "oslayer/d3d/d3dshader.h"
#include "oslayer/d3dgl/d3dgl.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif

// How a format lives in GL; null when the layer refuses the format.
struct GlFormat {
    D3dFormat format;
    GLenum internal, layout, type;  // layout 0: a compressed format
    GLint swizzle[4];
    bool renderTarget;
    bool opaque;  // X formats: alpha reads as 1
};
const GlFormat* GlFormatOf(D3dFormat format);
bool GlDepthFormat(D3dFormat format);

class CGlObject;
class CGlDevice;
void GlObjectAddRef(CGlObject* object);
void GlObjectRelease(CGlObject* object);
SDL_Window* GlObjectWindow(CGlObject* object);
const D3dDisplayMode& GlObjectDesktop(CGlObject* object);

// Textures and cube textures: a GL texture of the same levels, uploaded on unlock.
template <class Base, GLenum Target>
class CGlTextureOf final : public Base {
public:
    // size: width, height and levels, or edge and levels.
    template <class... Size>
    CGlTextureOf(CGlDevice* device, const GlFormat* format, uint32_t usage, D3dPool pool, Size... size);
    ~CGlTextureOf() override;
    void OnLevelWritten(uint32_t face, uint32_t level) override;
    void OnLodChanged() override;
    CGlDevice* device;
    const GlFormat* gl;
};
using CGlTexture = CGlTextureOf<CD3dMemTexture, GL_TEXTURE_2D>;
using CGlCubeTexture = CGlTextureOf<CD3dMemCubeTexture, GL_TEXTURE_CUBE_MAP>;

// Surfaces of their own (back buffer, render targets, depth, system memory).
class CGlSurface final : public CD3dMemSurface {
public:
    // The device's own surfaces (back buffer, automatic depth) hold no reference on it.
    CGlSurface(CGlDevice* device, uint32_t width, uint32_t height, D3dFormat format, uint32_t usage, D3dPool pool,
               bool holdsDevice = true);
    ~CGlSurface() override;
    CGlDevice* device;
    bool holdsDevice;
};

// Vertex and index buffers: a GL buffer; unlocks upload the written range.
template <class Base>
class CGlBufferOf final : public Base {
public:
    template <class Kind>
    CGlBufferOf(CGlDevice* device, uint32_t size, uint32_t usage, Kind kind, D3dPool pool);
    ~CGlBufferOf() override;
    void OnWritten(uint32_t begin, uint32_t end, bool discard) override;
    CGlDevice* device;
};
using CGlVertexBuffer = CGlBufferOf<CD3dMemVertexBuffer>;
using CGlIndexBuffer = CGlBufferOf<CD3dMemIndexBuffer>;


// The state of the fixed-function pixel stages a fragment program is generated for.
struct GlStageKey {
    uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    uint8_t texCoordIndex;
    uint8_t flags;  // 1 projected, 2 a 2D texture bound, 4 a cube texture bound
};
struct GlProgramKey {
    GlStageKey stages[D3dStages];  // with a pixel program: only the flags
    uint8_t alphaFunc;  // 0: no alpha test
    uint8_t fog;
    uint8_t pad[2];
    uint32_t vertexShader;  // serial of the vertex program, 0: the fixed vertex program
    uint32_t pixelShader;   // serial of the pixel program, 0: the stage combiner
    // Direct3D 8 fixed-function vertex pipeline (ffFlags 0: positions pass as clip space).
    uint16_t ffFlags;
    uint8_t ffLights[8];  // light type of each enabled light, 0 off
    uint8_t ffTex[8];     // per stage: source set | generated mode << 3 | transform count << 5
    uint8_t pad2[2];
    bool operator==(const GlProgramKey& o) const { return memcmp(this, &o, sizeof o) == 0; }
};
struct GlProgramKeyHash {
    size_t operator()(const GlProgramKey& k) const;
};
std::string GlFragmentSource(const GlProgramKey& key);
// Fog and the alpha test on `vec4 cur`, as the key asks.
std::string GlFragmentEpilogue(const GlProgramKey& key);
const char* GlVertexSource();
// What both fixed vertex programs share: the attributes (position, two colours, eight
// sets), the viewport and depth-bias uniforms, and the fixed varyings.
const char* GlVertexInterface();
constexpr uint16_t GlFfOn = 1, GlFfLighting = 2, GlFfNormalize = 4, GlFfIndexedBlend = 8, GlFfFogLinear = 16,
                   GlFfNormal = 32, GlFfDiffuse = 64, GlFfColorIndices = 128;
std::string GlFixedVertexSource(const GlProgramKey& key);
// The attribute location of a declaration element's usage; -1 when the layer ignores it.
int GlInputLocation(uint8_t usage, uint8_t usageIndex);
constexpr uint32_t GlInputLocations = 16;

constexpr GLuint GlVsConstantsBinding = 0, GlFixedWorldBinding = 1;

struct GlProgram {
    GLuint name = 0;
    GLint tfactor, fogColor, alphaRef, bump, bumpLum, viewport, rhw, depthBias, vsConst, psConst;
    GLint world, view, proj, texM, lightDiffuse, lightAmbient, lightPos, lightAtt, ambient, fogRange, lightSpot,
        lightCone;
    uint32_t psConstCount = 0;
};

// Shader objects: the checked program, a serial naming it in program keys, and the
// values its def instructions give (relative reads see them too).
template <class Base>
class CGlShaderOf final : public Base {
public:
    // Shaders behind Direct3D 8 handles live with the device and hold no reference on it.
    CGlShaderOf(CGlDevice* device, D3dShaderProgram&& program, bool holdsDevice = true);
    ~CGlShaderOf() override;
    CGlDevice* device;
    D3dShaderProgram program;
    uint32_t serial;
    bool holdsDevice;
};
using CGlVertexShader = CGlShaderOf<CD3d9VertexShader>;
using CGlPixelShader = CGlShaderOf<CD3d9PixelShader>;

// Compiles and links the GLSL for a key; false (logged at level 2) when GL refuses it.
bool GlBuildProgram(const GlProgramKey& key, const D3dShaderProgram* vertex, const D3dShaderProgram* pixel,
                    GlProgram* out);
// GLSL of a program for a key; false with *error when it has no translation.
bool GlProgramSource(const GlProgramKey& key, const D3dShaderProgram* program, std::string* source,
                     std::string* error);
// Compiles one stage alone; false (logged at level 2) when GL refuses it.
bool GlCompileCheck(bool pixel, const std::string& source);

// A Direct3D 8 vertex shader: its declaration (element usage = input register) and,
// unless it runs the fixed pipeline, its program.
struct GlShader8 {
    D3dVertexElement elements[17];
    uint32_t elementCount = 0;
    CGlVertexShader* program = nullptr;
};

class CGlDevice final : public CD3d8Device {
public:
    CGlDevice(CGlObject* object, SDL_Window* window, bool d3d8 = false);
    ~CGlDevice() override;
    bool Init(const D3dPresentParams& params);

    D3dResult TestCooperativeLevel() override { return D3dOk; }
    D3dResult Reset(D3dPresentParams* params) override;
    D3dResult Present() override;
    D3dResult BeginScene() override { return D3dOk; }
    D3dResult EndScene() override { return D3dOk; }
    D3dResult Clear(uint32_t count, const D3dRect* rects, uint32_t flags, uint32_t color, float z,
                    uint32_t stencil) override;
    D3dResult GetDisplayMode(D3dDisplayMode* mode) override;
    void SetDialogBoxMode(bool) override {}
    void SetGammaRamp(const D3dGammaRamp* ramp) override;
    void GetGammaRamp(D3dGammaRamp* ramp) override;
    D3dResult EvictManagedResources() override { return D3dOk; }

    D3dResult GetBackBuffer(CD3d9Surface** surface) override;
    D3dResult GetDepthStencilSurface(CD3d9Surface** surface) override;
    D3dResult SetRenderTarget(uint32_t index, CD3d9Surface* surface) override;
    D3dResult GetRenderTarget(uint32_t index, CD3d9Surface** surface) override;
    D3dResult SetDepthStencilSurface(CD3d9Surface* surface) override;
    D3dResult CreateRenderTarget(uint32_t width, uint32_t height, D3dFormat format, D3dMultiSample ms,
                                 uint32_t quality, bool lockable, CD3d9Surface** surface) override;
    D3dResult CreateDepthStencilSurface(uint32_t width, uint32_t height, D3dFormat format, D3dMultiSample ms,
                                        uint32_t quality, bool discard, CD3d9Surface** surface) override;
    D3dResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3dFormat format, D3dPool pool,
                                          CD3d9Surface** surface) override;
    D3dResult GetRenderTargetData(CD3d9Surface* target, CD3d9Surface* dest) override;
    D3dResult StretchRect(CD3d9Surface* src, const D3dRect* srcRect, CD3d9Surface* dst, const D3dRect* dstRect,
                          D3dTexFilter filter) override;
    D3dResult SetViewport(const D3dViewport* viewport) override;
    D3dResult GetViewport(D3dViewport* viewport) override;
    D3dResult SetClipPlane(uint32_t index, const float plane[4]) override;

    D3dResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3dFormat format,
                            D3dPool pool, CD3d9Texture** texture) override;
    D3dResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3dFormat format, D3dPool pool,
                                CD3d9CubeTexture** texture) override;
    D3dResult UpdateTexture(CD3d9BaseTexture* src, CD3d9BaseTexture* dst) override;
    D3dResult CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, D3dPool pool,
                                 CD3d9VertexBuffer** buffer) override;
    D3dResult CreateIndexBuffer(uint32_t size, uint32_t usage, D3dFormat format, D3dPool pool,
                                CD3d9IndexBuffer** buffer) override;
    D3dResult CreateVertexDeclaration(const D3dVertexElement* elements, CD3d9VertexDecl** decl) override;
    D3dResult CreateVertexShader(const uint32_t* tokens, uint32_t wordCount, CD3d9VertexShader** shader) override;
    D3dResult CreatePixelShader(const uint32_t* tokens, uint32_t wordCount, CD3d9PixelShader** shader) override;

    D3dResult SetRenderState(D3dRenderState state, uint32_t value) override;
    D3dResult GetRenderState(D3dRenderState state, uint32_t* value) override;
    D3dResult SetSamplerState(uint32_t sampler, D3dSamplerState state, uint32_t value) override;
    D3dResult SetTextureStageState(uint32_t stage, D3dTextureStageState state, uint32_t value) override;
    D3dResult GetTextureStageState(uint32_t stage, D3dTextureStageState state, uint32_t* value) override;
    D3dResult SetTexture(uint32_t stage, CD3d9BaseTexture* texture) override;
    D3dResult SetMaterial(const D3dMaterial* material) override;
    D3dResult SetVertexShader(CD3d9VertexShader* shader) override;
    D3dResult SetPixelShader(CD3d9PixelShader* shader) override;
    D3dResult SetVertexShaderConstantF(uint32_t reg, const float* values, uint32_t count) override;
    D3dResult SetPixelShaderConstantF(uint32_t reg, const float* values, uint32_t count) override;

    D3dResult SetFVF(uint32_t fvf) override;
    D3dResult SetVertexDeclaration(CD3d9VertexDecl* decl) override;
    D3dResult SetStreamSource(uint32_t stream, CD3d9VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    D3dResult SetIndices(CD3d9IndexBuffer* buffer) override;
    D3dResult DrawPrimitive(D3dPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    D3dResult DrawIndexedPrimitive(D3dPrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                   uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) override;
    D3dResult DrawPrimitiveUP(D3dPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                              uint32_t stride) override;

    // Direct3D 8.
    D3dResult SetTransform(uint32_t state, const float matrix[16]) override;
    D3dResult SetLight(uint32_t index, const D3dLight8* light) override;
    D3dResult LightEnable(uint32_t index, bool enable) override;
    D3dResult ValidateDevice(uint32_t* passes) override;
    D3dResult CreateVertexShader8(const uint32_t* declaration, const uint32_t* function, uint32_t functionWords,
                                  uint32_t* handle) override;
    D3dResult DeleteVertexShader8(uint32_t handle) override;
    D3dResult SetVertexShader8(uint32_t fvfOrHandle) override;
    D3dResult CopyRects(CD3d9Surface* src, const D3dRect* rects, uint32_t count, CD3d9Surface* dst,
                        const D3dPoint* points) override;
    D3dResult SetRenderTarget8(CD3d9Surface* target, CD3d9Surface* depth) override;
    D3dResult CreateImageSurface(uint32_t width, uint32_t height, D3dFormat format, CD3d9Surface** surface) override;
    D3dResult ResourceManagerDiscardBytes(uint32_t) override { return D3dOk; }
    D3dResult SetIndices8(CD3d9IndexBuffer* buffer, uint32_t baseVertex) override;

    // For resources.
    void ForgetTexture(CD3d9BaseTexture* texture);
    void ForgetShader(CD3dUnknown* shader, uint32_t serial);
    uint32_t NextShaderSerial() { return ++shaderSerial_; }

private:
    friend struct GlDeviceState;
    bool MakeSurfaces(const D3dPresentParams& params);
    void ReleaseSurfaces();
    void ResetStates();
    void ApplyRenderState(D3dRenderState state, uint32_t value);
    void ApplySampler(uint32_t stage);
    void AttachTargets();
    // The rectangle of a render target into system memory at `at` (checked by the caller).
    void ReadTarget(CD3dMemSurface* target, const D3dRect& rect, CD3dMemSurface* dest, D3dPoint at);
    bool PrepareDraw();
    bool UseProgram();
    void SendConstants(const GlProgram& p);
    void ApplyLayout(GLintptr base, uint32_t stride);
    GlProgramKey MakeKey() const;

    CGlObject* object_;
    SDL_Window* window_;
    GLuint vao_ = 0, fbo_ = 0, readFbo_ = 0, drawFbo_ = 0, upBuffer_ = 0;
    GLuint blocks_[2] = {};  // uniform buffers: vertex-program constants, world matrices
    GLuint samplers_[D3dStages] = {};
    CD3dMemSurface* backBuffer_ = nullptr;
    CD3dMemSurface* autoDepth_ = nullptr;
    CD3dMemSurface* target_ = nullptr;
    CD3dMemSurface* depth_ = nullptr;
    bool targetsDirty_ = true;
    D3dViewport viewport_{};
    D3dGammaRamp gamma_{};
    uint32_t rs_[D3dRsCount] = {};
    uint32_t tss_[D3dStages][D3dTssCount] = {};
    uint32_t samp_[D3dStages][D3dSampCount] = {};
    bool samplerDirty_[D3dStages] = {};
    CD3d9BaseTexture* textures_[D3dStages] = {};
    // Vertex layout: the elements of the FVF or declaration in force.
    D3dVertexElement elements_[17] = {};
    uint32_t elementCount_ = 0;
    bool layoutDirty_ = true;
    GLintptr layoutBase_ = -1;
    uint32_t layoutStride_ = 0;
    GLuint layoutBuffer_ = 0;
    bool rhw_ = false;
    CGlVertexBuffer* stream_ = nullptr;
    uint32_t streamOffset_ = 0, streamStride_ = 0;
    CGlIndexBuffer* indices_ = nullptr;
    float vsConst_[256][4] = {};
    float psConst_[32][4] = {};
    CGlVertexShader* vertexShader_ = nullptr;
    CGlPixelShader* pixelShader_ = nullptr;
    uint32_t shaderSerial_ = 0;
    // Direct3D 8: transforms, lights, vertex shaders by handle, the base vertex.
    bool d3d8_ = false;
    bool byRegister_ = false;  // the layout binds inputs by register (Direct3D 8 declarations)
    float world_[D3dWorldMatrices][16] = {};
    float view_[16] = {}, proj_[16] = {};
    float texM_[D3dStages][16] = {};
    D3dLight8 lights_[D3dLights] = {};
    bool lightOn_[D3dLights] = {};
    std::vector<GlShader8> shaders8_;
    uint32_t baseVertex8_ = 0;
    void SendFixed(const GlProgram& p);
    void ResetFixed();
    int LayoutLocation(const D3dVertexElement& e) const;
    // Programs by key; the key in use and whether uniforms need sending.
    std::unordered_map<GlProgramKey, GlProgram, GlProgramKeyHash> programs_;
    GlProgram* program_ = nullptr;
    bool keyDirty_ = true, uniformsDirty_ = true;
};
