/*
 * Draws a window of a material into one content layer and translates between frame points and view
 * coordinates. CtlImgProc owns one Image per frame from attach to detach; Set replaces its record
 * and asks for redrawing, and the next layer build runs Draw. Draw lets CtlImgLayout apply the
 * style and keeps the resulting rectangle. The two mapping messages read that rectangle, so they
 * follow the last drawing, not a record set since.
 */
#include "frame/ctlimg/ctlimg.h"

#include <vector>

#include "base/core/edassert.h"
#include "frame/ctldef/ctldef.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kLayer = 5;

struct Image {
    CtlImgRecord image{};
    float view[4] = {};      // the whole view's rectangle at the last drawing
    std::vector<CtlImgTransform> transforms;
};


// The new handle is duplicated before the old one is closed, so a record naming the very handle
// held here still works. The position is invalidated too because the natural size decides the
// answer to FrameMsgMeasure.
void Set(FrameId frame, Image& img, const CtlImgRecord& record) {
    const HGrMaterial kept = record.material ? HandleDuplicate(record.material) : nullptr;
    HandleCloseSafe(img.image.material);
    img.image = record;
    img.image.material = kept;
    FrameInvalidate(frame);
    FrameInvalidatePosition(frame);
}

void Draw(FrameId frame, Image& img, const FrameBuildMsg& build) {
    const float* c = build.clientRect;
    float drawn[4], size[2], origin[2];
    CtlImgLayout(FrameTestStyle(frame, ~0u), c[2] - c[0], c[3] - c[1], img.image, drawn, img.view, size, origin);
    // The layout starts at 0, 0; even entries are x and odd ones y, so i & 1 picks the matching
    // client offset.
    for (int i = 0; i < 4; ++i) {
        drawn[i] += c[i & 1];
        img.view[i] += c[i & 1];
    }
    HGrModel model = nullptr;
    // A model is requested only when there are transforms to put on it, and its handle must be
    // closed here.
    FrameSetLayerImage(frame, drawn, img.image.material, size, origin, kLayer, img.transforms.empty() ? nullptr : &model);
    if (!model) return;
    // Each transform is the texture stack's top times the record, stored in its slot.
    for (const CtlImgTransform& t : img.transforms) {
        GrTransPush(GrTransTexture);
        GrTransMultiply(GrTransTexture, t.rows[0], t.rows[1], t.rows[2]);
        GrModelSetTexTransform(model, t.slot);
        GrTransPop(GrTransTexture, 1);
    }
    HandleClose(model);
}

}  // namespace

// Without a positive client and natural size there is no aspect ratio, and the view is stretched
// whatever the style. The cover styles win over fit when both are set.
void CtlImgLayout(uint32_t style, float w, float h, const CtlImgRecord& image, float drawn[4], float whole[4],
                  float viewSize[2], float viewOrigin[2]) {
    viewSize[0] = image.viewSize[0];
    viewSize[1] = image.viewSize[1];
    viewOrigin[0] = image.viewOrigin[0];
    viewOrigin[1] = image.viewOrigin[1];
    drawn[0] = drawn[1] = 0;
    drawn[2] = w;
    drawn[3] = h;
    const bool sized = w > 0 && h > 0 && image.naturalSize[0] > 0 && image.naturalSize[1] > 0;
    const float a = sized ? w / h : 1, b = sized ? image.naturalSize[0] / image.naturalSize[1] : 1;
    if (sized && (style & (CtlImgStyleCover | CtlImgStyleCoverCentred))) {
        // The share of the view left visible on each axis. A 200 by 100 client and a 100 by 100
        // image have a = 2 and b = 1, giving 1 and 0.5: the whole view becomes 200 by 200.
        const float scale[2] = {a > b ? 1 : a / b, a > b ? b / a : 1};
        whole[0] = whole[1] = 0;
        whole[2] = w / scale[0];
        whole[3] = h / scale[1];
        for (int i = 0; i < 2; ++i) {
            if (style & CtlImgStyleCover) continue;
            // Half the hidden share lies before the window, a quarter of the view size at 0.5.
            // This must use viewSize before it is scaled below.
            viewOrigin[i] += viewSize[i] * (1 - scale[i]) / 2;
        }
        if (!(style & CtlImgStyleCover)) {
            const float dx = (whole[2] - w) / 2, dy = (whole[3] - h) / 2;
            whole[0] -= dx;
            whole[2] -= dx;
            whole[1] -= dy;
            whole[3] -= dy;
        } else {
            // Cut off on the far sides: the view keeps its origin corner at the top left.
            whole[1] = h - whole[3];
            // In the example y runs from -100 to 100. As v runs against y, the client shows v from
            // 0 to 0.5.
            whole[3] = h;
        }
        viewSize[0] *= scale[0];
        viewSize[1] *= scale[1];
        return;
    }
    if (sized && (style & CtlImgStyleFit)) {
        // The same client and image give 0.5 and 1 here, so the view is drawn 100 by 100, from x =
        // 50 to 150.
        const float scale[2] = {a > b ? b / a : 1, a > b ? 1 : a / b};
        const float dw = w * scale[0], dh = h * scale[1];
        drawn[0] = (w - dw) / 2;
        drawn[1] = (h - dh) / 2;
        drawn[2] = drawn[0] + dw;
        drawn[3] = drawn[1] + dh;
    }
    for (int i = 0; i < 4; ++i) whole[i] = drawn[i];
}

uint32_t CtlImgProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach: {
            auto* img = new Image;
            *msg->param = img;
            FrameSetMouseFlags(frame, 0, ~0u);
            // The argument points at the create parameter, which may itself be null; the record
            // then stays zeroed until CtlMsgImgSet.
            if (const auto* record = *static_cast<const CtlImgRecord* const*>(arg)) Set(frame, *img, *record);
            return 0;
        }
        case FrameMsgDetach: {
            Image* img = CtlTakeObject<Image>(msg);
            if (img) HandleCloseSafe(img->image.material);
            delete img;
            return 0;
        }
        default:
            break;
    }
    Image* img = CtlObject<Image>(msg);
    if (!img) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto& build = *static_cast<const FrameBuildMsg*>(arg);
            if ((build.mask & (1u << kLayer)) && img->image.material) Draw(frame, *img, build);
            break;
        }
        case FrameMsgButtonDown:
        case FrameMsgHover:
        case FrameMsgDragEnded:
            CtlNotifyPointer(msg, arg);
            break;
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            // Shrinks to each positive limit in turn, keeping the aspect ratio, and does not
            // enlarge. A 400 by 200 image offered 200 by 50 becomes 200 by 100, then 100 by 50.
            float w = img->image.naturalSize[0], h = img->image.naturalSize[1];
            if (m.width > 0 && w > m.width) {
                h *= m.width / w;
                w = m.width;
            }
            if (m.height > 0 && h > m.height) {
                w *= m.height / h;
                h = m.height;
            }
            m.desired[0] = w;
            m.desired[1] = h;
            return 0;
        }
        case CtlMsgImgToFrame: {
            const auto* uv = static_cast<const float*>(arg);
            auto* p = static_cast<float*>(out);
            const float* v = img->view;
            ED_ASSERT(v[2] >= v[0] && v[3] >= v[1]);
            // v is flipped against y: in a view from 0, 0 to 200, 100, the pair 0.25, 0.25 lands
            // on 50, 75.
            p[0] = v[0] + (v[2] - v[0]) * uv[0];
            p[1] = v[1] + (1 - uv[1]) * (v[3] - v[1]);
            return 0;
        }
        case CtlMsgImgToView: {
            const auto* p = static_cast<const float*>(arg);
            auto* uv = static_cast<float*>(out);
            const float* v = img->view;
            // An empty view, as before the first drawing, would divide by zero.
            if (!(v[2] - v[0] != 0) || !(v[3] - v[1] != 0)) {
                uv[0] = uv[1] = 0;
                return 0;
            }
            uv[0] = (p[0] - v[0]) / (v[2] - v[0]);
            uv[1] = 1 - (p[1] - v[1]) / (v[3] - v[1]);
            return 0;
        }
        case CtlMsgImgSet:
            ED_ASSERT(arg);
            Set(frame, *img, *static_cast<const CtlImgRecord*>(arg));
            return 0;
        case CtlMsgImgTransforms: {
            const auto* t = static_cast<const CtlImgTransforms*>(arg);
            ED_ASSERT(t && (t->count == 0 || t->records));
            // The records are copied, so the caller's array need not outlive the message; a count
            // of 0 removes the transforms.
            img->transforms.assign(t->records, t->records + t->count);
            FrameInvalidate(frame);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void CtlImgSetImage(FrameId frame, HGrMaterial material, const float natural[2], const float viewSize[2],
                    const float viewOrigin[2]) {
    CtlImgRecord r{material, {viewSize[0], viewSize[1]}, {viewOrigin[0], viewOrigin[1]}, {natural[0], natural[1]}};
    FrameSendMsg(frame, CtlMsgImgSet, &r, nullptr);
}
