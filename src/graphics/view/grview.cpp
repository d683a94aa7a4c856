/*
 * Freezes the camera into records and derives world-space culling planes from them. The first
 * request after a camera change copies the stack tops, registers the record under an id and works
 * out corners, planes and depth; later requests return the same record until it is dropped.
 * g_current owns one reference and other holders add theirs. When the last one is released the
 * record goes to the free list with its count still 1, ready to be filled again.
 */
#include "graphics/view/grview.h"

#include <cmath>

#include "graphics/device/grdev.h"
#include "graphics/view/grview_internal.h"
#include "graphics/xform/grtrans_internal.h"

class GrViewRecordAccess {
public:
    static GrViewRecord* Make() { return new GrViewRecord(); }
};

namespace {

GrViewRecord* g_current = nullptr;
uint64_t g_lastCullStamp = 0;

void NewCullStamp(GrViewRecord* r) { r->cullStamp = ++g_lastCullStamp; }  // from 1: 0 is never culled against
TList<GrViewRecord> g_freeList(&GrViewRecord::link);

// Screen points (x, y, w) read as (x w, y w, w): the apex, then the far corners.
constexpr float kCorners[5][3] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
constexpr float kNearCorners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};

// A point p with n . p + d above 0 lies on the side the normal points to. Three points in a line
// give a zero normal, a plane with no positive side.
Plane MakePlane(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 n = Vec3PlaneNormal(a, b, c);
    return {n.x, n.y, n.z, -Vec3Dot(n, a)};
}

void Fill(GrViewRecord* r) {
    ED_ASSERT(r->Id() == GrIdNone && r->Type() == GrIdTypeNone);
    GrIdObjectRegisterLate(r, GrIdTypeView);
    r->view = GrTransStackState(GrTransView).entries[GrTransStackState(GrTransView).depth];
    r->projection = GrTransStackState(GrTransProjection).entries[GrTransStackState(GrTransProjection).depth];
    const GrTransStackRec& hidden = GrTransStackState(GrTransInverseProjection);
    const GrMatrix* inverse = &hidden.entries[hidden.depth];
    auto toWorld = [&](float x, float y, float w) {
        return GrMatrixInverseTransformPoint(&r->view, GrMatrixTransformPoint(inverse, Vec3{x * w, y * w, w}));
    };
    for (int i = 0; i < 5; ++i) r->points[i] = toWorld(kCorners[i][0], kCorners[i][1], kCorners[i][2]);
    const Vec3* p = r->points;
    if (!(r->projection.flags & GrMatrixOrtho)) {
        static constexpr int kTriples[5][3] = {{1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {1, 2, 3}};
        // The order of the points turns the normals outward. With identity matrices the left plane
        // gets the normal (-0.71, 0, -0.71) and d = 0: (0, 0, 1) gives -0.71, inside, and (-2, 0,
        // 1) gives 0.71, outside.
        for (int i = 0; i < 5; ++i) r->planes[i] = MakePlane(p[kTriples[i][0]], p[kTriples[i][1]], p[kTriples[i][2]]);
    } else {
        Vec3 n[4];
        // The near corners are taken as they stand: scaled by w = 0 they would all
        // collapse onto the apex and leave no planes.
        for (int i = 0; i < 4; ++i) {
            n[i] = GrMatrixInverseTransformPoint(
                &r->view, GrMatrixTransformPoint(inverse, Vec3{kNearCorners[i][0], kNearCorners[i][1], 0}));
        }
        r->planes[0] = MakePlane(p[1], p[4], n[3]);
        r->planes[1] = MakePlane(p[2], p[1], n[0]);
        r->planes[2] = MakePlane(p[3], p[2], n[1]);
        r->planes[3] = MakePlane(p[4], p[3], n[2]);
        r->planes[4] = MakePlane(p[3], p[4], p[1]);
    }
    // 1/1024 is where the perspective device form has depth 0, so the distance starts at that near
    // plane and not at the apex.
    const Vec3 nearCentre = toWorld(0, 0, 1.0f / 1024.0f);
    const Vec3 farCentre = {(p[1].x + p[2].x + p[3].x + p[4].x) * 0.25f, (p[1].y + p[2].y + p[3].y + p[4].y) * 0.25f,
                            (p[1].z + p[2].z + p[3].z + p[4].z) * 0.25f};
    r->depth = std::sqrt(Vec3LengthSquared(Vec3Sub(farCentre, nearCentre)));
    NewCullStamp(r);
}

// Declared after g_freeList, so it is destroyed first and the list is still alive when checked.
// GrViewShutdown must run before exit.
struct ExitCheck {
    ~ExitCheck() {
        ED_ASSERT(g_current == nullptr);
        ED_ASSERT(g_freeList.First() == nullptr);
    }
} g_exitCheck;

}  // namespace

GrViewRecord* GrViewGetCurrent() {
    if (g_current) return g_current;
    ED_ASSERT_MSG(GrDevCount() != 0, "View record without a graphics device");
    GrViewRecord* r = g_freeList.First();
    if (r) {
        g_freeList.Unlink(r);
    } else {
        r = GrViewRecordAccess::Make();
        r->AddRef();
    }
    ED_ASSERT(r->RefCount() == 1);
    g_current = r;
    Fill(r);
    return r;
}

void GrViewRelease(GrViewRecord* record) {
    ED_ASSERT(record != nullptr && record->RefCount() > 0);
    if (record->RefCount() > 1) {
        record->Release();
        return;
    }
    ED_ASSERT_MSG(record != g_current, "View record released by more holders than it had");
    // The id goes so that Fill can register the record afresh, and the clip planes go so that its
    // next use starts with none.
    GrIdObjectUnregister(record);
    record->clipPlanes.Truncate(0);
    NewCullStamp(record);
    g_freeList.LinkTail(record);
}

void GrViewDropCurrent() {
    GrViewRecord* r = g_current;
    if (!r) return;
    // Cleared first, because GrViewRelease refuses to recycle a record that is still current.
    g_current = nullptr;
    GrViewRelease(r);
}

// Changes the current record in place, so those already holding it see the new planes too. A
// change of stack 0 or 1 replaces the record, so the camera must be set first. A count of 0 just
// clears the planes.
void GrViewSetClipQuads(uint32_t count, const Vec3 (*corners)[4]) {
    GrViewRecord* r = GrViewGetCurrent();
    const Vec3 eye = GrMatrixInverseTransformPoint(&r->view, Vec3{0, 0, 0});
    r->clipPlanes.Truncate(0);
    Plane* out = r->clipPlanes.AddSpace(5 * count);
    for (uint32_t i = 0; i < count; ++i, out += 5) {
        const Vec3* q = corners[i];
        out[0] = MakePlane(q[0], q[1], q[2]);
        const Vec3 n0 = {out[0].nx, out[0].ny, out[0].nz};
        // The eye must be on the outer side of the quad's plane, so that what lies beyond the quad
        // is inside. Reversed winding turns all five normals together, so this one test settles
        // them. With the eye at 0 and a quad at z = 1 the plane ends as (0, 0, -1, 1): the eye
        // gives 1, z = 2 gives -1.
        const bool flipped = Vec3Dot(n0, Vec3Sub(eye, q[0])) < 0.0f;
        for (int k = 0; k < 4; ++k) {
            const Vec3& a = q[k];
            const Vec3 n = Vec3PlaneNormal(eye, a, q[(k + 1) % 4]);
            out[1 + k] = {n.x, n.y, n.z, -Vec3Dot(n, a)};
        }
        if (flipped) {
            for (int k = 0; k < 5; ++k) out[k] = {-out[k].nx, -out[k].ny, -out[k].nz, -out[k].d};
        }
    }
    NewCullStamp(r);
}

void GrViewShutdown() {
    GrViewDropCurrent();
    while (GrViewRecord* r = g_freeList.First()) {
        ED_ASSERT(r->Id() == GrIdNone && r->Type() == GrIdTypeNone && r->RefCount() == 1);
        g_freeList.Unlink(r);
        ED_ASSERT(g_freeList.First() != r);
        r->Release();
    }
}

// An id works only while someone holds the record, since the last release unregisters it.
void GrViewGetDeviceMatrices(uint32_t viewId, float outView[16], float outProjection[16], Vec3* outEye) {
    const GrViewRecord* r = GrIdFromIdAs<GrViewRecord>(GrIdTypeView, viewId);
    *outEye = GrMatrixInverseTransformPoint(&r->view, Vec3{0, 0, 0});
    GrMatrixToDevice(outView, &r->view);
    if (r->projection.flags & GrMatrixOrtho) {
        GrMatrixToDevice(outProjection, &r->projection);
    } else {
        GrMatrixToDeviceProjection(outProjection, &r->projection);
    }
}

// The pointers lead into the record: they last while it is held and its clip planes are not
// replaced.
void GrViewGetCullData(const GrViewRecord* record, uint32_t* id, const Plane** planes, float* depth,
                       uint32_t* clipCount, const Plane** clipPlanes) {
    *id = record->Id();
    *planes = record->planes;
    *depth = record->depth;
    *clipCount = record->clipPlanes.Count();
    *clipPlanes = record->clipPlanes.Count() ? record->clipPlanes.Data() : nullptr;
}

void GrViewGetFrustum(const GrViewRecord* record, const Plane** planes, const Vec3** points) {
    *planes = record->planes;
    *points = record->points;
}

const GrMatrix* GrViewGetMatrix(const GrViewRecord* record) { return &record->view; }

GrViewRecord* GrViewPeekCurrent() { return g_current; }

uint32_t GrViewFreeCount() {
    uint32_t n = 0;
    for (GrViewRecord* r = g_freeList.First(); r; r = g_freeList.Next(r)) ++n;
    return n;
}
