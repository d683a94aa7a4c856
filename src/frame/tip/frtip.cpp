#include "frame/tip/frtip.h"

#include <cstring>

#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"

namespace {

FrTipDesc* Desc(Frame* frame) {
    if (!frame->tip) frame->tip = std::make_unique<FrTipDesc>();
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
}

void FrameSetTipPlacement(FrameId frame, uint32_t frameAnchor, uint32_t tipAnchor, const float offset[2]) {
    ED_ASSERT(frame != 0 && offset != nullptr);
    FrTipDesc* d = Desc(FrameFromId(frame));
    d->frameAnchor = frameAnchor;
    d->tipAnchor = tipAnchor;
    d->offset[0] = offset[0];
    d->offset[1] = offset[1];
}

void FrameClearTip(FrameId frame) {
    FrTipDesc* d = FrameFromId(frame)->tip.get();
    if (!d) return;
    d->style = 0;
    d->proc = nullptr;
    d->param = nullptr;
    d->paramSize = 0;
}

uint32_t FrameHasTip(FrameId frame) {
    const FrTipDesc* d = FrameFromId(frame)->tip.get();
    return d && d->proc ? 1 : 0;
}

const FrTipDesc* FrTipGet(FrameId frame) { return FrameFromId(frame)->tip.get(); }
