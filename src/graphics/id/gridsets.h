// Which ids each device's back end holds a copy of, and which textures it should
// load ahead. A release of a held id queues ReleaseResource (28) into the device's
// buffer 0; wanted textures go out as PreloadTextures (33) and changed texture
// rectangles as TextureDirtyRect (34), both in buffer 1. Game thread only.
#pragma once
#include <cstdint>

// Callback entry 18: the back end made a device object for (type, id).
void DdiMarkResident(uint32_t deviceId, uint32_t type, uint32_t id);
// The id's object went away or changed: every device holding it gets a release.
void GrIdRelease(uint32_t type, uint32_t id);
// Marks texture ids wanted; with fewer than 32 entries only those whose mask bit is
// set count. Ids of -1 are skipped; the weight must be a number >= 0.
void GrIdWant(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, float weight);
// At each submission, in this order: the wanted set goes out, then its words clear.
void GrIdEmitWanted(uint32_t deviceId);
void GrIdClearWanted(uint32_t deviceId);
// Bumped whenever some device's wanted set empties: marks made since the last bump
// are still in their set, so marking the same ids again changes nothing.
// Inline: every part's material checks it on each draw.
extern uint32_t g_grIdWantedEpoch;
inline uint32_t GrIdWantedEpoch() { return g_grIdWantedEpoch; }
// Some of a texture's pixels changed: every device holding the texture hears of it.
void GrIdTextureDirtyRect(uint32_t textureId, const int32_t rect[4]);
void GrIdDeviceDestroyed(uint32_t deviceId);
