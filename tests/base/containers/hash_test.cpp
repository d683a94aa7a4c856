/*
 * Exercises the byte hash built on a 256-word table, then the intrusive chained hash table that
 * stores nodes under hashes supplied by the caller. The hash is checked against fixed values and
 * against its own rule, so a change in byte order or in a table word shows up at once. The table
 * tests link nodes through a member inside each node, so a node must stay alive while it is
 * linked, or unlink itself when it dies. Bucket chains serve lookups, while a second list through
 * the same nodes keeps insertion order for iteration. The last test runs both against a simple
 * model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "base/containers/hash.h"
#include "base/containers/hash_internal.h"
#include "support/fatal.h"

namespace {

TEST(TableHash, WordsAreTheGivenOnesAndDistinct) {
    const uint32_t head[] = {0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30, 0xC87EE224};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(kHashWords[i], head[i]);
    EXPECT_EQ(kHashWords[255], 0xFE23282Bu);
    // A set drops repeats, so a size of 256 means no two words are equal.
    EXPECT_EQ(std::set<uint32_t>(kHashWords, kHashWords + 256).size(), 256u);
}

TEST(TableHash, SeedAndPerByteRule) {
    const uint32_t seed = 844963502;
    EXPECT_EQ(seed, 0x325D1EAEu);
    EXPECT_EQ(HashInit(nullptr, 0), seed);
    // One byte: h + (T[b] xor T[h >> 24] xor (h >> 6)).
    const uint8_t zero = 0, five = 5;
    // The seed's top byte is 0x32, so the state picks word 0x32 for the first byte, whatever that
    // byte is. The data byte only selects the other word: 0 gives T[0], which is 0x2EB3C21D.
    EXPECT_EQ(HashInit(&zero, 1), seed + (0x2EB3C21Du ^ kHashWords[0x32] ^ (seed >> 6)));
    EXPECT_EQ(HashInit(&five, 1), seed + (kHashWords[5] ^ kHashWords[0x32] ^ (seed >> 6)));
}

// Values from the independent implementation in tools/hashwords.
struct KeyCase {
    uint32_t key, hash;
};

class HashUInt32Test : public ::testing::TestWithParam<KeyCase> {};

TEST_P(HashUInt32Test, HashesTheFourBytesAsStored) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(HashUInt32(&c.key), c.hash);
    // The shifts build the bytes from least to most significant on any machine, while HashUInt32
    // reads them as they lie in memory. Both give the same hash only where integers are stored
    // least significant byte first.
    const uint8_t bytes[4] = {static_cast<uint8_t>(c.key), static_cast<uint8_t>(c.key >> 8),
                              static_cast<uint8_t>(c.key >> 16), static_cast<uint8_t>(c.key >> 24)};
    EXPECT_EQ(HashInit(bytes, 4), c.hash);  // least significant byte first
}

INSTANTIATE_TEST_SUITE_P(Table, HashUInt32Test, ::testing::Values(
    KeyCase{0x00000000, 0x44075E6F}, KeyCase{0x00000001, 0x763CD45D},
    KeyCase{0x04030201, 0x43452EE2}, KeyCase{0xFFFFFFFF, 0xAF330561},
    KeyCase{0x325D1EAE, 0xC7D1C59B}));

TEST(TableHash, BytesAndPointers) {
    EXPECT_EQ(HashInit("abc", 3), 0x938ACCE3u);
    int x = 0;
    const void* p = &x;
    // The bytes of the pointer itself are hashed, not the int it points to. The result changes
    // with the address and the pointer width, so no fixed value can be expected here.
    EXPECT_EQ(HashPointer(p), HashInit(&p, sizeof p));
}

// The node type for the table tests. The table reaches a node through link, and operator== lets
// Find and FindNext compare a node with a bare uint32_t key.
struct Item {
    uint32_t id = 0;
    THashLink<Item> link;
    bool operator==(uint32_t key) const { return id == key; }
};

using ItemHash = THash<Item>;

struct SetupCase {
    uint32_t initial, buckets;
};

class HashSetupTest : public ::testing::TestWithParam<SetupCase> {};

// The requested size is rounded up, so 9 becomes 16 and 100 becomes 128. The case of 2048 shows
// that the default maximum of 1024 does not cut down the initial size.
TEST_P(HashSetupTest, RoundsToAPowerOfTwoOfAtLeastEight) {
    ItemHash table;
    table.HashSetup(&Item::link, GetParam().initial);
    EXPECT_EQ(table.TableSize(), GetParam().buckets);
    EXPECT_EQ(table.MaxTableSize(), 1024u);
}

INSTANTIATE_TEST_SUITE_P(Table, HashSetupTest, ::testing::Values(
    SetupCase{0, 8}, SetupCase{1, 8}, SetupCase{5, 8}, SetupCase{8, 8}, SetupCase{9, 16},
    SetupCase{16, 16}, SetupCase{100, 128}, SetupCase{2048, 2048}));

TEST(Hash, SetupAndSizeChecksAreFatal) {
    ItemHash table;
    Item a;
    EXPECT_FATAL(table.Add(&a, 1), "Hash table not set up");
    // A lookup before setup simply finds nothing, whereas adding is fatal.
    EXPECT_EQ(table.Find(1u, 1), nullptr);
    table.HashSetup(&Item::link, 8);
    EXPECT_FATAL(table.SetTableSize(6), "Hash table size must be a power of two");
    // 1 is a power of two and is still refused with the same message, so two is the least size
    // that could pass.
    EXPECT_FATAL(table.SetTableSize(1), "Hash table size must be a power of two");
    EXPECT_FATAL(table.SetTableSize(0), "Hash table size must be a power of two");
    EXPECT_FATAL(table.HashSetup(&Item::link, 8), "");  // only once
    // The refused calls above must leave the bucket count as it was.
    EXPECT_EQ(table.TableSize(), 8u);
}

using HashDeathTest = ::testing::Test;

// Here the check runs in a child process, which shows that the error really ends the program with
// code 1. The threadsafe style starts the test binary afresh for the child.
TEST_F(HashDeathTest, NonPowerOfTwoSizeEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT({ ItemHash t; t.HashSetup(&Item::link, 8); t.SetTableSize(6); },
                ::testing::ExitedWithCode(1), "Hash table size must be a power of two");
}

// Growth when a node joins a chain: hashes are chosen to land in bucket 3 of 8.
struct GrowCase {
    uint32_t max;
    uint32_t chain;  // nodes already in the bucket
    uint32_t want;   // bucket count after adding one more
};

class HashGrowTest : public ::testing::TestWithParam<GrowCase> {};

TEST_P(HashGrowTest, DoublesWhenTheChainHoldsFour) {
    const GrowCase& c = GetParam();
    ItemHash table;
    table.HashSetup(&Item::link, 8);
    table.SetMaxTableSize(c.max);
    // Sized up front so that the addresses given to the table stay valid. The vector is declared
    // after the table, so the nodes die first and unlink from a table that still exists.
    std::vector<Item> items(c.chain + 1);
    for (uint32_t i = 0; i <= c.chain; ++i) {
        // Ids 3, 11, 19, 27 and 35 all have 3 in their low three bits, and the id doubles as the
        // hash. After doubling to 16 buckets they split: 3, 19 and 35 stay in bucket 3, while 11
        // and 27 go to bucket 11.
        items[i].id = 3 + 8 * i;
        table.Add(&items[i], items[i].id);
    }
    EXPECT_EQ(table.TableSize(), c.want);
    for (Item& item : items) EXPECT_EQ(table.Find(item.id, item.id), &item);
}

INSTANTIATE_TEST_SUITE_P(Table, HashGrowTest, ::testing::Values(
    GrowCase{1024, 3, 8},    // a fourth node: no growth
    GrowCase{1024, 4, 16},   // a fifth node: the table doubles first
    GrowCase{16, 4, 16},     // doubling up to the maximum
    GrowCase{8, 4, 8},       // maximum reached: the chain grows
    GrowCase{8, 9, 8},
    GrowCase{15, 4, 8},      // twice the count would pass the maximum
    GrowCase{1024, 8, 32})); // 3, 19, 35, 51 and 67 share bucket 3 of 16

TEST(Hash, FindReturnsTheFirstOfEqualKeys) {
    ItemHash table;
    table.HashSetup(&Item::link, 8);
    Item a, b, c;
    a.id = b.id = 7;
    c.id = 15;  // same bucket, different hash
    table.Add(&a, 7);
    table.Add(&c, 15);
    table.Add(&b, 7);
    EXPECT_EQ(table.Find(7u, 7), &a);
    // FindNext must pass over c, which was added between a and b and shares their bucket.
    EXPECT_EQ(table.FindNext(&a, 7u), &b);
    EXPECT_EQ(table.FindNext(&b, 7u), nullptr);
    EXPECT_EQ(table.Find(15u, 15), &c);
    EXPECT_EQ(table.Find(15u, 7), nullptr);  // the stored hash is compared first
    EXPECT_EQ(table.Find(8u, 8), nullptr);
}

// The six items spread over buckets by their real hashes, yet the walk follows the order of
// adding. Touching 1 gives 0 2 3 4 5 1, and removing 3 leaves 0 2 4 5 1.
TEST(Hash, IterationIsInsertionOrderAndTouchMovesToTheEnd) {
    ItemHash table;
    table.HashSetup(&Item::link, 8);
    Item items[6];
    for (uint32_t i = 0; i < 6; ++i) {
        items[i].id = i;
        table.Add(&items[i], HashUInt32(&items[i].id));
    }
    table.Touch(&items[1]);
    table.Remove(&items[3]);
    std::vector<uint32_t> order;
    for (Item& item : table) order.push_back(item.id);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 2, 4, 5, 1}));
    EXPECT_EQ(table.Last(), &items[1]);
    EXPECT_FATAL(table.Touch(&items[3]), "Touch of a node not in the table");
}

TEST(Hash, NodesAndTablesUnlinkWhenDestroyed) {
    // Declared outside the block so that it outlives the table, which then has to unlink it on
    // destruction. The node named gone covers the opposite order.
    Item kept;
    kept.id = 1;
    {
        ItemHash table;
        table.HashSetup(&Item::link, 8);
        auto gone = std::make_unique<Item>();
        gone->id = 2;
        table.Add(&kept, 1);
        table.Add(gone.get(), 2);
        gone.reset();
        EXPECT_EQ(table.Find(2u, 2), nullptr);
        EXPECT_EQ(table.First(), &kept);
        EXPECT_EQ(table.Next(&kept), nullptr);
    }
    EXPECT_FALSE(kept.link.all.IsLinked());
    EXPECT_FALSE(kept.link.bucket.IsLinked());
}

// Random adds, removes and touches against a plain model.
TEST(Hash, AgreesWithAModelUnderRandomOperations) {
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(20240611);
    ItemHash table;
    table.HashSetup(&Item::link, 0);
    table.SetMaxTableSize(64);
    std::vector<std::unique_ptr<Item>> pool(300);
    std::deque<Item*> order;
    for (int step = 0; step < 20000; ++step) {
        const uint32_t slot = rng() % pool.size();
        const uint32_t op = rng() % 4;
        auto& item = pool[slot];
        if (item && op == 0) {
            order.erase(std::find(order.begin(), order.end(), item.get()));
            // Removal has to come before the reset, since the table and the model both need the
            // address of a live node.
            table.Remove(item.get());
            item.reset();
        } else if (item && op == 1) {
            order.erase(std::find(order.begin(), order.end(), item.get()));
            order.push_back(item.get());
            table.Touch(item.get());
        } else if (!item) {
            item = std::make_unique<Item>();
            item->id = slot;
            order.push_back(item.get());
            table.Add(item.get(), HashUInt32(&item->id) & 0xFF);  // force collisions
        } else {
            ASSERT_EQ(table.Find(slot, HashUInt32(&slot) & 0xFF), item.get());
        }
    }
    std::vector<Item*> walked;
    for (Item& i : table) walked.push_back(&i);
    EXPECT_EQ(walked, std::vector<Item*>(order.begin(), order.end()));
    EXPECT_EQ(table.TableSize(), 64u);
    // Covers present and absent ids alike, since an empty slot holds null, which is also what a
    // failed Find returns.
    for (uint32_t slot = 0; slot < pool.size(); ++slot) {
        EXPECT_EQ(table.Find(slot, HashUInt32(&slot) & 0xFF), pool[slot].get());
    }
}

}  // namespace
