#include "base/compress/cmphuff.h"

#include <algorithm>
#include <cstring>

#include "base/containers/space.h"

namespace {

constexpr uint32_t kMaxTreeDepth = 47;

// Code lengths of the descriptor bytes; every value not listed is 16 bits long.
struct DescriptorGroup {
    uint8_t length;
    uint8_t count;
    uint8_t values[16];
};
constexpr DescriptorGroup kDescriptorGroups[] = {
    {3, 3, {8, 9, 10}},
    {4, 4, {0, 7, 11, 12}},
    {5, 4, {6, 41, 42, 224}},
    {6, 8, {4, 5, 32, 40, 43, 44, 64, 74}},
    {7, 7, {3, 13, 37, 38, 39, 72, 73}},
    {8, 6, {36, 71, 75, 76, 105, 106}},
    {9, 10, {35, 70, 96, 99, 103, 104, 136, 137, 160, 232}},
    {10, 16, {1, 2, 45, 67, 68, 69, 101, 102, 128, 135, 138, 168, 169, 192, 201, 233}},
    {11, 13, {14, 77, 100, 107, 108, 132, 133, 139, 164, 165, 170, 200, 229}},
    {12, 7, {131, 134, 166, 167, 199, 202, 231}},
    {13, 6, {34, 46, 140, 196, 228, 230}},
    {14, 4, {78, 109, 198, 236}},
    {15, 8, {15, 16, 17, 141, 171, 172, 204, 234}},
};

struct DescriptorLengths {
    uint8_t length[256];
    DescriptorLengths() {
        memset(length, 16, sizeof length);
        for (const DescriptorGroup& g : kDescriptorGroups)
            for (uint32_t i = 0; i < g.count; ++i) length[g.values[i]] = g.length;
    }
};

const DescriptorLengths& Descriptors() {
    static const DescriptorLengths lengths;
    return lengths;
}

// Lengths and used symbols of one stored table: on the stack for the alphabets the
// encoder writes, on the heap for the larger counts a stream may declare. Only the
// entries of symbols with a code are written and read, so neither is cleared.
class LengthSpace {
public:
    explicit LengthSpace(uint32_t count)
        : heap_(count <= kInline ? nullptr : static_cast<uint8_t*>(SpaceAlloc(size_t{count} * 3, false))),
          lengths_(heap_ ? heap_ + 2 * size_t{count} : inlineLengths_),
          used_(heap_ ? reinterpret_cast<uint16_t*>(heap_) : inlineUsed_) {}
    ~LengthSpace() {
        if (heap_) SpaceFree(heap_);
    }
    LengthSpace(const LengthSpace&) = delete;
    LengthSpace& operator=(const LengthSpace&) = delete;
    uint8_t* Lengths() { return lengths_; }
    uint16_t* Used() { return used_; }

private:
    static constexpr uint32_t kInline = 512;
    uint16_t inlineUsed_[kInline];
    uint8_t inlineLengths_[kInline];
    uint8_t* heap_;
    uint8_t* lengths_;
    uint16_t* used_;
};

// CmpHuffAssignCodes with the codes per length already counted, onto codes whose
// unused symbols already hold code 0.
void AssignCounted(CmpHuffCode* codes, uint32_t alphabet, const uint32_t* count) {
    uint32_t next[kCmpHuffMaxLength + 1] = {};
    int64_t v = 1;  // length 0 never shares the code space with other lengths
    for (uint32_t L = 1; L <= kCmpHuffMaxLength; ++L) {
        next[L] = static_cast<uint32_t>(v);
        v = 2 * (v - count[L]) + 1;
    }
    for (uint32_t s = 0; s < alphabet; ++s)
        if (const uint32_t L = codes[s].length) codes[s].code = next[L]--;
}

// A first-level entry, with the symbol's extra bits where the table has them.
CmpHuffEntry ShortEntry(uint32_t length, uint32_t symbol, const CmpHuffExtra& extra) {
    const uint32_t x = symbol - extra.first < extra.count ? extra.bits[symbol - extra.first] : 0;
    return {static_cast<int16_t>((length + x) | x << 8), static_cast<uint16_t>(symbol)};
}

}  // namespace

uint32_t CmpHuffSortSymbols(const uint32_t* freqs, uint32_t alphabet, uint16_t* sorted) {
    // Keys of the count's complement above the symbol sort as the stable order does,
    // without the buffer a stable sort takes from the heap at every call.
    ED_ASSERT(alphabet <= kCmpHuffMaxBuild);
    uint64_t keys[kCmpHuffMaxBuild];
    uint32_t used = 0;
    // Written for every symbol and kept for the used ones: most of an alphabet is
    // unused, and a branch on each would often guess wrong.
    for (uint32_t s = 0; s < alphabet; ++s) {
        keys[used] = uint64_t{~freqs[s]} << 16 | s;
        used += freqs[s] != 0;
    }
    std::sort(keys, keys + used);
    for (uint32_t k = 0; k < used; ++k) sorted[k] = static_cast<uint16_t>(keys[k]);
    return used;
}

void CmpHuffLengthCounts(const uint64_t* weights, uint32_t used, uint32_t* counts) {
    int32_t depthCount[kMaxTreeDepth + 1] = {};
    for (uint32_t L = 0; L <= kCmpHuffMaxLength; ++L) counts[L] = 0;
    if (used == 0) return;
    if (used == 1) {
        counts[0] = 1;
        return;
    }

    // One queue of nodes in order of creation: leaves enter smallest first, and the
    // two oldest waiting nodes merge unless the next leaf is no heavier than their sum.
    ED_ASSERT(used <= kCmpHuffMaxBuild);
    const uint32_t total = 2 * used - 1;
    uint64_t weight[2 * kCmpHuffMaxBuild];
    uint32_t parent[2 * kCmpHuffMaxBuild];
    uint8_t depth[2 * kCmpHuffMaxBuild];
    bool leaf[2 * kCmpHuffMaxBuild];

    uint32_t created = 0, waiting = 0, nextLeaf = 0;
    while (created < total) {
        const uint32_t queued = created - waiting;
        const bool takeLeaf =
            nextLeaf < used &&
            (queued < 2 || weights[used - 1 - nextLeaf] <= weight[waiting] + weight[waiting + 1]);
        if (takeLeaf) {
            weight[created] = weights[used - 1 - nextLeaf++];
            leaf[created] = true;
        } else {
            weight[created] = weight[waiting] + weight[waiting + 1];
            leaf[created] = false;
            parent[waiting] = parent[waiting + 1] = created;
            waiting += 2;
        }
        ++created;
    }

    depth[total - 1] = 0;
    for (uint32_t i = total - 1; i-- > 0;) {
        const uint32_t d = depth[parent[i]] + 1u;
        ED_ASSERT(d <= kMaxTreeDepth);
        depth[i] = static_cast<uint8_t>(d);
        if (leaf[i]) ++depthCount[d];
    }

    // Fold codes longer than the limit back in, keeping the code complete.
    for (uint32_t L = kMaxTreeDepth; L > kCmpHuffMaxLength; --L) {
        while (depthCount[L] > 0) {
            depthCount[L] -= 2;
            depthCount[L - 1] += 1;
            uint32_t j = L - 2;
            while (depthCount[j] == 0) {
                ED_ASSERT(j > 1);
                --j;
            }
            depthCount[j] -= 1;
            depthCount[j + 1] += 2;
        }
    }
    for (uint32_t L = 1; L <= kCmpHuffMaxLength; ++L) counts[L] = static_cast<uint32_t>(depthCount[L]);
}

void CmpHuffAssignCodes(CmpHuffCode* codes, uint32_t alphabet) {
    uint32_t count[kCmpHuffMaxLength + 1] = {};
    for (uint32_t s = 0; s < alphabet; ++s) ++count[codes[s].length];
    for (uint32_t s = 0; s < alphabet; ++s) codes[s].code = 0;
    AssignCounted(codes, alphabet, count);
}

void CmpHuffWriteLengths(CmpIoWriter& writer, const CmpHuffCode* codes, uint32_t alphabet) {
    ED_ASSERT(alphabet <= kCmpHuffMaxAlphabet);
    const CmpHuffCode* descriptorCode = CmpHuffDescriptorCode();
    writer.Write(alphabet, 16);
    int32_t s = static_cast<int32_t>(alphabet) - 1;
    while (s >= 0) {
        const uint32_t length = codes[s].length;
        int32_t run = 1;
        while (run < 8 && s - run >= 0 && codes[s - run].length == length) ++run;
        const CmpHuffCode& d = descriptorCode[length | static_cast<uint32_t>(run - 1) << 5];
        writer.Write(d.code, d.length);
        s -= run;
    }
}

void CmpHuffBuild(CmpHuffCode* codes, const uint32_t* freqs, uint32_t alphabet, CmpIoWriter* writer) {
    ED_ASSERT(alphabet <= kCmpHuffMaxBuild);
    uint32_t n = alphabet;
    while (n > 0 && freqs[n - 1] == 0) --n;
    for (uint32_t s = 0; s < alphabet; ++s) codes[s] = {0, 0};

    uint16_t sorted[kCmpHuffMaxBuild];
    const uint32_t used = CmpHuffSortSymbols(freqs, n, sorted);
    uint64_t weights[kCmpHuffMaxBuild];
    for (uint32_t i = 0; i < used; ++i) weights[i] = freqs[sorted[i]];
    uint32_t counts[kCmpHuffMaxLength + 1];
    CmpHuffLengthCounts(weights, used, counts);

    // The most frequent symbols take the shortest lengths.
    uint32_t i = 0;
    for (uint32_t L = 0; L <= kCmpHuffMaxLength; ++L)
        for (uint32_t k = 0; k < counts[L]; ++k) codes[sorted[i++]].length = L;
    ED_ASSERT(i == used);
    AssignCounted(codes, n, counts);
    if (writer) CmpHuffWriteLengths(*writer, codes, n);
}

CmpHuffTable::~CmpHuffTable() {
    if (heapSymbols_) SpaceFree(heapSymbols_);
}

void CmpHuffTable::Clear() {
    memset(primary_, 0, sizeof primary_);
    SetBits(kPrimaryBits);
    rowCount_ = 0;
}

void CmpHuffTable::SetBits(uint32_t bits) {
    bits_ = bits;
    shift_ = 32 - bits;
}

// Entries are written whole: two 16-bit stores an entry cost twice the time.
// Short codes cover long ranges, which are written 64 bytes a step.
void CmpHuffTable::Fill(uint32_t first, uint32_t end, CmpHuffEntry entry) {
    uint32_t e = first;
    if (end - first >= 16) {
        CmpHuffEntry pattern[16];
        for (CmpHuffEntry& p : pattern) p = entry;
        for (; e + 16 <= end; e += 16) memcpy(&primary_[e], pattern, sizeof pattern);
    }
    for (; e < end; ++e) memcpy(&primary_[e], &entry, sizeof entry);
}

uint16_t* CmpHuffTable::SymbolSpace(uint32_t count) {
    if (count <= kInline) return inlineSymbols_;
    if (count > heapCapacity_) {
        if (heapSymbols_) SpaceFree(heapSymbols_);
        heapSymbols_ = static_cast<uint16_t*>(SpaceAlloc(count * 2, false));
        heapCapacity_ = count;
    }
    return heapSymbols_;
}

bool CmpHuffTable::Build(const uint8_t* lengths, uint32_t alphabet) {
    // The symbols with a code, in order: most of an alphabet is often unused, and
    // the passes below need only these. Stored tables take the direct way in.
    uint16_t usedSpace[kInline] = {};
    uint16_t* used = alphabet <= kInline ? usedSpace : static_cast<uint16_t*>(SpaceAlloc(alphabet * 2, false));
    uint32_t usedCount = 0;
    uint32_t count[kCmpHuffMaxLength + 1] = {};
    for (uint32_t s = 0; s < alphabet; ++s) {
        const uint32_t L = lengths[s];
        ++count[L];
        used[usedCount] = static_cast<uint16_t>(s);
        usedCount += L != 0;
    }
    const bool built = Layout(lengths, used, usedCount, count);
    if (used != usedSpace) SpaceFree(used);
    return built;
}

bool CmpHuffTable::Layout(const uint8_t* lengths, const uint16_t* used, uint32_t usedCount, const uint32_t* count,
                          const CmpHuffExtra& extra) {
    // Canonical code values per length; a length whose codes run below zero is over-full.
    uint32_t next[kCmpHuffMaxLength + 1] = {};
    uint32_t offset[kCmpHuffMaxLength + 1] = {};
    uint32_t longCount = 0, longest = 1;
    int64_t v = 1;
    for (uint32_t L = 1; L <= kCmpHuffMaxLength; ++L) {
        if (count[L] > 0) longest = L;
        if (count[L] > 0 && static_cast<int64_t>(count[L]) > v + 1) {
            Clear();
            return false;
        }
        next[L] = static_cast<uint32_t>(v);
        v = 2 * (v - count[L]) + 1;
        if (L > 8) {
            offset[L] = longCount;
            longCount += count[L];
        }
    }

    // A complete code writes every first-level entry below; only gaps need clearing.
    const uint32_t bits = std::min(longest, kPrimaryBits);
    SetBits(bits);
    rowCount_ = 0;
    if (v != -1) memset(primary_, 0, sizeof(CmpHuffEntry) << bits);
    symbols_ = SymbolSpace(longCount);
    uint32_t fill[kCmpHuffMaxLength + 1], code9[kCmpHuffMaxLength + 1];
    for (uint32_t L = 0; L <= kCmpHuffMaxLength; ++L) {
        fill[L] = offset[L];
        code9[L] = next[L];
    }
    // A code's entries: the few of a long code are written as whole words, the
    // many of a short one by Fill.
    const auto FillCode = [this, bits](uint32_t code, uint32_t L, CmpHuffEntry entry) {
        const uint32_t n = 1u << (bits - L);
        CmpHuffEntry* at = primary_ + (code << (bits - L));
        uint32_t word;
        memcpy(&word, &entry, 4);
        const uint64_t pair = uint64_t{word} * 0x100000001u;
        if (n >= 16) {
            Fill(code << (bits - L), (code + 1) << (bits - L), entry);
        } else if (n >= 4) {
            for (uint32_t k = 0; k < n; k += 4) {
                memcpy(at + k, &pair, 8);
                memcpy(at + k + 2, &pair, 8);
            }
        } else if (n == 2) {
            memcpy(at, &pair, 8);
        } else {
            memcpy(at, &word, 4);
        }
    };
    if (v == -1) {
        // A complete code leaves no gaps: every entry is a code up to the first
        // level's width or the prefix of a longer one, so one pass writes each once.
        for (uint32_t k = 0; k < usedCount; ++k) {
            const uint32_t s = used[k], L = lengths[s];
            const uint32_t code = next[L]--;
            if (L <= bits)
                FillCode(code, L, ShortEntry(L, s, extra));
            else
                primary_[code >> (L - bits)] = {-1, 0xFFFF};
            if (L > 8) symbols_[fill[L]++] = static_cast<uint16_t>(s);
        }
    } else {
        // Every 8-bit prefix of a longer code goes to the rows, as one with no code of
        // its own does; codes up to the first level's width then take their entries
        // directly, which the rows would have given them anyway.
        // Codes above 8 bits make the first level 9 bits wide or more.
        const uint32_t spread = bits - 8;
        for (uint32_t k = 0; k < usedCount; ++k) {
            const uint32_t s = used[k], L = lengths[s];
            const uint32_t code = next[L]--;
            if (L <= 8) {
                Fill(code << (bits - L), (code + 1) << (bits - L), ShortEntry(L, s, extra));
            } else {
                const uint32_t prefix = (code >> (L - 8)) << spread;
                Fill(prefix, prefix + (1u << spread), {-1, 0xFFFF});
                symbols_[fill[L]++] = static_cast<uint16_t>(s);
            }
        }
        for (uint32_t k = 0; k < usedCount; ++k) {
            const uint32_t s = used[k], L = lengths[s];
            if (L <= 8 || L > bits) continue;
            const uint32_t code = code9[L]--;
            Fill(code << (bits - L), (code + 1) << (bits - L), ShortEntry(L, s, extra));
        }
    }
    for (uint32_t L = 9; L <= kCmpHuffMaxLength; ++L) {
        if (count[L] == 0) continue;
        // next[L] now sits one below the smallest code of the length.
        rows_[rowCount_++] = {(next[L] + 1) << (32 - L), offset[L] + count[L] - 1, L, offset[L]};
    }
    return true;
}

bool CmpHuffReadTable(CmpHuffTable& table, CmpIoReader& stream, const CmpHuffExtra& extra) {
    // Every way out clears or fills the whole table: Layout clears it first. The
    // lengths come from the highest symbol down, so the used symbols are gathered
    // from the end of their space and end up in ascending order, counted by length
    // on the way: the table needs no pass over the whole alphabet.
    // A local reader whose address never escapes stays in registers, where the
    // stores of the lengths cannot alias it.
    CmpIoReader reader = stream;
    const uint32_t n = reader.Read(16);
    LengthSpace space(n);
    uint8_t* lengths = space.Lengths();
    uint16_t* used = space.Used();
    uint32_t at = n;
    uint32_t count[kCmpHuffMaxLength + 1] = {};
    const CmpHuffTable& descriptors = CmpHuffDescriptorTable();
    int32_t b = static_cast<int32_t>(n) - 1;
    while (b >= 0) {
        // The descriptor code is complete, so a descriptor always decodes.
        const uint32_t d = static_cast<uint32_t>(descriptors.Decode(reader));
        const uint32_t length = d & 31;
        const int32_t r = static_cast<int32_t>(d >> 5);
        if (r > b) {
            stream = reader;
            table.Clear();
            return false;
        }
        if (length != 0) {
            for (int32_t k = 0; k <= r; ++k) {
                lengths[b - k] = static_cast<uint8_t>(length);
                used[--at] = static_cast<uint16_t>(b - k);
            }
            count[length] += static_cast<uint32_t>(r) + 1;
        }
        b -= r + 1;
    }
    stream = reader;
    if (n > 0 && at == n) {
        // A single symbol: its code has no bits, so every entry decodes it.
        table.rowCount_ = 0;
        table.SetBits(1);
        table.Fill(0, 2, ShortEntry(0, n - 1, extra));
        return true;
    }
    return table.Layout(lengths, used + at, n - at, count, extra);
}

CmpHuffEntry CmpHuffTable::DecodeLong(uint32_t w) const {
    for (uint32_t i = 0; i < rowCount_; ++i) {
        const CmpHuffRow& row = rows_[i];
        if (row.limit > w) continue;
        const uint32_t back = (w - row.limit) >> (32 - row.length);
        // Cannot happen for a table that passed the over-full check; kept as a bound.
        if (back > row.last - row.first) return {-1, 0};
        return {static_cast<int16_t>(row.length), symbols_[row.last - back]};
    }
    return {-1, 0};
}

const CmpHuffCode* CmpHuffDescriptorCode() {
    static const struct Code {
        CmpHuffCode codes[256];
        Code() {
            for (uint32_t d = 0; d < 256; ++d) codes[d] = {Descriptors().length[d], 0};
            CmpHuffAssignCodes(codes, 256);
        }
    } code;
    return code.codes;
}

const CmpHuffTable& CmpHuffDescriptorTable() {
    static const struct Table {
        CmpHuffTable table;
        Table() { ED_ASSERT(table.Build(Descriptors().length, 256)); }
    } table;
    return table.table;
}
