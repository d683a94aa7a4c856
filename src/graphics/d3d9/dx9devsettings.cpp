// The device's life: creation and teardown of the record's device half, settings
// from the engine's values, the window's style and rectangle, device creation and
// reset, and the gamma ramp.
#include <algorithm>
#include <cstdio>

#include "base/core/edassert.h"
#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9fvf.h"
#include "graphics/d3d9/dx9later.h"
#include "platform/input/osinput.h"

namespace {

// Posted to the device window after a successful reset; a first creation does not send it.
constexpr uint32_t kMsgDeviceReset = 0x8001;
// Dirty bits that make Dx9ApplySettings create or reset the device, unless the variant supplies
// its own mask. 0x400 and 0x1000 are outside it, so on their own they take cheaper paths.
constexpr uint32_t kRecreateGroup = 0x2B8D;
// Sample counts looked up with the multisample level minus one: level 1 gives 2 samples, level 4
// gives 8.
constexpr uint32_t kSamplesOfLevel[4] = {2, 3, 4, 8};

// Set while Dx9ApplySettings or Dx9DevDestroy runs, and shared by all devices. Both assert that it
// is clear on entry, so every way out after setting it has to clear it again.
bool g_inProgress = false;

// Tells a value that is unset apart from one that is zero, which Dx9GetValue cannot do. Without
// the callback it reports false and leaves the output untouched.
bool HasValue(const Dx9Device* dev, uint32_t index, uint32_t* value) {
    auto get = Dx9Callbacks().DdiGetValue;
    return get && get(dev->index, index, value);
}

// A parent window takes precedence over the bank. A hidden device without a parent matches no
// branch and keeps the style it has.
void ApplyStyle(Dx9Device* dev) {
    const bool parent = Dx9Callbacks().DdiGetParentWindow && Dx9Callbacks().DdiGetParentWindow(dev->index);
    if (parent)
        Dx9WndSetStyle(dev, true, false, false, false);
    else if (dev->bank == Dx9BankFull)
        Dx9WndSetStyle(dev, false, true, false, true);
    else if (dev->bank == Dx9BankWindowed)
        Dx9WndSetStyle(dev, false, false, Dx9GetValue(dev, 16, 0) == 0, false);
}

// Stores the rectangle in dev->client, where Dx9CreateOrReset takes the back buffer size from, and
// writes it to the engine's values, where MoveWindow reads it. It therefore has to run before
// both.
void ComputeRect(Dx9Device* dev) {
    Dx9RectInputs in{};
    in.bank = dev->bank;
    in.parent = Dx9Callbacks().DdiGetParentWindow && Dx9Callbacks().DdiGetParentWindow(dev->index);
    in.noFrame = Dx9GetValue(dev, 16, 0) != 0;
    in.mode = dev->adapterMode;
    Dx9WndClientRect(dev, &in.current);
    in.workArea = dev->workArea;
    for (int i = 0; i < 4; ++i) in.borders[i] = dev->borders[i];
    uint32_t v;
    // The has flags record whether the engine set a value at all; a position of 0 that was set
    // differs from one that was not, and Dx9WindowRect overrides only with values that were set.
    if ((in.hasX = HasValue(dev, 6, &v))) in.x = static_cast<int32_t>(v);
    if ((in.hasY = HasValue(dev, 7, &v))) in.y = static_cast<int32_t>(v);
    if ((in.hasWidth = HasValue(dev, 10, &v))) in.width = static_cast<int32_t>(v);
    if ((in.hasHeight = HasValue(dev, 11, &v))) in.height = static_cast<int32_t>(v);
    dev->client = Dx9WindowRect(in);
    Dx9SetValue(dev, dev->bank, 6, static_cast<uint32_t>(dev->client.x));
    Dx9SetValue(dev, dev->bank, 7, static_cast<uint32_t>(dev->client.y));
    Dx9SetValue(dev, dev->bank, 10, static_cast<uint32_t>(dev->client.width));
    Dx9SetValue(dev, dev->bank, 11, static_cast<uint32_t>(dev->client.height));
}

// Reads the engine's values instead of dev->client because Dx9ApplySettings may have replaced
// width and height with the real back buffer size since ComputeRect ran.
void MoveWindow(Dx9Device* dev) {
    if (dev->bank == Dx9BankHidden) return;
    Dx9Rect r = {static_cast<int32_t>(Dx9GetValue(dev, 6, 0)), static_cast<int32_t>(Dx9GetValue(dev, 7, 0)),
                 static_cast<int32_t>(Dx9GetValue(dev, 10, 0)), static_cast<int32_t>(Dx9GetValue(dev, 11, 0))};
    if (dev->bank == Dx9BankFull) ED_ASSERT(r.x == 0 && r.y == 0);
    Dx9WndMove(dev, r.x, r.y, r.width, r.height);
}

// Writes to all three banks, so the adapter's facts read the same whichever bank is selected
// later.
void ReportValues(Dx9Device* dev) {
    for (uint32_t bank = 0; bank < 3; ++bank) {
        Dx9SetValue(dev, bank, 24, dev->adapter.videoMemory);
        Dx9SetValue(dev, bank, 20, dev->adapter.value20);
        Dx9SetValue(dev, bank, 21, dev->adapter.value21);
        Dx9SetValue(dev, bank, 17, dev->adapter.pciDevice);
        Dx9SetValue(dev, bank, 18, dev->adapter.pciVendor);
    }
}

// Each attempt works on its own copy because Direct3D may write into the parameters it is given,
// and a failed try must not alter the next. A variant's createDevice has to set dev->device
// itself, since that path returns before the assignment below.
bool TryCreate(Dx9Device* dev, CD3d9* d3d, D3dPresentParams* params, uint32_t behaviour) {
    CD3d9Device* device = nullptr;
    D3dPresentParams copy = *params;
    if (dev->variant) return dev->variant->createDevice(dev, d3d, behaviour, &copy);
    if (D3dFailed(d3d->CreateDevice(dev->adapter.adapter, static_cast<D3dDevType>(dev->adapter.deviceType),
                                    Dx9WndHandle(dev), behaviour, &copy, &device)))
        return false;
    dev->device = device;
    return true;
}

}  // namespace

bool Dx9SettingsInProgress() { return g_inProgress; }

uint32_t Dx9GetValue(const Dx9Device* dev, uint32_t index, uint32_t fallback) {
    uint32_t v = 0;
    return HasValue(dev, index, &v) ? v : fallback;
}

void Dx9SetValue(const Dx9Device* dev, uint32_t bank, uint32_t index, uint32_t value) {
    if (auto set = Dx9Callbacks().DdiSetValue) set(dev->index, bank, index, value, 0);
}

// Builds the rectangle in layers: a starting size for the bank, then the engine's set values, then
// the frameless or work area rule. A bank that is neither full nor windowed starts from 256 by 256
// at the origin.
Dx9Rect Dx9WindowRect(const Dx9RectInputs& in) {
    Dx9Rect r = {0, 0, 256, 256};
    if (in.bank == Dx9BankFull) {
        r.width = static_cast<int32_t>(in.mode.width);
        r.height = static_cast<int32_t>(in.mode.height);
    } else if (in.bank == Dx9BankWindowed) {
        r = in.current;
        if (in.hasX) r.x = in.x;
        if (in.hasY) r.y = in.y;
    }
    // Width and height override in the full-screen bank too, so a set resolution beats the adapter
    // mode. Position is taken from the engine in the windowed bank alone.
    if (in.hasWidth) r.width = in.width;
    if (in.hasHeight) r.height = in.height;
    // A frameless window covers the whole adapter mode and discards every size and position worked
    // out above.
    if (in.bank == Dx9BankWindowed && in.noFrame) {
        r = {0, 0, static_cast<int32_t>(in.mode.width), static_cast<int32_t>(in.mode.height)};
    } else if (in.bank != Dx9BankFull) {
        int32_t b[4] = {};
        if (!in.parent) std::copy(in.borders, in.borders + 4, b);
        // Position gets a lower bound and size an upper one. With a work area of 1920 by 1040 at
        // the origin and borders 8, 30, 8, 8, a 1920 by 1080 request at 0, 0 becomes 1904 by 1002
        // at 8, 30. A window with a parent is treated as having no borders.
        r.x = std::max(r.x, in.workArea.x + b[0]);
        r.y = std::max(r.y, in.workArea.y + b[1]);
        r.width = std::min(r.width, in.workArea.width - b[0] - b[2]);
        r.height = std::min(r.height, in.workArea.height - b[1] - b[3]);
    }
    return r;
}

// Does nothing without a device or when the adapter lacks GrCapGamma, so callers need not test for
// either.
void Dx9SetGamma(Dx9Device* dev) {
    if (!dev->device || !(dev->adapter.caps & GrCapGamma)) return;
    uint32_t value = 0;
    ED_ASSERT(HasValue(dev, 4, &value));
    D3dGammaRamp current, ramp;
    dev->device->GetGammaRamp(&current);
    Dx9GammaRamp(value, current, &ramp);
    dev->device->SetGammaRamp(&ramp);
}

// Resets the device if there is one and creates it otherwise, with the same parameters for both.
// dev->bank, dev->adapterMode and dev->client must be up to date beforehand. If no depth format is
// accepted, the device is marked lost and the result is false.
bool Dx9CreateOrReset(Dx9Device* dev) {
    CD3d9* d3d = Dx9GetDirect3D();
    if (!d3d) return false;
    // Direct3D 9 refuses a Reset while default-pool resources or additional surfaces are still
    // held, so they are let go before either path.
    Dx9WndSetCursor(dev, nullptr);
    Dx9DestroyVertexFormats(dev);
    Dx9Later(dev).releaseDefaultPool(dev);
    Dx9ReleaseSurface(&dev->privateDepth);
    dev->privateDepthWidth = dev->privateDepthHeight = 0;

    // The hidden bank counts as windowed here.
    const bool windowed = dev->bank != Dx9BankFull;
    D3dPresentParams params{};
    if (windowed) {
        params.backBufferFormat = dev->adapterMode.format;
    } else {
        // Depth snaps to 16 or 32: a value of 24 becomes 32 and 8 becomes 16. If unset, it follows
        // the current adapter mode. The choice is written back so the engine sees what is really
        // used.
        const uint32_t bits = Dx9GetValue(dev, 0, Dx9Is32Bit(dev->adapterMode.format) ? 32 : 16) > 16 ? 32 : 16;
        Dx9SetValue(dev, dev->bank, 0, bits);
        params.backBufferFormat = bits == 32 ? D3dFmtX8R8G8B8 : D3dFmtR5G6B5;
        params.fullScreenRefreshRate = Dx9GetValue(dev, 8, 0);
    }
    const DxDevVariant* variant = dev->variant;
    uint32_t vsync;
    // Three cases: an unset value leaves the interval to Direct3D, zero presents at once, and
    // anything else waits for one refresh.
    params.presentationInterval = !HasValue(dev, 15, &vsync) ? D3dPresentIntervalDefault
                                  : vsync == 0               ? D3dPresentIntervalImmediate
                                                             : D3dPresentIntervalOne;
    if (variant && variant->vsyncFullScreenOnly && windowed) params.presentationInterval = D3dPresentIntervalDefault;
    D3dMultiSample ms = D3dMultiSampleNone;
    uint32_t quality = 0;
    const uint32_t level = Dx9GetValue(dev, 5, 0);
    // The range test also guards the table lookups; level 0 or 5 means no multisampling. The two
    // tables are indexed differently: level 3 reads qualityTable[3], but kSamplesOfLevel[2], which
    // is 4 samples.
    if (!(dev->adapter.compat & DxCompatNoMultisample) && level >= 1 && level <= 4) {
        if (dev->adapter.qualityLevels && !(variant && variant->plainMultisample)) {
            ms = D3dMultiSampleNonMaskable;
            quality = dev->adapter.qualityTable[level];
        } else {
            ms = static_cast<D3dMultiSample>(kSamplesOfLevel[level - 1]);
        }
    }
    // Later systems have no lockable back buffer or dialog-box mode to offer.
    const uint32_t os = Dx9OsVersion();
    // A set top bit counts as older whatever the rest says; otherwise a low byte of 5 is older and
    // 6 is not. On later systems value2 is 0, which turns off both the lockable flag and the
    // dialog-box mode below.
    const bool older = (os & 0x80000000u) || (os & 0xFF) <= 5;
    const uint32_t value2 = older && !(variant && variant->noValue2) ? Dx9GetValue(dev, 2, 0) : 0;
    // At least 1, because a zero size would make windowed Direct3D take the size from the window,
    // and is not valid in full screen.
    params.backBufferWidth = static_cast<uint32_t>(std::max(dev->client.width, 1));
    params.backBufferHeight = static_cast<uint32_t>(std::max(dev->client.height, 1));
    params.backBufferCount = 1;
    params.multiSampleType = ms;
    params.multiSampleQuality = quality;
    // Direct3D 9 accepts multisampling with the discard swap effect alone.
    params.swapEffect = D3dSwapEffectDiscard;
    params.deviceWindow = Dx9WndHandle(dev);
    params.windowed = windowed;
    if (windowed) params.fullScreenRefreshRate = 0;
    params.enableAutoDepthStencil = 1;
    params.flags = value2 ? D3dPresentFlagLockableBackBuffer : 0;

    // Tried in order, so a stencil buffer is preferred and D16 is the fallback. Adapters flagged
    // DxCompatWindowedD16 skip the first entry when windowed.
    const D3dFormat both[2] = {D3dFmtD24S8, D3dFmtD16};
    const bool d16Only = windowed && (dev->adapter.compat & DxCompatWindowedD16);
    const D3dFormat* formats = d16Only ? both + 1 : both;
    const uint32_t formatCount = d16Only ? 1 : 2;
    const bool reset = dev->device != nullptr;
    D3dFormat used = D3dFmtUnknown;
    if (reset) {
        // These references to the old swap chain and its surfaces would also make Reset fail.
        Dx9ReleaseSurface(&dev->backBuffer);
        Dx9ReleaseSurface(&dev->depthSurface);
        Dx9ReleaseSurface(&dev->capture);
        for (uint32_t i = 0; i < formatCount && used == D3dFmtUnknown; ++i) {
            dev->device->TestCooperativeLevel();
            // A fresh copy per format, since Reset may modify the structure.
            D3dPresentParams p = params;
            p.autoDepthStencilFormat = formats[i];
            if (!D3dFailed(dev->device->Reset(&p))) used = formats[i];
        }
    } else {
        // Software processing is chosen by the compatibility flag or by missing GrCapVs11; a
        // variant with softwareByCompatOnly ignores the second reason.
        bool software = (dev->adapter.compat & DxCompatSoftwareVertices) ||
                        (!(variant && variant->softwareByCompatOnly) && !(dev->adapter.caps & GrCapVs11));
        const uint32_t processing = software ? D3dCreateSoftwareVertexProcessing : D3dCreateHardwareVertexProcessing;
        for (uint32_t i = 0; i < formatCount && used == D3dFmtUnknown; ++i) {
            D3dPresentParams p = params;
            p.autoDepthStencilFormat = formats[i];
            bool made = false;
            // A HAL adapter gets up to three tries per format: pure, plain, then software
            // vertices, so six at most over both formats. Other device types go straight to the
            // software try.
            if (dev->adapter.deviceType == D3dDevTypeHal)
                made = TryCreate(dev, d3d, &p, processing | D3dCreatePureDevice) || TryCreate(dev, d3d, &p, processing);
            if (!made && TryCreate(dev, d3d, &p, D3dCreateSoftwareVertexProcessing)) {
                made = true;
                software = true;
            }
            if (made) used = formats[i];
        }
        dev->softwareVertices = software;
        if (used != D3dFmtUnknown) {
            // Reported on creation alone; a reset keeps the same adapter.
            ReportValues(dev);
            Dx9DescribeDevice(dev->adapter);
        }
    }
    if (used == D3dFmtUnknown) {
        dev->lost = true;
        return false;
    }
    dev->lost = false;
    dev->stencil = used == D3dFmtD24S8;
    // Dialog-box mode needs the lockable back buffer requested above, so both depend on value2.
    if (!windowed) dev->device->SetDialogBoxMode(value2 != 0);
    Dx9Check(dev->device->GetDisplayMode(&dev->deviceMode));
    dev->multiSample = ms;
    dev->multiSampleQuality = quality;
    dev->depthFormat = used;
    // A new or reset device starts with default render states, so those the renderer counts on are
    // sent again. Dithering is on just for 16-bit back buffers.
    dev->device->SetRenderState(D3dRsNormalizeNormals, (dev->adapter.caps & GrCapHardwareTnl) ? 1 : 0);
    dev->device->SetRenderState(D3dRsDitherEnable, Dx9Is32Bit(params.backBufferFormat) ? 0 : 1);
    dev->device->SetRenderState(D3dRsLocalViewer, 0);
    D3dMaterial material{};
    for (int i = 0; i < 4; ++i) material.diffuse[i] = material.ambient[i] = 1;
    dev->device->SetMaterial(&material);
    Dx9Later(dev).restoreDevice(dev);
    Dx9Later(dev).resendShaderStates(dev);
    if (variant && variant->restored) variant->restored(dev);
    Dx9SetGamma(dev);
    Dx9SetValue(dev, dev->bank, 19, Dx9ReportedCaps(dev));
    if (reset) {
        OsInputPostMessage(dev->window, kMsgDeviceReset, 0, 0);
        if (Dx9Callbacks().DdiDeviceRestored) Dx9Callbacks().DdiDeviceRestored(dev->index);
    }
    return true;
}

// Applies the changes named by the dirty bits: bank first, then device and window, then the states
// that need a live device. Returns true at once if there is no window, and false only when the
// device could not be created or reset.
bool Dx9ApplySettings(Dx9Device* dev, uint32_t dirty) {
    if (!dev->window) return true;
    const DxDevVariant* variant = dev->variant;
    // Ignored bits are removed first, so no test further down can see them.
    if (variant) dirty &= ~variant->ignoredBits;
    const uint32_t recreateGroup = variant ? variant->recreateGroup : kRecreateGroup;
    Dx9EndScene(dev);
    ED_ASSERT(!g_inProgress);
    g_inProgress = true;
    // Tests the bank left by the previous call; the new one is fetched below.
    if (dev->bank == Dx9BankWindowed) Dx9WndReadDisplay(dev);
    const DdiCallbacks& cb = Dx9Callbacks();
    uint32_t bank = Dx9BankWindowed;
    if (cb.DdiGetBank) cb.DdiGetBank(dev->index, &bank);
    // An adapter that cannot run in a window is forced to full screen, and the engine is told so
    // that its selected bank agrees.
    if (bank == Dx9BankWindowed && (dev->adapter.compat & DxCompatNoWindowed)) {
        bank = Dx9BankFull;
        if (cb.DdiSelectBank) cb.DdiSelectBank(dev->index, bank, 0);
    }
    Dx9WndSetBank(dev, bank);
    if (dirty & 0x1000) Dx9Later(dev).destroyShaders(dev);
    if ((dirty & 0x10000) && cb.DdiGetTitle) Dx9WndSetTitle(dev, cb.DdiGetTitle(dev->index));
    if (dirty & 0x10) {
        const uint32_t cap = Dx9GetValue(dev, 3, 0);
        // Integer milliseconds: a cap of 60 gives 16. Zero means no minimum, and caps above 1000
        // also round down to it.
        dev->minFrameMs = cap ? 1000 / cap : 0;
    }
    // While minimised the recreate group is passed over, but bit 0x400 can still move the window
    // below.
    if ((dirty & recreateGroup) && !dev->minimised) {
        ApplyStyle(dev);
        ComputeRect(dev);
        const bool made = Dx9CreateOrReset(dev);
        // Cleared first so that a failed call leaves no stale description. On success the real
        // size goes back to the engine, and MoveWindow then fits the window to it.
        dev->backBufferDesc = {};
        CD3d9Surface* back = nullptr;
        if (dev->device && !dev->lost && !D3dFailed(dev->device->GetBackBuffer(&back))) {
            back->GetDesc(&dev->backBufferDesc);
            // GetBackBuffer adds a reference, and one left over would make the next Reset fail.
            back->Release();
            Dx9SetValue(dev, dev->bank, 10, dev->backBufferDesc.width);
            Dx9SetValue(dev, dev->bank, 11, dev->backBufferDesc.height);
        }
        if (!made) {
            ED_ASSERT(dev->lost);
            // Must be cleared on this early return as well, or the next call would fail its
            // assertion.
            g_inProgress = false;
            return false;
        }
        MoveWindow(dev);
        Dx9WndShow(dev, dev->bank != Dx9BankHidden);
    } else if (dirty & 0x400) {
        ComputeRect(dev);
        MoveWindow(dev);
        if (dirty & 0x1000) Dx9Later(dev).resendShaderStates(dev);
    }
    if (dev->device && !dev->lost) {
        // Bits 0x2000 and 0x80 are in all four masks and in kRecreateGroup, so changes that
        // rebuild the device also redo these. The remaining bit of a mask triggers its step alone:
        // 0x2 for clip planes, 0x20 for gamma, 0x40000 for the viewport.
        if (dirty & 0x2082) Dx9ApplyClipPlanesNow(dev);
        if (dirty & 0x2080) Dx9BuildCursorNow(dev);
        if (dirty & 0x20A0) Dx9SetGamma(dev);
        if (dirty & 0x42080) Dx9ApplyViewportNow(dev);
        if (variant && (dirty & variant->ownGroup)) variant->applyOwnGroup(dev);
    }
    if (dirty & 0x24000) {
        // Needs both the setting and the adapter's support. The shaders are dropped and their
        // states sent again whenever this choice is re-read.
        dev->trilinear = Dx9GetValue(dev, 14, 0) != 0 && (dev->adapter.caps & GrCapLinearMip);
        Dx9Later(dev).destroyShaders(dev);
        Dx9Later(dev).resendShaderStates(dev);
    }
    // A new shader quality dropped the shaders with their cache; unless the device was
    // recreated or moved above, nothing has made the cache again, and every draw needs it.
    if ((dirty & 0x1000) && !dev->shaderCache && dev->device && !dev->lost) Dx9Later(dev).resendShaderStates(dev);
    if (dirty & 0x1000) dev->shaderQuality = Dx9GetValue(dev, 9, 3);
    if (dirty & 0x8000) Dx9Later(dev).setMipSkip(dev, Dx9GetValue(dev, 13, 0));
    g_inProgress = false;
    return true;
}

// Prepares the record and its window but makes no Direct3D device; that happens when
// Dx9ApplySettings first runs with a bit of the recreate group.
uint32_t Dx9DevCreate(Dx9Device* dev, uint32_t adapterIndex) {
    // Set ahead of the early returns because Dx9DevDestroy asserts that a record without a window
    // is in the hidden bank.
    dev->bank = Dx9BankHidden;
    if (!Dx9Bind()) return DdiUnavailable;
    const DxAdapterInfo* entry = Dx9Adapter(adapterIndex);
    if (!entry) return DdiNoDevice;
    dev->adapter = *entry;
    if (!Dx9WndCreate(dev)) return DdiNoDevice;
    dev->clipMatrixId = -1;
    dev->cursorTexture = -1;
    dev->renderTarget = -1;
    dev->viewport[0] = dev->viewport[1] = 0;
    dev->viewport[2] = dev->viewport[3] = 1;
    dev->frame = 1;
    Dx9WndSetBank(dev, Dx9BankWindowed);
    // Three constants per matrix once 53 are set aside: 256 constants give 67 matrices, 96 give
    // 14. A variant states its own count.
    if (dev->adapter.caps & GrCapVs11)
        dev->skinningMatrices =
            dev->variant ? dev->variant->skinningMatrices : (dev->adapter.shaderConstants - 53) / 3;
    return DdiOk;
}

// Also accepts a record whose creation stopped halfway, with no device or no window. Everything
// made from the device is released before the device, and the window goes last because the device
// presents to it.
uint32_t Dx9DevDestroy(Dx9Device* dev) {
    ED_ASSERT(!g_inProgress);
    g_inProgress = true;
    Dx9EndScene(dev);
    Dx9WndSetCursor(dev, nullptr);
    Dx9DestroyVertexFormats(dev);
    Dx9Later(dev).releaseDefaultPool(dev);
    // Shaders go while their device is still there.
    Dx9Later(dev).destroyShaders(dev);
    Dx9ReleaseSurface(&dev->backBuffer);
    Dx9ReleaseSurface(&dev->depthSurface);
    Dx9ReleaseSurface(&dev->privateDepth);
    Dx9ReleaseSurface(&dev->capture);
    if (dev->device) dev->device->Release();
    dev->device = nullptr;
    // Noted before Dx9WndDestroy, after which the window handle is zero in either case.
    const bool hadWindow = dev->window != 0;
    Dx9WndDestroy(dev);
    ED_ASSERT(!dev->window);
    if (!hadWindow) ED_ASSERT(dev->bank == Dx9BankHidden);
    g_inProgress = false;
    // A record whose binding failed took a reference all the same.
    Dx9Unbind();
    return DdiOk;
}
