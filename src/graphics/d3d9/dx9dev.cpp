// The device's commands: scene bracket, clears, clip planes, cursor, fog and haze,
// present, captures, copies, render targets, viewport.
#include "graphics/d3d9/dx9dev.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9later.h"
#include "image/format/imgfmt.h"
#include "oslayer/d3d/d3d8.h"
#include "platform/input/imeinput.h"
#include "platform/input/osinput.h"

namespace {

constexpr uint32_t kMsgDriverError = 0x8000;
constexpr uint32_t kPerfUploaded = 16, kPerfWithFrameBuffer = 17;

// A steady clock, so that a change of the system time cannot upset the frame pacing in Present.
uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// An estimate for the performance counters: the listed 16-bit formats count 2 bytes a pixel, the
// rest 4, without pitch or multisampling. A 640 x 480 D16 surface gives 614400. A missing surface,
// or one that cannot be described, counts 0.
uint32_t SurfaceBytes(CD3d9Surface* surface) {
    if (!surface) return 0;
    D3dSurfaceDesc desc{};
    if (D3dFailed(surface->GetDesc(&desc))) return 0;
    const bool bits16 = desc.format == D3dFmtR5G6B5 || desc.format == D3dFmtD16 || desc.format == D3dFmtX1R5G5B5 ||
                        desc.format == D3dFmtA1R5G5B5 || desc.format == D3dFmtA4R4G4B4 || desc.format == D3dFmtX4R4G4B4;
    return desc.width * desc.height * (bits16 ? 2 : 4);
}

uint32_t Clear(Dx9Device* dev, const DdiClearCmd* cmd) {
    if (!dev->device) return DdiNoDevice;
    if (const uint32_t r = Dx9BeginScene(dev)) return r;
    uint32_t flags = 0;
    // The compatibility bit forces a colour clear on the back buffer only; a texture target is
    // cleared just as the command asks.
    if ((cmd->flags & 1) || (dev->renderTarget == -1 && (dev->adapter.compat & DxCompatAlwaysClearColour)))
        flags |= D3dClearTarget;
    if (cmd->flags & 2) flags |= D3dClearZBuffer;
    // Direct3D refuses a clear that names stencil when the depth buffer has none, so the bit is
    // dropped instead of failing the call.
    if ((cmd->flags & 4) && dev->stencil) flags |= D3dClearStencil;
    ED_ASSERT(!(dev->depthless && (flags & (D3dClearZBuffer | D3dClearStencil))));
    Dx9Check(dev->device->Clear(0, nullptr, flags, cmd->colour, 1.0f, 0));
    return DdiOk;
}

// Sends the stored planes untransformed and sets clipMatrixId to -1 to record that. The count and
// id are kept even where the adapter takes no clip planes. A failed plane does not stop the
// others; the failures are gathered into one result.
uint32_t ApplyClipPlanes(Dx9Device* dev) {
    const uint32_t n = dev->clipPlanes.Count() / 4;
    dev->clipPlanesApplied = n;
    dev->clipMatrixId = -1;
    if (dev->adapter.compat & DxCompatNoClipPlanes) return DdiOk;
    bool failed = false;
    for (uint32_t i = 0; i < n; ++i) failed |= D3dFailed(dev->device->SetClipPlane(i, &dev->clipPlanes[4 * i]));
    // One bit a plane from bit 0: three planes give 7, and none gives 0, which turns clipping off.
    failed |= D3dFailed(dev->device->SetRenderState(D3dRsClipPlaneEnable, (1u << n) - 1));
    return failed ? DdiFailed : DdiOk;
}

// The planes follow the command directly, four floats each, and replace the stored ones. They are
// kept in the record even when not applied or while the device is lost, so a later ApplyClipPlanes
// can send them.
uint32_t SetClipPlanes(Dx9Device* dev, const DdiSetClipPlanesCmd* cmd) {
    if (!dev->device) return DdiNoDevice;
    const float* planes = reinterpret_cast<const float*>(cmd + 1);
    dev->clipPlanes.Truncate(0);
    for (uint32_t i = 0; i < 4 * cmd->count; ++i) dev->clipPlanes.Add(planes[i]);
    if (cmd->apply && !dev->lost) ApplyClipPlanes(dev);
    return DdiOk;
}

// Takes the old cursor away first, so with no texture or no blit callback the window is left
// without one. The static buffers are shared by every device, which relies on the back end staying
// on one thread.
void BuildCursor(Dx9Device* dev) {
    Dx9WndSetCursor(dev, nullptr);
    if (dev->cursorTexture == -1 || !Dx9Callbacks().DdiTextureBlt) return;
    static uint32_t argb[32 * 32], colour[32 * 32], mask[32];
    // Pixels the blit leaves alone keep alpha 0 and so come out transparent in Dx9CursorImage.
    memset(argb, 0, sizeof argb);
    Dx9Callbacks().DdiTextureBlt(static_cast<uint32_t>(dev->cursorTexture), argb, ImgFormatArgb8888, 32 * 4, 0);
    Dx9CursorImage(argb, colour, mask);
    Dx9WndSetCursor(dev, colour);
}

uint32_t SetCursor(Dx9Device* dev, const DdiSetCursorCmd* cmd) {
    if (!(dev->adapter.caps & GrCapHardwareDevice)) return DdiFailed;
    dev->hotX = cmd->hotX;
    dev->hotY = cmd->hotY;
    dev->cursorTexture = cmd->textureId;
    BuildCursor(dev);
    return DdiOk;
}

// Capabilities can only be taken away here. Losing GrCapVs11 also takes GrCapVsInUse, since vertex
// shaders cannot stay in use without it. Value 19 is then written again so that the engine's copy
// agrees with the record.
uint32_t ClearCapFlags(Dx9Device* dev, const DdiClearCapFlagsCmd* cmd) {
    ED_ASSERT(cmd->flags & 0xC08000);
    uint32_t flags = cmd->flags;
    if (flags & GrCapVs11) flags |= GrCapVsInUse;
    dev->adapter.caps &= ~flags;
    Dx9SetValue(dev, dev->bank, 19, Dx9ReportedCaps(dev));
    return DdiOk;
}

uint32_t GetDescription(Dx9Device* dev, const DdiGetDescriptionCmd* cmd) {
    if (uint32_t* current = DdiPtrGet<uint32_t>(cmd->current)) *current = !(dev->adapter.compat & DxCompatOldDriver);
    char16_t* name = DdiPtrGet<char16_t>(cmd->name);
    if (name && cmd->nameCapacity) {
        uint32_t i = 0;
        // Stops one short of the capacity to leave room for the terminator, and after 32
        // characters at most, the length read from familyName. A capacity of 8 gives up to 7
        // characters and the zero.
        for (; i + 1 < cmd->nameCapacity && i < 32 && dev->adapter.familyName[i]; ++i) name[i] = dev->adapter.familyName[i];
        name[i] = 0;
    }
    return DdiOk;
}

uint32_t Ime(Dx9Device* dev, const DdiImeCmd* cmd) {
    if (!dev->window) return DdiOk;
    const auto a = static_cast<uint32_t>(cmd->a), b = static_cast<uint32_t>(cmd->b);
    switch (cmd->operation) {
        case 0: ImeDisable(dev->window); break;
        case 1: ImeEnable(dev->window); break;
        case 2: ImeCancelCandidates(a); break;
        case 3: ImeSelectCandidate(a, b); break;
        case 4:
            // The candidate is selected before the page is set, both with the same two arguments.
            ImeSelectCandidate(a, b);
            ImeSetCandidatePage(a, b);
            break;
        case 5: ImeCancelComposition(); break;
        case 6: ImeCompleteComposition(); break;
        default: ED_ASSERT(false);
    }
    return DdiOk;
}

// Ends a frame in a fixed order: close the scene, count memory, drop the surface references, draw
// the overlay, present, pace, then reset the per-frame counters. With skip set, only the present
// and its pacing are left out; the frame still ends.
uint32_t Present(Dx9Device* dev, const DdiPresentCmd* cmd) {
    if (!dev->device) return DdiNoDevice;
    if (!dev->window) return DdiOk;
    Dx9EndScene(dev);
    // The display-mode image plus the back, depth and private depth surfaces. It must be worked
    // out before the first two are released below, as a null surface counts 0.
    const uint32_t frameBuffer = dev->deviceMode.width * dev->deviceMode.height * (Dx9Is32Bit(dev->deviceMode.format) ? 4 : 2) +
                                 SurfaceBytes(dev->backBuffer) + SurfaceBytes(dev->depthSurface) +
                                 SurfaceBytes(dev->privateDepth);
    if (auto add = Dx9Callbacks().GrPerfAddCounter) {
        add(kPerfUploaded, dev->uploadedBytes);
        add(kPerfWithFrameBuffer, dev->uploadedBytes + frameBuffer);
    }
    // These references are held only within a frame; SetRenderTarget fetches them again when they
    // are null. A Direct3D 9 device cannot be reset while a reference to its back buffer is
    // outstanding.
    Dx9ReleaseSurface(&dev->backBuffer);
    Dx9ReleaseSurface(&dev->depthSurface);
    if (Dx9Later(dev).overlayShown(dev) && !dev->lost) Dx9Later(dev).drawOverlay(dev);
    if (!cmd->skip) {
        const D3dResult r = dev->device->Present();
        // Neither error is fatal here. The lost flag makes the next Dx9BeginScene try to restore
        // the device, and the driver error is reported further down.
        if (r == D3dErrDeviceLost)
            dev->lost = true;
        else if (r == D3dErrDriverInternalError)
            dev->driverErrorPending = true;
        // Holds the frame rate down: with minFrameMs 16 and 10 ms gone since the last present, it
        // sleeps 6. The time is read again after the sleep, so the next interval starts from
        // there.
        if (dev->minFrameMs) {
            const uint64_t since = NowMs() - dev->lastPresent;
            if (since < dev->minFrameMs) std::this_thread::sleep_for(std::chrono::milliseconds(dev->minFrameMs - since));
        }
        dev->lastPresent = NowMs();
    }
    Dx9Later(dev).endFrame(dev, frameBuffer);
    // The counter skips 0 when it wraps: after 0xFFFFFFFF comes 1.
    if (++dev->frame == 0) dev->frame = 1;
    dev->uploadedBytes = 0;
    OsInputEndFrame(dev->window);
    // The flag may have been set by an earlier command, such as SetRenderTarget or CopyToTexture,
    // and waits for the end of the frame. Clearing it first gives one message for each frame with
    // an error, however many calls failed.
    if (dev->driverErrorPending) {
        dev->driverErrorPending = false;
        OsInputPostMessage(dev->window, kMsgDriverError, 0, 0);
        if (Dx9Callbacks().DdiDebugHook) Dx9Callbacks().DdiDebugHook(dev->index);
    }
    return DdiOk;
}

// Formats with an unused top field share the id of their alpha twin, as the bit layout is the
// same; what those bits hold then means nothing. A back buffer in another format is a fatal error.
uint32_t CaptureFormat(D3dFormat f) {
    switch (f) {
        case D3dFmtR8G8B8: return ImgFormatRgb888;
        case D3dFmtA8R8G8B8:
        case D3dFmtX8R8G8B8: return ImgFormatArgb8888;
        case D3dFmtR5G6B5: return ImgFormatRgb565;
        case D3dFmtX1R5G5B5:
        case D3dFmtA1R5G5B5: return ImgFormatArgb1555;
        case D3dFmtA4R4G4B4:
        case D3dFmtX4R4G4B4: return ImgFormatArgb4444;
        default: ED_ASSERT(false);
    }
}

// Calls the command's conversion function exactly once. With no surface, or one that will not
// lock, it gets null bits and pitch 0, so it must accept both. The locked bits are valid only
// until UnlockRect, so the function has to finish with them before it returns.
void Convert(const DdiCaptureCmd* cmd, CD3d9Surface* surface, uint32_t format, uint32_t width, uint32_t height) {
    auto convert = DdiPtrGet<void>(cmd->convert);
    const auto fn = reinterpret_cast<DdiCaptureConvertFn>(convert);
    void* target = DdiPtrGet<void>(cmd->target);
    D3dLockedRect locked{};
    if (surface && !D3dFailed(surface->LockRect(&locked, nullptr, D3dLockReadOnly))) {
        fn(target, cmd->format, cmd->width, cmd->height, locked.bits, format, width, height,
           static_cast<uint32_t>(locked.pitch));
        Dx9Check(surface->UnlockRect());
        return;
    }
    fn(target, cmd->format, cmd->width, cmd->height, nullptr, format, width, height, 0);
}

// Captures the current target by one of two routes. A texture target is read through the surface
// that textureSurface hands over; the back buffer is copied into a system-memory surface and
// converted from there.
uint32_t Capture(Dx9Device* dev, const DdiCaptureCmd* cmd) {
    if (!dev->device) return DdiNoDevice;
    if (dev->lost) return DdiDeviceLost;
    Dx9EndScene(dev);
    // Drawn before the copy so that the overlay appears in the captured picture.
    if (Dx9Later(dev).overlayShown(dev)) Dx9Later(dev).drawOverlay(dev);
    if (dev->renderTarget != -1) {
        CD3d9Surface* surface = nullptr;
        uint32_t w = 0, h = 0, format = 0;
        if (const uint32_t r = Dx9Later(dev).textureSurface(dev, static_cast<uint32_t>(dev->renderTarget),
                                                         Dx9TargetRequired | Dx9TargetReadBack, &surface,
                                                         &w, &h, &format))
            return r;
        if (!w || !h) {
            if (surface) surface->Release();
            return DdiOk;
        }
        Convert(cmd, surface, format, w, h);
        if (surface) surface->Release();
        return DdiOk;
    }
    const D3dSurfaceDesc& bb = dev->backBufferDesc;
    if (!bb.width || !bb.height) return DdiOk;
    const uint32_t format = CaptureFormat(bb.format);
    // The system-memory surface is kept between captures and made again only when the back
    // buffer's size or format has changed, because GetRenderTargetData needs both to match
    // exactly.
    if (!dev->capture || dev->captureWidth != bb.width || dev->captureHeight != bb.height ||
        dev->captureFormat != bb.format) {
        Dx9ReleaseSurface(&dev->capture);
        const D3dResult r =
            Dx9Forms8(dev)
                ? static_cast<CD3d8Device*>(dev->device)->CreateImageSurface(bb.width, bb.height, bb.format, &dev->capture)
                : dev->device->CreateOffscreenPlainSurface(bb.width, bb.height, bb.format, D3dPoolSystemMem,
                                                           &dev->capture);
        if (r == D3dErrInvalidCall) LogPrintfA(2, "(%u, %u, %u)\n", bb.width, bb.height, bb.format);
        Dx9Check(r);
        dev->captureWidth = bb.width;
        dev->captureHeight = bb.height;
        dev->captureFormat = bb.format;
    }
    CD3d9Surface* back = nullptr;
    Dx9Check(dev->device->GetBackBuffer(&back));
    CD3d9Surface* source = back;
    CD3d9Surface* resolve = nullptr;
    // GetRenderTargetData cannot read a multisampled surface, so the back buffer is first resolved
    // into a plain one of the same size. If that surface cannot be made or filled, source stays
    // the back buffer itself.
    if (dev->multiSample != D3dMultiSampleNone && !Dx9Forms8(dev)) {
        D3dResult r = dev->device->CreateRenderTarget(bb.width, bb.height, bb.format, D3dMultiSampleNone, 0, false, &resolve);
        if (D3dFailed(r)) {
            // Managed textures have system-memory copies and can be evicted to make room for a
            // second try.
            dev->device->EvictManagedResources();
            r = dev->device->CreateRenderTarget(bb.width, bb.height, bb.format, D3dMultiSampleNone, 0, false, &resolve);
        }
        if (D3dFailed(r)) {
            LogPrintfA(2, "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
                       bb.width, bb.height, bb.format, static_cast<uint32_t>(r));
            resolve = nullptr;
        } else if (D3dFailed(r = dev->device->StretchRect(back, nullptr, resolve, nullptr, D3dTexfPoint))) {
            LogPrintfA(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", bb.width, bb.height, bb.format,
                       static_cast<uint32_t>(r));
            Dx9ReleaseSurface(&resolve);
        } else {
            source = resolve;
        }
    }
    uint32_t status = DdiOk;
    const D3dResult copy = Dx9CopyToSystem(dev, source, dev->capture);
    if (copy == D3dErrDeviceLost)
        status = DdiDeviceLost;
    else if (copy == D3dErrNotAvailable)
        status = DdiFailed;
    else if (D3dFailed(copy))
        status = DdiUnknownCode;
    Dx9ReleaseSurface(&resolve);
    back->Release();
    // The conversion runs whatever became of the copy; the returned status is what tells the
    // caller whether the picture is good.
    Convert(cmd, dev->capture, format, bb.width, bb.height);
    return status;
}

// Copies the back buffer into a texture of exactly its size. The result starts as DdiFailed and
// stays so when either surface is missing or the sizes differ. Both surfaces come with a
// reference, which is given back on the way out.
uint32_t CopyToTexture(Dx9Device* dev, const DdiCopyToTextureCmd* cmd) {
    if (dev->lost) return DdiDeviceLost;
    Dx9EndScene(dev);
    ED_ASSERT(dev->renderTarget == -1);
    CD3d9Surface* back = nullptr;
    CD3d9Surface* target = nullptr;
    uint32_t w = 0, h = 0, format = 0;
    dev->device->GetBackBuffer(&back);
    Dx9Later(dev).textureSurface(dev, cmd->textureId, Dx9TargetRequired, &target, &w, &h, &format);
    uint32_t result = DdiFailed;
    if (back && target && w == dev->backBufferDesc.width && h == dev->backBufferDesc.height && Dx9Forms8(dev)) {
        // The Direct3D 8 form copies without stretching; its failures become results.
        const D3dResult r = static_cast<CD3d8Device*>(dev->device)->CopyRects(back, nullptr, 0, target, nullptr);
        if (r == D3dErrDeviceLost) {
            dev->lost = true;
            result = DdiDeviceLost;
        } else if (r == D3dErrDriverInternalError) {
            dev->driverErrorPending = true;
            result = DdiDriverError;
        } else if (D3dFailed(r)) {
            LogPrintfA(2, "Failed to copy %u to %u.\n", dev->backBufferDesc.format, format);
        } else {
            result = DdiOk;
        }
    } else if (back && target && w == dev->backBufferDesc.width && h == dev->backBufferDesc.height) {
        const D3dResult r = dev->device->StretchRect(back, nullptr, target, nullptr, D3dTexfNone);
        if (r == D3dErrDeviceLost) {
            result = DdiDeviceLost;
        } else {
            // Logged first, because Dx9Check ends in a fatal assertion and the formats would
            // otherwise not be known.
            if (D3dFailed(r)) LogPrintfA(2, "Failed to copy %u to %u.\n", dev->backBufferDesc.format, format);
            Dx9Check(r);
            result = DdiOk;
        }
    }
    if (back) back->Release();
    if (target) target->Release();
    return result;
}

// Turns the stored fractions into pixels of the current target. For a texture, the surface is
// fetched only to learn its size and released at once; if no size comes back, the back buffer's is
// used.
uint32_t ApplyViewport(Dx9Device* dev) {
    uint32_t w = dev->backBufferDesc.width, h = dev->backBufferDesc.height;
    if (dev->renderTarget != -1) {
        CD3d9Surface* s = nullptr;
        uint32_t tw = 0, th = 0, f = 0;
        Dx9Later(dev).textureSurface(dev, static_cast<uint32_t>(dev->renderTarget), 0, &s, &tw, &th, &f);
        if (s) s->Release();
        if (tw && th) w = tw, h = th;
    }
    const D3dViewport vp = Dx9ViewportOf(dev->viewport, w, h);
    return D3dFailed(dev->device->SetViewport(&vp)) ? DdiFailed : DdiOk;
}

// The rectangle is stored before any check, so one set without apply, or while the device is lost,
// is used by the next ApplyViewport.
uint32_t SetViewport(Dx9Device* dev, const DdiSetViewportCmd* cmd) {
    memcpy(dev->viewport, cmd->rect, sizeof dev->viewport);
    if (!cmd->apply) return DdiOk;
    if (!dev->device) return DdiNoDevice;
    return dev->lost ? DdiOk : ApplyViewport(dev);
}

// Switches between the back buffer (id -1) and a texture. The scene is closed first, and the
// record's renderTarget is set before the device calls because ApplyViewport reads it.
uint32_t SetRenderTarget(Dx9Device* dev, const DdiSetRenderTargetCmd* cmd) {
    if (!dev->device) return DdiNoDevice;
    if (dev->lost) return DdiDeviceLost;
    Dx9EndScene(dev);
    // Both must be fetched before the target changes: the device returns only the depth surface
    // bound at the time, so the original could not be found again later.
    if (!dev->backBuffer) Dx9Check(dev->device->GetBackBuffer(&dev->backBuffer));
    if (!dev->depthSurface) dev->device->GetDepthStencilSurface(&dev->depthSurface);
    dev->renderTarget = cmd->textureId;
    if (cmd->textureId == -1) {
        dev->depthless = false;
        if (Dx9Forms8(dev)) {
            Dx9Check(static_cast<CD3d8Device*>(dev->device)->SetRenderTarget8(dev->backBuffer, dev->depthSurface));
        } else {
            Dx9Check(dev->device->SetRenderTarget(0, dev->backBuffer));
            Dx9Check(dev->device->SetDepthStencilSurface(dev->depthSurface));
        }
        // Setting a render target in Direct3D 9 resets the viewport to the whole surface, so the
        // stored one has to be sent again.
        return ApplyViewport(dev);
    }
    CD3d9Surface* surface = nullptr;
    uint32_t w = 0, h = 0, format = 0;
    if (const uint32_t r =
            Dx9Later(dev).textureSurface(dev, static_cast<uint32_t>(cmd->textureId), Dx9TargetRequired, &surface,
                                      &w, &h, &format))
        return r;
    if (!surface) return DdiOk;
    // Records whether the command asked for depth, which Clear checks. An adapter with
    // DxCompatDepthForTargets gets a depth surface bound even so, but the target still counts as
    // depthless.
    dev->depthless = !(cmd->flags & 1);
    CD3d9Surface* depth = nullptr;
    uint32_t result = DdiOk;
    if ((cmd->flags & 1) || (dev->adapter.compat & DxCompatDepthForTargets)) {
        // Direct3D needs a depth surface at least as large as the target and with the same
        // multisampling. The main one serves only when the texture fits inside the back buffer and
        // that is not multisampled.
        if (w > dev->backBufferDesc.width || h > dev->backBufferDesc.height || dev->multiSample != D3dMultiSampleNone) {
            // The private surface grows in each direction and does not shrink here, so targets of
            // different shapes can share it. Holding 512 x 256, a target of 256 x 512 makes it 512
            // x 512.
            const uint32_t needW = std::max(w, dev->privateDepthWidth), needH = std::max(h, dev->privateDepthHeight);
            if (!dev->privateDepth || needW > dev->privateDepthWidth || needH > dev->privateDepthHeight) {
                Dx9ReleaseSurface(&dev->privateDepth);
                dev->device->EvictManagedResources();
                const D3dResult r = dev->device->CreateDepthStencilSurface(
                    needW, needH, dev->depthFormat, D3dMultiSampleNone, 0, !Dx9Forms8(dev), &dev->privateDepth);
                // Not fatal: the target is still set below, and the shortage is returned at the
                // end.
                if (r == D3dErrOutOfVideoMemory) {
                    result = DdiOutOfVideoMemory;
                } else {
                    Dx9Check(r);
                    dev->privateDepthWidth = needW;
                    dev->privateDepthHeight = needH;
                }
            }
            depth = dev->privateDepth;
        } else {
            depth = dev->depthSurface;
        }
    }
    // The Direct3D 8 form takes target and depth in one call; Direct3D 9 gets its depth surface
    // separately further down.
    const D3dResult r = Dx9Forms8(dev) ? static_cast<CD3d8Device*>(dev->device)->SetRenderTarget8(surface, depth)
                                       : dev->device->SetRenderTarget(0, surface);
    // The device holds its own reference to a bound target, so the one from textureSurface can go
    // whether or not the call worked.
    surface->Release();
    if (r == D3dErrDriverInternalError) {
        dev->driverErrorPending = true;
        return DdiDriverError;
    }
    Dx9Check(r);
    if (!Dx9Forms8(dev)) Dx9Check(dev->device->SetDepthStencilSurface(depth));
    return result;
}

}  // namespace

void Dx9CheckAt(D3dResult result, const char* file, int line) {
    if (!D3dFailed(result)) return;
    char text[64];
    snprintf(text, sizeof text, "!FAILED(result), result = 0x%x", static_cast<uint32_t>(result));
    EdAssert(text, file, line);
}

// Accepts a pointer to null and leaves null behind, so a second release of the same field does
// nothing.
void Dx9ReleaseSurface(CD3d9Surface** surface) {
    if (*surface) (*surface)->Release();
    *surface = nullptr;
}

D3dResult Dx9CopyToSystem(Dx9Device* dev, CD3d9Surface* target, CD3d9Surface* dest) {
    if (Dx9Forms8(dev)) return static_cast<CD3d8Device*>(dev->device)->CopyRects(target, nullptr, 0, dest, nullptr);
    return dev->device->GetRenderTargetData(target, dest);
}

bool Dx9Is32Bit(D3dFormat f) { return f == D3dFmtR8G8B8 || f == D3dFmtA8R8G8B8 || f == D3dFmtX8R8G8B8; }

// May be called before every drawing step, as an open scene returns at once. A lost device first
// goes through Dx9ApplySettings; if that fails, or there is no device, the caller gets
// DdiDeviceLost and must not draw.
uint32_t Dx9BeginScene(Dx9Device* dev) {
    if (dev->sceneOpen) return DdiOk;
    if (dev->lost && !Dx9ApplySettings(dev, 0x80)) return DdiDeviceLost;
    if (!dev->device || D3dFailed(dev->device->BeginScene())) return DdiDeviceLost;
    dev->sceneOpen = true;
    return DdiOk;
}

void Dx9EndScene(Dx9Device* dev) {
    if (!dev->sceneOpen) return;
    // Cleared even when the device is already gone, so the record never claims an open scene
    // without one.
    dev->sceneOpen = false;
    if (dev->device) dev->device->EndScene();
}

// Applies the draw code's matrix to every stored plane without changing the stored values, so each
// call starts from the originals. The enable mask is not touched here; ApplyClipPlanes sets it.
uint32_t Dx9SetClipPlaneMatrix(Dx9Device* dev, int32_t id, const float* matrix) {
    ED_ASSERT(id == -1 || matrix);
    if (id == -1 || !matrix) return ApplyClipPlanes(dev);
    dev->clipMatrixId = id;
    const uint32_t n = dev->clipPlanes.Count() / 4;
    dev->clipPlanesApplied = n;
    if (dev->adapter.compat & DxCompatNoClipPlanes) return DdiOk;
    bool failed = false;
    for (uint32_t i = 0; i < n; ++i) {
        const float* p = &dev->clipPlanes[4 * i];
        float plane[4];
        for (uint32_t c = 0; c < 4; ++c)
            plane[c] = p[0] * matrix[c] + p[1] * matrix[4 + c] + p[2] * matrix[8 + c] + p[3] * matrix[12 + c];
        failed |= D3dFailed(dev->device->SetClipPlane(i, plane));
    }
    return failed ? DdiFailed : DdiOk;
}

uint32_t Dx9ApplyViewportNow(Dx9Device* dev) { return ApplyViewport(dev); }
uint32_t Dx9ApplyClipPlanesNow(Dx9Device* dev) { return ApplyClipPlanes(dev); }
void Dx9BuildCursorNow(Dx9Device* dev) { BuildCursor(dev); }

uint32_t Dx9StoreFog(Dx9Device* dev, const DdiSetFogCmd* cmd) {
    // An end of 0, or one before the start, switches fog off.
    dev->fogOn = cmd->end != 0 && cmd->end >= cmd->start;
    if (!dev->fogOn) return DdiOk;
    dev->fogColourWord = cmd->colour;
    dev->fogColour[0] = ((cmd->colour >> 16) & 0xFF) * (1.0f / 255);
    dev->fogColour[1] = ((cmd->colour >> 8) & 0xFF) * (1.0f / 255);
    dev->fogColour[2] = (cmd->colour & 0xFF) * (1.0f / 255);
    dev->fogColour[3] = 1;
    dev->fogStart = cmd->start;
    dev->fogEnd = cmd->end;
    // The two factors let the fog be worked out as fogEndScale - distance * fogScale, 1 at the
    // start and 0 at the end. Start 100 and end 300 give 0.005 and 1.5: at 100 that is 1.5 - 0.5 =
    // 1, at 300 it is 0.
    dev->fogScale = 1 / (cmd->end - cmd->start);
    dev->fogEndScale = cmd->end / (cmd->end - cmd->start);
    return DdiOk;
}

uint32_t Dx9StoreHaze(Dx9Device* dev, const DdiSetHazeCmd* cmd) {
    if (dev->adapter.compat & DxCompatNoHaze) return DdiOk;
    // Equal bounds count as off, which keeps span above zero for the divisions below. Low 10 and
    // high 60 give hazeScale 0.02, hazeHalfScale 0.01 and hazeHighScale 1.2.
    dev->hazeOn = cmd->low < cmd->high;
    if (!dev->hazeOn) return DdiOk;
    const float span = cmd->high - cmd->low;
    dev->hazeLow = cmd->low;
    dev->hazeHalfScale = 1 / (2 * span);
    dev->hazeScale = 1 / span;
    dev->hazeHighScale = cmd->high / span;
    return DdiOk;
}

uint32_t Dx9DevCommand(Dx9Device* dev, const DdiCmdHeader* cmd) {
    switch (cmd->code) {
        case DdiCmdClear: return Clear(dev, reinterpret_cast<const DdiClearCmd*>(cmd));
        case DdiCmdSetClipPlanes: return SetClipPlanes(dev, reinterpret_cast<const DdiSetClipPlanesCmd*>(cmd));
        case DdiCmdCloseWindow:
            Dx9WndDestroy(dev);
            ED_ASSERT(!dev->window);
            return DdiOk;
        case DdiCmdCopyToTexture: return CopyToTexture(dev, reinterpret_cast<const DdiCopyToTextureCmd*>(cmd));
        case DdiCmdSetCursor: return SetCursor(dev, reinterpret_cast<const DdiSetCursorCmd*>(cmd));
        case DdiCmdClearCapFlags: return ClearCapFlags(dev, reinterpret_cast<const DdiClearCapFlagsCmd*>(cmd));
        case DdiCmdGetDescription: return GetDescription(dev, reinterpret_cast<const DdiGetDescriptionCmd*>(cmd));
        case DdiCmdGetWindow: {
            if (!Dx9GetDirect3D()) return DdiUnavailable;
            const auto* c = reinterpret_cast<const DdiGetWindowCmd*>(cmd);
            if (void** out = DdiPtrGet<void*>(c->window))
                *out = reinterpret_cast<void*>(static_cast<uintptr_t>(dev->window));
            return DdiOk;
        }
        case DdiCmdSetFog: return Dx9StoreFog(dev, reinterpret_cast<const DdiSetFogCmd*>(cmd));
        case DdiCmdSetHaze: return Dx9StoreHaze(dev, reinterpret_cast<const DdiSetHazeCmd*>(cmd));
        case DdiCmdImeCommand: return Ime(dev, reinterpret_cast<const DdiImeCmd*>(cmd));
        case DdiCmdResetDevice:
            if (!dev->device) return DdiNoDevice;
            Dx9EndScene(dev);
            // A lost device is left alone here; Dx9BeginScene brings it back through the settings.
            // The scene is closed first in either case.
            if (!dev->lost && !(dev->adapter.compat & DxCompatNoReset)) Dx9CreateOrReset(dev);
            return DdiOk;
        case DdiCmdShowPerfHud:
            if (!dev->device) return DdiNoDevice;
            if (dev->lost) return DdiDeviceLost;
            return Dx9Later(dev).showOverlay(dev, reinterpret_cast<const DdiShowPerfHudCmd*>(cmd)->on != 0);
        case DdiCmdPresent: return Present(dev, reinterpret_cast<const DdiPresentCmd*>(cmd));
        case DdiCmdCaptureBackBuffer: return Capture(dev, reinterpret_cast<const DdiCaptureCmd*>(cmd));
        case DdiCmdApplySettings:
            if (!Dx9GetDirect3D()) return DdiUnavailable;
            return Dx9ApplySettings(dev, reinterpret_cast<const DdiApplySettingsCmd*>(cmd)->dirtyFlags) ? DdiOk
                                                                                                     : DdiApplyFailed;
        case DdiCmdSetRenderTarget: return SetRenderTarget(dev, reinterpret_cast<const DdiSetRenderTargetCmd*>(cmd));
        case DdiCmdSetViewport: return SetViewport(dev, reinterpret_cast<const DdiSetViewportCmd*>(cmd));
        default: ED_ASSERT(false);
    }
}

// Flips the vertical axis, as the fractions count from the bottom and Direct3D from the top: on a
// height of 480, 0 to 0.25 gives y 360 and height 120. The edges are rounded, not the sizes, so
// neighbours meet without a gap: on a width of 5, the halves become 0 to 3 and 3 to 5.
D3dViewport Dx9ViewportOf(const float f[4], uint32_t width, uint32_t height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const auto x = static_cast<int32_t>(std::lround(f[0] * w));
    const auto y = static_cast<int32_t>(std::lround((1 - f[3]) * h));
    const auto right = static_cast<int32_t>(std::lround(f[2] * w));
    const auto bottom = static_cast<int32_t>(std::lround((1 - f[1]) * h));
    return {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(right - x),
            static_cast<uint32_t>(bottom - y), 0.0f, 1.0f};
}

void Dx9GammaRamp(uint32_t value, const D3dGammaRamp& current, D3dGammaRamp* out) {
    const double g = value ? value / 65536.0 : 1.0;
    for (uint32_t i = 0; i < 256; ++i) {
        // The ends stay at 0 and 65535 for any gamma; only the middle bends. Value 0x20000 is
        // gamma 2.0, where entry 64 becomes 32831 against 16448 at 1.0.
        const auto v = static_cast<uint16_t>(std::floor(std::pow(i / 255.0, 1.0 / g) * 65535.0));
        out->red[i] = out->green[i] = out->blue[i] = v;
    }
    // Entry 255 is 65535 whatever the gamma, so the flip lowers it to 65534, a difference too
    // small to see.
    if (!memcmp(out, &current, sizeof current)) {
        // Setting the same ramp would be a no-op the driver may skip.
        out->red[255] ^= 1;
        out->green[255] ^= 1;
        out->blue[255] ^= 1;
    }
}

void Dx9CursorImage(const uint32_t argb[32 * 32], uint32_t colour[32 * 32], uint32_t andMask[32]) {
    for (uint32_t y = 0; y < 32; ++y) {
        andMask[y] = 0;
        for (uint32_t x = 0; x < 32; ++x) {
            const uint32_t p = argb[y * 32 + x];
            // Transparency is all or nothing: alpha 127 is cleared to 0 and 128 becomes fully
            // opaque.
            const bool clear = (p >> 24) < 128;
            colour[y * 32 + x] = clear ? 0 : (p | 0xFF000000u);
            // The leftmost pixel is the highest bit: x = 5 sets 0x04000000. A set mask bit over a
            // zero colour leaves the screen as it is.
            if (clear) andMask[y] |= 0x80000000u >> x;
        }
    }
}
