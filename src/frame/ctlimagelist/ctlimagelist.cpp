/*
 * Shows a single image-list cell across the client rectangle and asks for a frame of that cell's
 * size. A Cell record is made on attach, kept in the frame's parameter slot and deleted on detach;
 * it owns one reference to the list. The create argument and the set message both go through Set,
 * which swaps the reference and marks layer and position stale, and the build and measure messages
 * later read the record. Messages not answered here go to the base procedure.
 */
#include "frame/ctlimagelist/ctlimagelist.h"

#include "base/core/edassert.h"
#include "frame/ctldef/ctldef.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"

namespace {

constexpr uint32_t kLayer = 5;

struct Cell {
    HFrameImageList list = nullptr;
    uint32_t cell = CtlImageListNoCell;
};


void Set(FrameId frame, Cell& c, const CtlImageListCell& value) {
    ED_ASSERT(value.list);
    // The new reference is taken before the old one is closed, so setting the list already held
    // cannot drop its last reference in between.
    const HFrameImageList kept = HandleDuplicate(value.list);
    HandleCloseSafe(c.list);
    c.list = kept;
    c.cell = value.cell;
    FrameInvalidateLayers(frame, 1u << kLayer);
    FrameInvalidatePosition(frame);
}

}  // namespace

uint32_t CtlImageListProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach: {
            auto* c = new Cell;
            *msg->param = c;
            FrameSetMouseFlags(frame, 0, ~0u);
            if (const auto* value = *static_cast<const CtlImageListCell* const*>(arg)) Set(frame, *c, *value);
            return 0;
        }
        case FrameMsgDetach: {
            Cell* c = CtlTakeObject<Cell>(msg);
            if (c) HandleCloseSafe(c->list);
            delete c;
            return 0;
        }
        default:
            break;
    }
    // The messages below need the record; without one they go straight to the base.
    Cell* c = CtlObject<Cell>(msg);
    if (!c) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto& build = *static_cast<const FrameBuildMsg*>(arg);
            if ((build.mask & (1u << kLayer)) && c->list && c->cell != CtlImageListNoCell)
                FrameSetLayerImageCell(frame, build.clientRect, c->list, c->cell, kLayer, nullptr);
            break;
        }
        case FrameMsgButtonDown:
        case FrameMsgHover:
        case FrameMsgDragEnded:
            CtlNotifyPointer(msg, arg);
            break;
        case FrameMsgMeasure: {
            auto* desired = static_cast<const FrameMeasureMsg*>(arg)->desired;
            // Without a list or a cell the frame asks for no room.
            desired[0] = desired[1] = 0;
            if (c->list && c->cell != CtlImageListNoCell) FrImageListGetCellSize(desired, c->list);
            return 0;
        }
        case CtlMsgImageListGet: {
            auto* value = static_cast<CtlImageListCell*>(out);
            if (!value) return 0;
            // The caller gets a reference of its own to close; the record keeps its own.
            value->list = c->list ? HandleDuplicate(c->list) : nullptr;
            value->cell = c->cell;
            return 0;
        }
        case CtlMsgImageListCell:
            if (out) *static_cast<uint32_t*>(out) = c->cell;
            return 0;
        case CtlMsgImageListSetCell:
            ED_ASSERT(c->list);
            c->cell = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
            FrameInvalidateLayers(frame, 1u << kLayer);
            return 0;
        case CtlMsgImageListSet:
            ED_ASSERT(arg);
            Set(frame, *c, *static_cast<const CtlImageListCell*>(arg));
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void CtlImageListGet(FrameId frame, HFrameImageList* list, uint32_t* cell) {
    // Preset, so a frame that does not answer the message yields null and no cell.
    CtlImageListCell value{nullptr, CtlImageListNoCell};
    FrameSendMsg(frame, CtlMsgImageListGet, nullptr, &value);
    if (list) {
        *list = value.list;
    } else {
        HandleCloseSafe(value.list);
    }
    if (cell) *cell = value.cell;
}
