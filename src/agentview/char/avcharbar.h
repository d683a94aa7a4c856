// What a character shows of itself at a glance: its allegiance colour (name plate,
// ring, health bar) and the overhead health bar's strip: the geometry of its four
// quads, when the strip is rebuilt and when and where the bar is drawn. Pure
// functions of their inputs; game thread only.
#pragma once
#include <cstdint>

// Allegiances of character views: 1, 2, 4, 5, 6 the own side, 3 enemy, 7 none.
constexpr uint8_t CharAllegianceEnemy = 3;
constexpr uint8_t CharAllegianceNone = 7;

constexpr uint32_t CharColourDead = 0xFFA0A0A0;
constexpr uint32_t CharColourEnemy = 0xFFFF0000;
constexpr uint32_t CharColourAllegiance6 = 0xFFA0FF00;
constexpr uint32_t CharColourFriend = 0xFF00FF00;
constexpr uint32_t CharColourOwnPlayer = 0xFF40FF40;
constexpr uint32_t CharColourOtherPlayer = 0xFF6060FF;
constexpr uint32_t CharColourLonePlayer = 0xFF9BBEFF;

// What the colour depends on; the view fills it from itself and the clients.
struct CharColourInput {
    bool dead = false;          // view state 0x8
    uint8_t allegiance = CharAllegianceNone;
    bool player = false;
    bool localPlayer = false;   // view state 0x4
    uint32_t instanceType = 2;  // 0 outpost, 1 explorable
    uint32_t playerCount = 0;   // the character client's per-player count
    bool teamMap = false;       // map parameter bit 0x40000
    uint8_t teamColour = 0;     // the record's, 0 none
    uint32_t teamCount = 0;     // teams the mission client reports
    bool textColour = false;    // the name plate asks for the text form
};
uint32_t CharColour(const CharColourInput& in);

// ---- the health bar ----
constexpr float CharBarWidth = 27.0f, CharBarHeight = 3.0f;
constexpr float CharBarLift = 16.0f, CharBarMarkerLift = 29.0f;
constexpr float CharBarHighlightScale = 2.25f, CharBarMarkerScale = 1.5f, CharBarMarkerBob = 2.5f;
constexpr float CharBarNear = 100.0f, CharBarFar = 3000.0f;
constexpr float CharBarRebuildStep = 0.005f;
constexpr uint32_t CharBarVertexFormat = 769;  // position and two texture coordinate pairs

// x along the bar, y = 0, z the height (up is -z); (u0, v0) the fill, (u1, v1) the frame.
struct CharBarVertex {
    float x, y, z, u0, v0, u1, v1;
};
static_assert(sizeof(CharBarVertex) == 28);
constexpr uint32_t CharBarVertexCount = 16, CharBarIndexCount = 24;

// A fraction of the bar to its texture column, and a row's upper texture edge.
float CharBarTexU(float s);
float CharBarTexV(uint32_t row);
// The quads' split: e = min(f / 2, 1/63).
float CharBarEdge(float f);
// Four quads (corners lower-left, lower-right, upper-right, upper-left) for the
// fraction f (clamped to 0..1) and the style (0 plain, 1 highlighted).
void CharBarBuild(float f, uint32_t style, CharBarVertex out[CharBarVertexCount]);
const uint16_t* CharBarIndices();
// Whether the strip built for (from, fromStyle) must be rebuilt for (to, style).
bool CharBarNeedsRebuild(float from, uint32_t fromStyle, float to, uint32_t style);

struct CharBarDrawInput {
    uint32_t viewState = 0;     // the view's state bits (0x8 dead, 0x4 local player)
    uint32_t instanceType = 0;  // 0 outpost
    float distance = 0.0f;      // from the camera
    bool highlighted = false;   // view flags 0x190
    float fraction = 1.0f;      // shown health
    bool selectionEnabled = true;
};
bool CharBarShows(const CharBarDrawInput& in);
// The bar's scale and its centre's lift above the view's position (its height + 16).
float CharBarScale(bool highlighted);
float CharBarLiftAbove(float viewHeight);
// The marker's lift with its bob at the angle.
float CharBarMarkerLiftAbove(float viewHeight, float angle);
// The marker angle after dt seconds: (angle + 8 dt) mod 2 pi.
float CharBarAdvanceMarker(float angle, float dt);
