// Window records beside frame positions, anchor choice for a placed window, the
// graphics probe that seeds the machine defaults, and the district checks.
#include <cmath>

#include "base/core/edassert.h"
#include "client/pref/pref_internal.h"

namespace {

// Record flag bit <-> frame anchor bit.
struct AnchorBit {
    uint32_t record;
    uint32_t frame;
};
// Both conversions below walk this one table, so a pair added here works in each direction. The
// frame bits must match those PrefChooseWindowAnchors passes.
constexpr AnchorBit kAnchorBits[] = {
    {PrefWindowFrameFlag1, 1}, {PrefWindowAnchorLeft, 2}, {PrefWindowAnchorTop, 4},
    {PrefWindowAnchorRight, 8}, {PrefWindowAnchorBottom, 16},
};

// 0 centred, else nearBit when the far edge is at least as distant, else farBit.
uint32_t ChooseAxis(float pos, float size, float parent, uint32_t nearBit, uint32_t farBit) {
    const float nearDist = std::fabs(pos);
    const float farDist = std::fabs(pos + size - parent);
    const float centre = std::fabs(pos + size / 2 - parent / 2);
    // With a parent of 800 and a size of 100, position 350 gives distances 350 and 350 and a
    // centre offset of 0, so 0 is returned; position 600 gives 600, 100 and 250, so farBit. The
    // test is strict: a window that just fills its parent has three zeros and gets nearBit.
    if (centre < std::fmin(nearDist, farDist)) return 0;
    return farDist >= nearDist ? nearBit : farBit;
}

}  // namespace

void PrefWindowToFramePosition(const PrefWindowRecord& record, PrefFramePosition* out) {
    ED_ASSERT(out);
    *out = PrefFramePosition{};
    for (const AnchorBit& bit : kAnchorBits) {
        if (record.flags & bit.record) out->anchors |= bit.frame;
    }
    out->left = record.left;
    out->top = record.top;
    out->right = record.right;
    out->bottom = record.bottom;
}

void PrefApplyWindowFlags(uint32_t index, const PrefFramePosition& position, PrefWindowRecord* out) {
    ED_ASSERT(out);
    PrefGetWindow(index, out);
    // Clears bits 1 to 5 before the anchors are set again; the other flags stay as PrefGetWindow
    // filled them.
    out->flags &= ~0x3Eu;
    for (const AnchorBit& bit : kAnchorBits) {
        if (position.anchors & bit.frame) out->flags |= bit.record;
    }
    out->left = position.left;
    out->top = position.top;
    out->right = position.right;
    out->bottom = position.bottom;
}

uint32_t PrefChooseWindowAnchors(const float position[2], const float size[2], const float parentSize[2]) {
    // The result is in frame anchor bits, not record flags. The axes are judged apart, so 0 means
    // centred on both.
    return ChooseAxis(position[0], size[0], parentSize[0], 2, 8) |
           ChooseAxis(position[1], size[1], parentSize[1], 4, 16);
}

void PrefProbeGraphics(bool useDevice, PrefGraphicsProbe* out) {
    ED_ASSERT(out);
    const PrefHost& host = PrefHostOps();
    // The adapter query fills only the first two, so without a device the last two keep 1; sixth,
    // which needs 2, is then 0.
    uint32_t f = 0, memory = 0, x = 1, a = 1;
    if (useDevice) {
        f = host.deviceCap(19);
        memory = host.deviceCap(24);
        x = host.deviceCap(20);
        a = host.deviceCap(21);
    } else {
        host.queryAdapter(&f, &memory);
    }
    // Video memory in MiB to the nearest; 64-bit so that a 4 GiB answer does not wrap.
    const uint64_t m = (uint64_t{memory} + 0x80000) >> 20;
    const bool pixelShaders = (f & 0x100) != 0;
    const bool fast = (f & 0x8000) != 0;
    const bool post = (f & 0x8000) && (f & 0x800000);
    out->reflections = (pixelShaders && m >= 32) ? (a < 1 ? 1 : a == 1 ? 2 : 3) : 0;
    // The 32 MiB limit differs by setting: exactly 32 is enough for reflections, but terrain level
    // 3 and shadow level 2 need more.
    out->terrainQuality = (m >= 16 && pixelShaders && (x != 0 || a != 0)) ? ((m > 32 && fast) ? 3 : 2) : 1;
    out->shadowQuality = (m > 32 && a >= 1) ? 2 : 1;
    out->postProcess = (post && m >= 64 && x >= 1) ? 1 : 0;
    out->sixth = (post && x >= 2) ? 1 : 0;
    out->textureLod = m <= 8 ? 2 : m <= 16 ? 1 : 0;
}

// The cast turns negative regions into large numbers, so one comparison accepts 0 to 6; -2 is let
// in separately and -1 is refused.
bool PrefIsDistrictRegionValid(int32_t region) { return static_cast<uint32_t>(region) < 7 || region == -2; }

bool PrefIsDistrictLanguageValid(int32_t region, uint32_t language) {
    // The host's filter must hand the language back unchanged; it is asked only for languages up
    // to 10.
    return language <= 10 && PrefHostOps().districtLanguageFilter(region, language) == language;
}
