// View records: sharing between captures, recycling through the free list, the
// frustum of perspective and orthographic cameras, portal clip planes and the
// matrices the back end fetches by id.
#include "graphics/view/grview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "graphics/device/grdevcallbacks.h"
#include "graphics/support/stacktest.h"
#include "graphics/view/grview_internal.h"
#include "graphics/xform/grtrans.h"
#include "graphics/xform/grtrans_internal.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using GrViewTest = GrStackTest;

// Positive on the side the normal points to. The frustum planes face outwards, so a point inside
// gives a negative value for each of them.
float Distance(const Plane& p, const Vec3& v) { return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d; }

// Compares the four numbers as they are, so the same plane with its normal turned round does not
// pass.
void ExpectPlane(const Plane& got, const Plane& want, float tolerance) {
    EXPECT_NEAR(got.nx, want.nx, tolerance);
    EXPECT_NEAR(got.ny, want.ny, tolerance);
    EXPECT_NEAR(got.nz, want.nz, tolerance);
    EXPECT_NEAR(got.d, want.d, tolerance);
}

void ExpectVec(const Vec3& a, const Vec3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Runs each kind of stack change on each stack. Changes to stacks 0 and 1, which supply the
// projection and the view, must lead to a new record; changes to stacks 2 to 4 must leave the
// current one in use.
TEST_F(GrViewTest, CapturesShareARecordUntilStackZeroOrOneChanges) {
    Device();
    const float r[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const Vec3 v = {0, 0, 1};
    struct Case {
        std::string name;
        std::function<void(uint32_t)> change;
        // The first stack a case runs on. Pushing the parent and multiplying names stack 0 as the
        // parent, so that case starts at stack 1.
        uint32_t firstStack = 0;
    } cases[] = {
        {"push", [](uint32_t s) { GrTransPush(s); }},
        {"pop-push", [](uint32_t s) { GrTransPopPush(s, 0); }},
        {"multiply", [&](uint32_t s) { GrTransMultiply(s, r[0], r[1], r[2]); }},
        {"translate", [&](uint32_t s) { GrTransTranslate(s, &v); }},
        {"push parent and multiply", [&](uint32_t s) { GrTransPushParentMultiply(s, 0, r); }, 1},
        {"load identity", [](uint32_t s) { GrTransLoadIdentity(s); }},
        {"load", [](uint32_t s) {
             const GrMatrix m{{{1, 0, 0, 2}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
             GrTransLoad(s, &m);
         }},
    };
    for (const Case& c : cases) {
        for (uint32_t stack = c.firstStack; stack < 5; ++stack) {
            SCOPED_TRACE(c.name + " on stack " + std::to_string(stack));
            GrTransRestart();
            GrViewRecord* first = GrViewGetCurrent();
            EXPECT_EQ(GrViewGetCurrent(), first);
            // Without this reference the record would go to the free list on a change, and the
            // next capture could return the same address, which would defeat the comparison below.
            first->AddRef();  // a model holds it
            const uint32_t id = first->Id();
            EXPECT_EQ(first->Type(), GrIdTypeView);
            c.change(stack);
            GrViewRecord* second = GrViewGetCurrent();
            if (stack <= 1) {
                EXPECT_NE(second, first);
                EXPECT_EQ(first->Id(), id) << "the holder's record lives on";
                // The current slot has let go, which leaves the reference taken by the test.
                EXPECT_EQ(first->RefCount(), 1);
            } else {
                EXPECT_EQ(second, first);
                // One reference belongs to the current slot and one to the test.
                EXPECT_EQ(first->RefCount(), 2);
            }
            GrViewRelease(first);
            // Clears the current slot so that the next case starts with a fresh capture.
            GrViewDropCurrent();
        }
    }
}

TEST_F(GrViewTest, ReleasedRecordsAreRecycled) {
    Device();
    GrViewRecord* a = GrViewGetCurrent();
    a->AddRef();
    // Changing stack 1 drops the current record, but the reference held here keeps it off the free
    // list.
    GrTransPush(1);
    EXPECT_EQ(GrViewFreeCount(), 0u);
    GrViewRelease(a);  // the last holder lets go
    EXPECT_EQ(GrViewFreeCount(), 1u);
    // A record waits on the free list with a count of 1, its id and type cleared and its clip
    // planes emptied, so it can be handed out again as it is.
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(a->Id(), GrIdNone);
    EXPECT_EQ(a->Type(), static_cast<uint32_t>(GrIdTypeNone));
    EXPECT_TRUE(a->clipPlanes.Empty());
    GrViewRecord* b = GrViewGetCurrent();
    EXPECT_EQ(b, a);
    EXPECT_EQ(GrViewFreeCount(), 0u);
    EXPECT_EQ(b->Type(), static_cast<uint32_t>(GrIdTypeView));
    EXPECT_EQ(b->RefCount(), 1);
    // The single reference of b belongs to the current slot. A holder that never called AddRef
    // must not release it; GrViewDropCurrent is the way to give that one back.
    EXPECT_FATAL(GrViewRelease(b), "View record released by more holders than it had");
    GrViewDropCurrent();
    EXPECT_EQ(GrViewFreeCount(), 1u);
    EXPECT_EQ(GrViewPeekCurrent(), nullptr);
}

TEST_F(GrViewTest, RecordsNeedADeviceAndGoWithTheLastOne) {
    EXPECT_FATAL(GrViewGetCurrent(), "View record without a graphics device");
    HGrDevice device = Device();
    GrViewRecord* held = GrViewGetCurrent();
    held->AddRef();
    // Each push makes the next capture use a new record, so the test ends up with three: held,
    // second and an unheld current one.
    GrTransPush(0);
    GrViewRecord* second = GrViewGetCurrent();
    second->AddRef();
    GrTransPush(0);
    GrViewGetCurrent();
    GrViewRelease(second);
    EXPECT_EQ(GrViewFreeCount(), 1u);
    EXPECT_NE(GrViewPeekCurrent(), nullptr);
    // Closing the last device empties both the current slot and the free list. The record still
    // held by the test is left alone.
    HandleClose(device);
    // The device was closed by hand, so it is taken out of the fixture's list.
    devices.clear();
    EXPECT_EQ(GrViewPeekCurrent(), nullptr);
    EXPECT_EQ(GrViewFreeCount(), 0u);
    EXPECT_EQ(held->Type(), static_cast<uint32_t>(GrIdTypeView)) << "a held record outlives the devices";
    Device();
    GrViewRelease(held);
    EXPECT_EQ(GrViewFreeCount(), 1u);
}

TEST_F(GrViewTest, PerspectiveFrustum) {
    Device();
    const float farDistance = 500.0f;
    GrTransPerspective(0, 1.1f, farDistance);
    const GrViewRecord* r = GrViewGetCurrent();
    // Depth runs from the near plane, at 1/1024 of the far distance, to the far plane: 500 -
    // 500/1024 is about 499.51.
    EXPECT_NEAR(r->depth, farDistance * (1 - 1.0f / 1024), 1e-3f);
    ExpectVec(r->points[0], {0, 0, 0}, 1e-6f);
    // Point 0 is the eye. The far corners run (-x, -y), (x, -y), (x, y), (-x, y), so all of them
    // are checked against the third, without repeating the field of view arithmetic.
    const float g = r->points[3].y;
    ExpectVec(r->points[1], {-r->points[3].x, -g, farDistance}, 1e-3f);
    ExpectVec(r->points[2], {r->points[3].x, -g, farDistance}, 1e-3f);
    ExpectVec(r->points[4], {-r->points[3].x, g, farDistance}, 1e-3f);
    // Inside is negative for all five planes; each plane has the points it was made from.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(Distance(r->planes[i], {0, 0, farDistance / 2}), 0.0f);
        // The four side planes pass through the eye, point 0. The far plane does not, so it is
        // tested with far corner 1.
        EXPECT_NEAR(Distance(r->planes[i], r->points[i == 4 ? 1 : 0]), 0.0f, 0.5f);
    }
    // One point beyond each plane, in the order of the planes: left, bottom, right, top, far.
    const Vec3 outside[5] = {{-1000, 0, 100}, {0, -1000, 100}, {1000, 0, 100}, {0, 1000, 100}, {0, 0, 600}};
    for (int i = 0; i < 5; ++i) EXPECT_GT(Distance(r->planes[i], outside[i]), 0.0f) << i;
    ExpectPlane(r->planes[4], {0, 0, 1, -farDistance}, 0.01f * farDistance);
}

TEST_F(GrViewTest, OrthographicFrustumAndAMovedCamera) {
    Device();
    // Left, bottom, right, top. Seen from x = 10 this covers world x from 6 to 14 and y from -3 to
    // 3.
    const float rect[4] = {-4, -3, 4, 3};
    GrTransOrtho(0, rect, 50);
    const Vec3 eye = {10, 0, 0}, target = {10, 0, 1}, up = {0, 1, 0};
    GrTransLookAt(1, &eye, &target, &up);
    const GrViewRecord* r = GrViewGetCurrent();
    ExpectVec(r->points[0], eye, 1e-5f);  // the centre of the near face
    ExpectVec(r->points[3], {10 + 4, 3, 50}, 1e-4f);
    // The near distance is again 1/1024 of the far one: 50 - 0.0488 is about 49.951.
    EXPECT_NEAR(r->depth, 50 - 50.0f / 1024, 1e-3f);
    const Vec3 inside = {11, 1, 25};
    for (int i = 0; i < 5; ++i) EXPECT_LT(Distance(r->planes[i], inside), 0.0f) << i;
    // Each point passes one limit and stays within the others: 5 is below 6, -4 below -3, 15 above
    // 14, 4 above 3, and 51 beyond the far distance of 50.
    const Vec3 outside[5] = {{5, 0, 25}, {10, -4, 25}, {15, 0, 25}, {10, 4, 25}, {10, 0, 51}};
    for (int i = 0; i < 5; ++i) EXPECT_GT(Distance(r->planes[i], outside[i]), 0.0f) << i;
}

TEST_F(GrViewTest, ClipQuads) {
    Device();
    // A square at z = 1 facing -z: the eye at the origin is behind its plane.
    const Vec3 quad[1][4] = {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}};
    const Vec3 two[2][4] = {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                            {{-1, -1, 3}, {1, -1, 3}, {1, 1, 3}, {-1, 1, 3}}};
    GrViewSetClipQuads(2, two);
    // Five planes for each quad: its own and one through each of its four edges and the eye.
    EXPECT_EQ(GrViewGetCurrent()->clipPlanes.Count(), 10u);
    GrViewSetClipQuads(1, quad);
    const GrViewRecord* r = GrViewGetCurrent();
    // A new call replaces the earlier quads; adding to them would give 15.
    ASSERT_EQ(r->clipPlanes.Count(), 5u);
    const float h = std::sqrt(0.5f);
    // Points beyond z = 1 are negative and so inside, while the eye at the origin gets +1. Planes
    // 1 and 3 have d = 0 because they pass through the eye.
    ExpectPlane(r->clipPlanes[0], {0, 0, -1, 1}, 0.01f);
    ExpectPlane(r->clipPlanes[1], {0, -h, -h, 0}, 0.01f);
    ExpectPlane(r->clipPlanes[3], {0, h, -h, 0}, 0.01f);

    // From the other side (eye at z = 2) nothing is negated.
    const Vec3 back = {0, 0, -2};
    // Moving the world by -2 puts the eye at z = 2.
    GrTransTranslate(1, &back);
    // The edge planes depend on where the eye is, so the quads are set again after the camera has
    // moved.
    GrViewSetClipQuads(1, quad);
    r = GrViewGetCurrent();
    ExpectPlane(r->clipPlanes[0], {0, 0, 1, -1}, 0.01f);
    // Zero at the eye, (0, 0, 2), as well as on the edge at y = -1, z = 1: h + h - 2h = 0.
    ExpectPlane(r->clipPlanes[1], {0, -h, h, -h * 2}, 0.01f);

    // A count of 0 removes the planes, whatever the pointer is.
    GrViewSetClipQuads(0, quad);
    EXPECT_EQ(GrViewGetCurrent()->clipPlanes.Count(), 0u);
}

TEST_F(GrViewTest, DeviceMatricesByIdForTheBackEnd) {
    Device();
    GrTransPerspective(0, 1.0f, 100);
    const Vec3 eye = {1, 2, 3}, target = {4, 2, 7}, up = {0, 1, 0};
    GrTransLookAt(1, &eye, &target, &up);
    GrViewRecord* r = GrViewGetCurrent();
    float view[16], projection[16];
    Vec3 outEye;
    // Goes through the callback table, the way a back end does, with nothing but the id to find
    // the record by.
    GrDevCallbacks()->DdiGetViewMatrices(r->Id(), view, projection, &outEye);
    ExpectVec(outEye, eye, 1e-5f);
    float wantView[16], wantProjection[16];
    GrMatrixToDevice(wantView, &r->view);
    GrMatrixToDeviceProjection(wantProjection, &r->projection);
    for (int i = 0; i < 16; ++i) {
        // Compared exactly: both sides come from the same conversion of the same record.
        EXPECT_EQ(view[i], wantView[i]) << i;
        EXPECT_EQ(projection[i], wantProjection[i]) << i;
    }

    // A scaled camera still yields its position; an orthographic projection loads as is.
    GrTransScaleUniform(0, 1);  // drops the record
    // Clears the earlier look-at, so the view is the translation alone.
    GrTransLoadIdentity(1);
    const Vec3 t = {-6, 0, 0};
    GrTransTranslate(1, &t);
    const float rect[4] = {0, 0, 640, 480};
    GrTransLoadIdentity(0);
    GrTransOrtho(0, rect, 10);
    r = GrViewGetCurrent();
    GrViewGetDeviceMatrices(r->Id(), view, projection, &outEye);
    // The view moves the world by -6, so the eye is at +6.
    ExpectVec(outEye, {6, 0, 0}, 1e-6f);
    // The expected matrix comes from the plain conversion here. GrMatrixToDeviceProjection insists
    // on a third row of the form (0, 0, c, 0) and is meant for perspective.
    GrMatrixToDevice(wantProjection, &r->projection);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(projection[i], wantProjection[i]) << i;

    LogLines log;
    // Saved before the drop, since a record on the free list no longer has its id.
    const uint32_t stale = r->Id();
    GrViewDropCurrent();
    // An id whose record is gone must stop the program instead of filling the outputs with old
    // matrices.
    EXPECT_FATAL(GrViewGetDeviceMatrices(stale, view, projection, &outEye), nullptr);
    EXPECT_EQ(log.Count("Dereferenced id object of type 3 is null."), 1);
}

}  // namespace
