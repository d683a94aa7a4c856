// THash<T>: the intrusive hash table. Nodes embed a THashLink<T> (their hash and
// two list links), so the table allocates only its bucket array; the list of all
// nodes keeps insertion order and Touch moves a node to its end (LRU use).
// HashUInt32/HashInit: the table hash that keys the tables. No lock: the owner
// guards the table. Destroying a table or a node unlinks; no node is ever freed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/list.h"

// The table hash over `bytes` bytes in memory order (seed 844963502).
uint32_t HashInit(const void* data, uint32_t bytes);
// The table hash of a 32-bit key's four bytes as stored.
uint32_t HashUInt32(const uint32_t* key);
// The table hash of a pointer's bytes, for tables keyed by address.
uint32_t HashPointer(const void* pointer);

// The untyped hash link: {hash, link into the all-list, link into a bucket}.
struct HashLinkRaw {
    uint32_t hash;
    ListLinkRaw all;
    ListLinkRaw bucket;
};

template <class T>
struct THashLink {
    uint32_t hash = 0;
    TLink<T> all;
    TLink<T> bucket;
};

// The type-independent part of every table.
class CHashBase {
public:
    static constexpr uint32_t kDefaultMaxTableSize = 1024;
    static constexpr uint32_t kMinInitialSize = 8;

    CHashBase();
    CHashBase(const CHashBase&) = delete;
    CHashBase& operator=(const CHashBase&) = delete;
    ~CHashBase();

    // Bucket count rounded up to a power of two, at least 8.
    void Setup(int32_t linkOffset, uint32_t initialSize);
    // n must be a power of two of at least 2.
    void SetTableSize(uint32_t n);
    void SetMaxTableSize(uint32_t n) { max_ = n; }
    uint32_t TableSize() const { return buckets_.Count(); }
    uint32_t MaxTableSize() const { return max_; }
    bool Empty() const { return all_.prev == &all_; }
    // Unlinks every node from both lists.
    void UnlinkAll();

protected:
    HashLinkRaw* HashLinkOf(const void* node) const {
        return reinterpret_cast<HashLinkRaw*>(reinterpret_cast<uintptr_t>(node) + linkOffset_);
    }
    void AddNode(void* node, uint32_t hash);
    void RemoveNode(void* node);
    void TouchNode(void* node);
    // Walks the bucket of `hash`; each node's stored hash still needs comparing.
    void* BucketFirst(uint32_t hash) const;
    void* BucketNext(const void* node) const;
    void* AllFirst() const;
    void* AllLast() const;
    void* AllNext(const void* node) const;

private:
    int32_t AllOffset() const { return linkOffset_ + static_cast<int32_t>(offsetof(HashLinkRaw, all)); }
    int32_t BucketOffset() const {
        return linkOffset_ + static_cast<int32_t>(offsetof(HashLinkRaw, bucket));
    }
    uint32_t BucketLength(uint32_t index, uint32_t limit) const;

    ListLinkRaw all_;  // head of the list of all nodes
    int32_t linkOffset_;
    TArray<ListLinkRaw> buckets_;
    uint32_t mask_ = 0;
    uint32_t max_ = kDefaultMaxTableSize;
};

// Lookups and removals run on every child and id lookup: kept inline.
inline void CHashBase::RemoveNode(void* node) {
    ED_ASSERT(node);
    HashLinkRaw* link = HashLinkOf(node);
    list_core::Unlink(&link->all);
    list_core::Unlink(&link->bucket);
}

inline void* CHashBase::BucketFirst(uint32_t hash) const {
    if (!mask_) return nullptr;
    const uintptr_t value = buckets_.AtConst(hash & mask_)->next;
    return (value & 1) ? nullptr : reinterpret_cast<void*>(value);
}

inline void* CHashBase::BucketNext(const void* node) const {
    const uintptr_t value = HashLinkOf(node)->bucket.next;
    return (value & 1) ? nullptr : reinterpret_cast<void*>(value);
}

// Key comparison of a table: by default the node compares equal to the key.
struct THashKeyEqual {
    template <class T, class Key>
    bool operator()(const T& node, const Key& key) const { return node == key; }
};

template <class T, class Eq = THashKeyEqual>
class THash : public CHashBase {
public:
    void HashSetup(THashLink<T> T::* member, uint32_t initialSize) {
        Setup(MemberOffset<T>(member), initialSize);
    }
    void HashSetup(int32_t linkOffset, uint32_t initialSize) { Setup(linkOffset, initialSize); }

    // Appends the node (a node already in a table moves here).
    void Add(T* node, uint32_t hash) { AddNode(node, hash); }
    void Remove(T* node) { RemoveNode(node); }
    void Touch(T* node) { TouchNode(node); }

    // The first node added with this hash and key, or null.
    template <class Key>
    T* Find(const Key& key, uint32_t hash) const {
        return FindIf(hash, [&key](const T& node) { return Eq{}(node, key); });
    }
    // The next node after `node` in its bucket with the same hash and key.
    template <class Key>
    T* FindNext(const T* node, const Key& key) const {
        const uint32_t hash = HashLinkOf(node)->hash;
        for (void* n = BucketNext(node); n; n = BucketNext(n)) {
            if (HashLinkOf(n)->hash == hash && Eq{}(*static_cast<T*>(n), key)) return static_cast<T*>(n);
        }
        return nullptr;
    }
    template <class Pred>
    T* FindIf(uint32_t hash, Pred pred) const {
        for (void* n = BucketFirst(hash); n; n = BucketNext(n)) {
            if (HashLinkOf(n)->hash == hash && pred(*static_cast<const T*>(n))) return static_cast<T*>(n);
        }
        return nullptr;
    }

    // The list of all nodes, oldest (or least recently touched) first.
    T* First() const { return static_cast<T*>(AllFirst()); }
    T* Last() const { return static_cast<T*>(AllLast()); }
    T* Next(const T* node) const { return static_cast<T*>(AllNext(node)); }

    // Iteration; the current node may be removed while iterating.
    class Iterator {
    public:
        Iterator(const THash* table, T* node)
            : table_(table), node_(node), next_(node ? table->Next(node) : nullptr) {}
        T& operator*() const { return *node_; }
        T* operator->() const { return node_; }
        Iterator& operator++() {
            node_ = next_;
            next_ = node_ ? table_->Next(node_) : nullptr;
            return *this;
        }
        bool operator==(const Iterator& o) const { return node_ == o.node_; }

    private:
        const THash* table_;
        T* node_;
        T* next_;
    };
    Iterator begin() const { return Iterator(this, First()); }
    Iterator end() const { return Iterator(this, nullptr); }
};
