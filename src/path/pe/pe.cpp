/*
 * Wraps a table of library operations in a component that answers altitude, route and
 * straight-move queries on a navigation mesh. PeSetLibrary supplies the table, Init takes an
 * interface and an outline from it, and PeLoadMesh adds the mesh; without a mesh the queries
 * return false or 0. Each query first turns its float position into a mesh position through Place
 * and gives up if the start has cell -1. For a blocked move, PeMoveDirection uses the edge
 * routines at the end to clip at the edge that was hit and then slide along it.
 */
#include "path/pe/pe.h"

#include <cmath>
#include <cstdlib>

#include "base/diag/log.h"
#include "map/data/mapregistry.h"
#include "map/layer/maplayer.h"

namespace {

// Read when a component is initialised, which then keeps the pointer. The table must therefore
// outlive its components, and a later PeSetLibrary does not change existing ones.
const PeLibraryOps* g_library = nullptr;

// Six vertices of the walking agent's outline.
constexpr int32_t kShape[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
constexpr int32_t kRange = 50000;

int32_t Report(const char* text1, const char* text2, void*) {
    LogPrintfA(2, "Path error (%s): %s", text1 ? text1 : "", text2 ? text2 : "");
    return 0;
}

// The nearest integer, held inside the 32-bit range; NaN counts as 0.
int32_t Round32(double v) {
    // NaN is the one value unequal to itself. It must be caught first, since both range tests are
    // false for it and it would reach the conversion.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(std::lround(v));
}
// Cuts towards zero where Round32 rounds: 2.9 gives 2 here and 3 there.
int32_t Trunc32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// The cell starts at -1, so a lookup that writes nothing reads as off the mesh.
PeLibPosition Place(PeComponent* pe, double x, double y) {
    PeLibPosition p{0, 0, -1};
    pe->lib->position(pe->mesh, &p, Round32(x), Round32(y), kRange);
    return p;
}

// The reset comes first, so an early return leaves an inactive component with null pointers.
void Init(PeComponent* pe) {
    *pe = PeComponent{};
    const PeLibraryOps* lib = PeFindLibrary();
    if (!lib || !lib->entry) return;
    pe->lib = lib;
    pe->iface = lib->entry(&Report);
    if (pe->iface) pe->shape = lib->makeShape(pe->iface, 6, kShape);
}

// A set iface implies a set lib, because Init assigns lib first.
void Release(PeComponent* pe) {
    if (pe->iface) pe->lib->forgetMesh(pe->iface);
    *pe = PeComponent{};
}

}  // namespace

const PeLibraryOps* PeFindLibrary() { return g_library; }
void PeSetLibrary(const PeLibraryOps* ops) { g_library = ops; }

PeComponent* PeCreate() {
    auto* pe = new PeComponent;
    Init(pe);
    return pe;
}

// The old mesh goes before the new one is tried, so a refused mesh leaves the component without
// any. Having no data or no interface counts as success and leaves it inactive.
bool PeLoadMesh(PeComponent* pe, const void* data, uint32_t size) {
    if (pe->mesh) {
        pe->lib->forgetMesh(pe->iface);
        pe->mesh = nullptr;
    }
    if (!data || !pe->iface) return true;
    pe->mesh = pe->lib->loadMesh(pe->iface, "tok", size, data, 0);
    if (!pe->mesh) return false;
    pe->lib->prepareShape(pe->mesh, pe->shape, 0);
    pe->lib->prepareShape2(pe->mesh, pe->shape, 0);
    return true;
}

PeComponent* PeImport(const void* data, uint32_t size) {
    PeComponent* pe = PeCreate();
    if (PeLoadMesh(pe, data, size)) return pe;
    PeDestroy(pe);
    return nullptr;
}

void PeDestroy(PeComponent* pe) {
    if (!pe) return;
    Release(pe);
    delete pe;
}

bool PeIsLoaded(const PeComponent* pe) { return pe && pe->mesh; }

// The altitude is set to 0 before any test, so the caller has a defined value even on false. The
// library's height is negated on the way out.
bool PeQueryAltitude(PeComponent* pe, const PathPosition& p, float* altitude) {
    *altitude = 0;
    if (!PeIsLoaded(pe)) return false;
    const PeLibPosition at = Place(pe, p.x, p.y);
    if (at.cell == -1) return false;
    *altitude = -pe->lib->height(pe->mesh, at);
    return true;
}

uint32_t PeFindRoute(PeComponent* pe, const PathPosition& start, const PathPosition& goal, uint32_t capacity,
                     PathPosition* out) {
    if (!PeIsLoaded(pe) || !out) return 0;
    const PeLibPosition a = Place(pe, start.x, start.y), b = Place(pe, goal.x, goal.y);
    if (a.cell == -1 || b.cell == -1) return 0;
    void* path = pe->lib->findPath(pe->mesh, pe->shape, 0, a, b);
    if (!path) return 0;
    const uint32_t n = pe->lib->pathCount(path);
    const PeLibPosition* points = pe->lib->pathPoints(path);
    // A route longer than capacity loses its far end; a null point list gives 0 whatever the count
    // says.
    const uint32_t count = points ? (n < capacity ? n : capacity) : 0;
    for (uint32_t i = 0; i < count; ++i) out[i] = {float(points[i].x), float(points[i].y), 0, 0};
    // Released only after the copy, because the points were obtained from this path object.
    pe->lib->pathRelease(path);
    return count;
}

uint32_t PeMoveDirection(PeComponent* pe, const PathPosition& start, float dxIn, float dyIn, bool stop,
                         uint32_t capacity, PathPosition* out) {
    if (!PeIsLoaded(pe) || !out) return 0;
    PeLibPosition pos = Place(pe, start.x, start.y);
    if (pos.cell == -1) return 0;
    double dx = dxIn, dy = dyIn;
    uint32_t count = 0;
    // Positions past capacity are dropped, so the count never exceeds what the caller's array
    // holds.
    const auto append = [&](PePoint p) {
        if (count < capacity) out[count++] = {float(p.x), float(p.y), 0, 0};
    };
    // Two passes allow the straight move and one slide, so at most two positions are written.
    for (int pass = 0; pass < 2; ++pass) {
        const PePoint target{Round32(double(pos.x) + dx), Round32(double(pos.y) + dy)};
        int32_t value = -1;
        void* hit = pe->lib->move(pe->mesh, pe->shape, 0, pos, target.x, target.y, &value);
        if (!hit) {
            append(target);
            break;
        }
        PeLibEdge edge{};
        pe->lib->collisionEdge(hit, &edge);
        // The edge has been copied to a local by now, so the hit can go before the clip uses it.
        pe->lib->collisionRelease(hit);
        const PePoint p = PeClipToEdge(edge, {pos.x, pos.y}, target);
        append(p);
        if (stop) break;
        // The next move needs a cell as well as coordinates, so the clipped point is looked up
        // again.
        pos = Place(pe, p.x, p.y);
        PeSlideAlongEdge(edge, {pos.x, pos.y}, &dx, &dy);
    }
    return count;
}

// For the edge (0,0)-(10,0), the point (5,3) gives -1, (5,-3) gives 1, and a point on the line
// gives 0.
int32_t PeLineSide(const PeLibEdge& e, int32_t x, int32_t y) {
    // Products in 64 bits: the library's coordinates fill the 32-bit range.
    const int64_t ex = int64_t(e.x1) - e.x0, ey = int64_t(e.y1) - e.y0;
    const int64_t a = ey * (int64_t(x) - e.x0), b = ex * (int64_t(y) - e.y0);
    return a == b ? 0 : a > b ? 1 : -1;
}

// Moves one unit along the axis that crosses the edge more steeply, towards side -1. For the edge
// (0,0)-(10,0), y grows by 1.
PePoint PeNudge(const PeLibEdge& e, PePoint p) {
    const int64_t ex = int64_t(e.x1) - e.x0, ey = int64_t(e.y1) - e.y0;
    // Held inside the 32-bit range at its ends.
    const auto step = [](int32_t v, int32_t d) {
        const int64_t r = int64_t(v) + d;
        return r > 2147483647 || r < -2147483647 - 1 ? v : int32_t(r);
    };
    if (std::llabs(ey) > std::llabs(ex)) p.x = step(p.x, ey > 0 ? -1 : 1);
    else p.y = step(p.y, ex >= 0 ? 1 : -1);
    return p;
}

// Intersects the two lines, taken as endless. With the edge (0,0)-(10,0) and a move from (4,5) to
// (4,-5), d is -100 and s is 0.4, giving (4,0). A d of 0 means parallel lines or a zero length,
// and the start is returned.
PePoint PeClipToEdge(const PeLibEdge& e, PePoint pos, PePoint target) {
    const double ex = double(e.x1) - e.x0, ey = double(e.y1) - e.y0;
    const double mx = double(target.x) - pos.x, my = double(target.y) - pos.y;
    const double d = ex * my - ey * mx;
    if (d == 0) return pos;
    const double s = (mx * (double(e.y0) - pos.y) - (double(e.x0) - pos.x) * my) / d;
    PePoint p{Trunc32(e.x0 + s * ex), Trunc32(e.y0 + s * ey)};
    // Truncation can put the point on side 1 of the edge; the nudge moves it back towards the
    // other side.
    if (PeLineSide(e, p.x, p.y) == 1) p = PeNudge(e, p);
    return p;
}

// Replaces the move by its projection on the edge: (6,-8) against (0,0)-(10,0) has h 0.6 and
// becomes (6,0). An edge of zero length gives no move.
void PeSlideAlongEdge(const PeLibEdge& e, PePoint pos, double* dx, double* dy) {
    const double ex = double(e.x1) - e.x0, ey = double(e.y1) - e.y0;
    const double len2 = ex * ex + ey * ey;
    const double h = len2 > 0 ? (ex * *dx + ey * *dy) / len2 : 0.0;
    *dx = ex * h;
    *dy = ey * h;
    const PePoint n{Round32(double(pos.x) + Round32(*dx)), Round32(double(pos.y) + Round32(*dy))};
    if (PeLineSide(e, n.x, n.y) == 1) {
        const PePoint m = PeNudge(e, n);
        *dx += double(m.x) - n.x;
        *dy += double(m.y) - n.y;
    }
}
