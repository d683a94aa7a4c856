#include <gtest/gtest.h>

#include <vector>

#include "map/terrain/trnbox.h"
#include "map/terrain/trnlod.h"
#include "support/fatal.h"

namespace {

struct TrnBoxPool {
    TrnChunkTable table;
    TrnBoxPool() { TrnChunkTableInit(&table, 1, 1); }
    ~TrnBoxPool() { TrnChunkTableFree(&table); }
};

std::vector<uint32_t> Leaves(const TrnChunkBox& box) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < box.entryCount; ++i) v.push_back(TrnChunkBoxLeaf(&box, i));
    return v;
}

uint32_t ChainLength(const TrnChunkTable& t, uint16_t head, std::vector<uint16_t>* blocks = nullptr) {
    uint32_t n = 0;
    for (; head; head = t.chain[head].next, ++n)
        if (blocks) blocks->push_back(head);
    return n;
}

}  // namespace

TEST(TrnChunkBox, NewBoxSplitsAndLeafOrder) {
    TrnBoxPool p;
    TrnChunkBox box;
    TrnChunkBoxInit(&box, &p.table);
    EXPECT_EQ(box.leafCount, 1u);
    EXPECT_EQ(box.chainHead, 0u);
    EXPECT_EQ(box.splitMask[0], 0xFF);
    EXPECT_EQ(box.signature, 0u);
    EXPECT_EQ(TrnChunkBoxNearest(&box, 1364), 0u);  // ancestors never split
    TrnChunkBoxBuildLeaves(&box);
    EXPECT_EQ(Leaves(box), std::vector<uint32_t>{0});
    EXPECT_EQ(box.chainHead, 0u);

    TrnChunkBoxSplit(&box, 0);
    TrnChunkBoxSplit(&box, 1);
    EXPECT_EQ(box.leafCount, 7u);
    // Signature: (0 ^ 4) | 0, then (1 ^ 7) | 0x10000.
    EXPECT_EQ(box.signature, 4u + (6u | 0x10000u));
    TrnChunkBoxBuildLeaves(&box);
    // The shared leaf order visits children top-left, top-right, bottom-left, bottom-right.
    EXPECT_EQ(Leaves(box), (std::vector<uint32_t>{5, 6, 7, 8, 2, 3, 4}));
    EXPECT_EQ(ChainLength(p.table, box.chainHead), 1u);
    EXPECT_EQ(TrnChunkBoxNearest(&box, 5), 5u);
    EXPECT_EQ(TrnChunkBoxNearest(&box, 4 * 5 + 1), 5u);
    EXPECT_EQ(TrnChunkBoxNearest(&box, 38), 2u);  // node 38 lies under 9, under 2
    EXPECT_EQ(TrnChunkBoxNearest(&box, 1364), 4u);                  // under 340, 84, 20, 4
    EXPECT_EQ(TrnChunkBoxNearest(&box, 0), 0u);
    EXPECT_FATAL(TrnChunkBoxSplit(&box, 9), "");    // node 9 does not exist
    EXPECT_FATAL(TrnChunkBoxSplit(&box, 341), "");  // single cells cannot split
    TrnChunkBoxDestroy(&box);
}

TEST(TrnChunkBox, FullRefinementFillsSixtyFourChainBlocks) {
    TrnBoxPool p;
    TrnChunkBox box;
    TrnChunkBoxInit(&box, &p.table);
    TrnChunkBoxReset(&box);
    EXPECT_EQ(box.leafCount, 1024u);
    EXPECT_EQ(box.signature, 0xFFFFFFFFu);
    TrnChunkBoxBuildLeaves(&box);
    ASSERT_EQ(box.entryCount, 1024u);
    EXPECT_EQ(box.entriesFilled, 1024u);
    std::vector<uint16_t> blocks;
    EXPECT_EQ(ChainLength(p.table, box.chainHead, &blocks), 64u);
    const std::vector<uint32_t> leaves = Leaves(box);
    // Every single cell once, and in the leaf order each cell of a 2 x 2 group follows its sibling.
    std::vector<int> seen(TrnNodeCount, 0);
    for (uint32_t n : leaves) ++seen[n];
    for (uint32_t n = 341; n < TrnNodeCount; ++n) EXPECT_EQ(seen[n], 1) << n;
    EXPECT_EQ(leaves[0], 341u);
    EXPECT_EQ(leaves[3], 344u);
    EXPECT_EQ(leaves[1023], 1364u);
    // The last block holds the last 12 entries.
    const TrnChainBlock& last = p.table.chain[blocks.back()];
    EXPECT_EQ(last.next, 0u);
    EXPECT_EQ(last.entries[11], 1364u);
    EXPECT_EQ(leaves[1012], last.entries[0]);
    TrnChunkBoxDestroy(&box);
}

TEST(TrnChunkBox, ChainsAreReusedAndListsMoveBetweenBoxes) {
    TrnBoxPool p;
    TrnChunkBox a, b;
    TrnChunkBoxInit(&a, &p.table);
    TrnChunkBoxInit(&b, &p.table);
    TrnChunkBoxReset(&a);
    TrnChunkBoxBuildLeaves(&a);
    const uint32_t poolSize = p.table.chain.Count();
    EXPECT_EQ(poolSize, 65u);
    const std::vector<uint32_t> leaves = Leaves(a);

    // The copy takes the list and the bits; the source keeps its bits only.
    TrnChunkBoxCopy(&b, &a);
    EXPECT_EQ(Leaves(b), leaves);
    EXPECT_EQ(a.entryCount, 0u);
    EXPECT_EQ(a.chainHead, 0u);
    EXPECT_EQ(b.signature, 0xFFFFFFFFu);
    EXPECT_EQ(b.leafCount, 1024u);
    EXPECT_TRUE(TrnChunkBoxIsSplit(&b, 340));
    EXPECT_EQ(b.splitMask, b.bitsStore);

    // A rebuild returns the old chain first, so the pool does not grow.
    TrnChunkBoxBuildLeaves(&b);
    EXPECT_EQ(p.table.chain.Count(), poolSize);
    TrnChunkBoxInit(&a, &p.table);
    TrnChunkBoxTakeChain(&a, &b);
    EXPECT_EQ(Leaves(a), leaves);
    EXPECT_EQ(a.leafCount, 1u);  // bits and counts stay
    EXPECT_FALSE(TrnChunkBoxIsSplit(&a, 0));
    TrnChunkBoxDestroy(&a);
    EXPECT_EQ(ChainLength(p.table, p.table.chainFree), 64u);

    // Released blocks come back from the free list, linked in reverse order of taking.
    const uint16_t head = TrnChainAlloc(&p.table, 33);
    EXPECT_EQ(ChainLength(p.table, head), 3u);
    EXPECT_EQ(p.table.chain.Count(), poolSize);
    EXPECT_EQ(TrnChainAlloc(&p.table, 0), 0u);
    TrnChainRelease(&p.table, head);
    EXPECT_FATAL(TrnChunkBoxCopy(&b, &b), "");
    TrnChunkBoxDestroy(&b);
}
