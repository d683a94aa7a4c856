// The model file cache, ModelLoad and the opening of a model's rebuilt stream.
#include "model/load/mdlload.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/time/time.h"
#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload_internal.h"
#include "model/matset/mdlmatset.h"
#include "platform/file/file.h"

namespace {

struct KindName {
    uint32_t kind;
    const char16_t* name;
};

struct KindNameEqual {
    bool operator()(const ModelDataBase& data, const KindName& key) const {
        return data.kind == key.kind && StrCmpIN(data.name.c_str(), key.name, 0xFFFFFFFFu) == 0;
    }
};

struct Cache {
    Cache() { table.HashSetup(&ModelDataBase::link, 64); }
    THash<ModelDataBase, KindNameEqual> table;
};

// The cache itself is never destroyed: a thread may end the process under the running
// game (the display lost on the render thread), and the game thread may still look
// records up. Only its contents go at the end, and only when nothing holds them.
struct CacheHolder {
    Cache* cache;
    CacheHolder() {
        // The material sets' state is made first so that it outlives the holder, whose
        // end asks it.
        ModelMaterialSetInUseCount();
        cache = new Cache;
    }
    ~CacheHolder() { ModelDataCacheClearAtExit(); }
};

Cache& TheCache() {
    static CacheHolder holder;
    return *holder.cache;
}

const MdlLoadOps kNeutral{};
const MdlLoadOps* g_ops = &kNeutral;

ModelDataBase* Find(uint32_t kind, const char16_t* name, uint32_t hash) {
    return TheCache().table.Find(KindName{kind, name}, hash);
}

template <class T>
T* Create(uint32_t kind, const char16_t* name, uint32_t hash) {
    T* record = new T;
    record->kind = kind;
    record->name = name;
    record->hash = hash;
    TheCache().table.Add(record, hash);
    return record;
}

void Destroy(ModelDataBase* data) {
    TheCache().table.Remove(data);
    if (data->kind == ModelDataAnim) {
        auto* anim = static_cast<ModelAnimData*>(data);
        // Dependents are released by the cache clear itself; only the handles matter here.
        anim->animFiles.clear();
        delete anim;
    } else {
        auto* geom = static_cast<ModelGeomData*>(data);
        // Its idle material sets go with it: a later record at the same address must
        // not find them.
        ModelDataEmptyGeometry(geom);
        delete geom;
    }
}

// Reads the open stream whole; null for an empty one.
const void* ReadAll(Handle file, uint32_t* size) {
    *size = 0;
    const void* data = FileReadAll(file, size);
    if (data && !*size) {
        FileFreeBuffer(file, data);
        return nullptr;
    }
    return data;
}

}  // namespace

void ModelRebloat(uint32_t id) {
    HFile source = FileOpenInArchive(nullptr, id, MDL_STREAM_SOURCE, FileFlagRead, nullptr);
    if (!source) return;
    uint32_t size = 0;
    if (const void* data = ReadAll(source, &size)) {
        if (g_ops->bloat) g_ops->bloat(id, size, data);
        FileFreeBuffer(source, data);
    }
    HandleClose(source);
}

namespace mdlload {

const MdlLoadOps& Ops() { return *g_ops; }

uint32_t LockRebuiltChunk(Handle riff, uint32_t chunk, const void** data, uint32_t* size) {
    *data = RiffLockChunk(riff, chunk, size);
    if (!*data) return 0;
    uint32_t version = 0;
    if (*size >= 4) std::memcpy(&version, *data, 4);
    return *size < 4 || version != MdlVersion ? 6 : 0;
}

void ReadNames(Handle riff, uint32_t chunk, const char16_t* model, std::vector<std::u16string>* out) {
    out->clear();
    uint32_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffLockChunk(riff, chunk, &size));
    if (!data) return;
    const uint8_t* p = data + 4;
    const uint8_t* end = data + size;
    uint32_t count = size >= 4 ? ModelReadU32(data) : 1;
    for (; count && p < end; --count) {
        std::u16string name;
        while (end - p >= 2 && (p[0] | p[1])) {
            name += char16_t(p[0] | p[1] << 8);
            p += 2;
        }
        if (end - p < 2) break;
        p += 2;
        out->push_back(std::move(name));
    }
    if (count) {
        char16_t shown[260];
        MdlDisplayName(model, shown);
        LogPrintfA(2, "Model: name list %u of '%S' cut short", chunk, shown);
    }
    RiffUnlockChunk(riff, chunk);
}

}  // namespace mdlload

const MdlLoadOps* MdlLoadSetOps(const MdlLoadOps* ops) {
    const MdlLoadOps* previous = g_ops;
    g_ops = ops ? ops : &kNeutral;
    return previous;
}

void ModelLogLoadFailure(const char16_t* name, uint32_t code) {
    char16_t shown[260];
    MdlDisplayName(name, shown);
    LogPrintfA(2, "Model: load failed on '%S' (%u)", shown, code);
}

Handle ModelFileOpen(const char16_t* name, uint32_t flags) {
    ED_ASSERT(name);
    uint32_t error = 0;
    HFile file = nullptr;
    if (const uint32_t id = FileNameToId(name)) {
        file = FileOpenInArchive(nullptr, id, MDL_STREAM_BLOATED_MODEL, flags, &error);
        if (!file && !(flags & FileFlagWrite)) {
            ModelRebloat(id);
            file = FileOpenInArchive(nullptr, id, MDL_STREAM_BLOATED_MODEL, flags, &error);
        }
    } else {
        file = FileOpen(name, flags, &error);
    }
    if (!file && !(flags & FileFlagWrite)) {
        char16_t shown[260];
        MdlDisplayName(name, shown);
        LogPrintfA(2, "Model: file '%S' could not be opened (%u)", shown, error);
    }
    return file;
}

void ModelLoad(const char16_t* name, ModelGeomData** geomOut, ModelAnimData** animOut, Handle* fileOut) {
    ED_ASSERT(name);
    if (fileOut) *fileOut = nullptr;
    const uint32_t hash = StrHashI(name, 0xFFFFFFFFu);
    ModelGeomData* geom = nullptr;
    ModelAnimData* anim = nullptr;
    bool newGeom = false, newAnim = false;
    if (geomOut) {
        geom = static_cast<ModelGeomData*>(Find(ModelDataGeom, name, hash));
        if (!geom) geom = Create<ModelGeomData>(ModelDataGeom, name, hash), newGeom = true;
        *geomOut = geom;
    }
    if (animOut) {
        anim = static_cast<ModelAnimData*>(Find(ModelDataAnim, name, hash));
        if (!anim) anim = Create<ModelAnimData>(ModelDataAnim, name, hash), newAnim = true;
        *animOut = anim;
    }
    if (!newGeom && !newAnim) return;

    HFile file = ModelFileOpen(name, FileFlagRead);
    if (!file) return;
    uint32_t size = 0;
    const void* data = ReadAll(file, &size);
    const uint8_t type = data ? RiffGetType(size, data) : 0;
    if (type != MdlFileType && type != MdlFileTypeUi) {
        char16_t shown[260];
        MdlDisplayName(name, shown);
        LogPrintfA(2, "Model: invalid model file '%S'", shown);
    } else {
        HRiff riff = RiffOpen(RiffModeBorrow, size, data);
        if (newAnim && ModelParseChunks(anim, name, riff)) {
            char16_t shown[260];
            MdlDisplayName(name, shown);
            LogPrintfA(1, "Model: rebloating '%S'", shown);
            mdlload::EmptyAnim(anim);
            HandleClose(riff);
            FileFreeBuffer(file, data);
            data = nullptr;
            if (const uint32_t id = FileNameToId(name)) ModelRebloat(id);
            // The handle read before may still show the old bytes: open the stream afresh.
            HandleClose(file);
            file = ModelFileOpen(name, FileFlagRead);
            if (!file) return;
            data = ReadAll(file, &size);
            riff = data && RiffGetType(size, data) ? RiffOpen(RiffModeBorrow, size, data) : nullptr;
            if (riff) ModelParseChunks(anim, name, riff);
        }
        if (riff && newGeom) ModelParseGeometry(geom, name, riff);
        if (riff && newGeom && newAnim && !geom->geosets.empty() && (anim->flags & ModelAnimImpostor)) {
            uint64_t levelTwo = 0;
            for (const ModelGeoset& s : geom->geosets) levelTwo += s.indexCount[2];
            const uint64_t parts = uint64_t(geom->streakCount) + geom->lightningCount + geom->collisionMeshes.size() +
                                   geom->emitterCount + geom->geosets.size();
            const ModelBoundTriple& b = anim->bounds[0];
            if ((levelTwo <= 299 && parts <= 1) || std::abs(b.top - b.bottom) < 2.0f) anim->flags &= ~ModelAnimImpostor;
        }
        if (riff) HandleClose(riff);
    }
    if (data) FileFreeBuffer(file, data);
    if (fileOut)
        *fileOut = file;
    else
        HandleClose(file);
}

bool ModelDataIsCached(uint32_t kind, const char16_t* name) {
    return Find(kind, name, StrHashI(name, 0xFFFFFFFFu)) != nullptr;
}

namespace {
uint64_t g_modelAnimStamp = 1;
}  // namespace

void ModelAnimChanged() { ++g_modelAnimStamp; }
uint64_t ModelAnimStamp() { return g_modelAnimStamp; }

void ModelDataAddRef(ModelDataBase* data) { ++data->refs; }

void ModelDataRelease(ModelDataBase* data) {
    ED_ASSERT_MSG(data->refs, "Model data released more often than referenced");
    if (--data->refs) return;
    if (!data->owned) {
        data->expires = TimeGetMs() + 1000;
        return;
    }
    if (data->kind == ModelDataAnim) {
        auto* anim = static_cast<ModelAnimData*>(data);
        for (ModelAnimData* dep : anim->animFiles)
            if (dep && dep != anim) ModelDataRelease(dep);
        if (anim->source) ModelDataRelease(anim->source);
        delete anim;
    } else {
        auto* geom = static_cast<ModelGeomData*>(data);
        ModelDataEmptyGeometry(geom);
        delete geom;
    }
}

void ModelDataEmptyGeometry(ModelGeomData* geom) {
    ModelMaterialSetsDestroyFor(geom);
    mdlload::EmptyGeom(geom);
}

void ModelDataReleaseNow(ModelDataBase* data) {
    ModelDataRelease(data);
    if (data->refs == 0) Destroy(data);
}

namespace {

// Destroys the unreferenced records `due` accepts. A purged animation record lets go
// of its dependents, which may then go too.
template <typename Due>
void PurgeWhere(Due due) {
    auto& table = TheCache().table;
    for (bool again = true; again;) {
        again = false;
        for (ModelDataBase* d = table.First(); d; d = table.Next(d)) {
            if (d->refs || !due(d)) continue;
            if (d->kind == ModelDataAnim)
                for (ModelAnimData* dep : static_cast<ModelAnimData*>(d)->animFiles)
                    if (dep && dep != d) ModelDataRelease(dep);
            Destroy(d);
            again = true;
            break;
        }
    }
}

}  // namespace

void ModelDataPurgeExpired(uint32_t nowMs) {
    // Wrap-safe: the millisecond clock wraps after 49 days.
    PurgeWhere([nowMs](const ModelDataBase* d) { return int32_t(nowMs - d->expires) >= 0; });
}

void ModelDataCacheClear() {
    auto& table = TheCache().table;
    while (ModelDataBase* data = table.First()) Destroy(data);
}

void ModelDataPurgeUnreferenced() {
    PurgeWhere([](const ModelDataBase*) { return true; });
}

bool ModelDataHeldOutside() {
    if (ModelMaterialSetInUseCount()) return true;
    // References records make to their animation files are the cache's own.
    auto& table = TheCache().table;
    std::unordered_map<const ModelDataBase*, uint32_t> inner;
    for (ModelDataBase* d = table.First(); d; d = table.Next(d))
        if (d->kind == ModelDataAnim)
            for (const ModelAnimData* dep : static_cast<ModelAnimData*>(d)->animFiles)
                if (dep && dep != d) ++inner[dep];
    for (ModelDataBase* d = table.First(); d; d = table.Next(d))
        if (d->refs > inner[d]) return true;
    return false;
}

void ModelDataCacheClearAtExit() {
    // Anything held means the game may still be running on another thread: freeing
    // even the idle records or sets would race with it, so all of it stays, reachable
    // from the cache, for the process's end to take.
    if (!ModelDataHeldOutside()) ModelDataCacheClear();
}

uint32_t ModelDataCacheCount() {
    uint32_t n = 0;
    for (ModelDataBase* d = TheCache().table.First(); d; d = TheCache().table.Next(d)) ++n;
    return n;
}
