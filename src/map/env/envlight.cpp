/*
 * Turns the light settings into device lights. EnvLightInit creates them, EnvLightUpdate compares
 * two sets of settings and sends the differences, and EnvLightClose gives the handles back. The
 * previous settings passed in must be the ones the lights last received, or a change goes
 * unnoticed.
 */
#include <cmath>
#include <numbers>

#include "base/core/edassert.h"
#include "base/time/handle.h"
#include "map/env/envlight.h"

namespace {
// EnvColor is laid out b, g, r, so the initialiser {255, 200, 200} packs to 0xFFC8C8FF.
ArgbColor EnvLightArgb(EnvColor c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
constexpr ArgbColor kWhite = 0xFFFFFFFFu;
constexpr float kCameraShare = 0.35f;

void EnvAim(HGrLight light, const Vec3& d) {
    // A zero vector has no direction, so the light keeps the one it had.
    if (d.x == 0 && d.y == 0 && d.z == 0) return;
    const float v[3] = {d.x, d.y, d.z};
    GrLightSetDirection(light, v, 0);
}
}  // namespace

Vec3 EnvSunDirection(float angle) { return {std::cos(angle), 0, std::sin(angle)}; }

// For a view along (1, 0, 0) the axis is (0, -1, 0), the dot product 0 and the cross product (0,
// 0, -1), which gives (-0.5, 0, -0.866).
Vec3 EnvCameraLightDirection(const Vec3& v) {
    // Rodrigues' rotation of -v by pi/3 about the unit horizontal axis (v.y, -v.x, 0).
    const Vec3 r{-v.x, -v.y, -v.z};
    float kx = v.y, ky = -v.x;
    const float len = std::sqrt(kx * kx + ky * ky);
    // A vertical view has no horizontal axis across it; returning early also avoids dividing by
    // zero.
    if (len == 0) return r;
    kx /= len, ky /= len;
    const float c = 0.5f, s = std::sqrt(3.0f) / 2;
    const float dot = kx * r.x + ky * r.y;
    const Vec3 cross{ky * r.z, -kx * r.z, kx * r.y - ky * r.x};
    return {r.x * c + cross.x * s + kx * dot * (1 - c), r.y * c + cross.y * s + ky * dot * (1 - c),
            r.z * c + cross.z * s};
}

void EnvLightInit(EnvLight* l, const MapRect& rect, const EnvLightGroup& g) {
    ED_ASSERT(l);
    l->sunDirection = EnvSunDirection(g.sunAngle);
    const ArgbColor sun = EnvLightArgb(g.sun), ambient = EnvLightArgb(g.ambient);
    l->sun = GrLightCreate(GrLightDirectional, &sun, g.sunIntensity);
    EnvAim(l->sun, l->sunDirection);
    GrLightSetAmbient(l->sun, &ambient, g.ambientIntensity);
    l->cameraZone = GrLightZoneCreate(0);
    // It is not aimed here; its direction comes with the first EnvLightUpdate.
    l->camera = GrLightCreateInZone(l->cameraZone, GrLightDirectional, &kWhite, kCameraShare * g.sunIntensity);
    l->sunZone = GrLightZoneCreate(1);
    l->zoneSun = GrLightCreateInZone(l->sunZone, GrLightDirectional, &sun, g.sunIntensity);
    EnvAim(l->zoneSun, l->sunDirection);
    GrLightSetAmbient(l->zoneSun, &ambient, g.ambientIntensity);
    const float area[4] = {rect.minX, rect.minY, rect.maxX, rect.maxY};
    // An empty or inverted map rectangle sets no partition.
    if (area[2] > area[0] && area[3] > area[1]) GrLightZoneSetPartition(nullptr, area, 32);
}

void EnvLightUpdate(EnvLight* l, const Vec3& view, const EnvLightGroup& p, const EnvLightGroup& n) {
    if (!l->sun) return;
    l->sunDirection = EnvSunDirection(n.sunAngle);
    // The camera light's strength is derived from the sun's, so all three are sent together.
    if (!(n.sun == p.sun) || n.sunIntensity != p.sunIntensity) {
        const ArgbColor sun = EnvLightArgb(n.sun);
        GrLightSetDiffuse(l->sun, &sun, n.sunIntensity);
        GrLightSetDiffuse(l->zoneSun, &sun, n.sunIntensity);
        GrLightSetDiffuse(l->camera, &kWhite, kCameraShare * n.sunIntensity);
    }
    if (!(n.ambient == p.ambient) || n.ambientIntensity != p.ambientIntensity) {
        const ArgbColor ambient = EnvLightArgb(n.ambient);
        GrLightSetAmbient(l->sun, &ambient, n.ambientIntensity);
        GrLightSetAmbient(l->zoneSun, &ambient, n.ambientIntensity);
    }
    if (n.sunAngle != p.sunAngle) {
        EnvAim(l->sun, l->sunDirection);
        EnvAim(l->zoneSun, l->sunDirection);
    }
    EnvAim(l->camera, EnvCameraLightDirection(view));
}

void EnvLightClose(EnvLight* l) {
    for (Handle* h : {&l->sun, &l->cameraZone, &l->camera, &l->sunZone, &l->zoneSun}) {
        if (*h) HandleClose(*h);
        *h = nullptr;
    }
}
