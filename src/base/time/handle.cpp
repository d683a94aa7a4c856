/*
 * Hands out records from a lock-guarded pool of 256-record blocks and ties each live record to one
 * reference on its object. HandleCreate takes the reference and then a record, HandleDuplicate
 * goes through it for a second record on the same object, and HandleClose drops the reference and
 * gives the record back. Hooks and object destructors run outside the pool lock, so they may
 * create or close handles themselves. When the last live handle closes, the blocks are freed, so
 * no handle may be used after its close.
 */
#include "base/time/handle.h"

#include <mutex>

#include "base/core/edassert.h"
#include "base/time/handle_internal.h"
#include "base/containers/list.h"
#include "base/core/mem.h"
#include "base/core/str.h"

namespace {

constexpr uint32_t kBlockRecords = 256;

// The memory is raw when it arrives: TakeRecord constructs only the link and fills the records
// field by field.
struct HandleBlock {
    HandleRec records[kBlockRecords];
    TLink<HandleBlock> link;
};

// Released records go to free[t] while new handles drain free[1 - t], so a closed
// record is not handed out again soon and a stale handle meets a closed record.
struct HandleTable {
    std::mutex lock;
    TList<HandleBlock> blocks{&HandleBlock::link};
    uint32_t blockCount = 0;
    uint32_t liveCount = 0;
    HandleRec* freeList[2] = {nullptr, nullptr};
    uint32_t t = 0;
};

HandleTable& Table() {
    // Never destroyed: handles may still close from other static destructors.
    static HandleTable* table = new HandleTable;
    return *table;
}

HandleRec* PopFree(HandleTable& table, uint32_t which) {
    HandleRec* rec = table.freeList[which];
    if (rec) {
        table.freeList[which] = rec->nextFree;
        // Records come back long after they were closed, out of cache: the next one's
        // line is fetched now, while the caller fills this one.
        __builtin_prefetch(rec->nextFree, 1);
    }
    return rec;
}

void PushFree(HandleTable& table, uint32_t which, HandleRec* rec) {
    rec->nextFree = table.freeList[which];
    table.freeList[which] = rec;
}

// Caller holds the lock.
HandleRec* TakeRecord(HandleTable& table) {
    if (HandleRec* rec = PopFree(table, 1 - table.t)) return rec;
    // The list being drained is empty, so the two swap roles and the records closed since the last
    // swap become available. The pool grows only when those are gone too.
    table.t = 1 - table.t;
    if (HandleRec* rec = PopFree(table, 1 - table.t)) return rec;
    ED_ASSERT(table.liveCount == kBlockRecords * table.blockCount);
    auto* block = static_cast<HandleBlock*>(MEM_ALLOC(sizeof(HandleBlock), 0));
    new (&block->link) TLink<HandleBlock>();
    table.blocks.LinkTail(block);
    ++table.blockCount;
    // Pushing from 255 down to 1 leaves record 1 at the head, so a new block is handed out in
    // address order. Record 0 goes straight to the caller and gets its fields in HandleCreate.
    for (uint32_t i = kBlockRecords - 1; i >= 1; --i) {
        HandleRec* rec = &block->records[i];
        rec->object = nullptr;
        rec->accessKey = HandleKeyClosed;
        rec->closeHook = nullptr;
        rec->duplicateHook = nullptr;
        PushFree(table, 1 - table.t, rec);
    }
    return &block->records[0];
}

// Caller holds the lock.
void FreeAllBlocks(HandleTable& table) {
    while (HandleBlock* block = table.blocks.First()) {
        // Must precede MemFree: the destructor takes the block off the list, which is also what
        // moves the loop on.
        block->link.~TLink<HandleBlock>();
        MemFree(block);
    }
    table.blockCount = 0;
    table.freeList[0] = table.freeList[1] = nullptr;
}

}  // namespace

// Catches a direct delete while references are still held.
RefObject::~RefObject() { ED_ASSERT(refCount_ == 0); }

void RefObject::Release() {
    ED_ASSERT(refCount_ > 0);
    if (--refCount_ == 0) delete this;
}

void* RefObject::operator new(size_t size) { return MEM_ALLOC(static_cast<uint32_t>(size), 0); }

void RefObject::operator delete(void* block) { MemFree(block); }

Handle HandleCreate(RefObject* object, const char* typeName, uint32_t accessKey,
                    HandleCloseHook closeHook, HandleDuplicateHook duplicateHook) {
    ED_ASSERT(object != nullptr);
    object->AddRef();
    HandleTable& table = Table();
    HandleRec* rec;
    {
        std::lock_guard guard(table.lock);
        rec = TakeRecord(table);
        ED_ASSERT(table.liveCount + 1 != 0);
        ++table.liveCount;
    }
    rec->object = object;
    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->closeHook = closeHook;
    rec->duplicateHook = duplicateHook;
    return rec;
}

RefObject* HandleGet(Handle handle, uint32_t accessKey) {
    if (!handle) return nullptr;
    ED_ASSERT(handle->object != nullptr);
    if (handle->accessKey != HandleKeyAny && handle->accessKey != accessKey) {
        // The longest message is 54 fixed characters, three eight-digit numbers and the
        // terminator, 79 in all.
        char message[80];
        // Only the low half of the object's address fits the report line's format.
        StrPrintfA(message, sizeof message, "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)",
                   accessKey, handle->accessKey,
                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle->object)));
        EdAssert(message, ED_FILE, __LINE__);
    }
    return handle->object;
}

void HandleClose(Handle handle) {
    ED_ASSERT(handle != nullptr);
    ED_ASSERT(handle->object != nullptr);
    handle->object->Release();
    handle->object = nullptr;
    handle->accessKey = HandleKeyClosed;
    // The hook sees a null object but an intact typeName. It has to run before PushFree, which
    // overwrites typeName through its union with nextFree.
    if (handle->closeHook) handle->closeHook(handle);
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    PushFree(table, table.t, handle);
    ED_ASSERT(table.liveCount > 0);
    if (--table.liveCount == 0) FreeAllBlocks(table);
}

void HandleCloseSafe(Handle handle) {
    if (handle) HandleClose(handle);
}

Handle HandleDuplicate(Handle handle) {
    ED_ASSERT(handle != nullptr);
    ED_ASSERT(handle->object != nullptr);
    Handle copy = HandleCreate(handle->object, handle->typeName, handle->accessKey, handle->closeHook,
                               handle->duplicateHook);
    if (copy->duplicateHook) copy->duplicateHook(handle, copy);
    return copy;
}

void HandleTableCounts(uint32_t* blocks, uint32_t* live) {
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    *blocks = table.blockCount;
    *live = table.liveCount;
}
