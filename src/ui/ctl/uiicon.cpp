/*
 * Loads icon textures on demand and keeps them in one cache per family, then builds skill slots
 * out of them. A getter goes through UiIconCache::Get, which calls the family's loader on a miss,
 * and hands the caller a duplicated reference. Drawing a slot first turns the skill and its flags
 * into a list of steps, then carries them out in order on one image list cell. The decoration list
 * is shared state that has to be opened before drawing starts.
 */
#include "ui/ctl/uiicon.h"

#include <memory>

#include "agentview/composite/cpsapi.h"
#include "base/core/edassert.h"
#include "frame/api/frapi.h"
#include "frame/imagelist/frimagelist.h"
#include "graphics/texture/grtex2d.h"
#include "text/item/constitempvp.h"
#include "text/skill/constskill.h"
#include "ui/ctl/uictlart.h"

namespace {

constexpr uint32_t kIconSkillTextureFlags = 80;
// The skill table's own default icon: ours for a row that names none.
constexpr uint32_t kIconSkillIconFallback = 12394;

HGrTexture IconLoadItem(uint32_t item, uint32_t) { return CpsLoadItemUiTexture(item); }

// Unlike the plain item loader this one needs both arguments, since extra changes the picture; the
// cache key therefore mixes the two.
HGrTexture IconLoadPvpItem(uint32_t item, uint32_t extra) {
    const PvpItemRow* row = ConstGetPvpItem(item);
    return CpsLoadDyedUiTexture(row->file, row->flags, extra, row->value);
}

HGrTexture IconLoadPvpUpgrade(uint32_t upgrade, uint32_t) {
    const PvpUpgradeRow* row = ConstGetPvpUpgrade(upgrade);
    return CpsLoadUiTexture(row->file, row->flags);
}

HGrTexture IconLoadSkill(uint32_t skill, uint32_t) {
    return GrTextureOpen(UiArtName(UiGetSkillIcon(skill)), kIconSkillTextureFlags);
}

UiIconCache g_iconItems(UiIconItemCapacity, &IconLoadItem);
UiIconCache g_iconPvpItems(UiIconItemCapacity, &IconLoadPvpItem);
UiIconCache g_iconPvpUpgrades(UiIconItemCapacity, &IconLoadPvpUpgrade);
UiIconCache g_iconSkills(UiIconSkillCapacity, &IconLoadSkill);

HFrameImageList g_iconDecorations = nullptr;
// Kept for the life of the process once opened.
HGrTexture g_iconLocked = nullptr;

// Opened at the first locked slot drawn and then reused, so a session without locked slots never
// loads it.
HGrTexture IconLockedPicture() {
    if (!g_iconLocked) g_iconLocked = GrTextureOpen(UiArtName(UiIconLockedFile), kIconSkillTextureFlags);
    return g_iconLocked;
}

}  // namespace

// Both containers link through fields inside Entry, so their offsets are set here before the first
// insertion, and an entry has to leave both before it is deleted.
UiIconCache::UiIconCache(uint32_t capacity, Loader loader) : capacity_(capacity), loader_(loader) {
    ED_ASSERT(capacity && loader);
    recency_.SetLinkOffset(&Entry::recency);
    hash_.HashSetup(&Entry::hashLink, CHashBase::kMinInitialSize);
    hash_.SetMaxTableSize(CHashBase::kDefaultMaxTableSize);
}

UiIconCache::~UiIconCache() {
    // Textures still held at exit belong to a device that may be gone: only the
    // entries go.
    while (Entry* e = recency_.First()) {
        recency_.Unlink(e);
        hash_.Remove(e);
        delete e;
    }
}

UiIconCache::Entry* UiIconCache::Find(uint32_t key) const { return hash_.Find(key, HashUInt32(&key)); }

bool UiIconCache::Holds(uint32_t key) const { return Find(key) != nullptr; }

// Unlinks from both containers before the delete, because the links live in the entry itself.
// Closing the texture gives up only the cache's own reference; duplicates handed out earlier stay
// valid.
void UiIconCache::Drop(Entry* entry) {
    recency_.Unlink(entry);
    hash_.Remove(entry);
    HandleCloseSafe(entry->texture);
    delete entry;
    --count_;
}

HGrTexture UiIconCache::Get(uint32_t key, uint32_t a, uint32_t b) {
    Entry* e = Find(key);
    if (!e) {
        auto fresh = std::make_unique<Entry>();
        fresh->key = key;
        // The result is stored even when it is null, so a failed load is not tried again until the
        // entry is forgotten or pushed out.
        fresh->texture = loader_(a, b);
        e = fresh.release();
        // Must use the same hash as Find, or the entry would never be found again.
        hash_.Add(e, HashUInt32(&key));
        // The new entry is not on the recency list yet, so it never goes here.
        if (count_ < capacity_)
            ++count_;
        else if (Entry* oldest = recency_.First()) {
            // Drop lowers the count, so it is raised for the new entry first. With capacity 64 and
            // 64 entries held it goes to 65 and back to 64.
            ++count_;
            Drop(oldest);
        }
    }
    // A hit is moved from its place to the tail; a fresh entry is not linked yet, hence the test.
    // The head is thus the next one to go.
    if (recency_.IsLinked(e)) recency_.Unlink(e);
    recency_.LinkTail(e);
    return e->texture;
}

bool UiIconCache::Forget(uint32_t key) {
    Entry* e = Find(key);
    if (!e) return false;
    Drop(e);
    return true;
}

void UiIconCache::Clear() {
    while (Entry* e = recency_.First()) Drop(e);
}

void UiIconCache::Keys(TArray<uint32_t>* out) const {
    for (Entry* e = recency_.First(); e; e = recency_.Next(e)) out->Add(e->key);
}

UiIconCache& UiIconGetCache(UiIconFamily family) {
    switch (family) {
        case UiIconFamily::Item: return g_iconItems;
        case UiIconFamily::PvpItem: return g_iconPvpItems;
        case UiIconFamily::PvpUpgrade: return g_iconPvpUpgrades;
        case UiIconFamily::Skill: break;
    }
    return g_iconSkills;
}

HGrTexture UiIconGetItemTexture(uint32_t item) {
    ED_ASSERT(item);
    // The cache's texture is only borrowed and may be closed by a later miss, so the caller gets a
    // reference of its own.
    return HandleDuplicate(g_iconItems.Get(item));
}

HGrTexture UiIconGetPvpItemTexture(uint32_t item, uint32_t extra) {
    ED_ASSERT(item);
    // The key is item * 340 + extra, so item 2 with extra 5 gives 685. Keys stay distinct while
    // extra is below 340. The loader gets the two values separately, as it cannot use the key.
    return HandleDuplicate(g_iconPvpItems.Get(UiIconPvpItemKey(item, extra), item, extra));
}

HGrTexture UiIconGetPvpUpgradeTexture(uint32_t upgrade) {
    ED_ASSERT(upgrade);
    return HandleDuplicate(g_iconPvpUpgrades.Get(upgrade));
}

HGrTexture UiIconGetSkillTexture(uint32_t skill) { return HandleDuplicate(g_iconSkills.Get(skill)); }

void UiIconForgetItem(uint32_t item) { g_iconItems.Forget(item); }

void UiIconItemChanged(uint32_t item) {
    // The old icon goes before the broadcast: a window that asks again while handling it then
    // misses and loads the new picture.
    UiIconForgetItem(item);
    FrNotify(UiNotifyItemIconChanged, reinterpret_cast<void*>(uintptr_t{item}), nullptr);
}

void UiIconClear(UiIconFamily family) { UiIconGetCache(family).Clear(); }

void UiIconClearAll() {
    for (UiIconFamily f : {UiIconFamily::Item, UiIconFamily::PvpItem, UiIconFamily::PvpUpgrade, UiIconFamily::Skill})
        UiIconClear(f);
}

uint32_t UiGetSkillIcon(uint32_t skill) {
    // An id past the table gives 0, not the fallback, which is kept for existing rows without an
    // icon.
    if (skill >= ConstSkillCount) return 0;
    const uint32_t icon = ConstGetSkill(skill)->icon;
    return icon ? icon : kIconSkillIconFallback;
}

void UiIconInitDecorations() {
    ED_ASSERT_MSG(!g_iconDecorations, "UiIconInitDecorations: the decoration list exists");
    // A 256 x 128 page holds 4 x 2 whole cells of 56 pixels; the skill steps use cells 0 to 4.
    const ImgSize cell{56, 56}, page{256, 128};
    g_iconDecorations = FrImageListCreate(ImgFormatArgb8888, 7, 18, &cell, &page, UiArtName(UiIconDecorationFile), 5);
}

void UiIconCloseDecorations() {
    HandleCloseSafe(g_iconDecorations);
    // Cleared so that the list can be made again and the drawing routines' asserts catch a call
    // made in between.
    g_iconDecorations = nullptr;
}

HFrameImageList UiIconDecorations() { return g_iconDecorations; }

HFrameImageList UiIconCreate(uint32_t value, uint32_t flags) {
    const ImgSize cell{56, 56};
    HFrameImageList list;
    if (flags & 1) {
        list = FrImageListCreateBlank(ImgFormatDxt1, 7, 18, &cell, value);
        FrImageListAddLayer(list, ImgFormatArgb8888, 7, 18);
    } else {
        list = FrImageListCreateBlank(ImgFormatDxtL, 0, 0x100000, &cell, value);
        FrImageListAddLayer(list, ImgFormatArgb8888, 7, 0);
    }
    return list;
}

// Writes at most 6 of the 8 steps: a one-per-bar skill with both marks and greyed gives icon,
// decorations 0, 2, 4 and 3, then the grey step. Locked wins over the skill, whose icon is then
// left out, and skill 0 gets decoration 1 alone as its base.
uint32_t UiIconSkillSteps(uint32_t skill, uint32_t flags, UiIconStep out[8]) {
    uint32_t n = 0;
    auto decoration = [&](uint32_t cell, uint32_t layerFlags) {
        out[n++] = UiIconStep{UiIconStep::Decoration, cell, 0, 0, layerFlags};
    };
    if (flags & UiIconLocked) {
        out[n++] = UiIconStep{UiIconStep::LockedPicture, 0, 0, 0, 0};
        decoration(0, 2);
    } else if (skill != 0) {
        // The 56-pixel cell shows pixels 4..59 of the 64-pixel icon.
        out[n++] = UiIconStep{UiIconStep::SkillIcon, 0, 4, 4, 0};
        decoration(0, 2);
        if (skill < ConstSkillCount && (ConstGetSkill(skill)->flags & SkillFlagOnePerBar)) decoration(2, 3);
    } else {
        decoration(1, 2);
    }
    if (flags & UiIconMark4) decoration(4, 3);
    if (flags & UiIconMark3) decoration(3, 3);
    // Has to come last, as it works on the cell as composed so far and so greys the marks too.
    if (flags & UiIconGreyed) out[n++] = UiIconStep{UiIconStep::GreyAdjust, 0, 0, 0, 0};
    return n;
}

void UiIconDrawSkill(HFrameImageList list, uint32_t cell, uint32_t skill, uint32_t flags) {
    ED_ASSERT(list);
    ED_ASSERT_MSG(g_iconDecorations, "UiIconDrawSkill: no decoration list");
    UiIconStep steps[8];
    const uint32_t n = UiIconSkillSteps(skill, flags, steps);
    for (uint32_t i = 0; i < n; ++i) {
        const UiIconStep& s = steps[i];
        switch (s.source) {
            case UiIconStep::LockedPicture:
                FrImageListBltCell(list, cell, IconLockedPicture(), ImgPoint{s.srcX, s.srcY}, 0, s.layerFlags);
                break;
            case UiIconStep::SkillIcon:
                // The borrowed texture is used at once, before another Get could push it out, so
                // no duplicate is needed.
                FrImageListBltCell(list, cell, g_iconSkills.Get(skill), ImgPoint{s.srcX, s.srcY}, 0, s.layerFlags);
                break;
            case UiIconStep::Decoration:
                FrImageListCopyCell(list, cell, g_iconDecorations, s.cell, s.layerFlags);
                break;
            case UiIconStep::GreyAdjust: {
                float uvSize[2], halfTexel[2];
                // Takes the texture of the cell being drawn, adjusts its colours and copies it
                // back into the same cell. The handle is closed here after the copy.
                const HGrTexture t = FrImageListGetCellUv(list, cell, uvSize, halfTexel);
                const float* a = UiIconGreyAdjust;
                GrTextureAdjustColor(t, a[0], a[1], a[2], a[3], a[4]);
                FrImageListBltCell(list, cell, t, ImgPoint{0, 0}, 0, 0);
                HandleClose(t);
                break;
            }
        }
    }
}

void UiIconDrawFile(HFrameImageList list, uint32_t cell, const char16_t* file) {
    ED_ASSERT(list && file && file[0]);
    ED_ASSERT_MSG(g_iconDecorations, "UiIconDrawFile: no decoration list");
    // This picture bypasses the caches: it is opened for one copy and closed again. Decoration 0
    // then goes on top with the same layer flags as in a skill slot.
    const HGrTexture t = GrTextureOpen(file, kIconSkillTextureFlags);
    FrImageListBltCell(list, cell, t, ImgPoint{0, 0}, 0, 0);
    HandleClose(t);
    FrImageListCopyCell(list, cell, g_iconDecorations, 0, 2);
}
