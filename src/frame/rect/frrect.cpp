#include "frame/rect/frrect.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"
#include "frame/cache/frcache.h"
#include "frame/content/frcontent.h"
#include "frame/font/frfont.h"
#include "frame/form/frform.h"
#include "frame/layout/frlayout.h"

namespace {

struct RectGlobals {
    float screen[2] = {0, 0};
    float pixel = 1;
    uint32_t lastPixels[2] = {0, 0};
    int32_t level = 0;
    TList<Frame> queue{&Frame::queueLink};   // head first
};

// Outside a function, as are the bursts below: every queued frame and every placing
// reaches them, and a first-use guard in front cost as much as the work behind it.
// No frame is placed before main.
RectGlobals gRect;
[[gnu::always_inline]] inline RectGlobals& P() { return gRect; }

// Frames whose position update waits for the end of a burst, a heap on (depth, order):
// the deepest first, and among equals the first remembered.
struct RectDeferred {
    uint32_t depth, order;
    FrameId id;
    Frame* frame;
    bool operator<(const RectDeferred& o) const { return depth != o.depth ? depth < o.depth : order > o.order; }
};
struct RectBurst {
    uint32_t open = 0;
    bool flushing = false;
    bool held = false;  // one of the open bursts waits for the next position pass
    uint32_t order = 0;
    Frame* running = nullptr;  // the frame whose deferred update is being made
    std::vector<RectDeferred> heap;
};

RectBurst gBurst;
[[gnu::always_inline]] inline RectBurst& RectBurstState() { return gBurst; }

// Whether the open or flushing burst holds back `f`'s update (all but the one being made).
[[gnu::always_inline]] inline bool BurstDefers(const RectBurst& b, const Frame* f) {
    return (b.open || b.flushing) && f != b.running;
}

struct Rect {
    float x0, y0, x1, y1;
};


float ClientWidth(const Frame* f) { return f->client[2] - f->client[0]; }
float ClientHeight(const Frame* f) { return f->client[3] - f->client[1]; }

[[gnu::always_inline]] inline void Axis(uint32_t flags, uint32_t low, uint32_t high, float a, float b, float span,
                                        float* v0, float* v1) {
    if ((flags & low) && (flags & high)) {
        *v0 = a;
        *v1 = std::max(a, span - b);
    } else if (flags & low) {
        *v0 = a;
        *v1 = b;
    } else if (flags & high) {
        *v0 = span - a;
        *v1 = span - b;
    } else {
        *v0 = span / 2 - a;
        *v1 = span / 2 + b;
    }
    *v0 = std::min(*v0, *v1);
}

// Inline, as Axis: every placing asks it.
[[gnu::always_inline]] inline Rect Anchored(const FramePosition& p, float pw, float ph) {
    Rect r;
    Axis(p.flags, FramePosLeft, FramePosRight, p.left, p.right, pw, &r.x0, &r.x1);
    Axis(p.flags, FramePosBottom, FramePosTop, p.bottom, p.top, ph, &r.y0, &r.y1);
    return r;
}

Rect ParentClient(const Frame* f) {
    if (!f->parent) return {0, 0, P().screen[0], P().screen[1]};
    const float* c = f->parent->client;
    return {c[0], c[1], c[2], c[3]};
}

Rect Snapped(const float* r) {
    float p = P().pixel;
    return {std::floor(r[0] / p + 0.01f) * p, std::floor(r[1] / p + 0.01f) * p,
            std::ceil(r[2] / p - 0.01f) * p, std::ceil(r[3] / p - 0.01f) * p};
}

[[gnu::always_inline]] inline Rect ParentClipSnapped(const Frame* f) {
    if (!f->parent || (f->style & FrameStyleTopLevel)) return {0, 0, P().screen[0], P().screen[1]};
    // Siblings are placed one after another: their parent's clip, snapped once, is
    // reused while it and the pixel size stay the same to the bit.
    static struct {
        float clip[4] = {};
        float pixel = 0;
        Rect snapped{};
        bool valid = false;
    } last;
    const float pixel = P().pixel;
    if (!last.valid || std::memcmp(last.clip, f->parent->clip, sizeof last.clip) != 0 ||
        std::memcmp(&last.pixel, &pixel, sizeof pixel) != 0) {
        std::memcpy(last.clip, f->parent->clip, sizeof last.clip);
        last.pixel = pixel;
        last.snapped = Snapped(f->parent->clip);
        last.valid = true;
    }
    return last.snapped;
}

bool Differs(const float* a, const float* b) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) >= 0.1f) return true;
    return false;
}

void UpdatePosition(Frame* f);

void MinSize(const Frame* f, uint32_t out[2]) {
    out[0] = f->minSize[0];
    out[1] = f->minSize[1];
    uint32_t fw, fh;
    // Only a frame placed by a form has a form's minimum (most frames ask thousands of times a pass).
    if ((out[0] == 0 || out[1] == 0) && f->formControl >= 0 && FrFormMinSize(f, &fw, &fh)) {
        if (out[0] == 0) out[0] = fw;
        if (out[1] == 0) out[1] = fh;
    }
}

void UpdateParent(Frame* frame, Frame* parent) {
    if (!parent) return;
    // A parent whose update waits for the burst's end needs nothing more: the usual
    // case when many children come and go.
    if (frame->style & FrameStyleUpdateParent) {
        if (!parent->updateDeferred) UpdatePosition(parent);
    } else if (frame->style & FrameStyleSizeFollowsChildren) {
        FrameQueuePosition(parent, true);
    }
}

Rect ComputeOuter(Frame* f) {
    auto& g = P();
    if (!f->parent) return {0, 0, g.screen[0], g.screen[1]};
    if (f->style & FrameStyleFillParent) return ParentClient(f);
    Frame* parent = f->parent;
    float pw = ClientWidth(parent), ph = ClientHeight(parent);
    Rect a = Anchored(f->pos, pw, ph);
    float aw = a.x1 - a.x0, ah = a.y1 - a.y0;
    float w = aw, h = ah;
    if (w == 0 || h == 0) {
        float fw = 0, fh = 0;
        if (FrFormControlSize(f, std::round(pw), std::round(ph), &fw, &fh)) {
            if (w == 0) w = fw;
            if (h == 0) h = fh;
        }
    }
    if (w == 0 || h == 0) {
        FrameId id = f->id;
        float size[2];
        FrameMeasure(size, id, w ? w : g.screen[0], h ? h : g.screen[1]);
        if (!FrIdNames(id, f)) return {0, 0, 0, 0};
        if (w == 0) w = size[0];
        if (h == 0) h = size[1];
    }
    uint32_t minSize[2];
    MinSize(f, minSize);
    w = std::max(w, float(minSize[0]));
    h = std::max(h, float(minSize[1]));
    float x = 0, y = 0;
    if (!(f->pos.flags & FramePosFresh)) {
        x = a.x0;
        y = a.y0;
        if ((f->pos.flags & FramePosTop) && ah == 0) y = a.y0 - h;
    } else {
        // Form places count down from the parent's top edge; frame space counts up.
        float fx, fy;
        if (FrFormControlPos(f, std::round(pw), std::round(ph), w, h, parent->client[0], g.screen[1] - parent->client[3],
                             &fx, &fy)) {
            x = fx;
            y = ph - fy - h;
        }
    }
    if ((f->style & FrameStyleModal) && (f->style & FrameStyleTopLevel)) {
        x = (g.screen[0] - w) / 2;
        y = (g.screen[1] - h) / 2;
    } else {
        x += float(parent->childOffset[0]) + parent->client[0];
        y += float(parent->childOffset[1]) + parent->client[1];
    }
    return {std::min(x, x + w), std::min(y, y + h), x + w, y + h};
}

void QueueChildren(Frame* f) {
    for (FrTreeLinks& child : f->tree.created) FrameQueuePosition(child.frame, false);
}

// Stores R and tells the frame what changed: 45 before 42.
void Apply(Frame* f, Rect r) {
    ED_ASSERT(r.x0 <= r.x1 && r.y0 <= r.y1);
    auto& g = P();
    FrameId id = f->id;
    if (f->style & FrameStyleTopLevel) {
        float* lo[2] = {&r.x0, &r.y0};
        float* hi[2] = {&r.x1, &r.y1};
        for (int axis = 0; axis < 2; ++axis) {
            float shift = 0;
            if (*lo[axis] < 0) shift = -*lo[axis];
            else if (*hi[axis] > g.screen[axis]) shift = g.screen[axis] - *hi[axis];
            *lo[axis] = std::clamp(*lo[axis] + shift, 0.0f, g.screen[axis]);
            *hi[axis] = std::clamp(*hi[axis] + shift, 0.0f, g.screen[axis]);
        }
    }
    float rect[4] = {r.x0, r.y0, r.x1, r.y1};
    bool outerChanged = Differs(rect, f->outer);
    if (outerChanged) {
        std::copy(rect, rect + 4, f->outer);
        FrHitDataChanged();
    }

    Rect pc = ParentClipSnapped(f);
    bool outside = !(r.x0 <= pc.x1 && r.x1 >= pc.x0 && r.y0 <= pc.y1 && r.y1 >= pc.y0);
    // Changing a state bit to what it is already tells no one anything.
    if (outside != ((f->state & 0x2) != 0)) FrameChangeState(f, outside ? 0x2 : 0, outside ? 0 : 0x2, 0);

    float m[4] = {};
    FrameHandlerSend(id, FrameMsgMargins, nullptr, m);
    if (!FrIdNames(id, f)) return;
    float client[4] = {r.x0 + m[0], r.y0 + m[1], r.x1 - m[2], r.y1 - m[3]};
    client[0] = std::min(client[0], client[2]);
    client[1] = std::min(client[1], client[3]);
    bool clientSizeChanged = std::fabs((client[2] - client[0]) - ClientWidth(f)) >= 0.1f ||
                             std::fabs((client[3] - client[1]) - ClientHeight(f)) >= 0.1f;
    const bool clientChanged = Differs(client, f->client);
    if (clientChanged) std::copy(client, client + 4, f->client);

    float clip[4] = {};
    if (!f->parent || (f->style & FrameStyleTopLevel)) {
        clip[0] = clip[1] = 0;
        clip[2] = g.screen[0];
        clip[3] = g.screen[1];
    } else if ((f->style & FrameStyleCustomDraw) || (f->state & 0x1)) {
        const float* pc2 = f->parent->clip;
        clip[0] = std::max(client[0], pc2[0]);
        clip[1] = std::max(client[1], pc2[1]);
        clip[2] = std::min(client[2], pc2[2]);
        clip[3] = std::min(client[3], pc2[3]);
    } else {
        for (int i = 0; i < 4; ++i) clip[i] = f->parent->clip[i];
    }
    clip[2] = std::max(clip[2], clip[0]);
    clip[3] = std::max(clip[3], clip[1]);
    bool clipChanged = Differs(clip, f->clip);
    if (clipChanged) std::copy(clip, clip + 4, f->clip);

    if (outerChanged) FrCacheDiscardCommands();
    // A new size rebuilds the layers (binding them); otherwise they are only bound again.
    if ((outerChanged || clientChanged || clipChanged) && !clientSizeChanged) FrContentFrameMoved(id);
    if (outerChanged || clipChanged) QueueChildren(f);
    if (clientSizeChanged || (f->state & 0x2000)) {
        // The size mark is no bit the state's watchers look at: clearing it tells no one.
        f->state &= ~0x2000u;
        if (clientSizeChanged) FrContentInvalidate(f);
        FrameSizedMsg sized{ClientWidth(f), ClientHeight(f), f->outer[0] - f->client[0],
                            f->outer[1] - f->client[1], f->outer[2] - f->client[0],
                            f->outer[3] - f->client[1]};
        FrameHandlerSend(id, FrameMsgSized, &sized, nullptr);
        if (!FrIdNames(id, f)) return;
    }
    if (!outerChanged && (f->state & 0x800)) return;
    Rect parent = ParentClient(f);
    FrameMovedMsg moved{f->outer[0] - parent.x0, f->outer[1] - parent.y0, f->outer[2] - f->outer[0],
                        f->outer[3] - f->outer[1], parent.x1 - parent.x0, parent.y1 - parent.y0};
    FrameHandlerSend(id, FrameMsgMoved, &moved, nullptr);
}

void Unqueue(Frame* f) {
    if (!f->queued) return;
    P().queue.Unlink(f);
    f->queued = false;
}

void Queue(FrameId frame) { FrameQueuePosition(FrameFromId(frame), false); }

void ResetTree(Frame* f) {
    FrameChangeState(f->id, 0, 0x800, 0);
    std::fill(f->outer, f->outer + 4, 0.0f);
    FrHitDataChanged();
    std::fill(f->client, f->client + 4, 0.0f);
    std::fill(f->clip, f->clip + 4, 0.0f);
    FrameQueuePosition(f, false);
    for (FrTreeLinks& child : f->tree.created) ResetTree(child.frame);
}

}  // namespace

void FrameQueuePosition(Frame* frame, bool size) {
    if (size) frame->state |= 0x2000;
    // Linking takes a queued frame out first: it moves to the tail.
    P().queue.LinkTail(frame);
    frame->queued = true;
}

void FrRectChainInstalled(Frame* frame) { UpdateParent(frame, frame->parent); }

namespace {
// The former parent of a frame that left it follows the change.
void FollowFormer(Frame* frame, Frame* formerParent) {
    // A parent on its way out has no size left to follow: clearing a big list would
    // otherwise walk up the tree once per child.
    if (formerParent && (formerParent->state & FrameStateDestroying)) return;
    UpdateParent(frame, formerParent);
}
}  // namespace

void FrRectMoved(Frame* frame, Frame* formerParent) {
    // Linking at the tail takes the frame out of the queue; it is taken out before only
    // when the former parent's update may run now, whose handlers could read the queue.
    // In a burst that update waits (regroups move thousands of frames in one).
    if (!BurstDefers(RectBurstState(), formerParent)) Unqueue(frame);
    FollowFormer(frame, formerParent);
    FrameQueuePosition(frame, false);
    FrRectChainInstalled(frame);
}

void FrRectRelease(Frame* frame, Frame* formerParent) {
    Unqueue(frame);
    FollowFormer(frame, formerParent);
}

bool FrRectMoveUpdatesNow(const Frame* frame, const Frame* former, const Frame* parent) {
    if (!(frame->style & FrameStyleUpdateParent)) return false;
    const RectBurst& b = RectBurstState();
    // As UpdatePosition: a deferred parent does nothing more, and a burst defers the rest.
    const auto now = [&b](const Frame* p) { return p && !p->updateDeferred && !BurstDefers(b, p); };
    return now(former) || now(parent);
}

void FrPositionBurstHoldToPass() {
    RectBurst& b = RectBurstState();
    if (b.held) return;
    b.held = true;
    ++b.open;
}

void FrPositionBurstReleaseHold() {
    RectBurst& b = RectBurstState();
    if (!b.held) return;
    b.held = false;
    FrPositionBurstEnd();
}

void FrProcessPositionQueue() {
    FrPositionBurstReleaseHold();
    auto& q = P().queue;
    while (Frame* f = q.First()) {
        q.Unlink(f);
        f->queued = false;
        if (f->parent && !(f->parent->state & 0x800)) continue;
        FrameId id = f->id;
        Rect r = ComputeOuter(f);
        if (!FrIdNames(id, f)) continue;
        Apply(f, r);
        if (!FrIdNames(id, f)) continue;
        // Most frames arrange nothing: no handler runs, so the record stays.
        if (FrLayoutHasItems(f)) {
            FrLayoutArrange(f, ClientWidth(f), ClientHeight(f));
            if (!FrIdNames(id, f)) continue;
        }
        f->state |= 0x800;
    }
}

void FrRecomputeAllPositions() {
    if (FrameId root = FrRootId()) ResetTree(FrameFromId(root));
    FrProcessPositionQueue();
}

float FrGetInterfaceScaleFactor() {
    int32_t level = P().level;
    // The larger levels grow the layout as their fonts grow against level 0's.
    return level < 0 ? 1.0f + 0.1f * float(std::max(level, -9)) : FrFontGetScale();
}

void FrSetScreenSize(uint32_t width, uint32_t height) {
    auto& g = P();
    float sw = float(width), sh = float(height);
    float factor = FrGetInterfaceScaleFactor();
    if (width < 792 || height < 536) {
        float m = std::min(sw / 792.0f, sh / 536.0f);
        if (m > 0) {
            sw /= m;
            sh /= m;
        }
    } else if (uint64_t{width} * width + uint64_t{height} * height < 1638400u) {
        factor *= 0.9f;
    }
    g.pixel = 1.0f / factor;
    g.screen[0] = sw * g.pixel;
    g.screen[1] = sh * g.pixel;
    if (FrameId root = FrRootId()) FrameQueuePosition(FrameFromId(root), false);
    if (width != g.lastPixels[0] || height != g.lastPixels[1]) {
        g.lastPixels[0] = width;
        g.lastPixels[1] = height;
        FrNotifyDispatch(FrNotifyScreenSize, nullptr, nullptr);
    }
}

void FrGetScreenSize(float* width, float* height) {
    *width = P().screen[0];
    *height = P().screen[1];
}

float FrGetPixelSize() { return P().pixel; }

float FrSnapToPixel(float v) {
    float p = P().pixel;
    return std::ceil(v / p - 0.01f) * p;
}

void FrSnapPoint(float out[2], const float point[2]) {
    float p = P().pixel;
    out[0] = std::round(point[0] / p) * p;
    out[1] = std::round(point[1] / p) * p;
}

void FrSetInterfaceScale(int32_t level) {
    // Levels come from stored settings: below -9 the layout would vanish.
    level = std::max(level, -9);
    P().level = level;
    FrFontSetSizeStep(level);
    FrReapplyScreenSize();
}

void FrReapplyScreenSize() {
    FrSetScreenSize(P().lastPixels[0], P().lastPixels[1]);
    FrRecomputeAllPositions();
}

int32_t FrGetInterfaceScale() { return P().level; }

void FrameSetPosition(FrameId frame, const FramePosition& pos) {
    Frame* f = FrameFromId(frame);
    f->pos = pos;
    FrameQueuePosition(f, false);
}

void FrameGetPosition(FrameId frame, FramePosition* out) {
    ED_ASSERT(out != nullptr);
    *out = FrameFromId(frame)->pos;
}

void FrameSetRect(FrameId frame, float x, float y, float w, float h) {
    FrameSetPosition(frame, {FramePosLeft | FramePosBottom, x, y, x + w, y + h});
}

void FrameSetRectAnchored(FrameId frame, float x, float y, float w, float h, uint32_t flags) {
    Frame* f = FrameFromId(frame);
    if (!f->parent) return;
    float pw = ClientWidth(f->parent), ph = ClientHeight(f->parent);
    auto axis = [](uint32_t fl, uint32_t low, uint32_t high, float o, float s, float span, float* a, float* b) {
        if ((fl & low) && (fl & high)) { *a = o; *b = span - o - s; }
        else if (fl & low) { *a = o; *b = o + s; }
        else if (fl & high) { *b = span - o - s; *a = span - o; }
        else { *a = span / 2 - o; *b = o + s - span / 2; }
    };
    FramePosition p{flags, 0, 0, 0, 0};
    axis(flags, FramePosLeft, FramePosRight, x, w, pw, &p.left, &p.right);
    axis(flags, FramePosBottom, FramePosTop, y, h, ph, &p.bottom, &p.top);
    FrameSetPosition(frame, p);
}

void FrameSetPos(FrameId frame, float x, float y) {
    Frame* f = FrameFromId(frame);
    Rect a = f->parent ? Anchored(f->pos, ClientWidth(f->parent), ClientHeight(f->parent)) : Rect{};
    FrameSetPosition(frame, {FramePosLeft | FramePosBottom, x, y, x + (a.x1 - a.x0), y + (a.y1 - a.y0)});
}

void FrameSetPosFromTop(FrameId frame, float x, float y) {
    Frame* f = FrameFromId(frame);
    Rect a = f->parent ? Anchored(f->pos, ClientWidth(f->parent), ClientHeight(f->parent)) : Rect{};
    FrameSetPosition(frame, {FramePosLeft | FramePosTop, x, y + (a.y1 - a.y0), x + (a.x1 - a.x0), y});
}

void FrameGetPosFromTop(float out[2], FrameId frame) {
    Frame* f = FrameFromId(frame);
    Rect pc = ParentClient(f);
    out[0] = f->outer[0] - pc.x0;
    out[1] = pc.y1 - f->outer[3];
}

namespace {
void SetExtent(FramePosition& p, uint32_t low, uint32_t high, float* a, float* b, float v) {
    if (v < 0) v = 1;
    if ((p.flags & low) && (p.flags & high)) return;
    if (p.flags & low) *b = *a + v;
    else if (p.flags & high) *a = *b + v;
    else {
        float centre = (*b - *a) / 2;
        *a = v / 2 - centre;
        *b = v / 2 + centre;
    }
}
}  // namespace

void FrameSetWidth(FrameId frame, float w) {
    Frame* f = FrameFromId(frame);
    SetExtent(f->pos, FramePosLeft, FramePosRight, &f->pos.left, &f->pos.right, w);
    FrameQueuePosition(f, false);
}

void FrameSetHeight(FrameId frame, float h) {
    Frame* f = FrameFromId(frame);
    SetExtent(f->pos, FramePosBottom, FramePosTop, &f->pos.bottom, &f->pos.top, h);
    FrameQueuePosition(f, false);
}

void FrameSetSize(FrameId frame, float w, float h) {
    Frame* f = FrameFromId(frame);
    SetExtent(f->pos, FramePosLeft, FramePosRight, &f->pos.left, &f->pos.right, w);
    SetExtent(f->pos, FramePosBottom, FramePosTop, &f->pos.bottom, &f->pos.top, h);
    FrameQueuePosition(f, false);
}

namespace {
// Limits are kept as 16-bit values; a change queues the frame.
void SetSizeLimit(Frame* f, uint16_t* limit, uint32_t w, uint32_t h) {
    uint16_t nw = uint16_t(std::min(w, 0xFFFFu)), nh = uint16_t(std::min(h, 0xFFFFu));
    if (limit[0] == nw && limit[1] == nh) return;
    limit[0] = nw;
    limit[1] = nh;
    FrameQueuePosition(f, false);
}
}  // namespace

void FrameSetMinSize(FrameId frame, uint32_t w, uint32_t h) {
    SetSizeLimit(FrameFromId(frame), FrameFromId(frame)->minSize, w, h);
}

void FrameGetMinSize(uint32_t out[2], FrameId frame) { MinSize(FrameFromId(frame), out); }

void FrameSetMaxSize(FrameId frame, uint32_t w, uint32_t h) {
    SetSizeLimit(FrameFromId(frame), FrameFromId(frame)->maxSize, w, h);
}

void FrameSetChildOffset(FrameId frame, float x, float y) {
    Frame* f = FrameFromId(frame);
    // Whole units within what positions hold exactly; a value that is not a number is 0.
    const auto whole = [](float v) {
        return std::isnan(v) ? 0 : int32_t(std::clamp(std::round(double(v)), -16777216.0, 16777216.0));
    };
    const int32_t nx = whole(x), ny = whole(y);
    bool set = (f->state & 0x1) != 0;
    if (set && nx == f->childOffset[0] && ny == f->childOffset[1]) return;
    f->childOffset[0] = nx;
    f->childOffset[1] = ny;
    if (!set) {
        FrameChangeState(frame, 0x1, 0, 0);
        FrameQueuePosition(f, false);
    }
    QueueChildren(f);
}

void FrameGetMargins(float out[4], FrameId frame) {
    FrameFromId(frame);
    std::fill(out, out + 4, 0.0f);
    FrameHandlerSend(frame, FrameMsgMargins, nullptr, out);
}

void FrameGetClipRect(float out[4], FrameId frame) {
    Frame* f = FrameFromId(frame);
    std::copy(f->clip, f->clip + 4, out);
}

void FrameGetOuterRect(float out[4], FrameId frame) {
    Frame* f = FrameFromId(frame);
    std::copy(f->outer, f->outer + 4, out);
}

void FrameGetClientRect(float out[4], FrameId frame) {
    Frame* f = FrameFromId(frame);
    std::copy(f->client, f->client + 4, out);
}

constexpr float kFrRectUnboundedMeasure = 4000000.0f;

void FrameMeasure(float out[2], FrameId frame, float availWidth, float availHeight) {
    Frame* f = FrameFromId(frame);
    uint32_t minSize[2];
    MinSize(f, minSize);
    float avail[2] = {availWidth, availHeight};
    // Unbounded: as far as text layout still counts lines by the height (a message of
    // tens of thousands of lines measures whole; 100,000 units cut it short).
    for (int i = 0; i < 2; ++i) avail[i] = avail[i] > 0 ? std::max(avail[i], float(minSize[i])) : kFrRectUnboundedMeasure;
    float m[4] = {};
    FrameHandlerSend(frame, FrameMsgMargins, nullptr, m);
    out[0] = out[1] = 0;
    if (!FrIdNames(frame, f)) return;
    avail[0] = std::max(0.0f, avail[0] - m[0] - m[2]);
    avail[1] = std::max(0.0f, avail[1] - m[1] - m[3]);
    float desired[2] = {0, 0};
    FrameMeasureMsg msg{avail[0], avail[1], desired};
    FrameHandlerSend(frame, FrameMsgMeasure, &msg, nullptr);
    if (!FrIdNames(frame, f)) return;
    float dw, dh;
    if ((desired[0] == 0 || desired[1] == 0) && FrFormDefaultSize(f, &dw, &dh)) {
        if (desired[0] == 0) desired[0] = std::min(dw, avail[0]);
        if (desired[1] == 0) desired[1] = std::min(dh, avail[1]);
    }
    if ((desired[0] == 0 || desired[1] == 0) && FrLayoutHasItems(f)) {
        float need[2];
        FrLayoutMeasure(need, f, avail[0], avail[1]);
        if (!FrIdNames(frame, f)) return;
        if (desired[0] == 0) desired[0] = need[0];
        if (desired[1] == 0) desired[1] = need[1];
    }
    out[0] = desired[0] + m[0] + m[2];
    out[1] = desired[1] + m[1] + m[3];
}

void FrameInvalidatePosition(FrameId frame) { FrameQueuePosition(FrameFromId(frame), true); }

void FrPositionBurstBegin() { ++RectBurstState().open; }

void FrPositionBurstEnd() {
    RectBurst& b = RectBurstState();
    ED_ASSERT_MSG(b.open, "FrPositionBurstEnd(): no burst open");
    if (--b.open || b.flushing) return;
    // Updates asked for now are remembered too (a child's update asks for its parent's):
    // each frame is updated once, after all of its children.
    b.flushing = true;
    while (!b.heap.empty()) {
        std::pop_heap(b.heap.begin(), b.heap.end());
        const RectDeferred d = b.heap.back();
        b.heap.pop_back();
        if (!FrIdNames(d.id, d.frame) || !d.frame->updateDeferred) continue;
        d.frame->updateDeferred = false;
        Frame* const outer = b.running;
        b.running = d.frame;
        UpdatePosition(d.frame);
        b.running = outer;
    }
    b.flushing = false;
    b.order = 0;
}

namespace {
// FrameUpdatePosition for a live record: every parent's update asked for by a child's
// change (thousands in a regroup) skips the id lookup.
void UpdatePosition(Frame* f) {
    // Set only while a burst is open or flushing, and never for the frame being updated:
    // the update is already waiting.
    if (f->updateDeferred) return;
    const FrameId frame = f->id;
    if (RectBurst& b = RectBurstState(); BurstDefers(b, f)) {
        f->updateDeferred = true;
        uint32_t depth = 0;
        for (const Frame* p = f->parent; p; p = p->parent) ++depth;
        b.heap.push_back({depth, b.order++, frame, f});
        std::push_heap(b.heap.begin(), b.heap.end());
        return;
    }
    UpdateParent(f, f->parent);
    if (!FrIdNames(frame, f)) return;
    FrameNotifyParentInternal(frame, FrameNotifyPosition, nullptr, nullptr);
    if (!FrIdNames(frame, f) || !f->parent) return;
    Rect a = Anchored(f->pos, ClientWidth(f->parent), ClientHeight(f->parent));
    const bool noWidth = a.x1 - a.x0 == 0, noHeight = a.y1 - a.y0 == 0;
    // A frame given both extents is placed as it is: its form need not be asked.
    if (!noWidth && !noHeight) return;
    float fw = 0, fh = 0;
    FrFormControlSize(f, std::round(ClientWidth(f->parent)), std::round(ClientHeight(f->parent)), &fw, &fh);
    if ((noWidth && fw == 0) || (noHeight && fh == 0)) Queue(frame);
}
}  // namespace

void FrameUpdatePosition(FrameId frame) { UpdatePosition(FrameFromId(frame)); }

void FrameMapPoint(float out[2], FrameId from, const float point[2], FrameId to) {
    ED_ASSERT(from != to);
    Frame* a = FrameFromId(from ? from : FrRootId());
    Frame* b = FrameFromId(to ? to : FrRootId());
    out[0] = point[0] + a->client[0] - b->client[0];
    out[1] = point[1] + a->client[1] - b->client[1];
}

uint32_t FrameHitTest(FrameId frame, float x, float y) {
    Frame* f = FrameFromId(frame);
    uint32_t answer = (x >= f->outer[0] && x < f->outer[2] && y >= f->outer[1] && y < f->outer[3]) ? 1 : 0;
    // Handlers that ignore hit tests could not change the answer: the rectangles decide.
    const bool byRect = FrameHitByRect(f);
    if (byRect && !answer) return 0;
    Rect pc = ParentClipSnapped(f);
    if (!(x >= pc.x0 && x < pc.x1 && y >= pc.y0 && y < pc.y1)) return 0;
    if (byRect) return answer;
    FrameHitMsg outer{x - f->outer[0], y - f->outer[1], f->outer[2] - f->outer[0], f->outer[3] - f->outer[1],
                      &answer};
    FrameHandlerSend(frame, FrameMsgHitOuter, &outer, nullptr);
    if (answer != 1 || !FrIdNames(frame, f)) return answer;
    FrameHitMsg client{x - f->client[0], y - f->client[1], ClientWidth(f), ClientHeight(f), &answer};
    FrameHandlerSend(frame, FrameMsgHitClient, &client, nullptr);
    return answer;
}
