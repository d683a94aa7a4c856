// Graphics id objects: every object a back end may mirror carries a (type, id) pair
// from one table per type, so commands and callbacks never carry engine pointers.
// Id 0 is never handed out; a released id is reused latest first. Lookups by
// handle or by id check the type and treat any misuse as fatal. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

enum GrIdType : uint32_t {
    GrIdTypeTextureList = 0,
    GrIdTypeDevice = 1,
    GrIdTypeDynaset = 2,
    GrIdTypeView = 3,
    GrIdTypeGeoset = 4,
    GrIdTypeVertexBlock = 5,
    GrIdTypeModel = 6,
    GrIdTypePerfGraph = 7,
    GrIdTypeStages = 8,
    GrIdTypePixelProgram = 9,
    GrIdTypeVertexProgram = 10,
    GrIdTypeTexture = 11,
    GrIdTypeCount = 12,
    GrIdTypeNone = 12,  // not registered
};

constexpr uint32_t GrIdNone = 0xFFFFFFFF;

// The access key a handle must carry to lead to an object of each type (0: none).
extern const uint32_t GrIdAccessKeys[GrIdTypeCount];

class GrIdObject : public RefObject {
public:
    uint32_t Id() const { return id_; }
    uint32_t Type() const { return type_; }

protected:
    // Registered at once with the next id of the type.
    explicit GrIdObject(uint32_t type);
    // Unregistered (id -1, type 12) until GrIdObjectRegisterLate.
    GrIdObject();
    // Releases the id (queueing its release on every device that holds it).
    ~GrIdObject() override;

private:
    friend void GrIdObjectRegisterLate(GrIdObject* object, uint32_t type);
    friend void GrIdObjectUnregister(GrIdObject* object);

    uint32_t id_ = GrIdNone;
    uint32_t type_ = GrIdTypeNone;
};

void GrIdObjectRegisterLate(GrIdObject* object, uint32_t type);
void GrIdObjectUnregister(GrIdObject* object);

// Type 1..11; the handle must carry the type's key and lead to an object of the type.
GrIdObject* GrIdObjectFromHandle(uint32_t type, Handle handle);
// For ids received from a back end: in range, not null, of the type.
GrIdObject* GrIdObjectFromId(uint32_t type, uint32_t id);
// The object in the slot, or null for id 0, a released id or one past the table,
// without checking anything but the type number.
GrIdObject* GrIdObjectPeek(uint32_t type, uint32_t id);

template <class T>
T* GrIdFromHandleAs(uint32_t type, Handle handle) {
    return static_cast<T*>(GrIdObjectFromHandle(type, handle));
}
// GrIdFromHandleAs answered in place for a handle that passes every check (a draw looks
// up its device and each model); any other goes through the checks that report it.
template <class T>
inline T* GrIdFromHandleFast(uint32_t type, Handle handle) {
    if (handle && handle->object && handle->accessKey == GrIdAccessKeys[type]) {
        auto* object = static_cast<GrIdObject*>(handle->object);
        if (object->Type() == type) return static_cast<T*>(object);
    }
    return GrIdFromHandleAs<T>(type, handle);
}
template <class T>
T* GrIdFromIdAs(uint32_t type, uint32_t id) {
    return static_cast<T*>(GrIdObjectFromId(type, id));
}
