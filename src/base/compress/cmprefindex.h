// The reference mode's index: every 6-byte string of the reference, searched for the
// longest copy at a source position (at most 255 chain nodes, cut at the next quarter
// once a copy is good, the latest of equals winning). Small references keep plain
// hash chains; larger ones keep each chain as a bucket of keyed entries, scanned in
// steps. Internal to the compressor; one index per call, used by one thread.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "base/compress/cmphash.h"

// The largest reference the index takes; larger ones are compressed without.
constexpr uint32_t kCmpRefIndexMaxSize = 0x0F000000;

struct CmpRefCopy {
    uint32_t length = 0;  // 0: none
    uint32_t position = 0;
};

class CmpRefIndex {
public:
    // kBySize picks the form that searches fastest for the size; tests may name one.
    // Buckets are numbered in order of appearance, or by hash value.
    enum class Form { kBySize, kChains, kNumbered, kByHash };

    CmpRefIndex(const uint8_t* ref, uint32_t refSize, const uint8_t* src, uint32_t size,
                Form form = Form::kBySize);
    ~CmpRefIndex();
    CmpRefIndex(const CmpRefIndex&) = delete;
    CmpRefIndex& operator=(const CmpRefIndex&) = delete;

    // The longest copy of 6 or more bytes for source position i; ring is the source's
    // rolling hash, current at i.
    CmpRefCopy Find(uint32_t i, const CmpHashRing& ring) const;
    // The same answer by walking plain hash chains node by node, as the rules read;
    // an index in buckets builds the chains on the first call.
    CmpRefCopy FindByWalk(uint32_t i, const CmpHashRing& ring) const;

private:
    struct Chains;

    CmpRefCopy Walk(uint32_t i, const CmpHashRing& ring) const;
    void BuildNumbered(uint32_t n);
    void BuildByHash(uint32_t n);
    void Allocate(uint64_t entries, uint32_t buckets);
    uint32_t Layout(const uint32_t* count, uint32_t buckets);

    const uint8_t* ref_;
    uint32_t refSize_;
    const uint8_t* src_;
    uint32_t size_;
    uint32_t limit_;
    // The chain of each hash value, stored as a bucket: bucket b's entries, latest
    // position first, are entries_[start_[b] .. start_[b + 1]), each a position in
    // the low half and a key of the bytes there in the high half. Large references
    // number buckets by hash; small ones in order of appearance, through bucket_.
    std::optional<CmpHeadTable> bucket_;
    void* block_ = nullptr;
    uint32_t* start_ = nullptr;
    uint64_t* entries_ = nullptr;
    mutable std::unique_ptr<Chains> chains_;
    bool walks_ = false;  // Find walks the chains
};
