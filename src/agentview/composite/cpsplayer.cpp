/*
 * Turns a packed appearance word into a player model and keeps it current. The constructor settles
 * on a race, sex and profession that have assets, creates the model on their skeleton and fills
 * the base parts. From then on, changes only alter parts and set bits in the dirty masks, one bit
 * for each component. Update turns those bits into combined geometry and painted textures, then
 * clears them. The pending mask separately tracks components whose textures can still be upgraded,
 * and Update returns true once it is empty.
 */
#include "agentview/composite/cpsplayer.h"

#include <cstdio>
#include <cstring>

#include "agentview/composite/cpsdata.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/texture/grtexcube.h"
#include "model/combine/mdlcombinst.h"
#include "model/instance/mdlinstance.h"
#include "platform/file/file.h"
#include "text/char/constappear.h"
#include "text/chardata/chardata.h"
#include "text/color/constskin.h"

namespace {

// The constructor closes the handle this returns together with its other textures, so the hook
// must give out a reference of its own on each call.
HGrTexture (*g_cubeHook)() = nullptr;
constexpr uint32_t kCubeFallbackFile = 296939;

uint32_t CpsFirstListId(uint32_t kind, uint32_t group, uint32_t profession) {
    uint32_t count = 0;
    const uint16_t* list = CpsGetCompositeList(kind, group, profession, &count);
    return count ? list[0] : 0;
}

uint32_t CpsGeometryOf(uint32_t id, uint32_t sex) {
    const CompositeRecord* rec = CpsFindRecord(id);
    // Field 0 is the geometry for sex 0 and field 5 for sex 1. A result of 0 covers both a missing
    // record and a record without geometry, so callers need one test.
    return rec ? rec->fields[sex ? 5 : 0] : 0;
}

// Returns the first gap found, or null when the combination is complete. Face, hair and colours
// only need a list that is not empty, while the skeleton and the four base parts also need
// geometry for this sex.
const char* CpsAssetProblem(uint32_t race, uint32_t sex, uint32_t profession, uint32_t skeletonKind) {
    if (!CpsGeometryOf(CpsFirstListId(skeletonKind, race, profession), sex)) return "Missing skeleton";
    uint32_t count = 0;
    CpsGetCompositeList(sex ? CpsListFace1 : CpsListFace0, race, profession, &count);
    if (!count) return "Missing face";
    CpsGetCompositeList(sex ? CpsListHair1 : CpsListHair0, race, profession, &count);
    if (!count) return "Missing hair";
    ConstSkinColors(race, sex, profession, &count);
    if (!count) return "Missing skin color";
    ConstHairColors(race, sex, profession, &count);
    if (!count) return "Missing hair color";
    for (uint32_t kind : {3u, 4u, 5u, 6u}) {
        const uint32_t id = CpsFirstListId(kind, race, profession);
        if (!id) return "Missing base composite";
        if (!CpsGeometryOf(id, sex)) return "Missing base geometry";
    }
    return nullptr;
}

void CpsLogAssets(const char* what, uint32_t race, uint32_t sex, uint32_t profession) {
    char text[256];
    std::snprintf(text, sizeof text, "Composite: %s [race %u, sex %u, profession %u]", what, race, sex, profession);
    LogPrintfA(1, "%s", text);
}

// A chapter-dependent choice as (group, index); the group stays the race for a value
// no chapter produces.
void CpsSplitChoice(uint32_t field, uint32_t value, uint32_t profession, uint32_t sex, uint32_t race,
                    uint32_t* group, uint32_t* index) {
    *group = race;
    *index = value;
    // Outside 1 to 10 the group stays the race and the index stays the raw value, which the users
    // of the index wrap to the list's length.
    if (profession < 1 || profession > 10) return;
    switch (field) {
    case 0: {
        const uint32_t c0 = ConstCharGetAppearanceCount(0, 0, profession, sex);
        const uint32_t c1 = ConstCharGetAppearanceCount(0, 1, profession, sex);
        const uint32_t c2 = ConstCharGetAppearanceCount(0, 2, profession, sex);
        // The flat value runs through the groups in turn. With counts 5, 3 and 4, value 6 becomes
        // group 1, index 1, and value 12 matches none, so it keeps the race as group and 12 as
        // index.
        if (value < c0) *group = 0, *index = value;
        else if (value < c0 + c1) *group = 1, *index = value - c0;
        else if (value < c0 + c1 + c2) *group = 2, *index = value - c0 - c1;
        return;
    }
    case 1: ConstAppearanceFromFlat1(value, profession, index, group); return;
    case 2: ConstAppearanceFromFlat2(value, profession, index, group, sex); return;
    case 7: ConstAppearanceFromFlat7(value, profession, index, group); return;
    default: return;
    }
}

// Entry (index mod count) of a list; 0 for an empty one (logged: the data lacks it).
uint32_t CpsPick(uint32_t kind, uint32_t group, uint32_t profession, uint32_t index) {
    uint32_t count = 0;
    const uint16_t* list = CpsGetCompositeList(kind, group, profession, &count);
    if (!count) {
        LogPrintfA(2, "CICompositePlayer: list %u of group %u, profession %u is empty.", kind, group, profession);
        return 0;
    }
    // An index past the end wraps: index 7 in a list of 5 picks entry 2.
    return list[index % count];
}

// The race, sex and profession whose assets the player takes: the appearance's own, or
// the first that has them in the order race, sex, profession; false when none has.
bool CpsChooseAssets(uint32_t skeletonKind, uint32_t word, bool log, uint32_t* race, uint32_t* sex,
                     uint32_t* profession) {
    uint32_t r = CpsAppearanceField(word, 4), s = CpsAppearanceField(word, 6), p = CpsAppearanceField(word, 3);
    // The search below ends by returning to its starting values, so these must lie inside the
    // ranges it cycles through. A starting race of 3 would never come round again and the loop
    // would not stop.
    if (r > 2 || p > 10) {
        if (log)
            LogPrintfA(2, "CICompositePlayer: appearance 0x%08X names race %u, profession %u; starting from 0.",
                       word, r, p);
        if (r > 2) r = 0;
        if (p > 10) p = 0;
    }
    const uint32_t r0 = r, s0 = s, p0 = p;
    bool failed = false;
    // Counts like an odometer with race as the fastest digit. From race 1, sex 0, profession 3 it
    // tries races 1, 2, 0 with sex 0, the same races with sex 1, then profession 4. At most 66
    // combinations are tried before it gives up.
    for (;;) {
        const char* problem = CpsAssetProblem(r, s, p, skeletonKind);
        if (!problem) break;
        // Only the first problem is logged, which is the one for the combination asked for; the
        // substitute is logged once after the loop.
        if (!failed && log) CpsLogAssets(problem, r, s, p);
        failed = true;
        r = (r + 1) % 3;
        if (r != r0) continue;
        s ^= 1;
        if (s != s0) continue;
        p = (p + 1) % 11;
        if (p == p0) return false;
    }
    if (failed && log) CpsLogAssets("Substituting", r, s, p);
    *race = r, *sex = s, *profession = p;
    return true;
}

}  // namespace

bool CpsPlayerAssetsHeld() {
    uint32_t race = 0, sex = 0, profession = 0;
    // The starting word does not affect the answer, since the search goes through all combinations
    // before it fails.
    return CpsChooseAssets(CpsListSkeleton, 0, false, &race, &sex, &profession);
}

uint32_t CpsAppearanceField(uint32_t word, uint32_t field) { return CharDataUnpack(field, word); }

int32_t CpsAppearanceHeight(uint32_t word) {
    const uint32_t v = CharDataUnpack(5, word);
    // Values 8 to 15 stand for -8 to -1, so 15 is one step below the middle height.
    return v >= 8 ? static_cast<int32_t>(v) - 16 : static_cast<int32_t>(v);
}

float CpsHeightScale(uint32_t word, uint32_t sex, uint32_t profession) {
    static constexpr float kBase[11] = {1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f};
    float low = kBase[profession < 11 ? profession : 0] - 0.08f, high = low + 0.16f;
    if (sex == 1) low -= 0.06f, high -= 0.06f;
    // Heights -8 to 7 become steps 0 to 15 between low and high. For profession 1 and sex 0 the
    // base 1.05 gives 0.97 to 1.13, so height -8 scales by 0.97 and height 7 by 1.13. Sex 1 moves
    // both ends down by 0.06.
    return low + static_cast<float>(CpsAppearanceHeight(word) + 8) * (high - low) / 15.0f;
}

void CpsSetEnvironmentCubeHook(HGrTexture (*cube)()) { g_cubeHook = cube; }

void CpsPlayerCompositeIds(uint32_t createFlags, uint32_t word, TArray<uint32_t>* out) {
    uint32_t race = 0, sex = 0, profession = 0;
    const uint32_t skeletonKind = (createFlags & 1) ? CpsListSkeletonAlt : CpsListSkeleton;
    if (!CpsChooseAssets(skeletonKind, word, false, &race, &sex, &profession)) return;
    // Added without a test because the successful search has already found geometry for this
    // entry.
    out->Add(CpsFirstListId(skeletonKind, race, profession));
    uint32_t group = 0, index = 0;
    CpsSplitChoice(0, CpsAppearanceField(word, 0), profession, sex, race, &group, &index);
    if (const uint32_t face = CpsPick(sex ? CpsListFace1 : CpsListFace0, group, profession, index)) out->Add(face);
    CpsSplitChoice(2, CpsAppearanceField(word, 2), profession, sex, race, &group, &index);
    if (const uint32_t hair = CpsPick(sex ? CpsListHair1 : CpsListHair0, group, profession, index)) out->Add(hair);
    for (const uint32_t kind : {3u, 5u, 6u, 4u})
        if (const uint32_t id = CpsFirstListId(kind, race, profession)) out->Add(id);
}

CICompositePlayer::CICompositePlayer(uint32_t flags, uint32_t q, uint32_t word, const Vec3* position)
    : appearance(word), createFlags(flags), quality(q) {
    // 0xFF marks a component without item geometry. GetItemClassFlags relies on it until the first
    // Update fills in real positions.
    std::memset(geometryIndex, 0xFF, sizeof geometryIndex);
    uint32_t r = 0, s = 0, p = 0;
    const uint32_t skeletonKind = (flags & 1) ? CpsListSkeletonAlt : CpsListSkeleton;
    const bool found = CpsChooseAssets(skeletonKind, word, true, &r, &s, &p);
    ED_ASSERT_MSG(found, "Failed to find any composite assets");
    // These must be set before SetFace, SetHair and SkinColor run, as those read the members. They
    // can differ from what the appearance word names when a substitute was chosen.
    race = r, sex = s, profession = p;

    const uint32_t skeleton = CpsGeometryOf(CpsFirstListId(skeletonKind, race, profession), sex);
    const uint32_t modelFlags = (flags & 2) ? 272 : 256;
    HGrTexture textures[6] = {};
    textures[1] = CpsCreateBlitTexture(1, quality, CpsTexFlags);
    if (!(modelFlags & 1)) {
        textures[2] = CpsCreateBlitTexture(2, quality, CpsTexFlags);
        textures[0] = CpsCreateBlitTexture(0, quality, CpsTexFlags);
    }
    if (g_cubeHook) textures[4] = g_cubeHook();
    if (!textures[4]) {
        char16_t name[3];
        FileIdToName(kCubeFallbackFile, name);
        // The name is checked in the archive before opening, so data without the fallback cube
        // leaves this texture null.
        if (FileArchiveHasDefault() && FileArchiveHasName(nullptr, name)) textures[4] = GrTextureCubeOpen(name, 0);
    }
    char16_t name[3];
    FileIdToName(skeleton, name);
    model = ModelCreateForCombine(name, position, modelFlags, textures);
    ED_ASSERT(model);
    // Drops the constructor's own references once the model has been created with them, including
    // the one from the cube hook.
    for (HGrTexture t : textures) HandleCloseSafe(t);
    ModelSetScale(model, CpsHeightScale(word, sex, profession));

    bool pending = false;
    SetFace(word, &pending);
    if (pending) pendingTextures |= 1;
    SetHair(word, &pending);
    if (pending) pendingTextures |= 4;
    const ColorRecord skin = SkinColor(word);
    // List kinds do not follow component order: components 3, 4, 5 and 6 take kinds 3, 5, 6 and 4.
    static constexpr uint32_t kBaseKinds[4] = {3, 5, 6, 4};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t id = CpsFirstListId(kBaseKinds[k], race, profession);
        if (!id) continue;
        baseParts[3 + k].Set(id, sex, quality, &pending);
        // The bit matches the component index 3 + k: for k = 2 it is 32, which is bit 5.
        if (pending) pendingTextures |= 8u << k;
        baseParts[3 + k].SetTint2(skin);
    }
    JoinDirty();
}

CICompositePlayer::~CICompositePlayer() {
    for (int i = 7; i >= 0; --i) itemParts[i].Destroy();
    for (int i = 7; i >= 0; --i) baseParts[i].Destroy();
}

// Reads only the colour field from the word; race, sex and profession come from the members, so a
// substituted player gets colours that fit its assets. An index past the list wraps, and an empty
// list gives an all-zero colour.
ColorRecord CICompositePlayer::SkinColor(uint32_t word) const {
    uint32_t group, index, count = 0;
    CpsSplitChoice(7, CpsAppearanceField(word, 7), profession, sex, race, &group, &index);
    const ColorRecord* c = ConstSkinColors(group, sex, profession, &count);
    return count ? c[index % count] : ColorRecord{0, 0, 0, 0, 0};
}

ColorRecord CICompositePlayer::HairColor(uint32_t word) const {
    uint32_t group, index, count = 0;
    CpsSplitChoice(1, CpsAppearanceField(word, 1), profession, sex, race, &group, &index);
    const ColorRecord* c = ConstHairColors(group, sex, profession, &count);
    return count ? c[index % count] : ColorRecord{0, 0, 0, 0, 0};
}

// When no face is found the earlier part stays and only its tints change. The face carries both
// the hair colour as tint 1 and the skin colour as tint 2, so a change of either has to come
// through here. The pending pointer is passed on and is null when called from SetAppearance.
void CICompositePlayer::SetFace(uint32_t word, bool* pending) {
    uint32_t group, index;
    CpsSplitChoice(0, CpsAppearanceField(word, 0), profession, sex, race, &group, &index);
    const uint32_t id = CpsPick(sex ? CpsListFace1 : CpsListFace0, group, profession, index);
    if (id) baseParts[0].Set(id, sex, quality, pending);
    baseParts[0].SetTint1(HairColor(word));
    baseParts[0].SetTint2(SkinColor(word));
}

void CICompositePlayer::SetHair(uint32_t word, bool* pending) {
    uint32_t group, index;
    CpsSplitChoice(2, CpsAppearanceField(word, 2), profession, sex, race, &group, &index);
    const uint32_t id = CpsPick(sex ? CpsListHair1 : CpsListHair0, group, profession, index);
    if (id) baseParts[2].Set(id, sex, quality, pending);
    baseParts[2].SetTint1(HairColor(word));
}

// Applies a new word by comparing it field by field with the stored one and touching only what
// differs. Returns 1 when the player now matches the word and 0 when the change cannot be made on
// this model.
uint32_t CICompositePlayer::SetAppearance(uint32_t word, float* outScale) {
    ED_ASSERT(model);
    // Reports the present scale first, so both early returns leave a valid value in outScale.
    if (outScale) *outScale = ModelGetScale(model);
    uint32_t changed = 0;
    for (uint32_t f = 0; f < CharDataFieldCount; ++f)
        if (CpsAppearanceField(word, f) != CpsAppearanceField(appearance, f)) changed |= 1u << f;
    if (!changed) return 1;
    // Mask 0x58 is profession, race and sex (bits 3, 4 and 6). They decide the skeleton the model
    // was created on, so the request is refused before anything is modified.
    if (changed & 0x58) return 0;
    const float scale = CpsHeightScale(word, sex, profession);
    if (changed & 0x20) ModelSetScale(model, scale);
    if (outScale) *outScale = scale;
    if (changed & 0x80) {
        const ColorRecord skin = SkinColor(word);
        // Hair is left out because it carries only the hair colour.
        for (uint32_t i : {0u, 3u, 4u, 5u, 6u}) baseParts[i].SetTint2(skin);
        texturesDirty = 0xFFFF;
    }
    // Mask 0x83 is face, hair colour and skin colour. All three repaint the face, but only a
    // different face changes its geometry.
    if (changed & 0x83) {
        SetFace(word, nullptr);
        texturesDirty |= 1;
        if (changed & 0x1) geometryDirty |= 1;
    }
    // Mask 0x6 is hair colour and hair style; a new colour repaints the hair and leaves its
    // geometry as it is.
    if (changed & 0x6) {
        SetHair(word, nullptr);
        texturesDirty |= 4;
        if (changed & 0x4) geometryDirty |= 4;
    }
    if (texturesDirty) JoinDirty();
    // Stored last, since the comparison above needs the old word.
    appearance = word;
    return 1;
}

void CICompositePlayer::ClearItems() {
    for (CompositeComponent& c : itemParts) c.Destroy();
    texturesDirty = geometryDirty = 0xFFFF;
    JoinDirty();
}

void CICompositePlayer::SetHideMasks(uint32_t showBase, uint32_t hideBase, uint32_t showItem, uint32_t hideItem) {
    // A bit in both the show and the hide mask ends up shown, because show is applied last. Hiding
    // 7 from 0xFFFF gives 0xFFF8.
    const uint16_t base = static_cast<uint16_t>((baseVisible & ~hideBase) | showBase);
    const uint16_t item = static_cast<uint16_t>((itemVisible & ~hideItem) | showItem);
    // Only components whose visibility flips become dirty, so setting the same masks again adds no
    // work.
    const uint16_t changed = static_cast<uint16_t>((base ^ baseVisible) | (item ^ itemVisible));
    baseVisible = base, itemVisible = item;
    geometryDirty |= changed, texturesDirty |= changed;
    JoinDirty();
}

// Carries out the pending work in a fixed order: linked models, texture upgrades, then geometry
// and painting. Upgrades come first because a finished one marks its component dirty and is then
// painted in the same call.
bool CICompositePlayer::Update() {
    // Components 0 to 2 are repainted as a group: if one of them is dirty, all three are.
    if (texturesDirty & 7) texturesDirty |= 7;
    const bool linked = LinkUpdate();
    ED_ASSERT(linked);
    for (uint32_t i = 0; i < 8; ++i) {
        if (!(pendingTextures >> i & 1)) continue;
        bool a = false, b = false;
        baseParts[i].UpgradeTextures(&a);
        itemParts[i].UpgradeTextures(&b);
        // The pending bit covers the base part and the item part together, so it clears only when
        // neither reports more to come.
        if (!a && !b) {
            pendingTextures &= ~(1u << i);
            geometryDirty |= 1u << i, texturesDirty |= 1u << i;
        }
    }
    if (geometryDirty || texturesDirty) {
        std::memset(geometryIndex, 0xFF, sizeof geometryIndex);
        // Eight components with at most one base and one item geometry each fill 16 entries at
        // most.
        uint32_t list[16], count = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            const bool paint = texturesDirty >> i & 1;
            const CompositeComponent& base = baseParts[i];
            const CompositeComponent& item = itemParts[i];
            const bool baseOn = (baseVisible >> i & 1) && !base.Empty();
            const bool itemOn = (itemVisible >> i & 1) && !item.Empty();
            bool keepBase = false;
            const uint32_t itemGeometry = itemOn ? item.GetGeometry(&keepBase) : 0;
            if (baseOn) {
                const uint32_t g = base.GetGeometry(nullptr);
                // The base geometry gives way to a visible item, unless the item has no geometry
                // of its own or asks to keep the base.
                if (g && (!itemOn || !itemGeometry || keepBase)) list[count++] = g;
                // The base is painted even where its geometry was dropped, and before the item, so
                // the item's paint goes on top.
                if (paint) CpsBlitComponent(base, model, profession, sex, i, quality);
            }
            if (itemOn) {
                // Remembers the item's position in the list, which GetItemClassFlags later uses to
                // index combineScratch. If two geometries were listed before it, the value is 2.
                if (itemGeometry) geometryIndex[i] = static_cast<uint8_t>(count), list[count++] = itemGeometry;
                if (paint) CpsBlitComponent(item, model, profession, sex, i, quality);
            }
        }
        // A repaint alone skips the combine. The list is still built in that case because
        // geometryIndex was reset above.
        if (count && geometryDirty) ModelCombineIdsClassFlags(model, count, list, combineScratch);
        geometryDirty = texturesDirty = 0;
    }
    return pendingTextures == 0;
}

// Without creation flag 4 a linked model is accepted whether it is valid or not; with the flag it
// must be valid.
bool CICompositePlayer::AcceptLinkedModel(HModel linked) { return !(createFlags & 4) || ModelIsValid(linked); }
