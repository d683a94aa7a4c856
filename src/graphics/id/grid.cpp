/*
 * Gives graphics objects their ids and turns ids and handles back into object pointers.
 * Construction or late registration puts an object into its type's table. Unregistering runs the
 * other way: gridsets.cpp first queues the releases to the devices, then the slot is freed. The
 * tables are shared without a lock.
 */
#include "graphics/id/grid.h"

#include "base/containers/array.h"
#include "base/diag/log.h"
#include "graphics/id/grid_internal.h"
#include "graphics/id/gridsets.h"

// In GrIdType order. Types 2 and 4 share a key, as do 9 and 10, so a matching key alone does not
// settle the type; lookups by handle compare Type() as well.
const uint32_t GrIdAccessKeys[GrIdTypeCount] = {
    0, HandleKey("grdv"), HandleKey("grgm"), 0, HandleKey("grgm"), 0,
    HandleKey("grmd"), HandleKey("grpg"), 0, HandleKey("grmp"), HandleKey("grmp"), 0,
};

namespace {

// The id is the index into objects. Past slot 0, a slot is null exactly while its id waits in
// freeIds.
struct IdTable {
    TArray<GrIdObject*> objects{64};
    TArray<uint32_t> freeIds{64};

    IdTable() { objects.Add(nullptr); }  // id 0 is never handed out

    // With ids 1 to 3 live, freeing 2 and then 1 makes the next three calls return 1, 2 and 4.
    uint32_t Add(GrIdObject* object) {
        ED_ASSERT(object != nullptr);
        if (!freeIds.Empty()) {
            const uint32_t id = freeIds.Pop();
            objects[id] = object;
            return id;
        }
        objects.Add(object);
        return objects.Count() - 1;
    }
    void Free(uint32_t id) {
        ED_ASSERT(id < objects.Count() && objects[id] != nullptr);
        objects[id] = nullptr;
        freeIds.Add(id);
    }
};

IdTable g_tables[GrIdTypeCount];

}  // namespace

GrIdObject::GrIdObject(uint32_t type) {
    ED_ASSERT(type < GrIdTypeCount);
    type_ = type;
    id_ = g_tables[type].Add(this);
}

GrIdObject::GrIdObject() = default;

// An object unregistered earlier has both fields reset and is not released twice.
GrIdObject::~GrIdObject() {
    ED_ASSERT((type_ < GrIdTypeCount) == (id_ != GrIdNone));
    if (id_ != GrIdNone) GrIdObjectUnregister(this);
}

void GrIdObjectRegisterLate(GrIdObject* object, uint32_t type) {
    ED_ASSERT(object != nullptr && type < GrIdTypeCount);
    // A second registration would leave the first slot pointing at the object for good.
    ED_ASSERT(object->id_ == GrIdNone && object->type_ == GrIdTypeNone);
    object->id_ = g_tables[type].Add(object);
    object->type_ = type;
}

void GrIdObjectUnregister(GrIdObject* object) {
    ED_ASSERT(object->id_ != GrIdNone && object->type_ < GrIdTypeCount);
    // The back ends drop their copies before the id can name anything else.
    GrIdRelease(object->type_, object->id_);
    g_tables[object->type_].Free(object->id_);
    // With both fields reset the object may be registered late again.
    object->id_ = GrIdNone;
    object->type_ = GrIdTypeNone;
}

GrIdObject* GrIdObjectFromHandle(uint32_t type, Handle handle) {
    ED_ASSERT(type < GrIdTypeCount);
    auto* object = static_cast<GrIdObject*>(HandleGet(handle, GrIdAccessKeys[type]));
    ED_ASSERT(object != nullptr);
    if (object->Type() != type) {
        LogPrintfA(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, object->Type());
        ED_ASSERT(false);
    }
    return object;
}

GrIdObject* GrIdObjectFromId(uint32_t type, uint32_t id) {
    ED_ASSERT(type < GrIdTypeCount);
    const IdTable& table = g_tables[type];
    ED_ASSERT(id < table.objects.Count());
    GrIdObject* object = table.objects[id];
    if (!object) {
        LogPrintfA(2, "Dereferenced id object of type %u is null.\n", type);
        ED_ASSERT(false);
    }
    ED_ASSERT(object->Type() == type);
    return object;
}

GrIdObject* GrIdObjectPeek(uint32_t type, uint32_t id) {
    ED_ASSERT(type < GrIdTypeCount);
    const IdTable& table = g_tables[type];
    return id < table.objects.Count() ? table.objects[id] : nullptr;
}

void GrIdTableRestart(uint32_t type) {
    ED_ASSERT(type < GrIdTypeCount);
    IdTable& table = g_tables[type];
    for (GrIdObject* object : table.objects) ED_ASSERT(object == nullptr);
    // The null entry of id 0 stays, so the next id handed out is 1.
    table.objects.Truncate(1);
    table.freeIds.Truncate(0);
}
