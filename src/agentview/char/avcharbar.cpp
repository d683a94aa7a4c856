/*
 * Decides a character's display colour and computes the geometry, visibility and placement of its
 * overhead health bar. The bar is a strip of four quads whose two texture coordinate pairs address
 * rows of one shared texture, one pair for the fill and one for the frame. A caller asks whether
 * the strip has to be rebuilt, builds it if so, and places it with the lift and scale values. No
 * state is kept between calls.
 */
#include "agentview/char/avcharbar.h"

#include <algorithm>
#include <cmath>

#include "text/color/constcolor.h"

namespace {

constexpr float kCharBarPi2 = 6.28318530717958647692f;

// Works channel by channel so no product carries into its neighbour, and leaves alpha alone. num
// must not exceed den: 200 at 3/4 gives 150.
uint32_t CharBarScaleRgb(uint32_t argb, uint32_t num, uint32_t den) {
    uint32_t out = argb & 0xFF000000u;
    for (uint32_t shift = 0; shift < 24; shift += 8) out |= (((argb >> shift) & 0xFFu) * num / den) << shift;
    return out;
}

}  // namespace

uint32_t CharColour(const CharColourInput& in) {
    uint32_t base = CharColourFriend;
    if (in.dead)
        base = CharColourDead;
    else if (in.allegiance == CharAllegianceEnemy)
        base = CharColourEnemy;
    else if (in.allegiance == 6)
        base = CharColourAllegiance6;
    // Players in an outpost leave here, so being dead or an enemy does not change their colour.
    if (in.player && in.instanceType == 0) {
        if (in.localPlayer) return CharColourOwnPlayer;
        return in.playerCount <= 1 ? CharColourLonePlayer : CharColourOtherPlayer;
    }
    if (!in.player && in.instanceType == 1 && in.teamMap) {
        if (in.teamColour != 0) {
            ArgbColor c = 0;
            if (in.textColour)
                ConstColorGetRgba2(in.teamColour, &c);
            else
                ConstColorGetRgba(in.teamColour, &c);
            return in.dead ? CharBarScaleRgb(c, 3, 4) : c;
        }
        // Without a team colour, enemies on a map with several teams share the grey of the dead.
        if (in.allegiance == CharAllegianceEnemy && in.teamCount > 1) return CharColourDead;
    }
    return base;
}

// Maps 0..1 onto texels 2 to 254 of 256, keeping a margin of 2 at both ends.
float CharBarTexU(float s) { return (s * 252.0f + 2.0f) / 256.0f; }
float CharBarTexV(uint32_t row) { return static_cast<float>(row * 32 + 2) / 128.0f; }
// 1/63 is 4 of the 252 texels used. Below a fraction of 2/63 the two end pieces share the fill
// equally, so they never overlap.
float CharBarEdge(float f) { return std::min(f / 2.0f, 1.0f / 63.0f); }

void CharBarBuild(float f, uint32_t style, CharBarVertex out[CharBarVertexCount]) {
    f = std::clamp(f, 0.0f, 1.0f);
    const float e = CharBarEdge(f);
    // Span along the bar, fill columns and fill row of each quad.
    const float spans[4][2] = {{0.0f, e}, {e, f - e}, {f - e, f}, {f, 1.0f}};
    // The third quad samples the texture's right end instead of its own span, so the fill keeps
    // its end piece wherever it stops. At f = 0.5 it covers about 0.484 to 0.5 but samples 0.984
    // to 1.
    const float fills[4][2] = {{0.0f, e}, {e, f - e}, {1.0f - e, 1.0f}, {f, 1.0f}};
    const uint32_t fillRows[4] = {2, 2, 2, 3};
    const float frameV0 = CharBarTexV(style), frameV1 = frameV0 + 28.0f / 128.0f;
    for (uint32_t q = 0; q < 4; ++q) {
        const float x0 = -CharBarWidth / 2 + spans[q][0] * CharBarWidth;
        const float x1 = -CharBarWidth / 2 + spans[q][1] * CharBarWidth;
        const float fu0 = CharBarTexU(fills[q][0]), fu1 = CharBarTexU(fills[q][1]);
        const float fv0 = CharBarTexV(fillRows[q]), fv1 = fv0 + 28.0f / 128.0f;
        const float ru0 = CharBarTexU(spans[q][0]), ru1 = CharBarTexU(spans[q][1]);
        const float lo = CharBarHeight / 2, hi = -CharBarHeight / 2;  // up is -z
        CharBarVertex* v = out + q * 4;
        v[0] = {x0, 0.0f, lo, fu0, fv1, ru0, frameV1};
        v[1] = {x1, 0.0f, lo, fu1, fv1, ru1, frameV1};
        v[2] = {x1, 0.0f, hi, fu1, fv0, ru1, frameV0};
        v[3] = {x0, 0.0f, hi, fu0, fv0, ru0, frameV0};
    }
}

// Two triangles per quad, each quad 4 vertices further on. The first six indices also serve a
// single quad, as the marker uses them.
const uint16_t* CharBarIndices() {
    static const uint16_t indices[CharBarIndexCount] = {0, 1, 2, 0, 2, 3,    4,  5,  6,  4,  6,  7,
                                                        8, 9, 10, 8, 10, 11, 12, 13, 14, 12, 14, 15};
    return indices;
}

bool CharBarNeedsRebuild(float from, uint32_t fromStyle, float to, uint32_t style) {
    to = std::clamp(to, 0.0f, 1.0f);
    if (style != fromStyle) return true;
    // Reaching zero skips the step test; otherwise a fall from 0.003 to 0 would leave a sliver of
    // fill.
    if (to == 0.0f) return from != 0.0f;
    return std::fabs(to - from) >= CharBarRebuildStep;
}

bool CharBarShows(const CharBarDrawInput& in) {
    if (in.viewState & 0xC) return false;
    if (in.instanceType == 0) return false;
    if (in.distance < CharBarNear || in.distance > CharBarFar) return false;
    // An unhighlighted bar appears only below full health.
    if (!in.highlighted && !(in.fraction < 1.0f)) return false;
    return in.selectionEnabled;
}

float CharBarScale(bool highlighted) { return highlighted ? CharBarHighlightScale : 1.0f; }
float CharBarLiftAbove(float viewHeight) { return viewHeight + CharBarLift; }
// The sine moves the marker between 26.5 and 31.5 above the view's height.
float CharBarMarkerLiftAbove(float viewHeight, float angle) {
    return viewHeight + CharBarMarkerLift + CharBarMarkerBob * std::sin(angle);
}
// Wrapping keeps the angle small over long sessions; a full bob takes about 0.79 seconds.
float CharBarAdvanceMarker(float angle, float dt) { return std::fmod(angle + dt * 8.0f, kCharBarPi2); }
