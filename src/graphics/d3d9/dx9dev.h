// The Direct3D 9 back end's device record and the device side of its commands: the
// game window, device creation and reset from the engine's display settings, the
// scene bracket, present, clears, clip planes, cursor, gamma, viewport, captures and
// render targets. The record is shared by the back end's files. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "graphics/cmd/ddicallbacks.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9state.h"
#include "oslayer/d3d/d3d9.h"

constexpr uint32_t Dx9LightSlots = 32;
constexpr uint32_t Dx9BankFull = 0, Dx9BankHidden = 1, Dx9BankWindowed = 2;

class Dx9ShaderObject;
struct Dx9ShaderCache;
struct Dx9BufferManager;
struct Dx9TextureState;
struct Dx9DrawCache;
struct Dx9LaterOps;

struct Dx9Light {
    uint32_t type;
    float vector[3];
    float diffuse[4];
    float ambient[4];
    float attenuation;
    float range;
};

struct Dx9DeclEntry {
    uint32_t code;
    CD3d9VertexDecl* decl;
};

struct Dx9Rect {
    int32_t x, y, width, height;
};

struct Dx9PerfHud;

// What another back end (Direct3D 8) does differently on the shared device path;
// a null variant is Direct3D 9.
struct DxDevVariant {
    // Makes the layer device into dev->device; false when the layer refused.
    bool (*createDevice)(Dx9Device* dev, CD3d9* d3d, uint32_t behaviour, D3dPresentParams* params);
    uint32_t recreateGroup;  // settings bits that create or reset the device
    uint32_t ignoredBits;    // settings bits the back end has no step for
    bool plainMultisample;   // no quality levels in the presentation parameters
    bool vsyncFullScreenOnly;
    bool noValue2;            // no lockable back buffer or dialog-box mode
    bool softwareByCompatOnly;
    // After every create or reset, before the gamma ramp.
    void (*restored)(Dx9Device* dev);
    // The back end's own settings group, applied with a device that is not lost.
    uint32_t ownGroup;
    void (*applyOwnGroup)(Dx9Device* dev);
    // The back end's later modules (graphics/d3d9/dx9later.h).
    const Dx9LaterOps* later;
    // Buffers: shared class-0 buffers and the size from which a range has its own.
    uint32_t bufferShared, bufferOwnFrom;
    // Vertex codes and strides of its own; geosets lose tangent, binormal and packed
    // frame (the vertex codes have none).
    uint32_t (*vertexCode)(uint32_t fvf);
    uint32_t (*vertexStride)(uint32_t code);
    // Matrices hardware blending reaches with vertex shaders (none without).
    uint32_t skinningMatrices;
    // Image formats without a device format here (bit per format).
    uint32_t missingFormats;
    // The overlay's device steps: the plain state with stage 0 drawing lines (vertex
    // colour alone) or text (texture times vertex colour), and its vertex format.
    void (*overlayState)(Dx9Device* dev, bool text);
    void (*overlayFormat)(Dx9Device* dev, uint32_t fvf);
    // Direct3D 8 device forms: captures and read back as rectangle copies into system
    // memory (no multisample resolve), copies to textures without stretching, the
    // render target set with its depth surface in one call, the private depth surface
    // made without discard.
    bool forms8;
    // Render-target textures: a first candidate without alpha takes only the back
    // buffer's format; and what is freed before the second creation try (null: the
    // managed resources evicted and, outside a batch, the buffers destroyed).
    bool targetFormatOfBackBuffer;
    void (*freeForTarget)(Dx9Device* dev);
};

struct Dx9Device {
    uint32_t index = 0;
    const DxDevVariant* variant = nullptr;
    DxAdapterInfo adapter{};
    CD3d9Device* device = nullptr;
    bool lost = false;
    bool driverErrorPending = false;
    uint32_t frame = 1;
    uint32_t uploadedBytes = 0;

    float fogColour[4] = {};
    uint32_t fogColourWord = 0;
    bool fogOn = false;
    float fogStart = 0, fogEnd = 0, fogScale = 0, fogEndScale = 0;
    bool hazeOn = false;
    float hazeLow = 0, hazeHalfScale = 0, hazeScale = 0, hazeHighScale = 0;

    bool sceneOpen = false;
    Dx9Light lights[Dx9LightSlots] = {};
    D3dMultiSample multiSample = D3dMultiSampleNone;
    uint32_t multiSampleQuality = 0;
    uint32_t shaderQuality = 3;
    bool softwareVertices = false;
    bool stencil = false;
    bool trilinear = false;
    uint32_t skinningMatrices = 0;

    CD3d9Surface* backBuffer = nullptr;  // kept while a texture is the target
    D3dSurfaceDesc backBufferDesc{};
    CD3d9Surface* depthSurface = nullptr;
    CD3d9Surface* privateDepth = nullptr;
    uint32_t privateDepthWidth = 0, privateDepthHeight = 0;

    TArray<float> clipPlanes;  // 4 floats a plane
    uint32_t clipPlanesApplied = 0;
    int32_t clipMatrixId = -1;

    void* cursor = nullptr;  // the window system's cursor
    int32_t hotX = 0, hotY = 0;
    int32_t cursorTexture = -1;

    D3dFormat depthFormat = D3dFmtUnknown;
    D3dDisplayMode adapterMode{};
    Dx9Rect workArea{};
    D3dDisplayMode deviceMode{};
    uint64_t lastPresent = 0;  // milliseconds
    uint32_t minFrameMs = 0;
    uint32_t bank = Dx9BankHidden;
    Dx9Rect client{};
    int32_t borders[4] = {};  // left, top, right, bottom

    CD3d9Surface* capture = nullptr;
    uint32_t captureWidth = 0, captureHeight = 0;
    D3dFormat captureFormat = D3dFmtUnknown;
    int32_t renderTarget = -1;
    bool depthless = false;
    float viewport[4] = {0, 0, 1, 1};
    uint32_t window = 0;  // the SDL game window's id, 0 none
    bool minimised = false;
    bool active = false;

    TArray<Dx9DeclEntry> declarations;
    uint32_t currentVertexCode = 0;
    Dx9StateShadow states;
    std::vector<Dx9ShaderObject*> shaderObjects;  // by material id, null where unused
    Dx9ShaderCache* shaderCache = nullptr;         // from the first state reset to shutdown
    // Buffers, textures and the draw cache (owned by their modules).
    Dx9BufferManager* buffers = nullptr;
    Dx9TextureState* textures = nullptr;
    Dx9DrawCache* drawCache = nullptr;
    bool insideBatch = false;
    Dx9PerfHud* perfHud = nullptr;  // from the first "show" to destruction
};

// An unexpected failure of the layer: "!FAILED(result), result = 0x%x", fatal.
#define Dx9Check(result) Dx9CheckAt((result), ED_FILE, __LINE__)
void Dx9CheckAt(D3dResult result, const char* file, int line);
void Dx9ReleaseSurface(CD3d9Surface** surface);
// R8G8B8, A8R8G8B8 and X8R8G8B8.
bool Dx9Is32Bit(D3dFormat format);
inline bool Dx9Forms8(const Dx9Device* dev);
// The back end's copy of a render target into a system-memory surface of its size
// and format: GetRenderTargetData, or Direct3D 8's CopyRects.
D3dResult Dx9CopyToSystem(Dx9Device* dev, CD3d9Surface* target, CD3d9Surface* dest);

// Value 19: the capability flags, with 0x200000 when the depth buffer has stencil.
inline uint32_t Dx9ReportedCaps(const Dx9Device* dev);

// The callbacks copy every device of the back end shares.
DdiCallbacks& Dx9Callbacks();

// The handlers of the device's commands (codes 0-4, 6-11, 13-18, 20): a DdiResult.
uint32_t Dx9DevCommand(Dx9Device* dev, const DdiCmdHeader* cmd);
// The device halves of CreateDevice and DestroyDevice.
uint32_t Dx9DevCreate(Dx9Device* dev, uint32_t adapterIndex);
uint32_t Dx9DevDestroy(Dx9Device* dev);

// Settings (also from the window): false when creating or resetting failed.
bool Dx9ApplySettings(Dx9Device* dev, uint32_t dirty);
// Opens the scene when it is not open: 0, or 2 while the device stays lost.
uint32_t Dx9BeginScene(Dx9Device* dev);
void Dx9EndScene(Dx9Device* dev);
bool Dx9SettingsInProgress();
// Creates the device or resets it from the settings; false when every depth format failed.
bool Dx9CreateOrReset(Dx9Device* dev);
// Steps that settings and the window procedure repeat.
uint32_t Dx9ApplyViewportNow(Dx9Device* dev);
uint32_t Dx9ApplyClipPlanesNow(Dx9Device* dev);
void Dx9BuildCursorNow(Dx9Device* dev);
void Dx9SetGamma(Dx9Device* dev);
// The draw code's clip-plane transform: id -1 with no matrix sets the planes as they
// are; another id needs a row-major 4 x 4 matrix and sets each plane times it.
uint32_t Dx9SetClipPlaneMatrix(Dx9Device* dev, int32_t id, const float* matrix);

// Values of the engine through the callbacks.
uint32_t Dx9GetValue(const Dx9Device* dev, uint32_t index, uint32_t fallback);
void Dx9SetValue(const Dx9Device* dev, uint32_t bank, uint32_t index, uint32_t value);

// Pure rules the tests pin.
// The client rectangle for the bank (step 1-3 of the window rectangle).
struct Dx9RectInputs {
    uint32_t bank;
    bool parent;
    bool noFrame;  // value 16
    D3dDisplayMode mode;
    Dx9Rect current;
    Dx9Rect workArea;
    int32_t borders[4];
    bool hasX, hasY, hasWidth, hasHeight;
    int32_t x, y, width, height;  // values 6, 7, 10, 11
};
Dx9Rect Dx9WindowRect(const Dx9RectInputs& in);
// The viewport of fractions {x0, y0, x1, y1} (origin bottom left) on a target.
D3dViewport Dx9ViewportOf(const float fractions[4], uint32_t width, uint32_t height);
// The ramp of gamma value (16.16, 0 = 1.0); flips entry 255's low bit when equal to current.
void Dx9GammaRamp(uint32_t value, const D3dGammaRamp& current, D3dGammaRamp* out);
// The cursor's colour plane (alpha below 128 cleared, the rest opaque) and its AND mask.
void Dx9CursorImage(const uint32_t argb[32 * 32], uint32_t colour[32 * 32], uint32_t andMask[32]);

// The window procedure: one window message for the device (WM_* numbers). True when handled.
bool Dx9WndMessage(Dx9Device* dev, uint32_t message, uintptr_t wparam, intptr_t lparam);
constexpr uint32_t Dx9MsgDisplayChange = 0x007E;
constexpr uint32_t Dx9MsgSysCommand = 0x0112;
constexpr uint32_t Dx9MsgSysChar = 0x0106;
constexpr uintptr_t Dx9ScMaximize = 0xF030;
constexpr uintptr_t Dx9ScKeyMenu = 0xF100;
constexpr uintptr_t Dx9SizeMinimized = 1, Dx9SizeMaximized = 2;

// The game window over SDL (dx9wnd.cpp).
bool Dx9WndCreate(Dx9Device* dev);
void Dx9WndDestroy(Dx9Device* dev);
void* Dx9WndHandle(const Dx9Device* dev);  // the SDL window, for the layer
void Dx9WndSetTitle(Dx9Device* dev, const char* title);
void Dx9WndSetStyle(Dx9Device* dev, bool child, bool popup, bool frame, bool topmost);
void Dx9WndMove(Dx9Device* dev, int32_t x, int32_t y, int32_t width, int32_t height);
void Dx9WndShow(Dx9Device* dev, bool show);
bool Dx9WndClientRect(const Dx9Device* dev, Dx9Rect* rect);
void Dx9WndReadDisplay(Dx9Device* dev);  // display mode and work area
void Dx9WndSetCursor(Dx9Device* dev, const uint32_t colour[32 * 32]);
void Dx9WndClipCursor(Dx9Device* dev, bool clip);
uint32_t Dx9OpenWindows();
// The record's bank; the count of open windows follows banks other than 1.
void Dx9WndSetBank(Dx9Device* dev, uint32_t bank);

// SetFog and SetHaze: the values the shaders read (fog off keeps the last ones).
uint32_t Dx9StoreFog(Dx9Device* dev, const DdiSetFogCmd* cmd);
uint32_t Dx9StoreHaze(Dx9Device* dev, const DdiSetHazeCmd* cmd);

inline bool Dx9Forms8(const Dx9Device* dev) { return dev->variant && dev->variant->forms8; }

inline uint32_t Dx9ReportedCaps(const Dx9Device* dev) {
    return dev->adapter.caps | (dev->stencil ? uint32_t{GrCapStencil} : 0u);
}
