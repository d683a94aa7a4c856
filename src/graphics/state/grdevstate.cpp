/*
 * Most setters here resolve the handle to a device and write a command record into its queue. The
 * record's apply word depends on whether a frame is open: inside one it is 1, outside it is 0 and
 * a dirty bit is left on the device. Calls that need the back end's answer, or that hand it a
 * caller's memory, submit the queue before they return. Fog and haze are also kept in the top
 * record of a stack on the device, so that a pop can send the earlier values again. The title and
 * the shader constants are stored on the device and queue no record of their own.
 */
#include "graphics/state/grdevstate.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevcapture.h"
#include "graphics/id/gridsets.h"
#include "graphics/material/grmaterial.h"
#include "graphics/texture/grtex.h"
#include "platform/os/osstr.h"

namespace {

// Bits of the device's dirtyFlags; fog and haze share one, so a change to either marks both.
constexpr uint32_t kDirtyClipPlanes = 0x2;
constexpr uint32_t kDirtyFog = 0x40;
constexpr uint32_t kDirtyTitle = 0x10000;
constexpr uint32_t kDirtyViewport = 0x40000;

GrDevice* OutsideScene(HGrDevice handle) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT_MSG(!device->sceneOpen, "Operation not allowed inside a scene");
    return device;
}

// The apply word: outside a frame the next settings pass applies the change.
uint32_t Apply(GrDevice* device, uint32_t dirty) {
    // An open frame leaves dirtyFlags alone, so a change made there does not cause a settings pass
    // in ApplyPending.
    if (device->frameOpen) return 1;
    device->dirtyFlags |= dirty;
    return 0;
}

// Needs at least one record on the stack, which GrDevPopFogState preserves. The reference points
// into the stack's storage, so don't hold it across an Add.
GrFogState& Top(GrDevice* device) { return *device->fogStack.Last(); }

// Sends both halves of the top record, because the state being left may have differed in fog, haze
// or both.
void QueueFog(GrDevice* device) {
    const GrFogState& top = Top(device);
    auto* fog = GrDevWrite<DdiSetFogCmd>(device, DdiCmdSetFog);
    fog->colour = top.colour;
    fog->start = top.fogStart;
    fog->end = top.fogEnd;
    fog->apply = Apply(device, kDirtyFog);
    auto* haze = GrDevWrite<DdiSetHazeCmd>(device, DdiCmdSetHaze);
    haze->low = top.hazeLow;
    haze->high = top.hazeHigh;
    haze->apply = Apply(device, kDirtyFog);
}

// The new object gains its reference before the old one loses its own. If both are the same object
// with a count of 1, the count goes 1, 2, 1; the other order would reach 0 and destroy it.
void Replace(RefObject** slot, RefObject* object) {
    if (object) object->AddRef();
    if (*slot) (*slot)->Release();
    *slot = object;
}

// Records name the shared data's id, not the texture object, so two objects on the same data give
// the same id.
uint32_t TextureId(CGrTexture* texture) { return texture ? texture->data->Id() : GrIdNone; }

void ApplyPending(GrDevice* device) {
    if (device->dirtyFlags) GrDevApplySettings(device);
}

}  // namespace

void GrDevSetFog(HGrDevice handle, const uint32_t* colour, float start, float end) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT(colour);
    auto* cmd = GrDevWrite<DdiSetFogCmd>(device, DdiCmdSetFog);
    cmd->colour = *colour;
    cmd->start = start;
    cmd->end = end;
    cmd->apply = Apply(device, kDirtyFog);
    // Changes the top record in place. After a push this touches only the copy: push with colour
    // A, set B, pop, and A is sent again.
    GrFogState& top = Top(device);
    top.colour = *colour;
    top.fogStart = start;
    top.fogEnd = end;
}

void GrDevSetHaze(HGrDevice handle, float low, float high) {
    GrDevice* device = GrDevFind(handle);
    auto* cmd = GrDevWrite<DdiSetHazeCmd>(device, DdiCmdSetHaze);
    cmd->low = low;
    cmd->high = high;
    cmd->apply = Apply(device, kDirtyFog);
    Top(device).hazeLow = low;
    Top(device).hazeHigh = high;
}

uint32_t GrDevPushFogState(HGrDevice handle) {
    GrDevice* device = GrDevFind(handle);
    // Taken by value because Add may move the storage that a reference would point into. Nothing
    // is queued, since the copy equals the state already in force. From a single record the call
    // returns 2.
    const GrFogState top = Top(device);
    device->fogStack.Add(top);
    return device->fogStack.Count();
}

void GrDevPopFogState(HGrDevice handle) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT_MSG(device->fogStack.Count() > 1, "Fog state stack underflow");
    device->fogStack.Pop();
    QueueFog(device);
}

void GrDevSetClipPlanes(HGrDevice handle, uint32_t count, const float (*planes)[4]) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT(count == 0 || planes);
    // The planes follow the fixed part directly, four floats (16 bytes) each, so two planes add 32
    // bytes. The variable size is why the record is allocated by hand and its code filled in here.
    const uint32_t bytes = sizeof(DdiSetClipPlanesCmd) + count * 16;
    auto* cmd = static_cast<DdiSetClipPlanesCmd*>(GrDevAlloc(device, 2, bytes));
    cmd->header.code = DdiCmdSetClipPlanes;
    cmd->apply = Apply(device, kDirtyClipPlanes);
    cmd->count = count;
    // With a count of 0 the record still goes out, without planes, and `planes` may be null.
    if (count) memcpy(cmd + 1, planes, count * 16);
}

void GrDevSetViewport(HGrDevice handle, const float rect[4]) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT(rect);
    // Equal edges pass, so an empty rectangle is accepted. A NaN fails its comparison and is
    // caught here too.
    ED_ASSERT_MSG(rect[0] >= 0 && rect[1] >= 0 && rect[2] >= rect[0] && rect[3] >= rect[1] && rect[2] <= 1 &&
                      rect[3] <= 1,
                  "Viewport outside the target");
    auto* cmd = GrDevWrite<DdiSetViewportCmd>(device, DdiCmdSetViewport);
    memcpy(cmd->rect, rect, sizeof cmd->rect);
    cmd->apply = Apply(device, kDirtyViewport);
}

void GrDevSetConstant(HGrDevice handle, uint32_t index, const float value[4]) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT(value);
    // A huge index would grow the table by gigabytes.
    ED_ASSERT_MSG(index < 0x10000, "Constant index out of range");
    // Grows just far enough: index 9 in a table of 4 gives 10 entries. Setting an index again
    // overwrites its value, so the table holds only the latest one.
    if (index >= device->constants.Count()) device->constants.SetCount(index + 1, true);
    memcpy(device->constants[index].value, value, sizeof(GrConstant::value));
}

void GrDevSetCursor(HGrDevice handle, HGrTexture texture, const int32_t hotSpot[2]) {
    // Only setting an image is barred inside a scene, because that path submits the queue;
    // removing the cursor image is allowed at any time.
    GrDevice* device = texture ? OutsideScene(handle) : GrDevFind(handle);
    ED_ASSERT(hotSpot);
    CGrTexture* object = nullptr;
    if (texture) {
        ApplyPending(device);
        GrDevSubmitDevice(device);
        object = GrTextureFromHandle(texture);
        // The pixels are made ready before the record that names the texture is queued.
        GrTextureEnsurePixels(object);
    }
    // The device takes its own reference, so the caller may close its handle after this call.
    Replace(&device->cursorTexture, object);
    auto* cmd = GrDevWrite<DdiSetCursorCmd>(device, DdiCmdSetCursor);
    cmd->textureId = static_cast<int32_t>(TextureId(object));
    cmd->hotX = hotSpot[0];
    cmd->hotY = hotSpot[1];
}

void GrDevSetRenderTarget(HGrDevice handle, HGrTexture texture, uint32_t flags) {
    ED_ASSERT_MSG(texture || flags, "Render target needs a texture or flags");
    GrDevice* device = texture ? OutsideScene(handle) : GrDevFind(handle);
    CGrTexture* object = nullptr;
    if (texture) {
        ApplyPending(device);
        GrDevSubmitDevice(device);
        object = GrTextureFromHandle(texture);
    }
    Replace(&device->renderTarget, object);
    auto* cmd = GrDevWrite<DdiSetRenderTargetCmd>(device, DdiCmdSetRenderTarget);
    cmd->textureId = static_cast<int32_t>(TextureId(object));
    cmd->flags = flags;
    // The target record is queued before the scene begins. For the back buffer the scene is ended
    // again at once.
    GrDevBeginScene(device);
    if (!texture) GrDevEndScene(device);
}

void GrDevCopyToTexture(HGrDevice handle, HGrTexture texture) {
    GrDevice* device = OutsideScene(handle);
    auto* cmd = GrDevWrite<DdiCopyToTextureCmd>(device, DdiCmdCopyToTexture);
    cmd->textureId = TextureId(GrTextureFromHandle(texture));
    // Submitted at once, together with whatever was queued before it, so the copy does not wait
    // for the end of the frame.
    GrDevSubmitDevice(device);
}

void GrDevCaptureScreen(HGrDevice handle, ImgFormat format, const ImgSize* size, void* image) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT_MSG(!(ImgFmtFlags(format) & ImgFormatFlagBlock), "Cannot capture into a block-compressed format");
    ED_ASSERT(size && image);
    if (device->sceneOpen) GrDevEndScene(device);
    auto* cmd = GrDevWrite<DdiCaptureCmd>(device, DdiCmdCaptureBackBuffer);
    DdiCaptureConvertFn convert = GrDevCaptureConvert;
    // The converter travels inside the record as the raw bytes of a function pointer, so the
    // reader must copy them back into the same pointer type.
    memcpy(cmd->convert.bytes, &convert, sizeof convert);
    cmd->format = format;
    cmd->width = static_cast<int32_t>(size->width);
    cmd->height = static_cast<int32_t>(size->height);
    // The record holds the caller's address, not a copy. The submission below uses it before the
    // call returns, so the image need not outlive the call.
    DdiPtrSet(&cmd->target, image);
    GrDevSubmitDevice(device);
}

void* GrDevGetWindow(HGrDevice handle) {
    GrDevice* device = OutsideScene(handle);
    ApplyPending(device);
    void* window = nullptr;
    auto* cmd = GrDevWrite<DdiGetWindowCmd>(device, DdiCmdGetWindow);
    // The record points at a local variable, so it must be submitted before this function returns;
    // left in the queue, it would write to a dead stack frame.
    DdiPtrSet(&cmd->window, &window);
    GrDevSubmitDevice(device);
    return window;
}

void GrDevSetTitle(HGrDevice handle, const char16_t* text) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT_MSG(text, "Null window title");
    uint32_t length = 0;
    while (text[length]) ++length;
    // A UTF-16 unit needs at most 3 bytes in UTF-8 and a surrogate pair 4 for its two units, so 4
    // per unit plus the terminator always suffices: 10 units get 41 bytes and need at most 31.
    const uint32_t size = length * 4 + 1;
    char* narrow = static_cast<char*>(MEM_ALLOC(size, 0));
    // Titles are UTF-8 whatever the system code page.
    OsWideToCodePage(narrow, text, size, OsCodePageUtf8);
    MemFree(device->title);
    // The conversion buffer is oversized, so the device keeps a copy cut to the real length.
    device->title = StrDupA(narrow);
    MemFree(narrow);
    // Set even while a frame is open, unlike in Apply, because no record carries the title.
    device->dirtyFlags |= kDirtyTitle;
}

void GrDevImeCommand(HGrDevice handle, uint32_t operation, uint32_t a, uint32_t b) {
    GrDevice* device = OutsideScene(handle);
    auto* cmd = GrDevWrite<DdiImeCmd>(device, DdiCmdImeCommand);
    cmd->operation = operation;
    cmd->a = static_cast<int32_t>(a);
    cmd->b = static_cast<int32_t>(b);
    GrDevSubmitDevice(device);
}

bool GrDevPrepareMaterial(HGrDevice handle, HGrMaterial material) {
    GrDevice* device = OutsideScene(handle);
    GrMaterial* object = GrMaterialFromHandle(material);
    // Resolving comes first, so a material that fails leaves nothing in the queue.
    if (!object || !GrMaterialResolve(object)) return false;
    auto* cmd = GrDevWrite<DdiPrepareMaterialCmd>(device, DdiCmdPrepareMaterial);
    cmd->stagesId = GrMaterialGetDrawInfo(object).stagesId;
    return GrDevSubmitDevice(device) != 0;
}

void GrDevPreloadTextures(HGrDevice handle, uint32_t count, const HGrTexture* textures) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT(count == 0 || textures);
    TArray<uint32_t> ids(64);
    ids.SetCount(count, false);
    // A null handle is fatal here. Repeats are kept: two textures on the same data put its id in
    // the list twice.
    for (uint32_t i = 0; i < count; ++i) ids[i] = TextureId(GrTextureFromHandle(textures[i]));
    GrIdWant(device->Id(), count, ids.Data(), 0xFFFFFFFF, 0.0f);
    GrDevSubmitDevice(device);
}
