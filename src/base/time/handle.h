// The handle table: objects that one component hands to another travel as handles,
// the addresses of records in one process-wide table. A record names its object's
// type, carries the access key every typed access must present, and a close and a
// duplicate hook. Objects are reference-counted; the last reference destroys them.
// Create, close and duplicate are thread-safe; HandleGet takes no lock. An object's
// count is not atomic: share one between threads only under its owner's lock.
#pragma once
#include <cstddef>
#include <cstdint>

// Base of every object held by a handle; lives on the heap, destroyed by its last Release.
class RefObject {
public:
    RefObject() = default;
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;

    void AddRef() { ++refCount_; }
    void Release();
    int32_t RefCount() const { return refCount_; }

    static void* operator new(size_t size);
    static void operator delete(void* block);

protected:
    virtual ~RefObject();

private:
    int32_t refCount_ = 0;
};

struct HandleRec;
using Handle = HandleRec*;
using HandleCloseHook = void (*)(HandleRec* rec);
using HandleDuplicateHook = void (*)(HandleRec* oldRec, HandleRec* newRec);

// One table record; a handle is its address.
struct HandleRec {
    RefObject* object;  // null once closed
    union {
        const char* typeName;
        HandleRec* nextFree;  // while the record is free
    };
    uint32_t accessKey;  // 0xFFFFFFFF once closed; 0 accepts any key
    HandleCloseHook closeHook;
    HandleDuplicateHook duplicateHook;
};

constexpr uint32_t HandleKeyAny = 0;
constexpr uint32_t HandleKeyClosed = 0xFFFFFFFF;

// An access key from up to four letters read as a big-endian number: 'file' = 0x66696C65.
template <size_t N>
constexpr uint32_t HandleKey(const char (&letters)[N]) {
    static_assert(N >= 2 && N <= 5, "an access key has one to four letters");
    uint32_t key = 0;
    for (size_t i = 0; i + 1 < N; ++i) key = (key << 8) | static_cast<uint8_t>(letters[i]);
    return key;
}

Handle HandleCreate(RefObject* object, const char* typeName, uint32_t accessKey,
                    HandleCloseHook closeHook, HandleDuplicateHook duplicateHook);
// Null for a null handle; a closed handle or a wrong key is fatal.
RefObject* HandleGet(Handle handle, uint32_t accessKey);
void HandleClose(Handle handle);
void HandleCloseSafe(Handle handle);  // accepts null
Handle HandleDuplicate(Handle handle);

// The object behind a handle as its own type (the key check names the type).
template <typename T>
T* HandleGetAs(Handle handle, uint32_t accessKey) {
    return static_cast<T*>(HandleGet(handle, accessKey));
}
