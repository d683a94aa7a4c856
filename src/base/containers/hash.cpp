/*
 * Hashes byte strings and maintains an intrusive chained table whose nodes sit in two circular
 * lists, one for the whole table and one for their bucket. A `next` value holds the following
 * node's address, or an odd number at the list's end, while `prev` holds a link's address; the
 * walks and casts here rest on that. Setup must run before the first add, because it fixes the
 * link offset and creates the buckets. Adding may double the bucket array, which refills it from
 * the whole-table list.
 */
#include "base/containers/hash.h"

#include "base/containers/hash_internal.h"

// Words 0-4 and 255 are given; words 5-254 are our own, made by tools/hashwords
// (any well-mixed distinct words spread keys equally well).
const uint32_t kHashWords[256] = {
    0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30, 0xC87EE224, 0xACC04D6A,
    0x244E48AF, 0x35E1C173, 0x26894CEC, 0x380ADDCE, 0x634623B5, 0xFC5D1DD6,
    0x9929B746, 0xDC1B2B0B, 0x50A2E9CD, 0x5A16F997, 0xC780363D, 0x2558584B,
    0xAC474EC4, 0xF894D1BF, 0x672DD0AF, 0x296E06AF, 0x6609360A, 0x63998907,
    0xCF6384BA, 0xDD913F03, 0x897C0C53, 0xAB84A79B, 0xC9845524, 0x84E077E3,
    0x073C4708, 0x010FABCD, 0x635691FD, 0xF9C9B513, 0xC200AB1B, 0xBC43F33C,
    0x212014A4, 0x72776897, 0x7C1FE153, 0x12BCE7DD, 0xEE99E5B3, 0xC5FF2993,
    0x4E30D958, 0x5086C988, 0x40971D6E, 0xB9B08479, 0xB715D33D, 0xA4D3EA8F,
    0x0560D5B2, 0xCD5B4327, 0x095D944B, 0xDC95236B, 0x26487060, 0x0E9DA401,
    0x227D91E2, 0xF72ED960, 0x9257F7F2, 0x76E24474, 0x2DD600E3, 0x2A89E074,
    0xA02FC40F, 0x1C93C7C5, 0x7A6F43B9, 0x3B6EFE24, 0x20B333B6, 0x79EBF66B,
    0x1C5BB656, 0x963C98C4, 0x7C73C3EF, 0xB797075D, 0xA8E3F630, 0xA7E6C369,
    0x710F38E2, 0xA16E01AF, 0x2239A1D5, 0xE0CEDA5B, 0x52A7C1D0, 0xA0489445,
    0xC22F0415, 0xA0A06FA1, 0x1D37E3B7, 0x584CC973, 0xEE9EACBC, 0xBA05D319,
    0x3DE86E60, 0x4145380A, 0xD61C9EED, 0x2DE9F5C5, 0x805B7EB4, 0xCC80B4FA,
    0x1117A937, 0xA5DA0C4B, 0x8137661E, 0xB176D006, 0x7341FE7C, 0xE537484D,
    0xBFDBCBB4, 0x207FF345, 0x05EFF728, 0xCBA9C02D, 0xDCB4B547, 0x1FC4FECC,
    0x1C3B7F6E, 0x60797E0A, 0xE0F1FC9E, 0x6D7D3ECA, 0x6C8A1EEF, 0xFC604D93,
    0x53478C0C, 0x3BC36FA7, 0xE7B64B23, 0x43C3E7E5, 0xFA2A5944, 0x3D3D9786,
    0x3D16B2EF, 0xF05D0DA0, 0xB691BF3A, 0xF7E4F32D, 0x94118451, 0x02C6B7BD,
    0xCAB4380A, 0xE6955174, 0x07681512, 0xF0ABD8E8, 0x60773482, 0xC4871CF6,
    0x20F442DD, 0x04452281, 0x3BD1A63C, 0xA254B590, 0x6C06BDAC, 0xF32E09DF,
    0x8594FCCF, 0x45484574, 0x1A3132F9, 0x2B7C9AEB, 0x4E3B2C43, 0x3C359115,
    0x12E6D1EF, 0x94026A8D, 0x1FDE31EC, 0x3BF990CC, 0x4D228594, 0x6D4D4987,
    0x65E13DBA, 0x00AC2583, 0x2F2E9169, 0x7420B39F, 0x3F810BF0, 0x1FE094B9,
    0xC10AFF82, 0x15C60543, 0x60CEB8E9, 0x52B41F4C, 0x2108B8EB, 0x238B7C70,
    0xDFDECB49, 0xA5414116, 0xF42DE2A5, 0xEAD8BE19, 0x2E723019, 0x83DF62AD,
    0x63655D4E, 0x5D1DCE36, 0xD4C496D0, 0xC5650370, 0x003BFD90, 0xB60E068B,
    0xE71028FC, 0x07EF2BCA, 0x2840DA47, 0xE727A5D4, 0xFCE29457, 0xB20BD767,
    0x687EF660, 0xAAA23089, 0xBB511FC4, 0x85E31876, 0x0A315CCB, 0xDD217122,
    0x1F03FEF5, 0xE0C868D7, 0x04290AEB, 0x505CF1DB, 0x4954E45A, 0xE87E20E0,
    0xBCE3E290, 0x63ECAE7C, 0xF0F1F398, 0xD3B17867, 0x9CBC5B32, 0x23FE65DC,
    0x03362254, 0xCAD15A7A, 0x8985BE2D, 0xAFAED3D7, 0x1188CA70, 0x17FD04C2,
    0xE1686397, 0xF5B20BB2, 0xABC0FECB, 0x9F1CEF9F, 0xC1A39948, 0x5520B339,
    0x77456076, 0x5590C004, 0x1E728100, 0x2EB9A539, 0xBCBB8C20, 0x9B0A78A9,
    0xBA734BDB, 0xA42B1093, 0xEE12BFB0, 0x20898AAF, 0x06B0AE59, 0xFB95F35E,
    0x8509523B, 0xE1AE33C1, 0x26C77543, 0x9BFB6FB7, 0xAF631788, 0xC623CF84,
    0xC3671046, 0x93D640CB, 0xF2A372E5, 0x79B6EF7E, 0x95B6E947, 0x4B861933,
    0x0AF0CECA, 0x2816A7FE, 0xF5AFDEF4, 0x6914CDBD, 0xA6B7ACDF, 0x43610A35,
    0xE19E7D8A, 0xB38016DE, 0xFDAE69B7, 0x159EC555, 0xE6C4E9D9, 0xF58A6031,
    0x2D745426, 0x1A33FBFD, 0x463150C8, 0x378E8BD0, 0x2F20D8DA, 0xBB89B33C,
    0x9BC8F442, 0xA8DA10ED, 0xD803B153, 0x5C4C8F50, 0x3F926203, 0xA6185C84,
    0x7F0F3AF4, 0xFF36A519, 0xABC9F484, 0xFE23282B,
};

namespace {

constexpr uint32_t kHashSeed = 844963502;  // 0x325D1EAE

using namespace list_core;

}  // namespace

// The `h` on the right is the value before the addition, so a byte's effect depends on the bytes
// ahead of it. Both table indexes are one byte wide and stay within the 256 words. Empty input
// returns the seed.
uint32_t HashInit(const void* data, uint32_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t h = kHashSeed;
    for (uint32_t i = 0; i < bytes; ++i) h += kHashWords[p[i]] ^ kHashWords[h >> 24] ^ (h >> 6);
    return h;
}

uint32_t HashUInt32(const uint32_t* key) { return HashInit(key, sizeof *key); }

uint32_t HashPointer(const void* pointer) { return HashInit(&pointer, sizeof pointer); }

// A node's THashLink<T> is accessed through a HashLinkRaw pointer, so the two layouts must agree.
// With 8-byte pointers the links lie at offsets 8 and 24.
static_assert(sizeof(THashLink<int>) == sizeof(HashLinkRaw));
static_assert(offsetof(HashLinkRaw, all) == sizeof(void*) && offsetof(HashLinkRaw, bucket) == 3 * sizeof(void*));

CHashBase::CHashBase() : linkOffset_(ListOffsetUnset) { HeadInit(&all_, ListOffsetUnset); }

CHashBase::~CHashBase() { UnlinkAll(); }

void CHashBase::UnlinkAll() {
    if (Empty()) return;
    const int32_t allOffset = AllOffset();
    uintptr_t value = all_.next;
    while (!(value & 1)) {
        HashLinkRaw* link = HashLinkOf(reinterpret_cast<void*>(value));
        // Read before SelfLink overwrites it.
        value = link->all.next;
        SelfLink(&link->all);
        SelfLink(&link->bucket);
    }
    // The nodes were reset without repairing their neighbours, so the heads still point at them
    // until they are made empty here.
    HeadInit(&all_, allOffset);
    for (ListLinkRaw& head : buckets_) HeadInit(&head, BucketOffset());
}

void CHashBase::Setup(int32_t linkOffset, uint32_t initialSize) {
    ED_ASSERT(Empty() && buckets_.Count() == 0 && mask_ == 0);
    // Bit 0 of a `next` value marks the list's end, so an odd offset would confuse nodes with
    // heads.
    ED_ASSERT((linkOffset & 1) == 0);
    linkOffset_ = linkOffset;
    // The constructor built this head with the unset offset; its end marker depends on the real
    // one.
    HeadInit(&all_, AllOffset());
    uint64_t size = initialSize;
    // 100 has 57 leading zeros in 64 bits, so the shift is 7 and the size 128. Zero skips this
    // branch, which matters because the builtin is undefined for 0, and the minimum then raises it
    // to 8.
    if (size & (size - 1)) size = uint64_t{1} << (64 - __builtin_clzll(size));
    if (size < kMinInitialSize) size = kMinInitialSize;
    ED_ASSERT(size <= 0x80000000u);
    SetTableSize(static_cast<uint32_t>(size));
}

// Replaces the bucket array and relinks the nodes by their stored hashes, so no key is read again.
// The walk follows the whole-table list, so each bucket takes on that list's order, including
// changes made by TouchNode.
void CHashBase::SetTableSize(uint32_t n) {
    ED_ASSERT_MSG(n >= 2 && (n & (n - 1)) == 0, "Hash table size must be a power of two");
    ED_ASSERT_MSG(linkOffset_ != ListOffsetUnset, "Hash table not set up");
    if (n == buckets_.Count()) return;
    mask_ = n - 1;
    const int32_t bucketOffset = BucketOffset();
    buckets_.Truncate(0);
    buckets_.SetCapacity(n, n);
    // An empty head refers to its own address, so heads must be initialised where they finally
    // lie.
    for (ListLinkRaw& head : buckets_) HeadInit(&head, bucketOffset);
    // Every node was in an old bucket; its bucket link is simply rewritten.
    for (uintptr_t value = all_.next; !(value & 1);) {
        HashLinkRaw* link = HashLinkOf(reinterpret_cast<void*>(value));
        LinkBefore(&link->bucket, bucketOffset, &buckets_[link->hash & mask_]);
        value = link->all.next;
    }
}

// Counts a bucket's nodes but stops at `limit`, which keeps the check in AddNode cheap on long
// chains.
uint32_t CHashBase::BucketLength(uint32_t index, uint32_t limit) const {
    uint32_t length = 0;
    for (uintptr_t value = buckets_.AtConst(index)->next; !(value & 1) && length < limit; ++length) {
        value = HashLinkOf(reinterpret_cast<void*>(value))->bucket.next;
    }
    return length;
}

void CHashBase::AddNode(void* node, uint32_t hash) {
    ED_ASSERT(node);
    ED_ASSERT_MSG(mask_ != 0, "Hash table not set up");
    HashLinkRaw* link = HashLinkOf(node);
    // Unlinking first lets a node move here from another table, and keeps a node being added again
    // from counting towards its own chain.
    Unlink(&link->all);
    Unlink(&link->bucket);
    link->hash = hash;
    // A chain reaching four nodes doubles the table while the limit allows.
    const uint64_t size = buckets_.Count();
    // The chain counts whatever hashes share the bucket. With 8 buckets and four nodes in bucket
    // 3, adding hash 11 doubles the table to 16 and the node goes to bucket 11. Once doubling
    // would exceed max_, chains simply lengthen.
    if (uint64_t{max_} >= 2 * size && BucketLength(hash & mask_, 4) >= 4) {
        SetTableSize(static_cast<uint32_t>(2 * size));
    }
    // The node joins the lists only after any resize; otherwise the rebuild would already have put
    // it in a bucket. The mask is read again because the resize changes it.
    LinkBefore(&link->all, AllOffset(), &all_);
    LinkBefore(&link->bucket, BucketOffset(), &buckets_[hash & mask_]);
}

// Only the whole-table list changes; the node keeps its place in its bucket until a resize
// rebuilds the chains.
void CHashBase::TouchNode(void* node) {
    ED_ASSERT(node);
    HashLinkRaw* link = HashLinkOf(node);
    ED_ASSERT_MSG(IsLinked(&link->all), "Touch of a node not in the table");
    Unlink(&link->all);
    LinkBefore(&link->all, AllOffset(), &all_);
}

void* CHashBase::AllFirst() const { return Empty() ? nullptr : reinterpret_cast<void*>(all_.next); }

// `prev` holds the address of the last node's `all` link, so the offset is subtracted; AllFirst
// needs no such step because `next` already names the node.
void* CHashBase::AllLast() const {
    return Empty() ? nullptr
                   : reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(all_.prev) - AllOffset());
}

void* CHashBase::AllNext(const void* node) const {
    ED_ASSERT(node);
    const uintptr_t value = HashLinkOf(node)->all.next;
    return (value & 1) ? nullptr : reinterpret_cast<void*>(value);
}
