// The model loader: ModelLoad finds or creates the shared records of a model file in
// the model file cache and fills the new ones from its rebuilt stream, expanding the
// shipped stream first when the rebuilt one is missing or stale. Game thread only.
// Records stay cached (emptied when their parse failed) until ModelDataCacheClear.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "model/load/mdldata.h"

// What the loader calls above itself. The expander (model expansion) writes the
// rebuilt streams of an archive id from its source bytes; until one is installed
// nothing is expanded. Collision meshes become position-only geosets through the
// graphics engine's geoset creation once it is installed; until then they keep their
// data and a null handle.
struct MdlLoadOps {
    bool (*bloat)(uint32_t id, uint32_t size, const void* source) = nullptr;
    Handle (*geosetCreate)(uint32_t vertexCount, uint32_t fvf, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, uint32_t flags) = nullptr;
    void (*geosetClose)(Handle geoset) = nullptr;
};
// Replaces the table (null: the neutral one). Returns the previous table.
const MdlLoadOps* MdlLoadSetOps(const MdlLoadOps* ops);

// Either output may be null; found records come back as they are, and the handle of
// the stream read (when asked) is null then. No reference count changes.
void ModelLoad(const char16_t* name, ModelGeomData** geom, ModelAnimData** anim, Handle* file);
Handle ModelFileOpen(const char16_t* name, uint32_t flags);
// Expands the archive id's stream 0 again into its rebuilt and collision streams
// (nothing without stream 0 or an installed expander).
void ModelRebloat(uint32_t id);
uint32_t ModelParseChunks(ModelAnimData* anim, const char16_t* name, Handle riff);
uint32_t ModelParseGeometry(ModelGeomData* geom, const char16_t* name, Handle riff);
void ModelLogLoadFailure(const char16_t* name, uint32_t code);
bool ModelDataIsCached(uint32_t kind, const char16_t* name);
float ModelDefaultImpostorDistance(const ModelAnimData* anim);
// The skeleton's walk over the world stack's push marks: the most it takes above the
// level it starts at, and how many of the caller's levels it needs below (a bone going
// back past the first bone's parent, a skeleton depth popping more than the bones leave).
struct ModelSkeletonWalk {
    uint32_t marks = 0, below = 0;
};
ModelSkeletonWalk ModelSkeletonLevels(const ModelAnimData* anim);
// The most marks a loaded skeleton may take, above and below (the stack has 30).
constexpr uint32_t ModelMaxSkeletonLevels = 24;

// References on a cached record (the instances' share of it). An owned record (not
// in the cache) is freed when its last reference goes.
void ModelDataAddRef(ModelDataBase* data);
void ModelDataRelease(ModelDataBase* data);
// Releases and, when that was the last reference, destroys the record at once instead
// of keeping it for reuse.
void ModelDataReleaseNow(ModelDataBase* data);
// Closes a geometry record's handles and material sets and clears its body.
void ModelDataEmptyGeometry(ModelGeomData* geom);
// Frees every record (shut-down and tests); no record may be in use.
void ModelDataCacheClear();
// Whether anything outside the cache holds a record or a material set (an instance, a
// private copy, a caller's reference).
bool ModelDataHeldOutside();
// The cache's end with the process: as the clear when nothing outside holds anything;
// otherwise (a thread ended the process under the running game, as the display's loss
// does on the render thread) nothing is touched and all is left to the process's end.
void ModelDataCacheClearAtExit();
uint32_t ModelDataCacheCount();
// Frees every record no one references (the last instance's purge).
void ModelDataPurgeUnreferenced();
// Frees the unreferenced records whose reuse time (1000 ms after their last release)
// has passed by nowMs (the model clock's periodic purge).
void ModelDataPurgeExpired(uint32_t nowMs);
