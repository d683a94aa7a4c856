// The portal stage of a plane build: prop planes trimmed to the extents their
// target planes recorded, trapezoids tagged per portal side, dual-sided portals
// split, each side's run of trapezoids listed and, for other planes, recorded.
#include <algorithm>
#include <cmath>

#include "base/diag/log.h"
#include "path/pathbuild/pathbuild_internal.h"

namespace pathbuild {
namespace {
// The id sits in the low half and the plane in the high half: id 5 on plane 2 gives 0x00020005.
// BuildSide stores under the plane being built and TrimSide looks up under the portal's target, so
// both planes must use the same id for one opening.
uint32_t SpanKey(uint16_t id, uint16_t plane) { return uint32_t(id) | (uint32_t(plane) << 16); }

Span* FindSpan(Builder* b, uint32_t key) { return b->spans->table.Find(key, HashUInt32(&key)); }

// Trims side k (0 left, 1 right) of t to its portal's span; returns the part kept.
Trap* TrimSide(Builder* b, Trap* t, int k) {
    // Example: a trapezoid from y 100 to 0 and a span from 80 to 20 become three parts. 100..80
    // and 20..0 get the stripped bit, and 80..20 is returned with its portal still open.
    const PathBuildSegment* s = k == 0 ? t->left : t->right;
    const uint8_t bit = uint8_t(1u << k);
    if (!s || s->portal == kPathBuildNoPortal || (t->stripped & bit)) return t;
    if (s->portal >= b->portals.Count()) {
        Fail(b, "a segment names a portal past the plane's portal records");
        return t;
    }
    const Portal& p = b->portals[s->portal];
    const Span* sp = FindSpan(b, SpanKey(p.id, p.target));
    // No span is recorded when the target plane has not listed this portal; the side then stays
    // untrimmed.
    if (!sp) return t;
    const bool spanTop = sp->topY < t->ty, spanBottom = sp->botY > t->by;
    const double topY = spanTop ? sp->topY : t->ty, bottomY = spanBottom ? sp->botY : t->by;
    // The two ranges do not overlap, as with a trapezoid at 100..50 and a span at 40..20, where 40
    // < 50. The whole side is closed without a cut.
    if (topY < bottomY) {
        t->stripped |= bit;
        return t;
    }
    if (spanTop) {
        Trap* upper = SplitAtPoint(b, t, sp->topX, sp->topY);
        VertexGet(b, sp->topX, sp->topY, true);
        upper->stripped |= bit;
        // SplitAtPoint freed the old trapezoid and returned the upper half, so work goes on with
        // the half below it.
        t = upper->down[0];
    }
    if (spanBottom) {
        Trap* upper = SplitAtPoint(b, t, sp->botX, sp->botY);
        VertexGet(b, sp->botX, sp->botY, true);
        upper->down[0]->stripped |= bit;
        t = upper;
    }
    return t;
}

void Tag(Builder* b, Portal& p, int side, Trap* t) {
    TrapTag* tag = b->tags.New();
    tag->trap = t;
    if (p.tail[side]) p.tail[side]->next = tag;
    else p.head[side] = tag;
    p.tail[side] = tag;
    ++p.count[side];
}

void FreeTags(Builder* b, Portal& p) {
    for (int s = 0; s < 2; ++s) {
        for (TrapTag* t = p.head[s]; t;) {
            TrapTag* next = t->next;
            b->tags.Free(t);
            t = next;
        }
        p.head[s] = p.tail[s] = nullptr;
        p.count[s] = 0;
    }
}

// Turns the side's tags into a run in portalList, freeing them on the way, and sets count and
// first for that run.
void BuildSide(Builder* b, uint32_t index, int side) {
    Portal& p = b->portals[index];
    const uint32_t first = b->portalList.Count();
    for (TrapTag* t = p.head[side]; t;) {
        TrapTag* next = t->next;
        b->portalList.Add(t->trap);
        b->tags.Free(t);
        t = next;
    }
    p.head[side] = p.tail[side] = nullptr;
    uint32_t n = b->portalList.Count() - first;
    if (n > 1) {
        Trap** run = b->portalList.Data() + first;
        std::stable_sort(run, run + n, [](const Trap* a, const Trap* c) {
            return a->ty != c->ty ? a->ty > c->ty : a->tx > c->tx;
        });
        // Only the unbroken run from the top is kept. With 100..60, 60..30 and 20..0 the third
        // starts 10 below the second's bottom, so k stops at 2 and the rest is truncated.
        uint32_t k = 1;
        while (k < n && std::fabs(run[k]->ty - run[k - 1]->by) <= kTol) ++k;
        b->portalList.Truncate(first + k);
        n = k;
    }
    p.count[side] = n;
    p.first[side] = first;
    if (n >= 1024) {
        Fail(b, "a portal side holds 1024 trapezoids or more");
        return;
    }
    if (p.target == b->plane || n == 0) return;
    const Trap* top = b->portalList[first];
    const Trap* bottom = b->portalList[first + n - 1];
    Span* sp = b->spans->pool.New();
    sp->key = SpanKey(p.id, b->plane);
    // Trapezoids on side 1 have the portal as their left wall, those on side 0 as their right, so
    // the span's ends are taken from the corners on that wall.
    sp->topX = side == 1 ? top->xtl : top->xtr;
    sp->topY = top->ty;
    sp->botX = side == 1 ? bottom->xbl : bottom->xbr;
    sp->botY = bottom->by;
    b->spans->table.Add(sp, HashUInt32(&sp->key));
}
}  // namespace

void Portals(Builder* b, const PathPortalSource* sources, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        Portal p{};
        p.target = sources[i].target;
        p.id = sources[i].id;
        p.sides = sources[i].sides;
        b->portals.Add(p);
    }
    if (b->plane > 0 && b->spans) {
        for (Trap* t = b->first; t && !b->failed;) {
            // Read before trimming, because a split frees t. The new halves go to the end of the
            // list; a kept part met there again already ends at the span's ends and is not cut
            // twice.
            Trap* next = t->next;
            TrimSide(b, TrimSide(b, t, 0), 1);
            t = next;
        }
    }
    for (Trap* t = b->first; t && !b->failed; t = t->next) {
        const auto portalOf = [&](const PathBuildSegment* s, uint8_t bit) {
            // A stripped side keeps its wall but counts as having no portal.
            return s && !(t->stripped & bit) ? s->portal : kPathBuildNoPortal;
        };
        t->leftPortal = portalOf(t->left, 1);
        t->rightPortal = portalOf(t->right, 2);
        for (uint16_t idx : {t->leftPortal, t->rightPortal}) {
            if (idx != kPathBuildNoPortal && idx >= b->portals.Count()) {
                Fail(b, "a segment names a portal past the plane's portal records");
                break;
            }
        }
        if (b->failed) break;
        // A portal in the left wall means the trapezoid lies on the larger-x side, which is side
        // 1.
        if (t->leftPortal != kPathBuildNoPortal) Tag(b, b->portals[t->leftPortal], 1, t);
        if (t->rightPortal != kPathBuildNoPortal) Tag(b, b->portals[t->rightPortal], 0, t);
    }
    for (uint32_t i = 0; i < b->portals.Count();) {
        if (b->failed) {
            // After a failure the loop still runs over the remaining portals, so their tags go
            // back to the pool.
            FreeTags(b, b->portals[i++]);
            continue;
        }
        Portal& p = b->portals[i];
        if (!p.head[0] || !p.head[1]) {
            BuildSide(b, i, p.head[0] ? 0 : 1);
            ++i;
            continue;
        }
        // A portal to another plane may have trapezoids on one side only. The index is not
        // advanced here, so the next turn frees this portal's tags too.
        if (p.target != b->plane) {
            const Trap* t = p.head[1]->trap;
            LogPrintfA(2, "Failure: Dual-sided portal singleton at (%f, %f)", t->xtl, t->ty);
            b->failed = true;
            continue;
        }
        if (b->portals.Count() >= kPathBuildNoPortal) {
            Fail(b, "too many portal records");
            continue;
        }
        // The record keeps side 0 and the copy takes side 1 with its tags. The index stays put:
        // the next turn lists side 0, and the copy's turn comes when the loop reaches the end of
        // the array.
        Portal copy = p;
        copy.head[0] = copy.tail[0] = nullptr;
        copy.count[0] = 0;
        p.head[1] = p.tail[1] = nullptr;
        p.count[1] = 0;
        const uint16_t copyIndex = static_cast<uint16_t>(b->portals.Count());
        for (TrapTag* t = copy.head[1]; t; t = t->next) t->trap->leftPortal = copyIndex;
        // If only side 0 was open, the side 1 record becomes 4, never crossed; if only side 1 was,
        // the side 0 record does. With both bits set, both records keep their value.
        if ((p.sides & 3) == 1) copy.sides = 4;
        else if ((p.sides & 3) == 2) p.sides = 4;
        // The array can grow here, so p must not be used after this line.
        b->portals.Add(copy);
    }
}

}  // namespace pathbuild
