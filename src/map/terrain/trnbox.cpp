/*
 * Keeps a chunk's refinement as two bit sets, for quadtree nodes and for triangles, and turns the
 * node bits into a list of leaves. The first four leaves sit in the box, the rest in pool blocks
 * linked by 16-bit indices. A box is initialised, refined by splits and then needs its leaves
 * built, because splitting does not touch the list. Lists are moved between boxes and not shared,
 * so a block has one owner and is released once.
 */
#include "map/terrain/trnbox.h"

#include <algorithm>
#include <cstring>

#include "base/containers/space.h"
#include "base/core/edassert.h"
#include "map/terrain/trnlod.h"

namespace {
constexpr uint32_t kMaxChainBlocks = 65535;

bool Bit(const uint8_t* bytes, uint32_t i) { return (bytes[i >> 3] >> (i & 7)) & 1; }
void SetBit(uint8_t* bytes, uint32_t i) { bytes[i >> 3] = static_cast<uint8_t>(bytes[i >> 3] | (1u << (i & 7))); }
// Bit n - 1 stands for node n; the root has no bit here. The children of n are nodes 4n + 1 to 4n
// + 4, so their bits are 4n to 4n + 3.
const uint8_t* NodeBits(const TrnChunkBox* box) { return box->splitMask + 1; }
}  // namespace

// Index 0 ends a chain, so the pool must already hold a block 0 before the first call. Free blocks
// are used before the pool grows; k = 17 takes two. The caller fills the entries.
uint16_t TrnChainAlloc(TrnChunkTable* pool, uint32_t k) {
    uint16_t head = 0;
    for (uint32_t i = 0; i < (k + 15) / 16; ++i) {
        uint16_t block = pool->chainFree;
        if (block) {
            pool->chainFree = pool->chain[block].next;
        } else {
            ED_ASSERT_MSG(pool->chain.Count() < kMaxChainBlocks, "Chain pool full\n");
            block = static_cast<uint16_t>(pool->chain.Count());
            pool->chain.SetCount(pool->chain.Count() + 1, false);
        }
        pool->chain[block].next = head;
        head = block;
    }
    return head;
}

void TrnChainRelease(TrnChunkTable* pool, uint16_t head) {
    while (head) {
        ED_ASSERT(head < pool->chain.Count());
        const uint16_t next = pool->chain[head].next;
        pool->chain[head].next = pool->chainFree;
        pool->chainFree = head;
        head = next;
    }
}

namespace {
void DropChain(TrnChunkBox* box) {
    if (box->pool) TrnChainRelease(box->pool, box->chainHead);
    box->chainHead = box->chainCursor = 0;
    box->entryCount = box->entriesFilled = 0;
}
}  // namespace

void TrnChunkBoxInit(TrnChunkBox* box, TrnChunkTable* pool) {
    box->pool = pool;
    box->chainHead = box->chainCursor = 0;
    box->entryCount = box->entriesFilled = 0;
    memset(box->first, 0, sizeof box->first);
    // These point into the box itself, so a box must not be copied as raw memory: the copy's
    // pointers would still lead to the source.
    box->splitMask = box->bitsStore;
    box->triangleBits = box->bitsStore + TrnSplitMaskBytes;
    TrnChunkBoxClear(box);
}

void TrnChunkBoxDestroy(TrnChunkBox* box) { DropChain(box); }

void TrnChunkBoxReset(TrnChunkBox* box) {
    memset(box->bitsStore, 0xFF, TrnBoxBitsBytes);
    box->leafCount = 1024;
    box->signature = 0xFFFFFFFFu;
}

void TrnChunkBoxClear(TrnChunkBox* box) {
    memset(box->bitsStore, 0, TrnSplitMaskBytes);
    box->bitsStore[0] = 0xFF;
    box->leafCount = 1;
    box->signature = 0;
}

bool TrnChunkBoxNodeExists(const TrnChunkBox* box, uint32_t n) {
    return n == 0 || (n < TrnNodeCount && Bit(NodeBits(box), n - 1));
}

// Split a node once at most: a second call would set no new bit yet count three more leaves.
void TrnChunkBoxSplit(TrnChunkBox* box, uint32_t n) {
    ED_ASSERT(n < TrnSplitNodeCount && TrnChunkBoxNodeExists(box, n));
    uint8_t* bits = box->splitMask + 1;
    for (uint32_t k = 0; k < 4; ++k) SetBit(bits, 4 * n + k);
    box->leafCount += 3;
    // The leaf count makes the sum depend on the order of splits. With the root split first, nodes
    // 1 then 2 add 1 ^ 7 = 6 and 2 ^ 10 = 8 in the low half, but 2 then 1 add 5 and 11.
    box->signature += (n ^ box->leafCount) | (n << 16);
}

// Climbs by parent (n - 1) / 4. With only nodes 0 to 4 present, 22 goes to 5 and then to 1, whose
// bit is set. n must be below TrnNodeCount, as it is not checked here.
uint32_t TrnChunkBoxNearest(const TrnChunkBox* box, uint32_t n) {
    while (n != 0) {
        if (Bit(NodeBits(box), n - 1)) return n;
        const uint32_t tested = n;
        n = (n - 1) / 4;
        if (tested <= 4) break;
    }
    return 0;
}

bool TrnChunkBoxIsSplit(const TrnChunkBox* box, uint32_t n) {
    ED_ASSERT(n < TrnSplitNodeCount);
    const uint8_t* bits = NodeBits(box);
    for (uint32_t k = 0; k < 4; ++k)
        if (Bit(bits, 4 * n + k)) return true;
    return false;
}

bool TrnChunkBoxTriangleSplit(const TrnChunkBox* box, uint32_t bit) { return Bit(box->triangleBits, bit); }
void TrnChunkBoxSetTriangleBit(TrnChunkBox* box, uint32_t bit) { SetBit(box->triangleBits, bit); }

bool TrnChunkBoxTreeSplit(const TrnChunkBox* box, uint32_t n, uint32_t j) {
    const TrnLodNode& node = TrnLod().nodes[n];
    // Triangles 0 and 1 are the roots, and j has children 2j + 2 and 2j + 3. For size 2, triangles
    // 0 to 5 have children and 6 to 13 are the finest.
    if (j >= 2u * node.size * node.size - 2) return false;
    return Bit(box->triangleBits, node.triangleBits + 2 * j + 2) || Bit(box->triangleBits, node.triangleBits + 2 * j + 3);
}

uint32_t TrnChunkBoxDrawnTriangles(const TrnChunkBox* box, uint32_t n, uint16_t* out) {
    const TrnLodNode& node = TrnLod().nodes[n];
    const uint32_t withChildren = 2u * node.size * node.size - 2;
    auto active = [&](uint32_t t) { return Bit(box->triangleBits, node.triangleBits + t); };
    // A tree is at most 10 levels deep; each level leaves one pending sibling.
    uint16_t stack[24];
    uint32_t top = 0, count = 0;
    stack[top++] = 1;
    stack[top++] = 0;
    while (top) {
        const uint32_t t = stack[--top];
        // An inactive triangle is descended even without an active child, and a finest one is
        // output whatever its bit says, so no part of the node is left out. With no bits set this
        // yields all 2 s^2 finest triangles.
        if (t < withChildren && (active(2 * t + 2) || active(2 * t + 3) || !active(t))) {
            stack[top++] = static_cast<uint16_t>(2 * t + 3);
            stack[top++] = static_cast<uint16_t>(2 * t + 2);
        } else {
            out[count++] = static_cast<uint16_t>(t);
        }
    }
    return count;
}

namespace {
void MoveList(TrnChunkBox* box, TrnChunkBox* source) {
    // Chain indices hold only within one pool, and moving a box onto itself would release the list
    // before it is read.
    ED_ASSERT(box != source && box->pool == source->pool);
    DropChain(box);
    memcpy(box->first, source->first, sizeof box->first);
    box->chainHead = source->chainHead;
    box->chainCursor = source->chainCursor;
    box->entryCount = source->entryCount;
    box->entriesFilled = source->entriesFilled;
    source->chainHead = source->chainCursor = 0;
    source->entryCount = source->entriesFilled = 0;
}
}  // namespace

void TrnChunkBoxCopy(TrnChunkBox* box, TrnChunkBox* source) {
    MoveList(box, source);
    box->leafCount = source->leafCount;
    memcpy(box->bitsStore, source->bitsStore, TrnBoxBitsBytes);
    box->signature = source->signature;
}

void TrnChunkBoxTakeChain(TrnChunkBox* box, TrnChunkBox* source) { MoveList(box, source); }

void TrnChunkBoxBuildLeaves(TrnChunkBox* box) {
    const TrnLodTables& lod = TrnLod();
    auto* stack = static_cast<uint32_t*>(SpaceAlloc(TrnNodeCount * sizeof(uint32_t), false));
    auto* out = static_cast<uint16_t*>(SpaceAlloc(1024 * sizeof(uint16_t), false));
    uint32_t top = 0, m = 0;
    stack[top++] = 0;
    while (top) {
        const uint32_t n = stack[--top];
        if (n < TrnSplitNodeCount && TrnChunkBoxIsSplit(box, n)) {
            uint32_t order[4];
            order[0] = 4 * n + 1 + lod.leafFirst[n];
            for (uint32_t k = 1; k < 4; ++k) order[k] = lod.leafNext[order[k - 1]];
            // Pushed backwards, so the four children are popped in the order leafNext links them.
            for (uint32_t k = 4; k-- > 0;) stack[top++] = order[k];
        } else {
            out[m++] = static_cast<uint16_t>(n);
        }
    }
    DropChain(box);
    box->chainHead = m > 4 ? TrnChainAlloc(box->pool, m - 4) : 0;
    box->chainCursor = box->chainHead;
    box->entryCount = static_cast<uint16_t>(m);
    const uint32_t firstCount = std::min(m, 4u);
    memcpy(box->first, out, firstCount * sizeof(uint16_t));
    uint32_t filled = firstCount;
    // With m = 25, four leaves go to first, 16 to one block and 5 to the next.
    while (filled < m) {
        ED_ASSERT(box->chainCursor && box->chainCursor < box->pool->chain.Count());
        TrnChainBlock& block = box->pool->chain[box->chainCursor];
        box->chainCursor = block.next;
        const uint32_t take = std::min(m - filled, 16u);
        memcpy(block.entries, out + filled, take * sizeof(uint16_t));
        filled += take;
    }
    box->entriesFilled = static_cast<uint16_t>(filled);
    SpaceFree(out);
    SpaceFree(stack);
}

uint32_t TrnChunkBoxLeaf(const TrnChunkBox* box, uint32_t i) {
    ED_ASSERT(i < box->entryCount);
    if (i < 4) return box->first[i];
    uint16_t block = box->chainHead;
    // Leaf 40 is 36 past the first four: two hops lead to entry 4 of the third block.
    for (i -= 4; i >= 16; i -= 16) block = box->pool->chain[block].next;
    return box->pool->chain[block].entries[i];
}
