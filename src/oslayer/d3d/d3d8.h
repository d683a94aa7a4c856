// The Direct3D-8-shaped seam: the Direct3D 9 seam (oslayer/d3d/d3d9.h) plus the calls
// only the Direct3D 8 back end makes: transforms, lights and the fixed-function vertex
// pipeline they drive, vertex shaders made from a declaration and a function and named
// by handles, sampling as texture-stage states 13 to 21, and the Direct3D 8 forms of
// copies, image surfaces and indices with a base vertex. Same object and thread rules.
// Implementations: D3dGlCreate8 (oslayer/d3dgl) and D3dRecCreate8 (oslayer/d3d/d3drec.h).
#pragma once
#include <cstdint>

#include "oslayer/d3d/d3d9.h"

struct D3dPoint {
    int32_t x, y;
};

// Transform states: world matrix i is D3dTsWorldMatrix + i.
enum D3dTransformState : uint32_t {
    D3dTsView = 2,
    D3dTsProjection = 3,
    D3dTsTexture0 = 16,  // to D3dTsTexture0 + 7
    D3dTsWorldMatrix = 256,
};
constexpr uint32_t D3dWorldMatrices = 32;  // the world matrices indexed blending reaches

enum D3dLightType : uint32_t { D3dLightPoint = 1, D3dLightSpot = 2, D3dLightDirectional = 3 };
struct D3dLight8 {
    D3dLightType type;
    float diffuse[4], specular[4], ambient[4];  // r, g, b, a
    float position[3], direction[3];            // world space
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
constexpr uint32_t D3dLights = 8;  // light indices the layer keeps

// Render states of the fixed-function vertex pipeline (beside those of d3d9types.h).
constexpr uint32_t D3dVbf0Weights = 256;  // VERTEXBLEND: the index alone picks the world matrix
constexpr uint32_t D3dFogLinear = 3;      // FOGVERTEXMODE
// Texture-stage states 13 to 21 sample as the sampler states of d3d9types.h.
constexpr uint32_t D3dTss8AddressU = 13, D3dTss8AddressV = 14, D3dTss8MagFilter = 16, D3dTss8MinFilter = 17,
                   D3dTss8MipFilter = 18, D3dTss8MipMapLodBias = 19, D3dTss8MaxAnisotropy = 21;
// TEXCOORDINDEX high words: coordinates generated from camera space.
constexpr uint32_t D3dTssTciCameraSpaceNormal = 0x10000, D3dTssTciCameraSpacePosition = 0x20000,
                   D3dTssTciCameraSpaceReflection = 0x30000;
constexpr uint32_t D3dTtffCount2 = 2, D3dTtffCount3 = 3;

class CD3d8Device : public CD3d9Device {
public:
    virtual D3dResult SetTransform(uint32_t state, const float matrix[16]) = 0;  // rows of a row-vector matrix
    virtual D3dResult SetLight(uint32_t index, const D3dLight8* light) = 0;
    virtual D3dResult LightEnable(uint32_t index, bool enable) = 0;
    // Ok and one pass when the stages can be drawn as set.
    virtual D3dResult ValidateDevice(uint32_t* passes) = 0;
    // A vertex shader from declaration tokens (ending 0xFFFFFFFF, at most 64 words) and
    // a vs.1.1 function (null: the fixed pipeline on the declared layout).
    virtual D3dResult CreateVertexShader8(const uint32_t* declaration, const uint32_t* function,
                                          uint32_t functionWords, uint32_t* handle) = 0;
    virtual D3dResult DeleteVertexShader8(uint32_t handle) = 0;
    // An FVF code (the fixed pipeline) or a handle CreateVertexShader8 gave.
    virtual D3dResult SetVertexShader8(uint32_t fvfOrHandle) = 0;
    // Rectangles (null: the whole source) to points (null: the same places) without
    // stretching or conversion: between render targets, or from a render target into
    // system memory (the read back).
    virtual D3dResult CopyRects(CD3d9Surface* src, const D3dRect* rects, uint32_t count, CD3d9Surface* dst,
                                const D3dPoint* points) = 0;
    // The render target and its depth surface (null: none) together; nothing changes
    // when either is refused.
    virtual D3dResult SetRenderTarget8(CD3d9Surface* target, CD3d9Surface* depth) = 0;
    virtual D3dResult CreateImageSurface(uint32_t width, uint32_t height, D3dFormat format,
                                         CD3d9Surface** surface) = 0;
    virtual D3dResult ResourceManagerDiscardBytes(uint32_t bytes) = 0;  // no effect
    // The base vertex is added to every index of later indexed draws.
    virtual D3dResult SetIndices8(CD3d9IndexBuffer* buffer, uint32_t baseVertex) = 0;
};

class CD3d8 : public CD3d9 {
public:
    virtual D3dResult CreateDevice8(uint32_t adapter, D3dDevType type, void* focusWindow, uint32_t behaviour,
                                    D3dPresentParams* params, CD3d8Device** device) = 0;
};
