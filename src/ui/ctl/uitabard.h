// The guild tabard: a flat picture of a guild's cape emblem. Identical emblems (all
// nine words) share one entry of a reference-counted cache and one texture; ids are
// small numbers, 0 never handed out, released ids reused first. The window follows the
// player's own guild (style 0x400) or shows the emblem its owner passes. The cache
// lives for the process. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "frame/api/frapi.h"

struct UiTabardEmblem {
    uint32_t teamColor;
    uint32_t flags;       // UiTabardNoCape, UiTabardLowQuality, UiTabardOverlay
    uint32_t cape[7];     // the guild's cape record
    bool operator==(const UiTabardEmblem&) const = default;
};
static_assert(sizeof(UiTabardEmblem) == 36);
inline constexpr uint32_t UiTabardNoCape = 0x1, UiTabardLowQuality = 0x2, UiTabardOverlay = 0x4;
inline constexpr uint32_t UiTabardStyleOwnGuild = 0x400, UiTabardStyleLowQuality = 0x800,
                          UiTabardStyleOverlay = 0x1000;
// Heard by windows following the player's guild: its tabard may have changed.
inline constexpr uint32_t UiNotifyGuildTabard = 0x100000DD;
inline constexpr uint32_t UiTabardMsgShow = 64;  // arg: const UiTabardShow*

struct UiTabardShow {
    uint32_t teamColor;
    const uint32_t* cape;  // seven words, or null
};

uint32_t UiTabardCacheAcquire(const UiTabardEmblem& emblem);
void UiTabardCacheRelease(uint32_t id);
const UiTabardEmblem* UiTabardCacheGetEmblem(uint32_t id);
// A new reference to the entry's texture, or null.
Handle UiTabardCacheGetTexture(uint32_t id);
// Stores a new reference (the texture must be set), closing the old one.
void UiTabardCacheSetTexture(uint32_t id, Handle texture);
// Entries alive (tests, tools).
uint32_t UiTabardCacheCount();

// The emblem a window shows for a cape record (null: none) and its style.
UiTabardEmblem UiTabardEmblemFor(uint32_t teamColor, const uint32_t* cape, uint32_t style);
// The window's measured size for an offered size: 1 : 2, width at most 64.
void UiTabardMeasure(float width, float height, float out[2]);
// The picture's rectangle {x0, y0, x1, y1} centred in a client area, keeping 1 : 2.
void UiTabardPictureRect(float width, float height, float out[4]);
// The texture transform that turns the stored picture a quarter turn (row-major 4 x 4).
void UiTabardTextureTransform(float out[16]);
// Paints the emblem's cape into a new texture (null when the painter has none).
Handle UiTabardPaint(const UiTabardEmblem& emblem);

// The material the window draws: the painted cape, with the overlay texture for
// emblems with UiTabardOverlay (null when nothing could be painted).
Handle UiTabardMaterial(const UiTabardEmblem& emblem);

uint32_t UiTabardProc(const FrameMsg* msg, void* arg, void* out);
// The emblem id a tabard window holds (0 = none).
uint32_t UiTabardGetId(FrameId frame);
