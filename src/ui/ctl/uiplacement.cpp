/*
 * Decides per axis which side of its parent a frame lies nearest to, and lines up the frame's
 * children on that same side. A move message computes the anchor flags and stores them in the
 * parameter slot; a size message reads them back and places each child. The slot holds the flags
 * as a plain integer, so it must not be followed as a pointer or freed.
 */
#include "ui/ctl/uiplacement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/core/edassert.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"

namespace {

constexpr uint32_t kPlacementChildStyle = 0x300;

// Compares the distances of both edges and of the centres. With parent 100 and size 20, position
// 10 gives 10, 70 and 30, so the near side wins; position 35 gives 35, 45 and 5, so the axis is
// centred and has no flag. Equal edge distances go to the near side, and so does a frame that
// fills its parent, because the centre must be strictly closer.
uint32_t PlacementAxis(float pos, float size, float parent, uint32_t nearFlag, uint32_t farFlag) {
    const float d0 = std::fabs(pos);
    const float d1 = std::fabs(pos + size - parent);
    const float c = std::fabs(pos + size / 2 - parent / 2);
    if (c < std::min(d0, d1)) return 0;
    return d1 >= d0 ? nearFlag : farFlag;
}

// The near flag wins if both are set. A child larger than its container gets a negative offset
// when centred or on the far side.
float PlacementCoord(uint32_t flags, uint32_t nearFlag, uint32_t farFlag, float container, float child) {
    if (flags & nearFlag) return 0;
    if (flags & farFlag) return container - child;
    return (container - child) / 2;
}

uint32_t PlacementFlags(const FrameMsg* msg) {
    return msg->param ? uint32_t(reinterpret_cast<uintptr_t>(*msg->param)) : 0;
}

// Children are measured against the full container size and placed independently, so several
// children share one anchor and may overlap.
void PlacementLayout(FrameId frame, uint32_t flags, float width, float height) {
    const float box[2] = {width, height};
    for (FrameId c = FrameGetRelative(frame, FrRelCreatedFirst, 0); c;
         c = FrameGetRelative(frame, FrRelCreatedNext, c)) {
        float size[2];
        FrameMeasure(size, c, width, height);
        float at[2];
        UiPlacementPlace(flags, box, size, at);
        FrameSetRect(c, at[0], at[1], size[0], size[1]);
    }
}

}  // namespace

uint32_t UiPlacementAnchorFlags(const float pos[2], const float size[2], const float parentSize[2]) {
    return PlacementAxis(pos[0], size[0], parentSize[0], UiAnchorLeft, UiAnchorRight) |
           PlacementAxis(pos[1], size[1], parentSize[1], UiAnchorY0, UiAnchorY1);
}

void UiPlacementPlace(uint32_t flags, const float container[2], const float child[2], float out[2]) {
    out[0] = PlacementCoord(flags, UiAnchorLeft, UiAnchorRight, container[0], child[0]);
    out[1] = PlacementCoord(flags, UiAnchorY0, UiAnchorY1, container[1], child[1]);
}

uint32_t UiPlacementContainerProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
    case FrameMsgAttach:
        FrameSetMouseFlags(frame, 0, ~0u);
        return 0;
    case FrameMsgMoved: {
        const auto& m = *static_cast<const FrameMovedMsg*>(arg);
        const float pos[2] = {m.x, m.y}, size[2] = {m.width, m.height};
        const float parent[2] = {m.parentWidth, m.parentHeight};
        const uint32_t flags = UiPlacementAnchorFlags(pos, size, parent);
        // Storing and invalidating only on a change keeps a move that leaves the anchor as it was
        // from causing another positioning pass.
        if (msg->param && flags != PlacementFlags(msg)) {
            *msg->param = reinterpret_cast<void*>(uintptr_t(flags));
            FrameInvalidatePosition(frame);
        }
        return 0;
    }
    case FrameMsgSized: {
        const auto& s = *static_cast<const FrameSizedMsg*>(arg);
        // Uses the flags of the last move; before any are stored, an empty slot reads as 0 and
        // centres the children on both axes.
        PlacementLayout(frame, PlacementFlags(msg), s.width, s.height);
        return 0;
    }
    case FrameMsgMeasure: {
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        // The container asks for all the space it is offered, whatever its children need.
        if (m.desired) {
            m.desired[0] = m.width;
            m.desired[1] = m.height;
        }
        return 0;
    }
    case UiPlacementMsgCreate: {
        const auto& c = *static_cast<const UiPlacementChild*>(arg);
        // The child is only created here; its rectangle is set by the layout that a size message
        // runs.
        const FrameId child = FrameCreate(frame, c.style | kPlacementChildStyle, c.childId, c.proc, c.param,
                                          nullptr);
        if (out) *static_cast<FrameId*>(out) = child;
        return child;
    }
    case UiPlacementMsgDestroy: {
        const FrameId child = FrameGetChild(frame, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        // Destroying needs an existing child, unlike the get message below, which has no such
        // check.
        ED_ASSERT_MSG(child, "UiPlacementContainer: no such child");
        FrameDestroy(child);
        return 0;
    }
    case UiPlacementMsgGet: {
        const FrameId child = FrameGetChild(frame, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        if (out) *static_cast<FrameId*>(out) = child;
        return child;
    }
    default:
        return 0;
    }
}
