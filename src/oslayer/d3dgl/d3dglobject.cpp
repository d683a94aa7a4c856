// The GL layer's object: SDL's video, the context, the single adapter and what it offers.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/diag/log.h"
#include "oslayer/d3dgl/d3dgl_internal.h"

// Presents a single adapter on top of one OpenGL context. Start brings up SDL video, a hidden
// window and the context, refuses a GL without the needed version or extensions, then fills the
// identifier, caps, desktop mode and mode list once. The query methods hand out that stored data
// or look formats up in the GL format tables. Both device creation calls go through Make, which
// makes the shared context current on the device's window before it builds a CGlDevice. The
// D3dGlCreate functions run Start first and return null when it fails, so callers receive only a
// started object.
class CGlObject final : public CD3d8 {
public:
    // Goes in reverse order of creation: the context needs its window and the window needs the
    // video subsystem. Each step is tested because Start can fail partway and leave the later
    // members unset.
    ~CGlObject() override {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool Start(const D3dGlSettings& settings);

    uint32_t GetAdapterCount() override { return 1; }
    D3dResult GetAdapterIdentifier(uint32_t adapter, uint32_t, D3dAdapterIdentifier* id) override {
        if (adapter != 0 || !id) return D3dErrInvalidCall;
        *id = identifier;
        return D3dOk;
    }
    D3dResult GetDeviceCaps(uint32_t adapter, D3dDevType type, D3dCaps* out) override {
        if (adapter != 0 || !out) return D3dErrInvalidCall;
        if (type != D3dDevTypeHal) return D3dErrNotAvailable;
        *out = caps;
        return D3dOk;
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, D3dFormat format) override {
        // Modes are listed under X8R8G8B8 alone; another format or adapter yields 0, so an
        // enumeration loop ends at once.
        return adapter == 0 && format == D3dFmtX8R8G8B8 ? static_cast<uint32_t>(modes.size()) : 0;
    }
    D3dResult EnumAdapterModes(uint32_t adapter, D3dFormat format, uint32_t mode, D3dDisplayMode* out) override {
        if (adapter != 0 || format != D3dFmtX8R8G8B8 || mode >= modes.size() || !out) return D3dErrInvalidCall;
        *out = modes[mode];
        return D3dOk;
    }
    D3dResult GetAdapterDisplayMode(uint32_t adapter, D3dDisplayMode* mode) override {
        if (adapter != 0 || !mode) return D3dErrInvalidCall;
        *mode = desktop;
        return D3dOk;
    }
    D3dResult CheckDeviceFormat(uint32_t adapter, D3dDevType type, D3dFormat, uint32_t usage, D3dResourceType rtype,
                                D3dFormat format) override {
        if (adapter != 0) return D3dErrInvalidCall;
        if (type != D3dDevTypeHal) return D3dErrNotAvailable;
        // A depth-stencil request is decided by the depth table alone; the resource type is not
        // looked at on this path.
        if (usage & D3dUsageDepthStencil) return GlDepthFormat(format) ? D3dOk : D3dErrNotAvailable;
        const GlFormat* gl = GlFormatOf(format);
        if (!gl || (rtype != D3dRtypeTexture && rtype != D3dRtypeCubeTexture && rtype != D3dRtypeSurface))
            return D3dErrNotAvailable;
        if ((usage & D3dUsageRenderTarget) && !gl->renderTarget) return D3dErrNotAvailable;
        return D3dOk;
    }
    D3dResult CheckDepthStencilMatch(uint32_t adapter, D3dDevType type, D3dFormat, D3dFormat target,
                                     D3dFormat depth) override {
        if (adapter != 0) return D3dErrInvalidCall;
        const GlFormat* gl = GlFormatOf(target);
        // A colour target and a depth format match whenever each is usable by itself; no pairing
        // is ruled out.
        return type == D3dDevTypeHal && gl && gl->renderTarget && GlDepthFormat(depth) ? D3dOk : D3dErrNotAvailable;
    }
    D3dResult CheckDeviceMultiSampleType(uint32_t adapter, D3dDevType, D3dFormat, bool, D3dMultiSample samples,
                                         uint32_t* quality) override {
        if (adapter != 0) return D3dErrInvalidCall;
        // The quality count is written on the refusing path too, as 0, so a caller reading it
        // without checking the result sees no levels.
        if (quality) *quality = samples == D3dMultiSampleNone ? 1 : 0;
        return samples == D3dMultiSampleNone ? D3dOk : D3dErrNotAvailable;
    }
    D3dResult CreateDevice(uint32_t adapter, D3dDevType type, void* focus, uint32_t behaviour,
                           D3dPresentParams* params, CD3d9Device** out) override {
        if (!out) return D3dErrInvalidCall;
        CGlDevice* device = nullptr;
        D3dResult r = Make(adapter, type, focus, params, false, &device);
        // The caller's pointer is written on success only; after a failure it keeps its former
        // value.
        if (r == D3dOk && out) *out = device;
        return r;
    }
    D3dResult CreateDevice8(uint32_t adapter, D3dDevType type, void* focus, uint32_t, D3dPresentParams* params,
                            CD3d8Device** out) override {
        if (!out) return D3dErrInvalidCall;
        CGlDevice* device = nullptr;
        D3dResult r = Make(adapter, type, focus, params, true, &device);
        if (r == D3dOk && out) *out = device;
        return r;
    }
    D3dResult Make(uint32_t adapter, D3dDevType type, void* focus, D3dPresentParams* params, bool d3d8,
                   CGlDevice** out) {
        if (adapter != 0 || !params || !out) return D3dErrInvalidCall;
        if (type != D3dDevTypeHal) return D3dErrNotAvailable;
        if (params->multiSampleType != D3dMultiSampleNone) return D3dErrInvalidCall;
        // The device window wins over the focus window. With neither, the device gets a null
        // window and the context stays on the object's hidden one.
        SDL_Window* shown = static_cast<SDL_Window*>(params->deviceWindow ? params->deviceWindow : focus);
        // GL can draw only to a window created with SDL_WINDOW_OPENGL, so a plain SDL window is
        // refused before the context is touched.
        if (shown && !(SDL_GetWindowFlags(shown) & SDL_WINDOW_OPENGL)) return D3dErrInvalidCall;
        // This has to come before the device is constructed and Init runs, since GL calls act on
        // whichever context is current on the thread.
        if (SDL_GL_MakeCurrent(shown ? shown : window, context) != 0) return D3dErrNotAvailable;
        auto* device = new CGlDevice(this, shown, d3d8);
        // Whatever made Init fail, the caller sees out of video memory; the half-built device is
        // released and the output stays unwritten.
        if (!device->Init(*params)) {
            device->Release();
            return D3dErrOutOfVideoMemory;
        }
        *out = device;
        return D3dOk;
    }

    uint32_t GetAdapterVideoMemory(uint32_t adapter) override { return adapter == 0 ? videoMemory : 0; }

    bool video = false;
    SDL_Window* window = nullptr;  // hidden; keeps the context when no device window is given
    // One context for the object's whole life, shared by the devices it creates.
    SDL_GLContext context = nullptr;
    D3dAdapterIdentifier identifier{};
    D3dCaps caps{};
    D3dDisplayMode desktop{};
    // Not empty once Start has succeeded, because a fixed list stands in when the display reports
    // nothing usable.
    std::vector<D3dDisplayMode> modes;
    uint32_t videoMemory = 0;
};

namespace {

bool HasExtension(const char* name) {
    // A core profile no longer answers glGetString(GL_EXTENSIONS), so the names are read one at a
    // time by index. Needs a current context.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (!strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))), name))
            return true;
    return false;
}

// Returns false so that Start can log the reason and leave in one statement.
bool Refuse(const char* why) {
    LogPrintfA(2, "Graphics: OpenGL layer unavailable (%s)\n", why);
    return false;
}

}  // namespace

bool CGlObject::Start(const D3dGlSettings& settings) {
    // llvmpipe's worker threads: two unless the user chose.
    setenv("LP_NUM_THREADS", "2", 0);
    // The hint is read when the video subsystem starts, so it must be set first. Override priority
    // lets the setting beat an environment variable; null leaves the choice to SDL.
    if (settings.videoDriver) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, settings.videoDriver, SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Refuse(SDL_GetError());
    video = true;
    // Attributes apply to windows and contexts created afterwards, so they all precede
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return Refuse(SDL_GetError());
    // SDL also makes the new context current, which the version and extension queries below depend
    // on.
    context = SDL_GL_CreateContext(window);
    if (!context) return Refuse(SDL_GetError());
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // The version is folded into one number: 3.2 gives 32 and is refused, 4.1 gives 41 and passes.
    if (major * 10 + minor < 33) return Refuse("OpenGL 3.3 core");
    // Clip control became core in OpenGL 4.5, so the extension is asked for only below that.
    if (major * 10 + minor < 45 && !HasExtension("GL_ARB_clip_control")) return Refuse("ARB_clip_control");
    if (!HasExtension("GL_EXT_texture_compression_s3tc")) return Refuse("EXT_texture_compression_s3tc");
    // Stays 1 without the extension; the caps then report a maximum of 1 and leave out the
    // anisotropic filter bit.
    float anisotropy = 1;
    if (HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);

    snprintf(identifier.description, sizeof identifier.description, "OpenGL %s",
             reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    snprintf(identifier.driver, sizeof identifier.driver, "%s",
             reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    caps.deviceType = D3dDevTypeHal;
    caps.devCaps = D3dDevCapsHwRasterization | D3dDevCapsHwTransformAndLight;
    caps.textureCaps = D3dPtexCapsMipCubeMap;
    caps.textureFilterCaps = D3dPtfMinFPoint | D3dPtfMinFLinear | D3dPtfMipFPoint | D3dPtfMipFLinear |
                             D3dPtfMagFPoint | D3dPtfMagFLinear | (anisotropy > 1 ? D3dPtfMinFAnisotropic : 0);
    caps.cubeTextureFilterCaps = caps.textureFilterCaps;
    caps.maxAnisotropy = static_cast<uint32_t>(anisotropy);
    caps.maxTextureBlendStages = D3dStages;
    caps.maxSimultaneousTextures = D3dStages;
    caps.maxUserClipPlanes = 0;
    caps.vertexShaderVersion = D3dShaderVersion(1, 1, false);
    caps.maxVertexShaderConst = 256;
    caps.pixelShaderVersion = D3dShaderVersion(2, 0, true);
    // Megabytes to bytes: a setting of 64 becomes 67108864.
    videoMemory = settings.videoMemoryMb << 20;

    SDL_DisplayMode mode;
    // Stands when SDL cannot report a desktop mode or reports one with an empty size.
    desktop = {1024, 768, 60, D3dFmtX8R8G8B8};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
        desktop = {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                   static_cast<uint32_t>(mode.refresh_rate), D3dFmtX8R8G8B8};
    const char* driver = SDL_GetCurrentVideoDriver();
    int count = SDL_GetNumDisplayModes(0);
    // The offscreen and dummy drivers have no real display, so their modes are ignored and the
    // fixed list below is used.
    if (driver && strcmp(driver, "offscreen") && strcmp(driver, "dummy") && count > 0) {
        // Modes under 24 bits per pixel are dropped, and the rest are all listed as X8R8G8B8, the
        // one format the enumeration accepts.
        for (int i = 0; i < count; ++i)
            if (SDL_GetDisplayMode(0, i, &mode) == 0 && SDL_BITSPERPIXEL(mode.format) >= 24)
                modes.push_back({static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                                 static_cast<uint32_t>(mode.refresh_rate), D3dFmtX8R8G8B8});
    }
    // Also reached when a real display had modes but each was rejected.
    if (modes.empty()) {
        // Without a display: a fixed list of common sizes.
        static const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
        for (const auto& s : sizes) modes.push_back({s[0], s[1], 60, D3dFmtX8R8G8B8});
    }
    return true;
}

CD3d8* D3dGlCreate8(const D3dGlSettings* settings) {
    D3dGlSettings defaults;
    auto* object = new CGlObject;
    // Null settings select the defaults of D3dGlSettings.
    if (!object->Start(settings ? *settings : defaults)) {
        object->Release();
        return nullptr;
    }
    return object;
}

// The Direct3D 8 object also serves as the Direct3D 9 one, so both entry points share one startup
// path.
CD3d9* D3dGlCreate9(const D3dGlSettings* settings) { return D3dGlCreate8(settings); }

// The device's access to its object.
void GlObjectAddRef(CGlObject* object) { object->AddRef(); }
void GlObjectRelease(CGlObject* object) { object->Release(); }
// The hidden window, not the one a device presents to.
SDL_Window* GlObjectWindow(CGlObject* object) { return object->window; }
const D3dDisplayMode& GlObjectDesktop(CGlObject* object) { return object->desktop; }
