// Model preloading: callers that will soon need a model file (a projectile, an
// effect, a summoned creature) ask for it ahead of use, and a preload entry keeps an
// instance of it, so the shared records stay in the loader's cache for later
// ModelCreate calls. Only archive ids are preloaded. Game thread only.
#pragma once
#include <cstdint>

// False only while the model of the id's entry is not loaded yet (its rebuilt stream
// has no data). A plain path, an id whose geometry is already loaded, and an id whose
// archive holds no rebuilt stream (also one not downloaded yet) answer true at once:
// preloading makes no entry for them and starts no download.
bool ModelPreload(const char16_t* fileName);
// Upkeep (the model clock runs it every frame): pending entries are tried again, then
// the least recently used loaded entries go while more than 32 entries remain.
void ModelPreloadUpkeep();
// Removes every entry, pending or not (the caches' flush).
void ModelPreloadFlush();
uint32_t ModelPreloadCount();
bool ModelPreloadHas(const char16_t* fileName);
uint32_t ModelPreloadPendingCount();
