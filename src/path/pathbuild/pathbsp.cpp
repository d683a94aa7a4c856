#include "path/pathbuild/pathbsp.h"

#include <algorithm>
#include <cmath>

namespace {
struct Range {
    double start, end;
};
}  // namespace

// The segments already in, as a flat list. A partition tree that copies a new
// segment into every leaf it straddles grows exponentially on grids of long
// collinear walls; every segment the tree would reach is in the list, and the others
// touch the new segment nowhere, so they add no split and no covered range.
struct PathBsp {
    uint16_t plane = 0;
    TArray<PathBuildSegment> segs{64};
    TArray<Range> ranges{16};  // sorted by start, disjoint
    TArray<PathBspSplit> work{16};
};

namespace {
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

// One earlier segment against the new one: the split points and covered range it adds.
void Relate(PathBsp* bsp, const PathBuildSegment& s, const PathBuildSegment& n) {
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
            }
        } else if (uEnd) {
            work[0].flag = 0;
        }
    }
}
}  // namespace

PathBsp* PathBspCreate(uint16_t plane) {
    auto* bsp = new PathBsp;
    bsp->plane = plane;
    return bsp;
}

void PathBspDestroy(PathBsp* bsp) {
    delete bsp;
}

void PathBspClip(PathBsp* bsp, const PathBuildSegment& s, PathBuildSegment* clipped, TArray<PathBspSplit>* splits) {
    *clipped = s;
    splits->Truncate(0);
    if (bsp->segs.Empty()) {
        bsp->segs.Add(s);
        splits->Add(PathBspSplit{0, 1});
        splits->Add(PathBspSplit{1, 1});
        return;
    }
    bsp->ranges.Truncate(0);
    bsp->work.Truncate(0);
    bsp->work.Add(PathBspSplit{0, 1});
    bsp->work.Add(PathBspSplit{1, 1});
    for (const PathBuildSegment& n : bsp->segs) Relate(bsp, s, n);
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
    bsp->segs.Add(*clipped);
}

bool PathBspCovered(const PathBsp* bsp, double t) { return Covered(bsp->ranges, t); }
