/*
 * Exercises reference-counted objects reached through keyed handle records: key checks,
 * duplication, hooks, and how records are recycled and their blocks freed. Handles created on one
 * object share it, each holding one reference, so the object dies with its last handle and a
 * destruction counter shows when. The record table is shared by the whole process, so a fixture
 * test must close every handle it opens or the next SetUp stops on the live count.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/time/handle.h"
#include "base/time/handle_internal.h"
#include "support/fatal.h"

namespace {

constexpr uint32_t kFile = HandleKey("file");
constexpr uint32_t kCryp = HandleKey("cryp");

// Characters pack with the first in the highest byte: 'f' 0x66, 'i' 0x69, 'l' 0x6C, 'e' 0x65. A
// three-letter key leaves the top byte zero, and a trailing space counts as a character, 0x20.
static_assert(kFile == 0x66696C65);
static_assert(HandleKey("cmd") == 0x00636D64);
static_assert(HandleKey("mdl ") == 0x6D646C20);

// The counter belongs to the test and is written from the destructor, so it must outlive the
// object.
struct Counted : RefObject {
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }
    int* destroyed_;
};

std::vector<std::pair<HandleRec*, HandleRec*>> g_hookCalls;  // (closed, null) or (old, new)
// By the time the hook runs, the record has lost its object and carries the closed key, so a hook
// cannot reach the object through it.
void OnClose(HandleRec* rec) {
    EXPECT_EQ(rec->object, nullptr);
    EXPECT_EQ(rec->accessKey, HandleKeyClosed);
    g_hookCalls.emplace_back(rec, nullptr);
}
void OnDuplicate(HandleRec* oldRec, HandleRec* newRec) { g_hookCalls.emplace_back(oldRec, newRec); }

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_hookCalls.clear();
        uint32_t blocks, live;
        HandleTableCounts(&blocks, &live);
        ASSERT_EQ(live, 0u) << "an earlier test left handles open";
        ASSERT_EQ(blocks, 0u);
    }
    int destroyed_ = 0;
};

TEST_F(HandleTest, KeysAreChecked) {
    EXPECT_EQ(HandleGet(nullptr, kFile), nullptr);
    auto* object = new Counted(&destroyed_);
    Handle file = HandleCreate(object, "HFile", kFile, nullptr, nullptr);
    // The wildcard works only on the record's side: this handle answers to any key, while asking
    // for HandleKeyAny on a keyed record is fatal.
    Handle any = HandleCreate(object, "HProfile", HandleKeyAny, nullptr, nullptr);
    EXPECT_EQ(HandleGet(file, kFile), object);
    EXPECT_EQ(HandleGetAs<Counted>(any, kCryp), object);
    EXPECT_EQ(file->typeName, std::string("HFile"));

    char expected[80];
    // The message shows only the low 32 bits of the object's address, so the expected text narrows
    // the pointer the same way.
    snprintf(expected, sizeof expected, "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)", kCryp,
             kFile, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
    EXPECT_FATAL(HandleGet(file, kCryp), expected);
    EXPECT_FATAL(HandleGet(file, HandleKeyAny), nullptr);

    HandleClose(file);
    EXPECT_FATAL(HandleGet(file, kFile), "");  // stale: the record is closed
    EXPECT_FATAL(HandleClose(file), "");
    HandleClose(any);
    // Two handles, two successful closes, one destruction: the rejected second close of the first
    // handle must not have dropped a reference.
    EXPECT_EQ(destroyed_, 1);
    EXPECT_FATAL(HandleClose(nullptr), "");
    HandleCloseSafe(nullptr);
}

TEST_F(HandleTest, ReferenceCountsAndHooks) {
    auto* object = new Counted(&destroyed_);
    Handle first = HandleCreate(object, "HCryptKey", kCryp, &OnClose, &OnDuplicate);
    EXPECT_EQ(object->RefCount(), 1);
    // A duplicate is a separate record with the same key and type name; it raises the count from 1
    // to 2 and reports the pair (old, new).
    Handle second = HandleDuplicate(first);
    EXPECT_NE(second, first);
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(second->typeName, first->typeName);
    EXPECT_EQ(second->accessKey, kCryp);
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_EQ(g_hookCalls[0], std::make_pair(first, second));

    HandleClose(first);
    EXPECT_EQ(destroyed_, 0);
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(HandleGet(second, kCryp), object);
    HandleCloseSafe(second);
    EXPECT_EQ(destroyed_, 1);
    ASSERT_EQ(g_hookCalls.size(), 3u);
    EXPECT_EQ(g_hookCalls[1], std::make_pair(first, static_cast<HandleRec*>(nullptr)));
    EXPECT_EQ(g_hookCalls[2], std::make_pair(second, static_cast<HandleRec*>(nullptr)));

    EXPECT_FATAL(HandleCreate(nullptr, "HFile", kFile, nullptr, nullptr), "");
    EXPECT_FATAL(HandleDuplicate(nullptr), "");
}

TEST_F(HandleTest, BlocksOf256GrowAndAreFreedWithTheLastHandle) {
    auto* object = new Counted(&destroyed_);
    std::vector<Handle> handles;
    std::set<Handle> distinct;
    // One more than a block holds, so the last create has to add a second block.
    for (int i = 0; i < 257; ++i) {
        handles.push_back(HandleCreate(object, "HFile", kFile, nullptr, nullptr));
        distinct.insert(handles.back());
    }
    EXPECT_EQ(distinct.size(), 257u);
    uint32_t blocks, live;
    HandleTableCounts(&blocks, &live);
    EXPECT_EQ(blocks, 2u);
    EXPECT_EQ(live, 257u);
    EXPECT_EQ(object->RefCount(), 257);
    for (Handle h : handles) HandleClose(h);
    HandleTableCounts(&blocks, &live);
    EXPECT_EQ(blocks, 0u);
    EXPECT_EQ(live, 0u);
    EXPECT_EQ(destroyed_, 1);
}

TEST_F(HandleTest, ClosedRecordIsNotReusedWhileTheOtherListHoldsRecords) {
    auto* object = new Counted(&destroyed_);
    // Stays open throughout, so the live count never reaches zero and the block is not freed
    // between closes.
    Handle keep = HandleCreate(object, "HFile", kFile, nullptr, nullptr);
    Handle closed = HandleCreate(object, "HFile", kFile, nullptr, nullptr);
    HandleClose(closed);
    // 254 records of the first block are still on the draining list.
    for (int i = 0; i < 254; ++i) {
        // With the two handles above, these creates use up all 256 records of the block: 2 + 254.
        Handle h = HandleCreate(object, "HFile", kFile, nullptr, nullptr);
        EXPECT_NE(h, closed);
        HandleClose(h);
    }
    // Once that list runs dry the lists swap and closed records come back, no new block.
    Handle reused = HandleCreate(object, "HFile", kFile, nullptr, nullptr);
    uint32_t blocks, live;
    HandleTableCounts(&blocks, &live);
    EXPECT_EQ(blocks, 1u);
    HandleClose(reused);
    HandleClose(keep);
    EXPECT_EQ(destroyed_, 1);
}

TEST(RefObject, ReleaseBelowZeroIsFatal) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    object->AddRef();
    object->Release();
    EXPECT_EQ(destroyed, 1);
    // A new object starts with a count of zero, so releasing it at once is fatal. The failed call
    // must leave the count at zero, or the AddRef and Release below would not destroy it.
    auto* unowned = new Counted(&destroyed);
    EXPECT_FATAL(unowned->Release(), "");
    unowned->AddRef();
    unowned->Release();
}

}  // namespace
