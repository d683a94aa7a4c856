// Icon textures of items, PvP items, PvP upgrades and skills: four caches that keep
// the most recently asked icons (least recently used goes first), the skill-slot
// decorations and the routines that compose a skill slot or a file's picture into a
// 56 x 56 cell of an image list. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "base/containers/list.h"
#include "base/time/handle.h"

using HGrTexture = Handle;
using HFrameImageList = Handle;

// Broadcast with the item id when an item's icon changed; windows rebuild their icons.
inline constexpr uint32_t UiNotifyItemIconChanged = 0x10000170;

// One family of icons: capacity entries keyed by a 32-bit key; each entry owns one
// reference of its texture and closes it when it goes.
class UiIconCache {
public:
    // Makes the texture of an entry; a and b are what the getter was handed.
    using Loader = HGrTexture (*)(uint32_t a, uint32_t b);
    UiIconCache(uint32_t capacity, Loader loader);
    ~UiIconCache();
    UiIconCache(const UiIconCache&) = delete;
    UiIconCache& operator=(const UiIconCache&) = delete;

    // The entry's texture (borrowed), loading it with (a, b) on a miss; the entry
    // becomes the most recently used.
    HGrTexture Get(uint32_t key, uint32_t a, uint32_t b);
    HGrTexture Get(uint32_t key) { return Get(key, key, 0); }
    bool Forget(uint32_t key);
    void Clear();
    bool Holds(uint32_t key) const;
    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    // Keys from least to most recently used.
    void Keys(TArray<uint32_t>* out) const;

private:
    struct Entry {
        uint32_t key = 0;
        HGrTexture texture = nullptr;
        THashLink<Entry> hashLink;
        TLink<Entry> recency;
        bool operator==(uint32_t k) const { return key == k; }
    };
    Entry* Find(uint32_t key) const;
    void Drop(Entry* entry);

    uint32_t capacity_;
    uint32_t count_ = 0;
    TList<Entry> recency_;
    THash<Entry> hash_;
    Loader loader_;
};

enum class UiIconFamily : uint32_t { Item, PvpItem, PvpUpgrade, Skill };
inline constexpr uint32_t UiIconItemCapacity = 54, UiIconSkillCapacity = 64;
UiIconCache& UiIconGetCache(UiIconFamily family);
// The PvP item cache's key.
inline constexpr uint32_t UiIconPvpItemKey(uint32_t item, uint32_t extra) { return item * 340 + extra; }

// New references the caller closes. Ids of 0 are fatal.
HGrTexture UiIconGetItemTexture(uint32_t item);
HGrTexture UiIconGetPvpItemTexture(uint32_t item, uint32_t extra);
HGrTexture UiIconGetPvpUpgradeTexture(uint32_t upgrade);
HGrTexture UiIconGetSkillTexture(uint32_t skill);
void UiIconForgetItem(uint32_t item);
// Forgets the item's icon and broadcasts UiNotifyItemIconChanged.
void UiIconItemChanged(uint32_t item);
void UiIconClear(UiIconFamily family);
void UiIconClearAll();

// The icon file of a skill: its row's icon, or ours where the row names none.
uint32_t UiGetSkillIcon(uint32_t skill);

// The decoration list (56 x 56 cells of file 104946): made when the game view or the
// character creation screen opens (a second call while it exists is fatal), closed
// when it closes.
inline constexpr uint32_t UiIconDecorationFile = 104946, UiIconLockedFile = 122685;
void UiIconInitDecorations();
void UiIconCloseDecorations();
HFrameImageList UiIconDecorations();

// A list of blank 56 x 56 cells for composed icons; flag bit 0 picks the plain form.
HFrameImageList UiIconCreate(uint32_t value, uint32_t flags);

// Skill slot flags.
enum : uint32_t {
    UiIconGreyed = 0x1,
    UiIconLocked = 0x4,
    UiIconMark3 = 0x8,
    UiIconMark4 = 0x10,
};
void UiIconDrawSkill(HFrameImageList list, uint32_t cell, uint32_t skill, uint32_t flags);
void UiIconDrawFile(HFrameImageList list, uint32_t cell, const char16_t* file);

// One copy of a skill slot's composition, as UiIconDrawSkill makes them in order.
struct UiIconStep {
    enum Source : uint32_t { LockedPicture, SkillIcon, Decoration, GreyAdjust } source;
    uint32_t cell;        // decoration cell
    uint32_t srcX, srcY;  // source position of a picture
    uint32_t layerFlags;
};
// The steps; the elite test reads the skill table.
uint32_t UiIconSkillSteps(uint32_t skill, uint32_t flags, UiIconStep out[8]);
// The colour adjustment of a greyed slot: brightness, contrast, hue, saturation, value.
inline constexpr float UiIconGreyAdjust[5] = {0, 1, 0, 0.25f, 1};
