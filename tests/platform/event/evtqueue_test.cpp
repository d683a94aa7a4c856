// Event queues: record layout, chunk sizes, snapshot drains and posting from threads.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/event/evtqueue.h"
#include "platform/event/evttypes.h"
#include "support/fatal.h"

namespace {

// Reads one snapshot to its end and copies the payload bytes out, because a record view only
// points at them. A record of size 0 still adds an empty entry, so payloads[i] belongs to record i
// if the caller passes an empty list.
std::vector<EvtRecordView> DrainAll(EvtQueue* queue, std::vector<std::vector<uint8_t>>* payloads) {
    std::vector<EvtRecordView> records;
    EvtQueueReader reader(queue);
    EvtRecordView record;
    while (reader.Next(&record)) {
        records.push_back(record);
        const auto* p = static_cast<const uint8_t*>(record.payload);
        payloads->emplace_back(p, p + record.size);
    }
    return records;
}

TEST(EvtQueue, PostsOfZeroAndTenThousandBytes) {
    // The capacity must hold 4 bytes of record head, 12 of post head and the data. 8192 - 16 fills
    // 8192 exactly; one byte more makes 8193 and gets the next multiple of 1024, 9216. 10000 makes
    // 10016, so 10240. 65535 - 12 gives the largest payload a 16-bit size can hold, 65539 bytes
    // with the record head, so 66560.
    struct Case {
        uint32_t dataSize;
        uint32_t chunkCapacity;
    } cases[] = {{0, 8192}, {10000, 10240}, {8192 - 16, 8192}, {8192 - 15, 9216}, {65535 - 12, 66560}};
    for (const Case& c : cases) {
        EvtQueue queue;
        queue.SetLive(true);
        std::vector<uint8_t> data(c.dataSize, 0x5A);
        const EvtPostHead head = {8, 3, c.dataSize};
        const void* part = data.data();
        ASSERT_EQ(queue.AppendGather(EvtTypePost, &head, sizeof head, 1, &part, &c.dataSize, true), 1u);
        EXPECT_EQ(queue.LastChunkCapacityForTest(), c.chunkCapacity) << c.dataSize;
        std::vector<std::vector<uint8_t>> payloads;
        auto records = DrainAll(&queue, &payloads);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, EvtTypePost);
        EXPECT_TRUE(records[0].live);
        ASSERT_EQ(payloads[0].size(), 12u + c.dataSize) << "the payload is the 12-byte head and the data";
        EXPECT_EQ(std::memcmp(payloads[0].data(), &head, 12), 0);
    }
}

TEST(EvtQueue, RecordsAreWordAlignedWithTypeLiveMarkAndSize) {
    EvtQueue queue;
    const uint8_t three[3] = {1, 2, 3};
    queue.Append(EvtTypeKeyDown, 3, three, true);
    queue.Append(EvtTypeWindowMove, 0, nullptr, false);
    std::vector<std::vector<uint8_t>> payloads;
    auto records = DrainAll(&queue, &payloads);
    ASSERT_EQ(records.size(), 2u);
    // Head {0x8014, 3}, three bytes, one pad byte; then {0x001D, 0}.
    const auto* first = static_cast<const uint8_t*>(records[0].payload) - 4;
    // 0x8014 is the live bit 0x8000 with type 0x14, stored low byte first. The pad byte is left
    // out of the comparison, so its value is not fixed here.
    const uint8_t expected[] = {0x14, 0x80, 3, 0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(first, expected, sizeof expected), 0);
    // 4 bytes of head, 3 of payload, 1 of padding and 4 of the second head make 12.
    EXPECT_EQ(static_cast<const uint8_t*>(records[1].payload) - first, 12);
    EXPECT_FALSE(records[1].live);
    EXPECT_EQ(records[1].size, 0u);
}

TEST(EvtQueue, ShutdownClosesTheQueue) {
    EvtQueue queue;
    EXPECT_EQ(queue.Push(EvtTypeShutdown, 0, nullptr), 1u) << "the shut-down event is still appended";
    EXPECT_TRUE(queue.IsClosed());
    const uint32_t word = 0;
    // 0 means the record was refused, so the drain below finds just the shut-down event.
    EXPECT_EQ(queue.Push(EvtTypeBeforeRun, 4, &word), 0u);
    std::vector<std::vector<uint8_t>> payloads;
    EXPECT_EQ(DrainAll(&queue, &payloads).size(), 1u);
}

TEST(EvtQueue, AppendsDuringADrainWaitForTheNext) {
    EvtQueue queue;
    for (uint32_t i = 0; i < 3; ++i) queue.Push(i, 4, &i);
    std::vector<uint32_t> seen;
    {
        // The inner block ends this reader before the second drain starts. Its snapshot held 0, 1
        // and 2, so record 1, put back, and record 2, not yet reached, must both return to the
        // queue ahead of 9.
        EvtQueueReader reader(&queue);
        EvtRecordView record;
        while (reader.Next(&record)) {
            seen.push_back(record.type);
            if (record.type == 1) {
                const uint32_t late = 9;
                queue.Push(9, 4, &late);
                reader.PutBack();  // the reader stops here, handing record 1 back
                break;
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1}));
    std::vector<std::vector<uint8_t>> payloads;
    auto rest = DrainAll(&queue, &payloads);
    std::vector<uint32_t> types;
    for (auto& r : rest) types.push_back(r.type);
    EXPECT_EQ(types, (std::vector<uint32_t>{1, 2, 9})) << "unread records go back ahead of newer ones";
}

TEST(EvtQueue, SteadyPostsReuseTheirChunk) {
    EvtQueue queue;
    const uint32_t word = 7;
    const void* firstChunkPayload = nullptr;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 100; ++i) queue.Push(EvtTypeAppActivate, 4, &word);
        EvtQueueReader reader(&queue);
        EvtRecordView record;
        ASSERT_TRUE(reader.Next(&record));
        if (round == 0) firstChunkPayload = record.payload;
        EXPECT_EQ(record.payload, firstChunkPayload) << "round " << round;
        // Reads the other 99 records, so that the next round starts with an empty queue and its
        // first record can land at the same address.
        while (reader.Next(&record)) {
        }
    }
}

TEST(EvtQueue, PostsFromManyThreadsKeepEachThreadsOrder) {
    EvtQueue queue;
    constexpr uint32_t kThreads = 4, kPosts = 2000;
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&queue, t] {
            for (uint32_t i = 0; i < kPosts; ++i) {
                const uint32_t value[2] = {t, i};
                ASSERT_EQ(queue.Push(EvtTypePost, sizeof value, value), 1u);
            }
        });
    }
    // next[t] is the index expected from thread t. Threads may interleave freely, but a lost,
    // doubled or reordered record breaks the count of its thread.
    std::vector<uint32_t> next(kThreads, 0);
    uint32_t total = 0;
    while (total < kThreads * kPosts) {
        // Posting goes on while this loop drains. A reader sees only its snapshot, so each pass
        // makes a new one until all 8000 records have come; a pass may find none.
        EvtQueueReader reader(&queue);
        EvtRecordView record;
        while (reader.Next(&record)) {
            uint32_t value[2];
            std::memcpy(value, record.payload, sizeof value);
            ASSERT_EQ(value[1], next[value[0]]++);
            ++total;
        }
    }
    for (std::thread& t : threads) t.join();
}

TEST(EvtQueue, MisuseIsFatal) {
    EvtQueue queue;
    EXPECT_FATAL(queue.Push(1, 4, nullptr), "Event data missing");
    EXPECT_FATAL(queue.Push(0x8001, 0, nullptr), "Event type with the live bit");
    // One byte more than a 16-bit size can hold. The buffer is real, so only the size is wrong.
    std::vector<uint8_t> big(65536);
    EXPECT_FATAL(queue.Push(30, 65536, big.data()), "Event payload too large");
}

}  // namespace
