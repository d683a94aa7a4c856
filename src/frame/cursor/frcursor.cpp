/*
 * Keeps the mouse cursor's image, hot spot and place, and shows it through the device or as a quad
 * the engine draws. Apart from the software-only switch, the state sits in one static
 * CursorGlobals that FrCursorStop resets. The setters copy pictures into records and mark them
 * dirty; hover, override and device changes go through Reselect, which picks the current record.
 * FrCursorDeviceUpdate then hands a dirty record to the hardware cursor, or FrCursorFrameUpdate
 * draws the quad, and the hardware flag lets only one of the two act. Frames that are hovered or
 * given an image get the FrHookCursor bit, so that their release clears what is kept for them
 * here.
 */
#include "frame/cursor/frcursor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"

namespace {

constexpr uint32_t kBlocks = (FrCursorSize / 4) * (FrCursorSize / 4);

// Black outline, white inside, transparent around: the arrow's head and its tail.
bool InArrow(int x, int y) {
    // Rows count down from the tip at (0, 0): the head reaches x = 11 at y = 16, and the tail is a
    // slanted strip four pixels wide, x 5 to 8 at y = 17. The final test for negative y is needed
    // because -11 / 16 truncates to 0, which would put (0, -1) in the head.
    bool head = y < 17 && x <= (y * 11) / 16;
    bool tail = y >= 11 && y < 24 && x >= 2 + (y - 11) / 2 && x <= 5 + (y - 11) / 2;
    return x >= 0 && y >= 0 && (head || tail);
}

// DXT1 with end colours 0x0000 and 0xFFFF: index 0 black, 1 white, 3 transparent.
std::array<uint8_t, kBlocks * 8> MakeArrow() {
    std::array<uint8_t, kBlocks * 8> image{};
    for (uint32_t b = 0; b < kBlocks; ++b) {
        uint32_t bx = b % (FrCursorSize / 4), by = b / (FrCursorSize / 4);
        uint32_t indices = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            int x = int(bx * 4 + i % 4), y = int(by * 4 + i / 4);
            uint32_t index = 3;
            if (InArrow(x, y)) {
                // A pixel of the arrow with a neighbour outside it on one of four sides is
                // outline. The topmost white pixel is (1, 3), since (0, 3), (2, 3), (1, 2) and (1,
                // 4) are all inside.
                bool edge = !InArrow(x - 1, y) || !InArrow(x + 1, y) || !InArrow(x, y - 1) || !InArrow(x, y + 1);
                index = edge ? 0 : 1;
            }
            // Two bits per pixel with the first pixel lowest: pixel 5, second row and second
            // column, lands in bits 10 and 11.
            indices |= index << (2 * i);
        }
        uint8_t* block = image.data() + 8 * b;
        // The first end colour must not be greater than the second. That order selects DXT1's
        // three-colour mode, the one in which index 3 is transparent.
        block[0] = block[1] = 0x00;
        block[2] = block[3] = 0xFF;
        std::memcpy(block + 4, &indices, 4);
    }
    return image;
}

// One cursor picture with its hot spot. The texture belongs to this record alone and keeps its
// handle while pictures are copied into it, so a material made from it stays usable. There is no
// destructor, so Release has to run before a record is dropped.
struct Record {
    int32_t hot[2] = {0, 0};
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;  // made on first software use
    // Set when the hardware cursor has yet to receive this picture or hot spot; the software path
    // ignores it.
    bool dirty = false;
};

void Release(Record* r) {
    HandleCloseSafe(r->material);
    HandleCloseSafe(r->texture);
}

struct CursorGlobals {
    bool started = false;
    HGrDevice device = nullptr;
    bool hardware = false;
    Record standard[FrCursorCount];
    std::map<FrameId, std::unique_ptr<Record>> own;
    std::map<std::u16string, HGrTexture> files;   // by lower-case name
    // Points into `standard` or at a record held by `own`. Setting it to null makes the next
    // Reselect do its full work even if the choice is the same.
    Record* current = nullptr;
    FrameId currentFrame = 0;
    // Index into `standard`, used while no frame is hovered; 0 is the arrow.
    uint32_t override = 0;
    int32_t show = 0;
    // Fractions of the screen size, not pixels: users multiply by the width and height, so 0.5 on
    // an 800 wide screen is 400.
    float pointer[2] = {0, 0};
    float softwareOffset[2] = {0, 0};
    FrameId follower = 0;
    float followerOffset[2] = {0, 0};
    // The software cursor's quad, made again when the record, the place or the pixel
    // size changes.
    HGrModel model = nullptr;
    const Record* modelRecord = nullptr;
    float modelRect[4] = {};
};

CursorGlobals& CursorState() {
    static CursorGlobals globals;
    return globals;
}

HGrTexture BuiltIn() {
    const ImgSize size{FrCursorSize, FrCursorSize};
    ImgImage* pixels = ImgMemAlloc(ImgFormatDxt1, &size, 1, nullptr);
    std::memcpy(pixels[0], FrCursorBuiltInImage(), kBlocks * 8);
    return GrTextureCreate(pixels, ImgFormatDxt1, &size, 1,
                           GrTexFlagHandOver | GrTexFlagCursor | GrTexFlagModifiable | GrTexFlagResident);
}

HGrTexture OpenFile(const char16_t* file) {
    auto& g = CursorState();
    std::u16string key(file);
    // Only A to Z are folded, so names differing in the case of other letters get separate
    // entries. The map owns the handles and FrCursorStop closes them; callers must not.
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    auto it = g.files.find(key);
    if (it != g.files.end()) return it->second;
    HGrTexture t = GrTextureOpen(file, 0x44);
    g.files.emplace(key, t);
    return t;
}

void CopyInto(Record* r, HGrTexture source, uint32_t flags) {
    // Every record owns a modifiable image of its own, starting as the built-in arrow.
    if (!r->texture) r->texture = BuiltIn();
    // Copies into the existing texture instead of swapping handles, so `source` stays with its
    // owner. Callers pass flags 0 to replace the picture and 1 to lay an overlay on it.
    GrTextureCopy(r->texture, ImgPoint{0, 0}, source, flags);
    r->dirty = true;
}

void PlaceFollower() {
    auto& g = CursorState();
    if (!g.follower || !FrameIsValid(g.follower)) return;
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    float rect[4];
    FrameGetOuterRect(rect, g.follower);
    // The size comes from the frame's present outer rectangle, so a follower that has been resized
    // keeps its new size as it moves.
    FrameSetRectAnchored(g.follower, g.pointer[0] * sw - g.followerOffset[0], g.pointer[1] * sh - g.followerOffset[1],
                         rect[2] - rect[0], rect[3] - rect[1], FramePosLeft | FramePosTop);
}

void Reselect() {
    auto& g = CursorState();
    if (!g.started) return;
    // With no hovered frame the override decides. A hovered frame without a record of its own
    // shows the plain arrow, whatever the override is.
    Record* r = &g.standard[g.override];
    if (g.currentFrame) {
        auto it = g.own.find(g.currentFrame);
        r = it != g.own.end() ? it->second.get() : &g.standard[FrCursorArrow];
    }
    // An unchanged choice costs nothing here, but a changed hot spot in the same record goes
    // unnoticed too; callers that need the refresh clear `current` first.
    if (r == g.current) return;
    g.current = r;
    if (g.hardware) r->dirty = true;
    else FrCursorSoftwareOffset(g.softwareOffset, r->hot, FrGetPixelSize());
}

bool g_softwareOnly = false;

bool DeviceHasCursor(HGrDevice device) {
    if (g_softwareOnly) return false;
    uint32_t caps = 0;
    // The device serves only as a null test; the capability bits are those of adapter 0.
    if (device) GrDevEnumAdapter(0, 0, 0, nullptr, &caps, nullptr);
    return (caps & FrCursorDeviceCapHardware) != 0;
}

// The quad of 32 x 32 screen pixels with the hot spot on the pointer, in the root
// frame's view (the whole screen), drawn after everything else.
void DrawSoftware() {
    auto& g = CursorState();
    Record* r = g.current;
    // The material is made on first use and kept with the record. If that fails nothing is drawn,
    // and the next call tries again.
    if (!r->material) {
        const uint32_t op = 7, flags = 0;
        r->material = GrMaterialCreate(1, &r->texture, &op, &flags, nullptr, nullptr, 0x3E0, 11);
        if (!r->material) return;
    }
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    // The pixel size may have changed with the screen since the record was chosen.
    FrCursorSoftwareOffset(g.softwareOffset, r->hot, FrGetPixelSize());
    const float side = float(FrCursorSize) * FrGetPixelSize();
    const float x = g.pointer[0] * sw + g.softwareOffset[0], y = g.pointer[1] * sh + g.softwareOffset[1];
    const float rect[4] = {x, y, x + side, y + side};
    // The quad is rebuilt only when the record or its rectangle differs, so a resting pointer
    // reuses the model.
    if (!g.model || g.modelRecord != r || !std::equal(rect, rect + 4, g.modelRect)) {
        HandleCloseSafe(g.model);
        const float origin[2] = {0, 0}, end[2] = {1, 1};
        g.model = FrModelQuad(rect, origin, end, r->material);
        g.modelRecord = r;
        std::copy(rect, rect + 4, g.modelRect);
        const float screen[4] = {0, 0, sw, sh};
        // The captured view must be the whole screen in pixels, so both matrices are saved,
        // replaced for the capture and restored in reverse order; otherwise later drawing would
        // inherit this projection.
        GrTransPush(0);
        GrTransPush(1);
        GrTransOrtho(0, screen, 1);
        GrTransLoadIdentity(1);
        GrModelCaptureViewMany(1, &g.model);
        GrTransPop(1, 1);
        GrTransPop(0, 1);
    }
    GrDevRenderModels(g.device, 1, &g.model, 1);
}

Record* OwnRecord(FrameId frame, bool* made) {
    // Needs a live frame. The hook bit brings FrCursorFrameReleased when the frame goes, which
    // removes the map entry.
    FrameFromId(frame)->hooks |= FrHookCursor;
    auto& slot = CursorState().own[frame];
    *made = !slot;
    if (!slot) slot = std::make_unique<Record>();
    return slot.get();
}

}  // namespace

const uint8_t* FrCursorBuiltInImage() {
    static const std::array<uint8_t, kBlocks * 8> image = MakeArrow();
    return image.data();
}

void FrCursorSoftwareOffset(float out[2], const int32_t hotSpot[2], float pixelSize) {
    const float size = float(FrCursorSize);
    // The extra 1/64 is half a texel and puts the hot texel's centre on the pointer. Screen y
    // grows upward while the hot spot counts from the top, hence the 1 minus. With pixel size 1,
    // hot spot (0, 0) gives (-0.5, -31.5) and (16, 16) gives (-16.5, -15.5).
    out[0] = -(float(hotSpot[0]) / size + 1.0f / 64) * size * pixelSize;
    out[1] = -(1.0f - float(hotSpot[1]) / size - 1.0f / 64) * size * pixelSize;
}

void FrCursorSetSoftwareOnly(uint32_t on) { g_softwareOnly = on != 0; }

void FrCursorSetDevice(HGrDevice device) {
    auto& g = CursorState();
    const bool changed = g.device != device;
    // Stored even before the start, because FrCursorStart reads it to decide between hardware and
    // software.
    g.device = device;
    if (!g.started || !changed) return;
    // A device made after start-up: its capability decides again how the cursor is drawn.
    g.hardware = DeviceHasCursor(device);
    // Forces Reselect past its equality test, so a new hardware device is sent the picture though
    // the record is the same.
    g.current = nullptr;
    Reselect();
}

void FrCursorStart() {
    auto& g = CursorState();
    if (g.started) return;
    for (Record& r : g.standard) {
        r.texture = BuiltIn();
        r.hot[0] = r.hot[1] = 0;
        r.dirty = false;
    }
    g.hardware = DeviceHasCursor(g.device);
    g.show = 0;
    // Has to be set before Reselect, which returns at once while the cursor is not started.
    g.started = true;
    Reselect();
}

void FrCursorStop() {
    auto& g = CursorState();
    if (!g.started) return;
    HandleCloseSafe(g.model);
    for (Record& r : g.standard) Release(&r);
    for (auto& [frame, r] : g.own) Release(r.get());
    for (auto& [name, t] : g.files) HandleCloseSafe(t);
    // The device outlives the reset so that a later FrCursorStart can use it. Show count,
    // override, pointer and follower return to their defaults.
    HGrDevice device = g.device;
    g = CursorGlobals{};
    g.device = device;
}

void FrCursorSetStandard(uint32_t index, const char16_t* file, const int32_t hotSpot[2]) {
    ED_ASSERT(index < FrCursorCount && file != nullptr && hotSpot != nullptr);
    auto& g = CursorState();
    // FrCursorStart gives the standard records new textures, so a picture set earlier would be
    // replaced by the built-in arrow.
    ED_ASSERT_MSG(g.started, "Cursors are set after the frame engine starts");
    Record& r = g.standard[index];
    CopyInto(&r, OpenFile(file), 0);
    r.hot[0] = hotSpot[0];
    r.hot[1] = hotSpot[1];
    if (g.current == &r && !g.hardware) FrCursorSoftwareOffset(g.softwareOffset, r.hot, FrGetPixelSize());
}

void FrameSetCursor(FrameId frame, uint32_t index) {
    ED_ASSERT(index < FrCursorCount);
    bool made;
    Record* r = OwnRecord(frame, &made);
    const Record& s = CursorState().standard[index];
    // A copy taken now: a later FrCursorSetStandard for this index does not reach the frame.
    CopyInto(r, s.texture, 0);
    r->hot[0] = s.hot[0];
    r->hot[1] = s.hot[1];
    if (made && CursorState().currentFrame == frame) Reselect();
}

void FrameSetCursorImage(FrameId frame, const char16_t* file, const int32_t hotSpot[2]) {
    ED_ASSERT(file != nullptr && hotSpot != nullptr);
    bool made;
    Record* r = OwnRecord(frame, &made);
    CopyInto(r, OpenFile(file), 0);
    r->hot[0] = hotSpot[0];
    r->hot[1] = hotSpot[1];
    if (CursorState().currentFrame == frame) {
        if (CursorState().current == r) CursorState().current = nullptr;   // the hot spot may have moved
        Reselect();
    }
}

void FrameSetCursorOverlayImage(FrameId frame, HGrTexture texture) {
    ED_ASSERT(texture != nullptr);
    bool made;
    Record* r = OwnRecord(frame, &made);
    // Only a new record starts from the arrow. An existing one keeps its picture and hot spot
    // under the overlay.
    if (made) {
        const Record& arrow = CursorState().standard[FrCursorArrow];
        CopyInto(r, arrow.texture, 0);
        r->hot[0] = arrow.hot[0];
        r->hot[1] = arrow.hot[1];
    }
    CopyInto(r, texture, 1);
    if (made && CursorState().currentFrame == frame) Reselect();
}

void FrameSetCursorOverlay(FrameId frame, const char16_t* file) {
    ED_ASSERT(file != nullptr);
    FrameSetCursorOverlayImage(frame, OpenFile(file));
}

void FrameClearCursor(FrameId frame) {
    auto& g = CursorState();
    auto it = g.own.find(frame);
    if (it == g.own.end()) return;
    // The record leaves the map before Reselect, which would otherwise find it again, but stays
    // alive here until its handles are closed.
    std::unique_ptr<Record> r = std::move(it->second);
    g.own.erase(it);
    if (g.current == r.get()) {
        g.current = nullptr;
        Reselect();
    }
    if (g.modelRecord == r.get()) {
        HandleCloseSafe(g.model);
        // A later record could be allocated at the same address; with the old pointer left here it
        // would pass for the one the quad was built from.
        g.modelRecord = nullptr;
    }
    Release(r.get());
}

void FrCursorShow(uint32_t on) {
    auto& g = CursorState();
    int32_t before = g.show;
    // Only crossing zero touches the device. From 0, two offs give -2, and it takes two ons to
    // show the cursor again; from 2, three offs are needed to hide it.
    g.show += on ? 1 : -1;
    if (!g.hardware || !g.device) return;
    if (before >= 0 && g.show < 0) {
        const int32_t none[2] = {0, 0};
        GrDevSetCursor(g.device, nullptr, none);
    } else if (before < 0 && g.show >= 0 && g.current) {
        // Hiding took the picture from the device, so it must be sent again by
        // FrCursorDeviceUpdate.
        g.current->dirty = true;
    }
}

int32_t FrCursorShowCount() { return CursorState().show; }

FrameId FrCursorFrameCreate(uint32_t style, FrameProc proc, void* param, const float size[2], const float offset[2]) {
    auto& g = CursorState();
    ED_ASSERT(proc != nullptr && size != nullptr && offset != nullptr);
    ED_ASSERT_MSG(!g.follower, "A frame already follows the pointer");
    FrameId f = FrameCreate(FrRootId(), style | FrameStyleTopLevel, FrCursorFollowerChildId, proc, param, nullptr);
    if (!FrameIsValid(f)) return 0;
    FrameSetMouseFlags(f, 0, 0xFFFFFFFFu);
    // Lets FrCursorFrameReleased forget the follower if the frame is destroyed by other means than
    // FrCursorFrameClose.
    FrameFromId(f)->hooks |= FrHookCursor;
    g.follower = f;
    g.followerOffset[0] = offset[0];
    g.followerOffset[1] = offset[1];
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    FrameSetRectAnchored(f, g.pointer[0] * sw - offset[0], g.pointer[1] * sh - offset[1], size[0], size[1],
                         FramePosLeft | FramePosTop);
    return f;
}

void FrCursorFrameClose() {
    auto& g = CursorState();
    FrameId f = g.follower;
    // Forgotten before the close, so nothing run by the close can place or return the dying frame.
    g.follower = 0;
    if (f && FrameIsValid(f)) FrameClose(f);
}

FrameId FrCursorGetFrame() { return CursorState().follower; }

void FrCursorSelect(FrameId frame) {
    if (Frame* f = FrLookupId(frame)) f->hooks |= FrHookCursor;
    CursorState().currentFrame = frame;
    Reselect();
}

void FrCursorSetOverride(uint32_t index) {
    ED_ASSERT(index < FrCursorCount);
    auto& g = CursorState();
    if (g.override == index) return;
    // Kept even while a frame is hovered; it takes effect when FrCursorSelect(0) runs.
    g.override = index;
    // Over a frame the frame's own image stays; the override shows where none hovers.
    if (!g.currentFrame) Reselect();
}

void FrCursorOnPointer(float x, float y) {
    auto& g = CursorState();
    // An infinite coordinate leaves the last good position in place.
    if (std::isinf(x) || std::isinf(y)) return;
    g.pointer[0] = x;
    g.pointer[1] = y;
    PlaceFollower();
}

void FrCursorDeviceUpdate() {
    auto& g = CursorState();
    // A hidden cursor keeps its dirty mark, so a change made meanwhile goes out once it is shown.
    if (!g.started || !g.device || !g.hardware || g.show < 0 || !g.current || !g.current->dirty) return;
    GrDevSetCursor(g.device, g.current->texture, g.current->hot);
    g.current->dirty = false;
}

void FrCursorFrameUpdate() {
    auto& g = CursorState();
    if (!g.started || !g.device || g.hardware || g.show < 0 || !g.current) return;
    DrawSoftware();
}

void FrCursorFrameReleased(FrameId frame) {
    auto& g = CursorState();
    if (g.follower == frame) g.follower = 0;
    // Hover is dropped first, so the choice falls back to the override and `current` no longer
    // points at the record freed next.
    if (g.currentFrame == frame) FrCursorSelect(0);
    FrameClearCursor(frame);
}

FrCursorView FrCursorCurrent() {
    auto& g = CursorState();
    FrCursorView v{nullptr, {0, 0}, g.hardware ? 1u : 0u};
    if (g.current) {
        // The handle is lent, not duplicated; it is null before the start and after the stop.
        v.texture = g.current->texture;
        v.hotSpot[0] = g.current->hot[0];
        v.hotSpot[1] = g.current->hot[1];
    }
    return v;
}

HGrTexture FrCursorStandardTexture(uint32_t index) {
    ED_ASSERT(index < FrCursorCount);
    return CursorState().standard[index].texture;
}
