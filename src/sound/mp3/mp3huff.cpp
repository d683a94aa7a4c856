// Huffman decoding of the spectrum: trees built from the code lists, an 8-bit
// first-level index, big values in up to three regions, then count-1 quadruples.
#include <cstring>

#include "base/core/mem.h"
#include "sound/mp3/mp3_internal.h"

namespace {

// Inserts one code into the tree; returns false on a code list that is not prefix-free.
bool InsertCode(Mp3HuffNode* tree, uint32_t* used, const Mp3HuffCode& code) {
    uint32_t node = 0;
    for (int bit = code.length - 1; bit >= 0; --bit) {
        uint32_t b = (code.code >> bit) & 1;
        if (tree[node].x >= 0) return false;
        if (tree[node].child[b] == 0) {
            if (*used >= 512) return false;
            uint32_t fresh = (*used)++;
            tree[fresh] = {{0, 0}, -1, -1};
            tree[node].child[b] = int16_t(fresh);
        }
        node = uint32_t(tree[node].child[b]);
    }
    tree[node].x = int8_t(code.value & 15);
    tree[node].y = int8_t(code.value >> 4);
    return true;
}

void BuildTable(Mp3HuffTable* table, const Mp3HuffList& list) {
    table->linbits = list.linbits;
    table->tree = nullptr;
    std::memset(table->index, 0, sizeof(table->index));
    if (!list.codes) return;
    table->tree = static_cast<Mp3HuffNode*>(MEM_ALLOC(512 * sizeof(Mp3HuffNode), 0));
    table->tree[0] = {{0, 0}, -1, -1};
    uint32_t used = 1;
    for (uint32_t i = 0; i < list.count; ++i)
        ED_ASSERT_MSG(InsertCode(table->tree, &used, list.codes[i]), "Huffman code list");
    for (uint32_t lead = 0; lead < 256; ++lead) {
        uint32_t node = 0, length = 0;
        while (table->tree[node].x < 0 && length < 8) {
            node = uint32_t(table->tree[node].child[(lead >> (7 - length)) & 1]);
            ++length;
        }
        Mp3HuffEntry& entry = table->index[lead];
        if (table->tree[node].x >= 0) {
            entry.length = uint8_t(length);
            entry.value = uint8_t(table->tree[node].x | (table->tree[node].y << 4));
        } else {
            entry.length = 9;
            entry.node = uint16_t(node);
        }
    }
}

// One code of the table: its value byte (x low, y high).
inline uint32_t DecodeCode(const Mp3HuffTable& table, Mp3Bits* bits) {
    const Mp3HuffEntry& entry = table.index[bits->Peek(8)];
    if (entry.length <= 8) {
        bits->pos += entry.length;
        return entry.value;
    }
    bits->pos += 8;
    uint32_t node = entry.node;
    // Every tree is complete, so the walk ends at a leaf within 19 levels.
    while (table.tree[node].x < 0) node = uint32_t(table.tree[node].child[bits->Get(1)]);
    return uint32_t(table.tree[node].x) | (uint32_t(table.tree[node].y) << 4);
}

inline float SignedPow(const float* pow43, uint32_t v, Mp3Bits* bits) {
    if (!v) return 0.0f;
    return bits->Get(1) ? -pow43[v] : pow43[v];
}

}  // namespace

void Mp3BuildHuffman(Mp3Shared* shared) {
    for (uint32_t t = 0; t < 34; ++t) BuildTable(&shared->huff[t], kMp3HuffLists[t]);
}

void Mp3FreeHuffman(Mp3Shared* shared) {
    for (auto& table : shared->huff) {
        if (table.tree) MemFree(table.tree);
        table.tree = nullptr;
    }
}

void Mp3ReadSpectrum(Mp3State* s, Mp3Bits* bits, uint32_t gr, uint32_t ch, uint32_t end) {
    const Mp3Shared& shared = Mp3Tables();
    const Mp3GranuleInfo& g = s->side.gr[gr][ch];
    const Mp3BandTable& bands = Mp3Bands(s);
    float* xr = s->xr[ch];
    const float* pow43 = shared.pow43;

    uint32_t bigEnd = g.bigValues * 2;
    if (bigEnd > 576) bigEnd = 576;
    uint32_t region1, region2;
    if (g.windowSwitch) {
        // A mixed block's first region is its long part, two subbands (36 lines) at
        // every rate; a short block's is three short bands of its three windows (36
        // lines at every standard rate, 72 at 8 kHz); other switched blocks take eight
        // long bands.
        if (g.blockType == 2) region1 = g.mixed ? 36u : bands.shortBounds[3] * 3u;
        else region1 = bands.longBounds[8];
        region2 = 576;
    } else {
        uint32_t r1 = g.region0 + 1, r2 = g.region0 + g.region1 + 2;
        region1 = bands.longBounds[r1 > 22 ? 22 : r1];
        region2 = bands.longBounds[r2 > 22 ? 22 : r2];
    }
    uint32_t line = 0, last = 0;
    for (uint32_t region = 0; region < 3 && line < bigEnd; ++region) {
        uint32_t regionEnd = region == 0 ? region1 : region == 1 ? region2 : 576;
        if (regionEnd > bigEnd) regionEnd = bigEnd;
        const Mp3HuffTable& table = shared.huff[g.table[region]];
        if (!table.tree) {
            for (; line < regionEnd; ++line) xr[line] = 0.0f;
            continue;
        }
        uint32_t linbits = table.linbits;
        for (; line < regionEnd; line += 2) {
            uint32_t value = DecodeCode(table, bits);
            uint32_t x = value & 15, y = value >> 4;
            if (linbits && x == 15) x += bits->Get(linbits);
            xr[line] = SignedPow(pow43, x, bits);
            if (linbits && y == 15) y += bits->Get(linbits);
            xr[line + 1] = SignedPow(pow43, y, bits);
            if (x | y) last = line + 2;
        }
    }
    // Count-1 quadruples up to the end of the granule's bits; one that runs past
    // the end is dropped, as the standard's decoders do.
    const Mp3HuffTable& quad = shared.huff[32 + g.count1Table];
    while (line + 4 <= 576 && bits->pos < end) {
        uint32_t value = DecodeCode(quad, bits);
        float v[4];
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t mag = (value >> (3 - k)) & 1;
            v[k] = SignedPow(pow43, mag, bits);
        }
        if (bits->pos > end) break;
        for (uint32_t k = 0; k < 4; ++k) xr[line + k] = v[k];
        if (value) last = line + 4;
        line += 4;
    }
    for (; line < 576; ++line) xr[line] = 0.0f;
    s->nonzero[ch] = last;
}
