// The agent-view drawn suites' ground overlays: the map's overlay table played by a
// list the tests read back, flat ground and a white sun 60 degrees high.
#pragma once
#include <algorithm>
#include <vector>

#include "agentview/avtest.h"
#include "agentview/mapops/avmapops.h"
#include "graphics/build/grbuild.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"

// A flat quad at height z over [x0, x1] x [y0, y1], both faces drawn.
inline HGrModel AvdQuadModel(float x0, float y0, float x1, float y1, float z, HGrMaterial material) {
    // Texture v is 0 along y1 and 1 along y0, so the image's first row lies on the y1 edge. The
    // caller closes the returned model, as the shadow tests' Draw does.
    const GrBuildVertex v[4] = {{{x0, y1, z}, {0, 0, -1}, 0, 0},
                                {{x1, y1, z}, {0, 0, -1}, 1, 0},
                                {{x1, y0, z}, {0, 0, -1}, 1, 1},
                                {{x0, y0, z}, {0, 0, -1}, 0, 1}};
    // The last two triangles repeat the first two with the winding reversed, so culling either
    // side still leaves one copy.
    const uint16_t idx[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    const HGrModel model = GrBuildMeshModel(4, v, 12, idx, material);
    GrModelSetTransform(model, 0);
    return model;
}

// The suites' camera: from eye to target, a quarter-turn field of view.
inline void AvdLookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    GrTransLoadIdentity(GrTransProjection);
    GrTransLoadIdentity(GrTransView);
    GrTransLoadIdentity(GrTransWorld);
    GrTransLookAt(GrTransView, &eye, &target, &up);
    GrTransPerspective(GrTransProjection, 0.7853982f, 3000.0f);
}

// The screen point (-1..1, y up) of a world point under that camera.
inline Vec2 AvdScreenOf(const Vec3& eye, const Vec3& target, const Vec3& up, const Vec3& p) {
    // This replaces the current transforms and does not put them back.
    AvdLookAt(eye, target, up);
    float q[1][4] = {{p.x, p.y, p.z, 1.0f}};
    GrTransTransformPoints(GrTransView, 0, 1, reinterpret_cast<Vec3*>(q[0]));
    GrTransProjectPoints(1, q);
    // Dividing by w gives the screen range. The point must lie in front of the eye: a w of 0 has
    // no quotient, and a negative one flips both signs.
    return {q[0][0] / q[0][3], q[0][1] / q[0][3]};
}

// circle picks which extent counts, radius or rect, and both are offsets around x, y. The shadow
// tests draw only entries that are both alive and placed.
struct AvdOverlay {
    bool circle = false, alive = true;
    float radius = 0, rect[4] = {0, 0, 0, 0};
    HGrTexture texture = nullptr;
    float x = 0, y = 0;
    bool placed = false;
};
// Handles are positions in this list, so entries are never erased singly, and clearing it between
// tests invalidates every earlier handle.
inline std::vector<AvdOverlay> g_avdOverlays;

// The added 1 keeps the first overlay's handle from being null: index 0 becomes 1, and AvdGet
// takes the 1 off again.
inline HMapOverlay AvdOverlayOf(size_t index) { return reinterpret_cast<HMapOverlay>(index + 1); }
inline AvdOverlay& AvdGet(HMapOverlay o) { return g_avdOverlays[reinterpret_cast<size_t>(o) - 1]; }

inline HMapOverlay AvdCircle(uint32_t, const HGrTexture* t, float radius, const uint32_t*) {
    AvdOverlay o;
    o.circle = true;
    o.radius = radius;
    o.texture = t[0];
    g_avdOverlays.push_back(o);
    return AvdOverlayOf(g_avdOverlays.size() - 1);
}
inline HMapOverlay AvdRect(const float r[4], uint32_t, const HGrTexture* t, const uint32_t*) {
    AvdOverlay o;
    std::copy(r, r + 4, o.rect);
    o.texture = t[0];
    g_avdOverlays.push_back(o);
    return AvdOverlayOf(g_avdOverlays.size() - 1);
}
// Setting a radius also turns a rectangle into a circle; AvdSetRect does the reverse.
inline void AvdRadius(HMapOverlay o, float r) {
    AvdGet(o).circle = true;
    AvdGet(o).radius = r;
}
inline void AvdSetRect(HMapOverlay o, const float r[4]) {
    AvdGet(o).circle = false;
    std::copy(r, r + 4, AvdGet(o).rect);
}
inline void AvdAttach(HMapOverlay o, uint32_t, HGrTexture t) { AvdGet(o).texture = t; }
// An overlay stays undrawn until its first update, even if it was created with a texture.
inline void AvdUpdate(HMapOverlay o, const PathPosition& at, const Vec2&) {
    AvdGet(o).x = at.x, AvdGet(o).y = at.y, AvdGet(o).placed = true;
}
inline void AvdClose(HMapOverlay o) { AvdGet(o).alive = false; }
inline bool AvdFlatRect(MapRect* out) {
    *out = {-4096, -4096, 4096, 4096};
    return true;
}
// out is cast by kind without a check, so it must point to the matching struct. At 60 degrees a
// 46-unit pole casts a shadow of about 46 x cot 60 = 26.6 units.
inline bool AvdEnv(uint32_t kind, void* out) {
    if (kind == AvMapEnvLight) *static_cast<AvMapLight*>(out) = {{255, 255, 255, 255}, 0, {0, 0, 0, 255}, 0, 0};
    if (kind == AvMapEnvBlockKind) *static_cast<AvMapEnvBlock*>(out) = {{0, 0, 0, 0, 60.0f * avtest::kDeg}};
    return kind <= 1;
}

// The shadow tests hand over this table's address, so they keep the result in a fixture member.
inline AvMapOps AvdMapOps() {
    AvMapOps ops{};
    ops.rect = &AvdFlatRect;
    ops.envParams = &AvdEnv;
    ops.overlayCreate = &AvdCircle;
    ops.overlayCreateRect = &AvdRect;
    ops.overlaySetRadius = &AvdRadius;
    ops.overlaySetRect = &AvdSetRect;
    ops.overlayAttach = &AvdAttach;
    ops.overlayUpdate = &AvdUpdate;
    ops.overlayClose = &AvdClose;
    return ops;
}

// The texture as it is, unlit.
inline HGrMaterial AvdUnlit(HGrTexture texture) {
    const uint32_t op = 0, stage = 0x12;
    return GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
}
