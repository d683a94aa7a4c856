// Reading the Bloated sight chunk. Beyond the framing, the tree and the hull bytes
// are checked whole here so the query can use them in place: nodes form a tree
// whose records never overlap (children lie beyond their parent, depth bounded),
// indices name existing instances, and every hull list and hull lies in the hull
// bytes with at least one entry or plane.
#include <algorithm>
#include <new>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "path/sight/sight_internal.h"

namespace {
// Deeper than any tree the build writes (it stops splitting at 24).
constexpr uint32_t kMaxImportDepth = 64;

// Returns false so that a check can log and give up in one return statement.
bool Fail(const char* what) {
    LogPrintfA(2, "StImport: %s", what);
    return false;
}

// Marks a byte range as owned by one record; false when any byte was already owned.
bool Claim(TArray<uint8_t>& owned, uint64_t at, uint64_t size) {
    for (uint64_t i = at; i < at + size; ++i) {
        if (owned[uint32_t(i)]) return false;
        owned[uint32_t(i)] = 1;
    }
    return true;
}

// Walks the tree from offset 0 with its own stack. Each record claims its bytes, so a node reached
// from two parents fails on the second visit, and the total work stays bounded by the size of the
// data.
bool CheckNodes(const StData& d) {
    const uint64_t size = d.nodes.Count();
    if (size == 0) return true;
    TArray<uint8_t> owned;
    owned.SetCount(uint32_t(size), true);
    struct Visit {
        uint32_t offset, depth;
    };
    TArray<Visit> stack;
    stack.Add({0, 0});
    const uint8_t* b = d.nodes.Data();
    while (!stack.Empty()) {
        const Visit v = stack.Pop();
        if (v.depth > kMaxImportDepth) return Fail("the sight tree is too deep");
        // Added in 64 bits: an offset of 0xFFFFFFF8 plus 16 would wrap to 8 in 32 bits and pass.
        if (uint64_t(v.offset) + kStNodeHead > size) return Fail("a node lies beyond the node bytes");
        const uint32_t low = StReadU32(b, v.offset), high = StReadU32(b, v.offset + 4);
        const uint64_t count = StReadU32(b, v.offset + 12);
        const uint64_t record = kStNodeHead + 4 * count;
        // The check above ensures that size - v.offset is at least 16, so the subtraction cannot
        // wrap. A node with three instances takes 16 + 12 = 28 bytes.
        if (record > size - v.offset) return Fail("a node's instance count overruns the node bytes");
        if (!Claim(owned, v.offset, record)) return Fail("two nodes share bytes");
        for (uint64_t i = 0; i < count; ++i)
            if (StReadU32(b, v.offset + kStNodeHead + 4 * i) >= d.instances.Count())
                return Fail("a node lists an instance that does not exist");
        for (uint32_t child : {low, high}) {
            // Zero stands for no child, as the root owns offset 0.
            if (!child) continue;
            if (child < v.offset + record) return Fail("a child node does not lie beyond its parent");
            stack.Add({child, v.depth + 1});
        }
    }
    return true;
}

// Checks only what instances refer to; bytes that no list reaches are not looked at. Lists and
// hulls claim from the same map, so a hull cannot lie over a list either.
bool CheckHulls(const StData& d) {
    const uint64_t size = d.hulls.Count();
    const uint8_t* b = d.hulls.Data();
    TArray<uint32_t> lists;
    for (const StInstance& in : d.instances) lists.Add(in.hullList);
    // Sorting puts equal offsets side by side, so a list shared by several instances is checked
    // once rather than failing its own claim.
    std::sort(lists.begin(), lists.end());
    TArray<uint8_t> owned, hullStart;
    owned.SetCount(uint32_t(size), true);
    hullStart.SetCount(uint32_t(size), true);
    for (uint32_t i = 0; i < lists.Count(); ++i) {
        if (i && lists[i] == lists[i - 1]) continue;  // instances of one model share a list
        const uint64_t at = lists[i];
        if (at + 4 > size) return Fail("a hull list lies beyond the hull bytes");
        const uint64_t n = StReadU32(b, at);
        if (n == 0) return Fail("an empty hull list");
        if (4 + 4 * n > size - at) return Fail("a hull list overruns the hull bytes");
        if (!Claim(owned, at, 4 + 4 * n)) return Fail("hull records overlap");
        for (uint64_t k = 0; k < n; ++k) {
            const uint64_t hull = StReadU32(b, at + 4 + 4 * k);
            if (hull + 8 > size) return Fail("a hull lies beyond the hull bytes");
            // Comes after the range check, which keeps the index in bounds, and before the claim,
            // which a shared hull would fail the second time.
            if (hullStart[uint32_t(hull)]) continue;  // lists may share a hull
            const uint64_t m = StReadU32(b, hull + 4);
            if (m == 0) return Fail("a hull without planes");
            if (8 + 16 * m > size - hull) return Fail("a hull's planes overrun the hull bytes");
            if (!Claim(owned, hull, 8 + 16 * m)) return Fail("hull records overlap");
            hullStart[uint32_t(hull)] = 1;
        }
    }
    return true;
}

// Leaves the cursor at the start of the payload; the caller copies the bytes and moves the cursor
// past them. The length must be checked here before anything is sized by it.
bool ReadPayload(MsCursor& c, uint32_t tag, uint32_t* length) {
    if (!MsChunkReadTag(MapFormBloated, c, tag, length)) return Fail("a sub-chunk is missing");
    if (!c.Has(*length)) return Fail("a sub-chunk runs past the data");
    return true;
}

// Takes the sub-chunks in the order StBloat writes them. The two checks run last because the node
// check needs the instance count and the hull check needs the instances' list offsets.
bool Read(StData& d, uint32_t size, const void* data) {
    MsCursor c = MsCursorOver(data, size);
    if (!c.Has(8)) return Fail("short header");
    if (MsReadU32(c) != kStMagic || MsReadU32(c) != kStVersion) return Fail("bad magic or version");
    uint32_t length = 0;
    if (!ReadPayload(c, 0, &length)) return false;
    d.nodes.SetCount(length, false);
    // An empty payload skips the copy, as memcpy requires valid pointers even for zero bytes.
    if (length) std::memcpy(d.nodes.Data(), c.Here(), length);
    c.pos += length;
    if (!ReadPayload(c, 1, &length)) return false;
    // 112 bytes make two records, while 100 are refused. The bytes are then copied straight over
    // StInstance, whose size is asserted to match.
    if (length % kStInstanceSize) return Fail("the instance sub-chunk is not a whole number of records");
    d.instances.SetCount(length / kStInstanceSize, false);
    if (length) std::memcpy(static_cast<void*>(d.instances.Data()), c.Here(), length);
    c.pos += length;
    if (!ReadPayload(c, 2, &length)) return false;
    d.hulls.SetCount(length, false);
    if (length) std::memcpy(d.hulls.Data(), c.Here(), length);
    c.pos += length;
    if (!MsChunkReadTag(MapFormBloated, c, 255)) return Fail("the end sub-chunk is missing");
    return CheckNodes(d) && CheckHulls(d);
}

// Counts the keyed instances first so the capacity is exact. The hash holds pointers into
// keyEntries, so entries must not be added later without reserving room again.
void IndexKeys(StData& d) {
    uint32_t keyed = 0;
    for (const StInstance& in : d.instances) keyed += in.key != kStNoKey;
    d.keyEntries.SetCapacity(keyed, 0);  // entries are linked in place: no reallocation after this
    for (uint32_t i = 0; i < d.instances.Count(); ++i) {
        const uint32_t key = d.instances[i].key;
        if (key == kStNoKey) continue;
        d.keyEntries.Add(StKeyEntry{key, i, {}});
        StKeyEntry& e = *d.keyEntries.Last();
        d.keys.Add(&e, HashUInt32(&e.key));
    }
}

StComponent* NewComponent() {
    auto* sight = new StComponent;
    sight->data.keys.HashSetup(&StKeyEntry::link, 8);
    return sight;
}
}  // namespace

StComponent* StCreate(const MapRect&, const MapRect&) { return NewComponent(); }

StComponent* StImport(const MapRect&, const MapRect&, uint32_t size, const void* data) {
    ED_ASSERT(data || size == 0);
    if (!data) return nullptr;
    StComponent* sight = NewComponent();
    if (!Read(sight->data, size, data)) {
        StDestroy(sight);
        return nullptr;
    }
    IndexKeys(sight->data);
    // Stamps start at 0 and the counter is raised before each walk, so no instance looks tested to
    // the first query. States start at 0 too, which matches neither state flag: hulls tied to a
    // state do not block until StSetPropState is called.
    sight->stamps.SetCount(sight->data.instances.Count(), true);
    sight->states.SetCount(sight->data.instances.Count(), true);
    return sight;
}

void StDestroy(StComponent* sight) {
    if (!sight) return;
    // Unlinked while the entries still exist, since the links live inside them.
    sight->data.keys.UnlinkAll();
    delete sight;
}

// Stores the state as given. Any value other than 1 or 2 switches off all hulls of the instance
// that are tied to a state.
void StSetPropState(StComponent* sight, uint32_t key, uint32_t state) {
    ED_ASSERT(sight);
    if (!sight) return;
    const StKeyEntry* e = sight->data.keys.Find(key, HashUInt32(&key));
    if (!e) return;
    ED_ASSERT(e->instance < sight->states.Count());
    sight->states[e->instance] = state;
}

uint32_t StInstanceCount(const StComponent* sight) { return sight->data.instances.Count(); }
uint32_t StQueryCounter(const StComponent* sight) { return sight->counter; }
uint32_t StInstanceStamp(const StComponent* sight, uint32_t instance) { return sight->stamps[instance]; }
