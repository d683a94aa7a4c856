#include "frame/tip/frtip.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"

namespace {

struct TipGlobals {
    FrameId owner = 0;   // the frame whose description owns the tip
    FrameId tip = 0;
};

TipGlobals& T() {
    static TipGlobals globals;
    return globals;
}

void CloseTip() {
    auto& g = T();
    FrameId tip = g.tip;
    g.tip = 0;
    if (tip && FrameIsValid(tip)) FrameDestroy(tip);
}

// Anchors: 0x2 the low x edge, 0x4 the high one, else the centre; 0x1 and 0x8 likewise in y.
float AnchorPoint(uint32_t flags, uint32_t low, uint32_t high, float a, float b) {
    if (flags & low) return a;
    if (flags & high) return b;
    return (a + b) / 2;
}

float TipCorner(uint32_t flags, uint32_t low, uint32_t high, float point, float size) {
    if (flags & low) return point;
    if (flags & high) return point - size;
    return point - size / 2;
}

void ShowTip() {
    auto& g = T();
    Frame* owner = FrameFromId(g.owner);
    const FrTipDesc* d = owner->tip.get();
    if (!d || !d->proc) return;
    const FrTipDesc desc = {d->style, d->proc, d->param, d->paramSize, d->frameAnchor, d->tipAnchor,
                            {d->offset[0], d->offset[1]}, {}};
    FrameId tip = FrameCreate(FrRootId(), desc.style | FrameStyleTopLevel, FrTipChildId, desc.proc, desc.param, nullptr);
    if (!FrameIsValid(tip)) return;
    FrameFromId(tip)->hooks |= FrHookTip;
    g.tip = tip;
    FrameSetMouseFlags(tip, 0, 0xFFFFFFFFu);
    float size[2];
    FrameMeasure(size, tip, 0, 0);
    if (!FrameIsValid(tip) || !FrameIsValid(g.owner)) return;
    float r[4];
    FrameGetOuterRect(r, g.owner);
    float px = AnchorPoint(desc.frameAnchor, 0x2, 0x4, r[0], r[2]);
    float py = AnchorPoint(desc.frameAnchor, 0x1, 0x8, r[1], r[3]);
    float x = TipCorner(desc.tipAnchor, 0x2, 0x4, px, size[0]) + desc.offset[0];
    float y = TipCorner(desc.tipAnchor, 0x1, 0x8, py, size[1]) + desc.offset[1];
    FrameSetPos(tip, x, y);
}

// A changed description of the owner shows its tip again.
void Reshow(FrameId frame) {
    auto& g = T();
    if (frame != g.owner) return;
    CloseTip();
    if (FrameIsValid(frame)) ShowTip();
}

// Descriptions of released frames, for the next frames given one: lists of a thousand
// entries with tips are filled again and again. Never destroyed: frames released at
// exit still give theirs back.
std::vector<std::unique_ptr<FrTipDesc>>& SpareDescs() {
    static auto& spare = *new std::vector<std::unique_ptr<FrTipDesc>>;
    return spare;
}
constexpr size_t kSpareDescs = 4096;

FrTipDesc* Desc(Frame* frame) {
    if (frame->tip) return frame->tip.get();
    auto& spare = SpareDescs();
    if (spare.empty()) {
        frame->tip = std::make_unique<FrTipDesc>();
    } else {
        frame->tip = std::move(spare.back());
        spare.pop_back();
    }
    return frame->tip.get();
}

}  // namespace

void FrameSetTip(FrameId frame, uint32_t style, FrameProc proc, const void* param, uint32_t paramSize) {
    ED_ASSERT(frame != 0 && proc != nullptr);
    ED_ASSERT(paramSize == 0 || param != nullptr);
    FrTipDesc* d = Desc(FrameFromId(frame));
    d->style = style;
    d->proc = proc;
    d->paramSize = paramSize;
    if (paramSize) {
        // The copy only grows: a smaller parameter reuses the block.
        if (d->copy.size() < paramSize) d->copy.resize(paramSize);
        std::memcpy(d->copy.data(), param, paramSize);
        d->param = d->copy.data();
    } else {
        d->param = const_cast<void*>(param);
    }
    Reshow(frame);
}

void FrameSetTipPlacement(FrameId frame, uint32_t frameAnchor, uint32_t tipAnchor, const float offset[2]) {
    ED_ASSERT(frame != 0 && offset != nullptr);
    FrTipDesc* d = Desc(FrameFromId(frame));
    d->frameAnchor = frameAnchor;
    d->tipAnchor = tipAnchor;
    d->offset[0] = offset[0];
    d->offset[1] = offset[1];
    Reshow(frame);
}

void FrameClearTip(FrameId frame) {
    FrTipDesc* d = FrameFromId(frame)->tip.get();
    if (!d) return;
    d->style = 0;
    d->proc = nullptr;
    d->param = nullptr;
    d->paramSize = 0;
    if (frame == T().owner) CloseTip();
}

uint32_t FrameHasTip(FrameId frame) {
    const FrTipDesc* d = FrameFromId(frame)->tip.get();
    return d && d->proc ? 1 : 0;
}

const FrTipDesc* FrTipGet(FrameId frame) { return FrameFromId(frame)->tip.get(); }

void FrTipSetOwner(FrameId frame) {
    auto& g = T();
    Frame* f = frame && FrameIsValid(frame) ? FrameFromId(frame) : nullptr;
    // Ownership goes with the description: frames without one own no tip.
    FrameId owner = f && f->tip ? frame : 0;
    if (owner) f->hooks |= FrHookTip;
    if (owner == g.owner) return;
    if (g.tip && FrameIsValid(g.tip)) {
        Frame* tip = FrameFromId(g.tip);
        for (Frame* a = f; a; a = a->parent)
            if (a == tip) return;
    }
    CloseTip();
    // Closing the old tip runs its handlers, which may have destroyed the new owner.
    if (owner && !FrameIsValid(owner)) owner = 0;
    g.owner = owner;
    if (owner) ShowTip();
}

FrameId FrTipGetOwner() { return T().owner; }

FrameId FrTipGetFrame() { return T().tip; }

void FrTipFrameReleased(FrameId frame) {
    auto& g = T();
    if (frame == g.tip) g.tip = 0;
    if (frame == g.owner) {
        g.owner = 0;
        CloseTip();
    }
}

void FrTipReset() { T() = TipGlobals{}; }

void FrTipRecycle(std::unique_ptr<FrTipDesc> desc) {
    auto& spare = SpareDescs();
    if (spare.size() >= kSpareDescs) return;
    // Made as new but for the copy's block, which only grows.
    std::vector<uint8_t> copy = std::move(desc->copy);
    copy.clear();
    *desc = FrTipDesc{};
    desc->copy = std::move(copy);
    spare.push_back(std::move(desc));
}
