// Huffman codes of the compressed stream: building canonical codes from a block's
// frequencies, storing them as run-length coded lengths under a fixed descriptor
// code, and the decoding table. Internal to the compressor; tables belong to one
// call, the descriptor tables are built once and only read.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/compress/cmpio.h"

constexpr uint32_t kCmpHuffMaxLength = 31;
constexpr uint32_t kCmpHuffMaxAlphabet = 65535;  // the stored count is 16 bits
constexpr uint32_t kCmpHuffMaxBuild = 512;       // largest alphabet the encoder builds

struct CmpHuffCode {
    uint32_t length;  // 0..31; 0 for an unused symbol and for the one symbol of a single-symbol code
    uint32_t code;    // below 2^length
};

// Builds the code of the first `alphabet` frequencies into codes[0..alphabet) and,
// with a writer, stores its table.
void CmpHuffBuild(CmpHuffCode* codes, const uint32_t* freqs, uint32_t alphabet, CmpIoWriter* writer);

// The used symbols (nonzero frequency), most frequent first, ties by symbol number.
uint32_t CmpHuffSortSymbols(const uint32_t* freqs, uint32_t alphabet, uint16_t* sorted);

// Codes per length for weights in decreasing order, limited to 31 bits. counts has
// kCmpHuffMaxLength + 1 entries; one weight gives a single code of length 0.
void CmpHuffLengthCounts(const uint64_t* weights, uint32_t used, uint32_t* counts);

// Gives codes[s].code from codes[s].length by the canonical rule: the shortest codes
// are the numerically largest, and within a length lower symbols get larger codes.
void CmpHuffAssignCodes(CmpHuffCode* codes, uint32_t alphabet);

// Stores the count and the lengths from the highest symbol down as descriptors.
void CmpHuffWriteLengths(CmpIoWriter& writer, const CmpHuffCode* codes, uint32_t alphabet);

struct CmpHuffEntry {
    int16_t length;   // bits to consume; -1 (with symbol 0xFFFF) marks the prefix of a longer code
    uint16_t symbol;  // symbols are below the 16-bit stored count
};
static_assert(sizeof(CmpHuffEntry) == 4);

// Extra bits that follow the codes of some symbols. A table read with them gives
// those symbols' first-level entries the code and the extra bits together in the
// length's low byte and the extra bits alone in its next byte, so that a decoder
// takes both in one step; such a table is read through Word(), and Decode()
// only for the prefixes of longer codes, whose extra bits it leaves unread.
struct CmpHuffExtra {
    uint32_t first;       // the symbols first .. first + count - 1
    uint32_t count;
    const uint8_t* bits;  // their extra bits, 0 to 31
};

struct CmpHuffRow {
    uint32_t limit;   // smallest code of the length, at the top of 32 bits
    uint32_t last;    // symbol-array index of the length's last symbol
    uint32_t length;
    uint32_t first;   // symbol-array index of the length's first symbol
};

// Decoding table: a first level as wide as the longest code up to 11 bits, then one
// row per length above 8. A malformed stored table reads as the empty table, which
// decodes symbol 0 from zero bits; the decoders' range checks deal with what that
// produces. Codes left out of an incomplete table decode as an 8-bit first level
// would decode them.
class CmpHuffTable {
public:
    CmpHuffTable() { Clear(); }
    // For a table that a stored one is read into before any use: reading sets every
    // entry, so clearing first would only cost the time.
    struct Unread {};
    explicit CmpHuffTable(Unread) {}
    ~CmpHuffTable();
    CmpHuffTable(const CmpHuffTable&) = delete;
    CmpHuffTable& operator=(const CmpHuffTable&) = delete;

    void Clear();

    // Builds the table from code lengths; false (and empty) for an over-full code.
    bool Build(const uint8_t* lengths, uint32_t alphabet);

    // The first-level entry of the code at the top of the window as one word, the
    // symbol above the length; shift is WindowShift(). Symbols below `s` with a
    // first-level code read below s << 16, as the prefixes of longer codes never do.
    uint32_t Word(uint64_t window, uint32_t shift) const {
        uint32_t word;
        memcpy(&word, &primary_[window >> shift], 4);
        return word;
    }
    uint32_t WindowShift() const { return 64 - bits_; }

    // Decodes one symbol, or gives -1 for a long code that no row covers.
    int32_t Decode(CmpIoReader& reader) const {
        const uint32_t w = reader.Peek32();
        CmpHuffEntry e = primary_[w >> shift_];
        if (e.length < 0) [[unlikely]] {
            e = DecodeLong(w);
            if (e.length < 0) return -1;
        }
        reader.Skip(static_cast<uint32_t>(e.length));
        return e.symbol;
    }

    const CmpHuffEntry& Primary(uint32_t index) const { return primary_[index]; }
    uint32_t RowCount() const { return rowCount_; }
    const CmpHuffRow& Row(uint32_t index) const { return rows_[index]; }

private:
    friend bool CmpHuffReadTable(CmpHuffTable& table, CmpIoReader& reader, const CmpHuffExtra& extra);
    static constexpr uint32_t kInline = 512;
    static constexpr uint32_t kPrimaryBits = 11;  // widest first level

    // The table from the used symbols in ascending order, their lengths and the
    // count of codes per length; false (and empty) for an over-full code.
    bool Layout(const uint8_t* lengths, const uint16_t* used, uint32_t usedCount, const uint32_t* count,
                const CmpHuffExtra& extra = {});
    // Never touches the reader, so that a decoder's reader can stay in registers.
    CmpHuffEntry DecodeLong(uint32_t w) const;
    uint16_t* SymbolSpace(uint32_t count);
    void Fill(uint32_t first, uint32_t end, CmpHuffEntry entry);
    void SetBits(uint32_t bits);

    // Small blocks have short codes: a narrower first level takes less filling.
    uint32_t bits_ = kPrimaryBits;
    uint32_t shift_ = 32 - kPrimaryBits;
    CmpHuffEntry primary_[1u << kPrimaryBits];
    CmpHuffRow rows_[kCmpHuffMaxLength - 8];
    uint32_t rowCount_ = 0;
    uint16_t* symbols_ = inlineSymbols_;
    uint16_t* heapSymbols_ = nullptr;
    uint32_t heapCapacity_ = 0;
    uint16_t inlineSymbols_[kInline];
};

// Reads a stored table; false (leaving the table empty) when it is malformed.
bool CmpHuffReadTable(CmpHuffTable& table, CmpIoReader& reader, const CmpHuffExtra& extra = {});

// The fixed code of the descriptor bytes: the encoding and the decoding side.
const CmpHuffCode* CmpHuffDescriptorCode();
const CmpHuffTable& CmpHuffDescriptorTable();
