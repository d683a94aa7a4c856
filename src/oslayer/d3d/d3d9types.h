// The numbers and records of the Direct3D-shaped device layer: results, formats,
// state numbers, vertex-format bits, usage, lock and clear flags, and the plain
// records the calls exchange. Only what the graphics back ends use is offered;
// the numbers are the platform's so a later native build can pass them through.
#pragma once
#include <cstdint>

using D3dResult = int32_t;
constexpr D3dResult D3dOk = 0;
// The error codes have the top bit set, so the cast to a signed 32-bit integer makes them
// negative, which is what D3dFailed tests.
constexpr D3dResult D3dErrDeviceLost = static_cast<int32_t>(0x88760868u);
constexpr D3dResult D3dErrDeviceNotReset = static_cast<int32_t>(0x88760869u);
constexpr D3dResult D3dErrDriverInternalError = static_cast<int32_t>(0x88760827u);
constexpr D3dResult D3dErrNotAvailable = static_cast<int32_t>(0x8876086Au);
constexpr D3dResult D3dErrOutOfVideoMemory = static_cast<int32_t>(0x8876017Cu);
constexpr D3dResult D3dErrInvalidCall = static_cast<int32_t>(0x8876086Cu);
// The platform's general out-of-memory code, not one of the 0x8876 Direct3D codes; running out of
// video memory has its own value above.
constexpr D3dResult D3dErrOutOfMemory = static_cast<int32_t>(0x8007000Eu);
// Tests the sign and not inequality with D3dOk, so a positive success code does not count as a
// failure.
inline bool D3dFailed(D3dResult r) { return r < 0; }

// Formats. Four-character codes for the block formats.
enum D3dFormat : uint32_t {
    D3dFmtUnknown = 0,
    D3dFmtR8G8B8 = 20,
    // Names list channels from the highest bits down, so on a little-endian machine the bytes lie
    // in memory as blue, green, red, alpha.
    D3dFmtA8R8G8B8 = 21,
    // X marks bits that hold no alpha; the pixel size equals that of the matching A format.
    D3dFmtX8R8G8B8 = 22,
    D3dFmtR5G6B5 = 23,
    D3dFmtX1R5G5B5 = 24,
    D3dFmtA1R5G5B5 = 25,
    D3dFmtA4R4G4B4 = 26,
    D3dFmtA8 = 28,
    D3dFmtX4R4G4B4 = 30,
    D3dFmtL8 = 50,
    D3dFmtA8L8 = 51,
    D3dFmtA4L4 = 52,
    D3dFmtV8U8 = 60,
    // The depth and index formats have no entry in D3dFormatLayoutOf, which returns false for
    // them.
    D3dFmtD24S8 = 75,
    D3dFmtD16 = 80,
    D3dFmtIndex16 = 101,
    D3dFmtR32F = 114,
    // The four characters sit lowest byte first: 0x44 'D', 0x58 'X', 0x54 'T', 0x31 '1'.
    D3dFmtDxt1 = 0x31545844,
    D3dFmtDxt2 = 0x32545844,
    D3dFmtDxt3 = 0x33545844,
    D3dFmtDxt4 = 0x34545844,
    D3dFmtDxt5 = 0x35545844,
};

enum D3dDevType : uint32_t { D3dDevTypeHal = 1, D3dDevTypeRef = 2 };
// In Direct3D 9 default-pool resources must be released before a Reset, managed ones survive it
// through a system copy, and system-memory ones cannot be drawn from directly.
enum D3dPool : uint32_t { D3dPoolDefault = 0, D3dPoolManaged = 1, D3dPoolSystemMem = 2 };
enum D3dResourceType : uint32_t { D3dRtypeSurface = 1, D3dRtypeTexture = 3, D3dRtypeCubeTexture = 5 };
enum D3dPrimitiveType : uint32_t {
    D3dPtLineList = 2,
    D3dPtLineStrip = 3,
    D3dPtTriangleList = 4,
    D3dPtTriangleStrip = 5,
};
enum D3dTexFilter : uint32_t { D3dTexfNone = 0, D3dTexfPoint = 1, D3dTexfLinear = 2, D3dTexfAnisotropic = 3 };
// A count and not a face number: faces run from 0 to 5.
enum D3dCubeFace : uint32_t { D3dCubeFaceCount = 6 };
enum D3dMultiSample : uint32_t { D3dMultiSampleNone = 0, D3dMultiSampleNonMaskable = 1 };

// Usage, lock, clear and creation flags.
constexpr uint32_t D3dUsageRenderTarget = 0x1;
constexpr uint32_t D3dUsageDepthStencil = 0x2;
constexpr uint32_t D3dUsageWriteOnly = 0x8;
constexpr uint32_t D3dUsageSoftwareProcessing = 0x10;
constexpr uint32_t D3dUsageDynamic = 0x200;
constexpr uint32_t D3dLockReadOnly = 0x10;
constexpr uint32_t D3dLockNoSysLock = 0x800;
// In Direct3D a promise not to touch data that earlier draws may still read, which lets the lock
// return without waiting.
constexpr uint32_t D3dLockNoOverwrite = 0x1000;
// In Direct3D the old contents are given up and the buffer may get fresh memory, so everything
// needed must be written again.
constexpr uint32_t D3dLockDiscard = 0x2000;
constexpr uint32_t D3dLockNoDirtyUpdate = 0x8000;
// Clear flags combine: 0x1 | 0x2 | 0x4 = 0x7 clears colour, depth and stencil in one call.
constexpr uint32_t D3dClearTarget = 0x1;
constexpr uint32_t D3dClearZBuffer = 0x2;
constexpr uint32_t D3dClearStencil = 0x4;
constexpr uint32_t D3dCreateFpuPreserve = 0x2;
constexpr uint32_t D3dCreatePureDevice = 0x10;
constexpr uint32_t D3dCreateSoftwareVertexProcessing = 0x20;
constexpr uint32_t D3dCreateHardwareVertexProcessing = 0x40;
constexpr uint32_t D3dPresentIntervalDefault = 0;
constexpr uint32_t D3dPresentIntervalOne = 1;
constexpr uint32_t D3dPresentIntervalImmediate = 0x80000000u;
constexpr uint32_t D3dPresentFlagLockableBackBuffer = 0x1;
constexpr uint32_t D3dSwapEffectDiscard = 1;

// Vertex-format (FVF) bits.
constexpr uint32_t D3dFvfXyz = 0x2;
constexpr uint32_t D3dFvfXyzRhw = 0x4;
// Shares bits with both kinds above (0x2 | 0x4 = 0x6), so compare the value under
// D3dFvfPositionMask; testing `fvf & D3dFvfXyz` would match this one too.
constexpr uint32_t D3dFvfXyzB1 = 0x6;
constexpr uint32_t D3dFvfPositionMask = 0xE;
constexpr uint32_t D3dFvfNormal = 0x10;
constexpr uint32_t D3dFvfDiffuse = 0x40;
constexpr uint32_t D3dFvfSpecular = 0x80;  // pre-transformed vertices: alpha is the fog factor
constexpr uint32_t D3dFvfTexCountMask = 0xF00;
// The count is a number and not a bit set: 0x300 >> 8 = 3 texture coordinate sets. The field can
// hold 15, but D3dFvfElements refuses more than 8.
constexpr uint32_t D3dFvfTexCountShift = 8;
// With D3dFvfXyzB1, this and the flag below say how the four bytes after the position are read;
// D3dFvfElements refuses either one with another position kind.
constexpr uint32_t D3dFvfLastBetaUByte4 = 0x1000;
constexpr uint32_t D3dFvfLastBetaD3dColor = 0x8000;

// Vertex declarations.
enum D3dDeclType : uint8_t {
    // Values 0 to 5 equal the type field of the Direct3D 8 declaration tokens, which
    // D3dDecl8Elements stores unconverted, so renumbering them would break it.
    D3dDeclFloat1 = 0,
    D3dDeclFloat2 = 1,
    D3dDeclFloat3 = 2,
    D3dDeclFloat4 = 3,
    D3dDeclD3dColor = 4,
    // Same four bytes as D3dDeclD3dColor, but in Direct3D the shader sees 0 to 255 unscaled, which
    // suits indices, where a colour is scaled to 0 to 1.
    D3dDeclUByte4 = 5,
    D3dDeclUnused = 17,
};
enum D3dDeclUsage : uint8_t {
    D3dDeclUsagePosition = 0,
    D3dDeclUsageBlendIndices = 2,
    D3dDeclUsageNormal = 3,
    D3dDeclUsageTexCoord = 5,
    D3dDeclUsageTangent = 6,
    D3dDeclUsageBinormal = 7,
    // Positions already in screen space, which D3dFvfElements produces for D3dFvfXyzRhw.
    D3dDeclUsagePositionT = 9,
    D3dDeclUsageColor = 10,
};
struct D3dVertexElement {
    uint16_t stream;  // 0xFF ends the list
    uint16_t offset;
    uint8_t type;
    uint8_t method;  // always 0, the default
    uint8_t usage;
    // Tells apart elements of one usage: D3dFvfElements gives diffuse colour 0 and specular colour
    // 1.
    uint8_t usageIndex;
};
// Holds the record to the platform's eight-byte layout, so an array of them can be passed through
// unchanged.
static_assert(sizeof(D3dVertexElement) == 8);
// A reader finds the end by the stream value 0xFF, so an array needs one slot beyond its real
// elements.
constexpr D3dVertexElement D3dDeclEnd = {0xFF, 0, D3dDeclUnused, 0, 0, 0};

// Render states (the numbers the back ends set).
enum D3dRenderState : uint32_t {
    D3dRsZEnable = 7,
    D3dRsFillMode = 8,
    D3dRsZWriteEnable = 14,
    D3dRsAlphaTestEnable = 15,
    D3dRsSrcBlend = 19,
    D3dRsDestBlend = 20,
    D3dRsCullMode = 22,
    D3dRsZFunc = 23,
    D3dRsAlphaRef = 24,
    D3dRsAlphaFunc = 25,
    D3dRsDitherEnable = 26,
    D3dRsAlphaBlendEnable = 27,
    D3dRsFogEnable = 28,
    D3dRsFogColor = 34,
    // Fog start and end are floats whose bits travel in the 32-bit state value, so they must be
    // bit-copied, not converted.
    D3dRsFogStart = 36,
    D3dRsFogEnd = 37,
    D3dRsZBias = 47,  // Direct3D 8 only
    D3dRsStencilEnable = 52,
    D3dRsStencilFail = 53,
    D3dRsStencilZFail = 54,
    D3dRsStencilPass = 55,
    D3dRsStencilFunc = 56,
    D3dRsStencilRef = 57,
    D3dRsStencilMask = 58,
    D3dRsStencilWriteMask = 59,
    D3dRsTextureFactor = 60,
    D3dRsLighting = 137,
    D3dRsAmbient = 139,
    D3dRsFogVertexMode = 140,
    D3dRsLocalViewer = 142,
    D3dRsNormalizeNormals = 143,
    D3dRsVertexBlend = 151,
    D3dRsClipPlaneEnable = 152,
    D3dRsMultiSampleAntiAlias = 161,
    D3dRsIndexedVertexBlendEnable = 167,
    D3dRsColorWriteEnable = 168,
    D3dRsDepthBias = 195,
    // Must stay above the highest state number, now 195, or a table of this size would be indexed
    // out of bounds.
    D3dRsCount = 210,  // size of state tables
};
enum D3dFillMode : uint32_t { D3dFillPoint = 1, D3dFillWireframe = 2, D3dFillSolid = 3 };
// Names the winding that is thrown away, not the one kept: D3dCullCcw drops counterclockwise
// triangles.
enum D3dCull : uint32_t { D3dCullNone = 1, D3dCullCw = 2, D3dCullCcw = 3 };
// The new value stands on the left: D3dCmpLessEqual as the depth test passes a pixel whose depth
// is at most the stored one.
enum D3dCmp : uint32_t {
    D3dCmpNever = 1,
    D3dCmpLess = 2,
    D3dCmpEqual = 3,
    D3dCmpLessEqual = 4,
    D3dCmpGreater = 5,
    D3dCmpNotEqual = 6,
    D3dCmpGreaterEqual = 7,
    D3dCmpAlways = 8,
};
// The result is new * source factor + old * destination factor. With D3dBlendSrcAlpha and
// D3dBlendInvSrcAlpha at alpha 0.25, it is a quarter new and three quarters old.
enum D3dBlend : uint32_t {
    D3dBlendZero = 1,
    D3dBlendOne = 2,
    D3dBlendSrcColor = 3,
    D3dBlendInvSrcColor = 4,
    D3dBlendSrcAlpha = 5,
    D3dBlendInvSrcAlpha = 6,
    D3dBlendDestAlpha = 7,
    D3dBlendInvDestAlpha = 8,
    D3dBlendDestColor = 9,
    D3dBlendInvDestColor = 10,
};
enum D3dStencilOp : uint32_t {
    D3dStencilOpKeep = 1,
    D3dStencilOpZero = 2,
    D3dStencilOpReplace = 3,
    // The Sat forms stop at the ends, while D3dStencilOpIncr and D3dStencilOpDecr wrap: in 8 bits,
    // 255 plus one stays 255 here but becomes 0 there.
    D3dStencilOpIncrSat = 4,
    D3dStencilOpDecrSat = 5,
    D3dStencilOpInvert = 6,
    D3dStencilOpIncr = 7,
    D3dStencilOpDecr = 8,
};

// Sampler states.
enum D3dSamplerState : uint32_t {
    D3dSampAddressU = 1,
    D3dSampAddressV = 2,
    D3dSampMagFilter = 5,
    D3dSampMinFilter = 6,
    D3dSampMipFilter = 7,
    D3dSampMipMapLodBias = 8,  // float bits
    D3dSampMaxAnisotropy = 10,
    D3dSampCount = 14,
};
enum D3dTextureAddress : uint32_t { D3dTaddressWrap = 1, D3dTaddressMirror = 2, D3dTaddressClamp = 3 };

// Texture-stage states of the fixed-function pixel stages.
enum D3dTextureStageState : uint32_t {
    D3dTssColorOp = 1,
    D3dTssColorArg1 = 2,
    D3dTssColorArg2 = 3,
    D3dTssAlphaOp = 4,
    D3dTssAlphaArg1 = 5,
    D3dTssAlphaArg2 = 6,
    D3dTssBumpEnvMat00 = 7,  // float bits, as the three below
    D3dTssBumpEnvMat01 = 8,
    D3dTssBumpEnvMat10 = 9,
    D3dTssBumpEnvMat11 = 10,
    D3dTssTexCoordIndex = 11,
    D3dTssBumpEnvLScale = 22,  // float bits, as the one below
    D3dTssBumpEnvLOffset = 23,
    D3dTssTextureTransformFlags = 24,
    D3dTssCount = 33,
};
enum D3dTextureOp : uint32_t {
    D3dTopDisable = 1,
    D3dTopSelectArg1 = 2,
    D3dTopSelectArg2 = 3,
    D3dTopModulate = 4,
    D3dTopModulate2x = 5,
    D3dTopAdd = 7,
    // a + b - a * b, which cannot pass 1 for inputs in 0 to 1: 0.5 and 0.5 give 0.75 where
    // D3dTopAdd gives 1.
    D3dTopAddSmooth = 11,
    D3dTopBlendTextureAlpha = 13,
    // For premultiplied colour: arg1 + arg2 * (1 - texture alpha), so arg1 is not multiplied by
    // alpha again.
    D3dTopBlendTextureAlphaPm = 15,
    D3dTopBlendCurrentAlpha = 16,
    D3dTopModulateAlphaAddColor = 18,
    D3dTopBumpEnvMap = 22,
};
constexpr uint32_t D3dTaDiffuse = 0;
constexpr uint32_t D3dTaCurrent = 1;
constexpr uint32_t D3dTaTexture = 2;
constexpr uint32_t D3dTaTFactor = 3;
constexpr uint32_t D3dTaSelectMask = 0xF;
// A modifier added to a source: D3dTaTexture | D3dTaComplement = 0x12 reads one minus the texture,
// and masking with D3dTaSelectMask gives the source 2 back.
constexpr uint32_t D3dTaComplement = 0x10;
// Combined with a coordinate count: 3 | 256 divides the first two coordinates by the third.
constexpr uint32_t D3dTtffProjected = 256;

constexpr uint32_t D3dStages = 8;  // texture stages and samplers the layer offers

// Records.
struct D3dRect {
    // right and bottom lie just outside the area, so the width is right - left: 0, 0, 64, 32
    // covers 64 by 32 pixels.
    int32_t left, top, right, bottom;
};
struct D3dViewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};
struct D3dLockedRect {
    // Bytes from one row to the next: row y starts at bits + y * pitch.
    int32_t pitch;
    void* bits;
};
struct D3dSurfaceDesc {
    D3dFormat format;
    D3dResourceType type;
    uint32_t usage;
    D3dPool pool;
    D3dMultiSample multiSample;
    uint32_t multiSampleQuality;
    uint32_t width, height;
};
struct D3dBufferDesc {
    D3dFormat format;  // the index format, or 0 for vertices
    uint32_t usage;
    D3dPool pool;
    uint32_t size;
    uint32_t fvf;
};
struct D3dDisplayMode {
    uint32_t width, height, refreshRate;
    D3dFormat format;
};
struct D3dGammaRamp {
    // One entry per 8-bit level with a 16-bit output; an unchanged ramp is i * 257, which takes
    // 255 to 65535.
    uint16_t red[256], green[256], blue[256];
};
struct D3dClipPlane {
    float a, b, c, d;
};
struct D3dMaterial {
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
};
struct D3dPresentParams {
    uint32_t backBufferWidth, backBufferHeight;
    D3dFormat backBufferFormat;
    uint32_t backBufferCount;
    D3dMultiSample multiSampleType;
    uint32_t multiSampleQuality;
    uint32_t swapEffect;
    void* deviceWindow;  // the implementation's window; null: no window shown
    int32_t windowed;
    int32_t enableAutoDepthStencil;
    D3dFormat autoDepthStencilFormat;
    uint32_t flags;
    uint32_t fullScreenRefreshRate;
    uint32_t presentationInterval;
};
struct D3dAdapterIdentifier {
    char driver[512];
    char description[512];
    char deviceName[32];
    uint64_t driverVersion;  // four 16-bit parts, the highest first
    uint32_t vendorId, deviceId, subSysId, revision;
};

// Capability bits the back ends read.
constexpr uint32_t D3dDevCapsHwTransformAndLight = 0x10000;
constexpr uint32_t D3dDevCapsHwRasterization = 0x80000;
constexpr uint32_t D3dDevCapsPureDevice = 0x100000;
constexpr uint32_t D3dCaps2FullScreenGamma = 0x20000;
constexpr uint32_t D3dPtexCapsPow2 = 0x2;
// In Direct3D, set together with D3dPtexCapsPow2 it means other sizes work under limits such as
// clamped addressing and a single level.
constexpr uint32_t D3dPtexCapsNonPow2Conditional = 0x100;
constexpr uint32_t D3dPtexCapsMipCubeMap = 0x10000;
constexpr uint32_t D3dPtfMinFPoint = 0x100;
constexpr uint32_t D3dPtfMinFLinear = 0x200;
constexpr uint32_t D3dPtfMinFAnisotropic = 0x400;
constexpr uint32_t D3dPtfMipFPoint = 0x10000;
constexpr uint32_t D3dPtfMipFLinear = 0x20000;
constexpr uint32_t D3dPtfMagFPoint = 0x1000000;
constexpr uint32_t D3dPtfMagFLinear = 0x2000000;
constexpr uint32_t D3dDtCapsUByte4 = 0x1;
constexpr uint32_t D3dCapsWindowed = 0x20000;  // caps2 of the Direct3D 8 shape: renders in a window
// Builds the version word shaders begin with: (2, 0, true) gives 0xFFFF0200 and (1, 1, false)
// gives 0xFFFE0101. Words of one kind order by version, so caps can be compared with >=; minor
// must stay below 256 or it runs into major.
inline uint32_t D3dShaderVersion(uint32_t major, uint32_t minor, bool pixel) {
    return (pixel ? 0xFFFF0000u : 0xFFFE0000u) | (major << 8) | minor;
}

struct D3dCaps {
    D3dDevType deviceType;
    uint32_t adapterOrdinal;
    uint32_t caps2;
    uint32_t devCaps;
    uint32_t textureCaps;
    uint32_t textureFilterCaps;
    uint32_t cubeTextureFilterCaps;
    uint32_t maxAnisotropy;
    uint32_t maxTextureBlendStages;
    uint32_t maxSimultaneousTextures;
    uint32_t maxUserClipPlanes;
    uint32_t vertexShaderVersion;
    uint32_t maxVertexShaderConst;
    uint32_t pixelShaderVersion;
    uint32_t declTypes;
};
