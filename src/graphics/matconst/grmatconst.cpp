/*
 * Hands out small ids for constant names: a registration hashes the name and either finds its
 * record or allocates one with the next id. The lookups by id go the other way by walking the same
 * table, which is keyed by name alone. All of them share one registry built on first use, and
 * clearing it frees the records and restarts the count.
 */
#include "graphics/matconst/grmatconst.h"

#include <cstring>
#include <new>

#include "base/containers/hash.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "graphics/matconst/grmatconst_internal.h"

namespace {

// One block: the record, then its name.
struct GrMatConstRecord {
    THashLink<GrMatConstRecord> link;
    uint32_t id;
    uint32_t registerCount;
    char* Name() { return reinterpret_cast<char*>(this + 1); }
    const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
};

struct NameEqual {
    bool operator()(const GrMatConstRecord& record, const char* name) const { return strcmp(record.Name(), name) == 0; }
};

struct Registry {
    THash<GrMatConstRecord, NameEqual> table;
    uint32_t nextId = 0;

    Registry() { table.HashSetup(&GrMatConstRecord::link, 8); }
    ~Registry() { Clear(); }
    void Clear() {
        while (GrMatConstRecord* record = table.First()) {
            // The link lies inside the record, so the record must leave the table before its
            // memory is freed.
            table.Remove(record);
            MemFree(record);
        }
        nextId = 0;
    }
    GrMatConstRecord* ById(uint32_t id) const {
        for (GrMatConstRecord& record : table)
            if (record.id == id) return &record;
        return nullptr;
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

uint32_t GrMatConstRegister(const char* name, uint32_t registerCount) {
    ED_ASSERT(name != nullptr);
    Registry& registry = TheRegistry();
    const uint32_t length = static_cast<uint32_t>(strlen(name));
    const uint32_t hash = StrHashA(name, length);
    if (GrMatConstRecord* record = registry.table.Find(name, hash)) {
        if (record->registerCount != registerCount) {
            LogPrintfA(2, "Constant %s already specified as %u registers not %u.", name, record->registerCount,
                       registerCount);
            // With 4 stored, a request for 2 lowers the record to 2; a later request for 4 logs
            // again and still leaves 2.
            if (registerCount < record->registerCount) record->registerCount = registerCount;
        }
        return record->id;
    }
    // The extra byte is for the terminating zero, copied along with the name below.
    auto* record = static_cast<GrMatConstRecord*>(MEM_ALLOC(sizeof(GrMatConstRecord) + length + 1, MemFlagZeroFill));
    new (record) GrMatConstRecord;
    memcpy(record->Name(), name, length + 1);
    record->id = registry.nextId++;
    record->registerCount = registerCount;
    registry.table.Add(record, hash);
    return record->id;
}

uint32_t GrMatConstRegisterOne(const char* name) { return GrMatConstRegister(name, 1); }

const char* DdiGetMatConst(uint32_t id) {
    // The name returned points into the record, so it holds only until the registry is cleared.
    GrMatConstRecord* record = TheRegistry().ById(id);
    return record ? record->Name() : "";
}

uint32_t GrMatConstRegisterCount(uint32_t id) {
    GrMatConstRecord* record = TheRegistry().ById(id);
    return record ? record->registerCount : 0;
}

void GrMatConstRestart() { TheRegistry().Clear(); }
