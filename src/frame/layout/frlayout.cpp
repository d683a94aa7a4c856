/*
 * Computes where a frame's children go. Each FrLayoutItem places one child against the container
 * or a child placed earlier, and a FrLayoutPass collects the rectangles and their union in nine
 * zones, three by three, with y growing upwards. FrLayoutArrange applies the result to the
 * children, while FrLayoutMeasure runs the same items without moving them and turns the zones into
 * the size needed. Items run in the order they were added, since a reference finds only what is
 * already placed. Handlers may destroy frames on the way, so validity is checked again after such
 * calls.
 */
#include "frame/layout/frlayout.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"
#include "frame/relation/frrelation.h"
#include "frame/rect/frrect.h"

float (*FrLayoutLineHeight)() = [] { return 0.0f; };

// Lives for one run over the items. Rectangles are left, bottom, right, top. Columns count centre
// 0, left 1, right 2 and rows bottom 0, middle 1, top 2, so the top left zone is 3 * 2 + 1 = 7.
struct FrLayoutPass {
    struct Placed {
        uint32_t key;
        float r[4];
        uint32_t zoneFlags;
    };
    float W = 0, H = 0;
    float zones[9][4] = {};
    bool used[9] = {};
    std::vector<Placed> placed;

    static int Column(uint32_t zf) { return (zf & FrLayoutLeft) ? 1 : (zf & FrLayoutRight) ? 2 : 0; }
    static int Row(uint32_t zf) { return (zf & FrLayoutBottom) ? 0 : (zf & FrLayoutTop) ? 2 : 1; }
    static int Zone(uint32_t zf) { return 3 * Row(zf) + Column(zf); }

    const Placed* Find(uint32_t key) const {
        if (placed.empty()) return nullptr;
        if (key == FrLayoutPrevious) return &placed.back();
        for (const Placed& p : placed)
            if (p.key == key) return &p;
        return nullptr;
    }
    bool Occupied(int z) const { return used[z] && zones[z][2] > zones[z][0] && zones[z][3] > zones[z][1]; }
    // A zone's extent; the centred column (row) counts twice its larger reach about the middle.
    float ExtX(int z) const {
        if (!Occupied(z)) return 0;
        // With W = 100 and a zone from 30 to 60 the reaches are 20 and 10, so it counts 40, the
        // width in which it can stay centred.
        if (z % 3 == 0) return 2 * std::max(W / 2 - zones[z][0], zones[z][2] - W / 2);
        return zones[z][2] - zones[z][0];
    }
    float ExtY(int z) const {
        if (!Occupied(z)) return 0;
        if (z / 3 == 1) return 2 * std::max(H / 2 - zones[z][1], zones[z][3] - H / 2);
        return zones[z][3] - zones[z][1];
    }
};

namespace {

Frame* ItemsOf(FrameId frame) { return FrameFromId(frame); }

bool ExcludedInTree(Frame* f) {
    for (; f; f = f->parent)
        if (f->state & FrameStateExcluded) return true;
    return false;
}

// Needed size along one line of three zones: centre plus twice the wider side, or the sides.
float LineNeed(float centre, bool centreUsed, float a, bool aUsed, float b, bool bUsed, float s) {
    int sides = int(aUsed) + int(bUsed);
    // Doubling the wider side keeps the centre in the middle: centre 40, sides 10 and 20 and gap 5
    // give 40 + 2 * 20 + 2 * 5 = 90. Without a centre the sides need 10 + 20 + 5 = 35.
    if (centreUsed) return centre + 2 * std::max(a, b) + s * float(sides);
    if (sides) return a + b + s * float(sides - 1);
    return 0;
}

}  // namespace

// The flags decide the meaning: a is the inset, the minimum, or the maximum if no minimum is set,
// and otherwise the fixed size; b is the maximum when both limits are set.
void FrLayoutItem::SetPairs(const float a[2], const float b[2]) {
    std::copy(a, a + 2, a_);
    std::copy(b, b + 2, b_);
}

// Finds the reference rectangle, settles width and height, then derives the position and records
// it. A child that does not exist, or is skipped as excluded, still records an empty rectangle, so
// later items can refer to it.
void FrLayoutItem::Arrange(FrameId container, FrLayoutPass& pass, bool apply) const {
    const uint32_t fl = flags_;
    FrameId child = FrameGetChild(container, key_);
    Frame* cf = child ? FrameFromId(child) : nullptr;
    bool topLevel = cf && (cf->style & FrameStyleTopLevel);
    // A top-level child takes no room in the container, so measuring leaves no record of it.
    if (!apply && topLevel) return;
    const float W = pass.W, H = pass.H;
    float inset[2] = {0, 0};
    if (fl & FrLayoutInset) std::copy(a_, a_ + 2, inset);
    float s = (fl & FrLayoutSpaced) ? FrLayoutLineHeight() : 0.0f;

    const FrLayoutPass::Placed* ref = pass.Find(reference_);
    float R[4] = {0, 0, 0, 0};
    uint32_t refZone = 0;
    if (ref) {
        std::copy(ref->r, ref->r + 4, R);
        refZone = ref->zoneFlags;
        // Moves the edge the item attaches to out to the limit of the used zones in the
        // reference's column and row, so the item clears those as well. The other edges stay,
        // which keeps the alignment to the reference.
        if (fl & FrLayoutZoneEdge) {
            int col = FrLayoutPass::Column(refZone), row = FrLayoutPass::Row(refZone);
            float g[4] = {1e30f, 1e30f, -1e30f, -1e30f};
            for (int z = 0; z < 9; ++z) {
                if (!pass.used[z] || (z % 3 != col && z / 3 != row)) continue;
                g[0] = std::min(g[0], pass.zones[z][0]);
                g[1] = std::min(g[1], pass.zones[z][1]);
                g[2] = std::max(g[2], pass.zones[z][2]);
                g[3] = std::max(g[3], pass.zones[z][3]);
            }
            if (col == 1) g[0] = 0;
            if (col == 2) g[2] = W;
            if (row == 0) g[1] = 0;
            if (row == 2) g[3] = H;
            if (fl & FrLayoutRightOf) R[2] = g[2];
            else if (fl & FrLayoutLeftOf) R[0] = g[0];
            if (fl & FrLayoutAbove) R[3] = g[3];
            else if (fl & FrLayoutBelow) R[1] = g[1];
        }
    }
    const float rw = R[2] - R[0], rh = R[3] - R[1];
    const float rcx = (R[0] + R[2]) / 2, rcy = (R[1] + R[3]) / 2;
    const bool beside = fl & (FrLayoutRightOf | FrLayoutLeftOf);
    const bool stacked = fl & (FrLayoutAbove | FrLayoutBelow);

    float w = 0, h = 0;
    if (cf && !((fl & FrLayoutSkipExcluded) && ExcludedInTree(cf))) {
        if (!(fl & (FrLayoutMaximum | FrLayoutMinimum | FrLayoutInset))) {
            w = a_[0];
            h = a_[1];
        }
        float aw, ah;
        if (topLevel) {
            aw = ah = 1;
        } else {
            // Space left for the child. With W = 200, a reference ending at 80, inset 10 and gap
            // 5, RightOf leaves 200 - 80 - 10 - 5 = 105. Centred takes twice the distance to the
            // nearer container edge, as the child grows both ways.
            if (fl & FrLayoutInContainer) aw = W;
            else if (fl & FrLayoutRightOf) aw = W - R[2] - inset[0] - s;
            else if (fl & FrLayoutLeftOf) aw = inset[0] + R[0] - s;
            else if (fl & FrLayoutLeft) aw = W - R[0] - inset[0];
            else if (fl & FrLayoutCentred) aw = 2 * std::min(inset[0] + rcx, W - rcx - inset[0]);
            else if (fl & FrLayoutRight) aw = inset[0] + R[2];
            else aw = W;
            if (fl & FrLayoutInContainer) ah = H;
            else if (fl & FrLayoutAbove) ah = H - R[3] - inset[1] - s;
            else if (fl & FrLayoutBelow) ah = inset[1] + R[1] - s;
            else if (fl & FrLayoutBottom) ah = H - R[1] - inset[1];
            else if (fl & FrLayoutCentred) ah = 2 * std::min(inset[1] + rcy, H - rcy - inset[1]);
            else if (fl & FrLayoutTop) ah = inset[1] + R[3];
            else ah = H;
            aw = std::min(aw, W);
            ah = std::min(ah, H);
        }
        // Only when applying: in a measuring pass a filled child would report the space offered as
        // its need.
        if (apply && (fl & FrLayoutFillWidth)) w = aw;
        if (apply && (fl & FrLayoutFillHeight)) h = ah;
        if (fl & FrLayoutMaximum) {
            const float* mx = (fl & FrLayoutMinimum) ? b_ : a_;
            // A 0 in the maximum pair means no limit on that axis.
            if (mx[0] != 0) aw = std::min(aw, mx[0]);
            if (mx[1] != 0) ah = std::min(ah, mx[1]);
        }
        if (ref && beside) {
            if (fl & FrLayoutRefLimit) ah = std::min(ah, rh);
            if (fl & FrLayoutRefMinimum) ah = std::max(ah, rh);
        } else if (ref && stacked) {
            if (fl & FrLayoutRefLimit) aw = std::min(aw, rw);
            if (fl & FrLayoutRefMinimum) aw = std::max(aw, rw);
        }
        // Comes after the maximum, so the minimum wins: at most 50 and at least 80 gives 80.
        if (fl & FrLayoutMinimum) {
            aw = std::max(aw, a_[0]);
            ah = std::max(ah, a_[1]);
        }
        if (fl & FrLayoutRefSize) {
            if (beside) h = rh;
            else if (stacked) w = rw;
        }
        // A side still at 0 is measured; a side already known is passed on as the limit for
        // measuring the other.
        if (w == 0 || h == 0) {
            float m[2];
            FrameMeasure(m, child, w ? w : aw, h ? h : ah);
            // Measuring may have destroyed the child or left its id with another record; then
            // nothing is placed.
            if (!FrameIsValid(child) || FrameFromId(child) != cf) return;
            if (w == 0) w = m[0];
            if (h == 0) h = m[1];
            cf->style |= FrameStyleSizeFollowsChildren | FrameStyleUpdateParent;
        }
        if (fl & FrLayoutMinimum) {
            w = std::max(w, a_[0]);
            h = std::max(h, a_[1]);
        }
        if ((fl & FrLayoutRefMinimum) && ref) {
            if (beside) h = std::max(h, rh);
            else if (stacked) w = std::max(w, rw);
        }
        if (!apply && (fl & FrLayoutNoMeasureWidth)) w = 0;
        if (!apply && (fl & FrLayoutNoMeasureHeight)) h = 0;
        w = std::max(w, 0.0f);
        h = std::max(h, 0.0f);
    }

    // A child placed by reference joins the reference's zone, so a chain of them widens one zone.
    // With neither container nor reference the flags are 0, which is the middle zone.
    const uint32_t zoneFlags = (fl & FrLayoutInContainer) ? fl : (ref ? refZone : 0);
    auto inContainerX = [&](uint32_t f) {
        return (f & FrLayoutLeft) ? 0.0f : (W - w) * ((f & FrLayoutRight) ? 1.0f : 0.5f);
    };
    auto inContainerY = [&](uint32_t f) {
        return (f & FrLayoutBottom) ? 0.0f : (H - h) * ((f & FrLayoutTop) ? 1.0f : 0.5f);
    };
    float x, y;
    if (fl & FrLayoutInContainer) x = inContainerX(fl);
    else if (fl & FrLayoutRightOf) x = s + R[2];
    else if (fl & FrLayoutLeftOf) x = R[0] - w - s;
    else if (fl & FrLayoutLeft) x = R[0];
    else if (fl & FrLayoutCentred) x = rcx - w / 2;
    else if (fl & FrLayoutRight) x = R[2] - w;
    else x = inContainerX(zoneFlags);
    if (fl & FrLayoutInContainer) y = inContainerY(fl);
    else if (fl & FrLayoutAbove) y = s + R[3];
    else if (fl & FrLayoutBelow) y = R[1] - h - s;
    else if (fl & FrLayoutBottom) y = R[1];
    else if (fl & FrLayoutCentred) y = rcy - h / 2;
    else if (fl & FrLayoutTop) y = R[3] - h;
    else y = inContainerY(zoneFlags);
    // The inset is a signed shift to the right and upwards, so a child at the right edge moves
    // inwards with a negative one.
    x += inset[0];
    y += inset[1];
    if (!topLevel) {
        // The lower bound is applied last, so an oversized child starts at 0: W = 100 and w = 120
        // give at most -20, then 0.
        x = std::max(0.0f, std::min(x, W - w));
        y = std::max(0.0f, std::min(y, H - h));
    }

    int z = FrLayoutPass::Zone(zoneFlags);
    float r[4] = {x, y, x + w, y + h};
    if (!pass.used[z]) {
        std::copy(r, r + 4, pass.zones[z]);
        pass.used[z] = true;
    } else {
        pass.zones[z][0] = std::min(pass.zones[z][0], r[0]);
        pass.zones[z][1] = std::min(pass.zones[z][1], r[1]);
        pass.zones[z][2] = std::max(pass.zones[z][2], r[2]);
        pass.zones[z][3] = std::max(pass.zones[z][3], r[3]);
    }
    pass.placed.push_back({key_, {r[0], r[1], r[2], r[3]}, zoneFlags});

    if (apply && cf) {
        FrameSetPos(child, x, y);
        // Setting the position may destroy the child, so the record is checked before the size is
        // set.
        if (FrameIsValid(child) && FrameFromId(child) == cf) FrameSetSize(child, w, h);
    }
}

// Serves items placed in a container zone that also name a side of a reference. They are not set
// next to it, so the needed size is raised until both zones fit side by side.
void FrLayoutItem::MeasureAdjust(const FrLayoutPass& pass, float size[2]) const {
    const uint32_t fl = flags_;
    if (!(fl & FrLayoutInContainer) || !(fl & (FrLayoutAbove | FrLayoutRightOf | FrLayoutLeftOf | FrLayoutBelow)))
        return;
    const FrLayoutPass::Placed* self = nullptr;
    const FrLayoutPass::Placed* ref = nullptr;
    for (size_t i = 0; i < pass.placed.size(); ++i) {
        if (pass.placed[i].key != key_) continue;
        self = &pass.placed[i];
        // Previous means the item placed just before this one; Find would now return the last of
        // the whole pass.
        if (reference_ == FrLayoutPrevious) ref = i ? &pass.placed[i - 1] : nullptr;
        break;
    }
    if (reference_ != FrLayoutPrevious) ref = pass.Find(reference_);
    if (!self || !ref) return;
    float s = FrLayoutLineHeight();
    int e = FrLayoutPass::Zone(ref->zoneFlags), f = FrLayoutPass::Zone(self->zoneFlags);
    if (fl & (FrLayoutRightOf | FrLayoutLeftOf)) {
        float need;
        // A centred zone needs the other's room on both sides: 40 centred and 20 beside it with
        // gap 5 need 40 + (20 + 5) * 2 = 90, while two side zones need 20 + 40 + 5 = 65.
        if (f % 3 == 0) need = pass.ExtX(f) + (pass.ExtX(e) + s) * 2;
        else if (e % 3 == 0) need = pass.ExtX(e) + (pass.ExtX(f) + s) * 2;
        else need = pass.ExtX(e) + pass.ExtX(f) + s;
        size[0] = std::max(size[0], need);
    }
    if (fl & (FrLayoutAbove | FrLayoutBelow)) {
        float need;
        if (f / 3 == 1) need = pass.ExtY(f) + (pass.ExtY(e) + s) * 2;
        else if (e / 3 == 1) need = pass.ExtY(e) + (pass.ExtY(f) + s) * 2;
        else need = pass.ExtY(e) + pass.ExtY(f) + s;
        size[1] = std::max(size[1], need);
    }
}

void FrameAddLayout(FrameId frame, uint32_t key, uint32_t flags, uint32_t reference) {
    Frame* f = ItemsOf(frame);
    // The first item has nothing to refer to, so it is placed in the container.
    if (f->layouts.empty()) flags |= FrLayoutInContainer;
    // The frame owns the item until FrLayoutRelease deletes it.
    f->layouts.push_back(new FrLayoutItem(key, flags, reference));
    FrameUpdatePosition(frame);
    if (FrameIsValid(frame) && FrameFromId(frame) == f) FrameQueuePosition(f, false);
}

void FrameSetLayoutPairs(FrameId frame, uint32_t key, const float a[2], const float b[2]) {
    Frame* f = ItemsOf(frame);
    for (FrLayoutItem* item : f->layouts)
        if (item->MatchesKey(key)) item->SetPairs(a, b);
    FrameQueuePosition(f, false);
}

namespace {

// Runs every item's arrange over one pass; false when the frame died meanwhile.
bool RunPass(Frame* frame, FrLayoutPass* pass, bool apply) {
    // Kept apart, as the record must not be read once the frame is gone.
    FrameId id = frame->id;
    // Items may be added or the frame destroyed by a child's handler: walk by index, check.
    for (size_t i = 0; i < frame->layouts.size(); ++i) {
        frame->layouts[i]->Arrange(id, *pass, apply);
        if (!FrameIsValid(id) || FrameFromId(id) != frame) return false;
    }
    return true;
}

}  // namespace

void FrLayoutArrange(Frame* frame, float width, float height) {
    if (frame->layouts.empty()) return;
    FrLayoutPass pass;
    pass.W = width;
    pass.H = height;
    RunPass(frame, &pass, true);
}

void FrLayoutMeasure(float out[2], Frame* frame, float availWidth, float availHeight) {
    // The result stays 0 by 0 without items or when the frame dies during the pass.
    out[0] = out[1] = 0;
    if (frame->layouts.empty()) return;
    FrLayoutPass pass;
    pass.W = availWidth;
    pass.H = availHeight;
    if (!RunPass(frame, &pass, false)) return;
    float s = FrLayoutLineHeight();
    for (int row = 0; row < 3; ++row) {
        int c = 3 * row;
        out[0] = std::max(out[0], LineNeed(pass.ExtX(c), pass.Occupied(c), pass.ExtX(c + 1), pass.Occupied(c + 1),
                                           pass.ExtX(c + 2), pass.Occupied(c + 2), s));
    }
    for (int col = 0; col < 3; ++col) {
        // Down a column the middle row, col + 3, plays the centre, with the bottom (col) and the
        // top (col + 6) as its sides.
        out[1] = std::max(out[1], LineNeed(pass.ExtY(col + 3), pass.Occupied(col + 3), pass.ExtY(col),
                                           pass.Occupied(col), pass.ExtY(col + 6), pass.Occupied(col + 6), s));
    }
    // Runs last, because it needs all the rectangles and can only raise the size.
    for (const FrLayoutItem* item : frame->layouts) item->MeasureAdjust(pass, out);
}

void FrLayoutRelease(Frame* frame) {
    std::vector<FrLayoutItem*> items;
    // Emptied first, so the frame holds no pointer to a deleted item and a second call does
    // nothing.
    items.swap(frame->layouts);
    for (FrLayoutItem* item : items) delete item;
}
