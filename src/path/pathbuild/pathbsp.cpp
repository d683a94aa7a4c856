#include "path/pathbuild/pathbsp.h"

#include <algorithm>
#include <cmath>

#include "base/containers/pool.h"

namespace {
struct BspNode {
    PathBuildSegment seg;
    uint32_t portal;
    BspNode* front;  // right of the segment
    BspNode* back;
};

struct Range {
    double start, end;
};
}  // namespace

struct PathBsp {
    uint16_t plane = 0;
    BspNode* root = nullptr;
    Pool nodes;
    TArray<Range> ranges{16};  // sorted by start, disjoint
    TArray<BspNode*> stack{64};
    TArray<BspNode**> pending{64};
    TArray<PathBspSplit> work{16};
};

namespace {
BspNode* NewNode(PathBsp* bsp, const PathBuildSegment& s) {
    auto* n = static_cast<BspNode*>(PoolAlloc(&bsp->nodes, sizeof(BspNode), "BspNode"));
    *n = BspNode{s, s.portal != kPathBuildNoPortal ? 1u : 0u, nullptr, nullptr};
    return n;
}

void AddRange(TArray<Range>& ranges, double s0, double s1) {
    uint32_t i = 0;
    for (; i < ranges.Count(); ++i) {
        Range& r = ranges[i];
        if (s0 > r.end) continue;
        if (s1 >= r.start) {
            r.end = std::max(r.end, s1);
            while (i + 1 < ranges.Count() && s1 >= ranges[i + 1].start) {
                r.end = std::max(s1, ranges[i + 1].end);
                ranges.DeleteOrdered(i + 1);
            }
            r.start = std::min(r.start, s0);
            return;
        }
        break;
    }
    ranges.Add(Range{s0, s1});
    ranges.MoveElements(i + 1, i, ranges.Count() - 1 - i);
    ranges[i] = Range{s0, s1};
}

// Strictly inside a covered range.
bool Covered(const TArray<Range>& ranges, double t) {
    for (const Range& r : ranges)
        if (r.end > t) return r.start < t;
    return false;
}

void Project(const PathBuildSegment& s, const PathBuildSegment& n, double* t0, double* t1) {
    if (std::fabs(s.dy) >= std::fabs(s.dx)) {
        *t0 = (n.uy - s.uy) / s.dy;
        *t1 = (n.ly - s.uy) / s.dy;
    } else {
        *t0 = (n.ux - s.ux) / s.dx;
        *t1 = (n.lx - s.ux) / s.dx;
    }
    if (*t0 > *t1) std::swap(*t0, *t1);
}

enum Side { Front, Back, Both };

// One node against the new segment; true when the walk descends into one child.
Side Relate(PathBsp* bsp, const PathBuildSegment& s, const BspNode& node) {
    const PathBuildSegment& n = node.seg;
    TArray<PathBspSplit>& work = bsp->work;
    const double k = n.dy * s.dx - n.dx * s.dy;
    const double wx = s.ux - n.ux, wy = s.uy - n.uy;
    if (k == 0) {
        if ((n.lx - s.ux) * s.dy == (n.ly - s.uy) * s.dx) {
            if ((s.ux == n.ux && s.uy == n.uy) || (s.ux == n.lx && s.uy == n.ly)) work[0].flag = 0;
            if ((s.lx == n.ux && s.ly == n.uy) || (s.lx == n.lx && s.ly == n.ly)) work[1].flag = 0;
            double t0, t1;
            Project(s, n, &t0, &t1);
            if (0 < t0 && t0 < 1) work.Add(PathBspSplit{t0, 0});
            if (t1 > 0) {
                if (t1 < 1) work.Add(PathBspSplit{t1, 0});
                if (t0 < 1) AddRange(bsp->ranges, t0, t1);
            }
        }
    } else {
        const double sv = (n.dx * wy - n.dy * wx) / k;
        const double u = (s.dx * wy - s.dy * wx) / k;
        const bool uEnd = u == 0 || u == 1;
        if (sv != 0) {
            if (sv == 1 && uEnd) work[1].flag = 0;
            if (0 < sv && sv < 1) {
                if (uEnd) work.Add(PathBspSplit{sv, 0});
                if (0 < u && u < 1) work.Add(PathBspSplit{sv, 1});
                return Both;
            }
        } else if (uEnd) {
            work[0].flag = 0;
        }
    }
    const double e = wx * n.dy - wy * n.dx;
    const double f = (s.lx - n.ux) * n.dy - (s.ly - n.uy) * n.dx;
    if (e < 0 && f < 0) return Front;
    if (e > 0 && f > 0) return Back;
    return Both;
}

void Reach(PathBsp* bsp, BspNode** slot) {
    if (*slot) bsp->stack.Add(*slot);
    else bsp->pending.Add(slot);
}
}  // namespace

PathBsp* PathBspCreate(uint16_t plane) {
    auto* bsp = new PathBsp;
    bsp->plane = plane;
    return bsp;
}

void PathBspDestroy(PathBsp* bsp) {
    if (!bsp) return;
    // Every node comes from the pool, which frees them all at once.
    PoolDestroy(&bsp->nodes);
    delete bsp;
}

void PathBspClip(PathBsp* bsp, const PathBuildSegment& s, PathBuildSegment* clipped, TArray<PathBspSplit>* splits) {
    *clipped = s;
    splits->Truncate(0);
    if (!bsp->root) {
        bsp->root = NewNode(bsp, s);
        splits->Add(PathBspSplit{0, 1});
        splits->Add(PathBspSplit{1, 1});
        return;
    }
    bsp->ranges.Truncate(0);
    bsp->pending.Truncate(0);
    bsp->stack.Truncate(0);
    bsp->work.Truncate(0);
    bsp->work.Add(PathBspSplit{0, 1});
    bsp->work.Add(PathBspSplit{1, 1});
    bsp->stack.Add(bsp->root);
    while (!bsp->stack.Empty()) {
        BspNode* node = bsp->stack.Pop();
        for (;;) {
            const Side side = Relate(bsp, s, *node);
            if (side == Both) {
                Reach(bsp, &node->front);
                Reach(bsp, &node->back);
                break;
            }
            BspNode** slot = side == Front ? &node->front : &node->back;
            if (!*slot) {
                bsp->pending.Add(slot);
                break;
            }
            node = *slot;
        }
    }
    for (const Range& r : bsp->ranges) {
        if (r.end < 0) continue;
        if (r.end >= 1 && r.start <= 0) return;
        break;
    }
    std::stable_sort(bsp->work.begin(), bsp->work.end(),
                     [](const PathBspSplit& a, const PathBspSplit& b) { return a.t < b.t; });
    for (const PathBspSplit& w : bsp->work) {
        if (Covered(bsp->ranges, w.t)) continue;
        if (!splits->Empty() && splits->Last()->t == w.t) splits->Last()->flag &= w.flag;
        else splits->Add(w);
    }
    if (splits->Count() < 2) {  // rounding left a single point: nothing to add
        splits->Truncate(0);
        return;
    }
    const double a = (*splits)[0].t, b = splits->Last()->t;
    clipped->ux = s.ux + a * s.dx;
    clipped->uy = s.uy + a * s.dy;
    clipped->lx = s.ux + b * s.dx;
    clipped->ly = s.uy + b * s.dy;
    clipped->dx = clipped->lx - clipped->ux;
    clipped->dy = clipped->ly - clipped->uy;
    for (BspNode** slot : bsp->pending) *slot = NewNode(bsp, *clipped);
}
