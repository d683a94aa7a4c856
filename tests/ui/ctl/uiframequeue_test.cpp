// The pop-up queue across containers (priority, then queue order), withdrawing and
// re-queueing, self-destroying containers, the sequence wrap, and the anchored
// container's nearer-edge rule.
#include "ui/ctl/uiframequeue.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"

namespace {

// Drives containers through the pop-up queue and checks which pop-up is shown after each add,
// withdrawal or destruction. The containers share one queue, so a change in one can bring up a
// child of another. Two recorders feed the assertions: the pop-ups' procedure logs the frames told
// that they are shown, and a listener frame logs the word broadcast with each change. Both lists
// are globals that outlive a test, so SetUp empties them before it creates the listener.
std::vector<uint32_t> g_queueShownWords;
std::vector<FrameId> g_queueSaidShown;

uint32_t QueuePopupProc(const FrameMsg* msg, void*, void*) {
    if (msg->msg == UiPopupMsgShown) g_queueSaidShown.push_back(msg->frame);
    return 0;
}

// The broadcast passes a pointer to its word, so the word is copied out while the message is
// handled; a null argument is skipped.
uint32_t QueueListenerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == UiNotifyPopupShown && arg) g_queueShownWords.push_back(*static_cast<const uint32_t*>(arg));
    return 0;
}

class UiFrameQueueTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_queueShownWords.clear();
        g_queueSaidShown.clear();
        const FrameId listener = FrameCreate(0, 0, 900, &QueueListenerProc, nullptr, nullptr);
        FrameRegisterNotify(listener, UiNotifyPopupShown);
    }
    // The priority travels as the address of this by-value parameter, which is gone once the call
    // returns, so the container procedure has to read it during creation.
    static FrameId Container(uint32_t priority, uint32_t childId, uint32_t style = 0) {
        return FrameCreate(0, style, childId, &UiFrameQueueProc, &priority, nullptr);
    }
    // The new pop-up's frame comes back through the result pointer and stays 0 if the container
    // writes none.
    static FrameId Add(FrameId container, uint32_t childId) {
        UiPlacementChild c{0, childId, &QueuePopupProc, nullptr};
        FrameId child = 0;
        FrameSendMsg(container, UiFrameQueueMsgAdd, &c, &child);
        return child;
    }
};

TEST_F(UiFrameQueueTest, HigherPriorityFirstThenQueueOrder) {
    // low has priority 0 and high has 1; the larger number goes first.
    const FrameId low = Container(0, 1), high = Container(1, 2);
    const FrameId a = Add(low, 10);  // shown at once: nothing else waits
    EXPECT_EQ(UiFrameQueueShown(), a);
    // A higher priority does not displace a pop-up that is already shown, so b has to wait until a
    // goes.
    const FrameId b = Add(high, 20), c = Add(high, 21), d = Add(low, 11);
    EXPECT_EQ(UiFrameQueueShown(), a);
    EXPECT_FALSE(FrameIsVisible(b));
    // Each one done shows the next: the higher container's, in the order queued.
    const std::vector<FrameId> order = {b, c, d};
    FrameId current = a;
    for (FrameId next : order) {
        FrameDestroy(current);  // a pop-up is done when it goes
        EXPECT_EQ(UiFrameQueueShown(), next);
        EXPECT_TRUE(FrameIsVisible(next));
        current = next;
    }
    // d is withdrawn and hidden, not destroyed. With nothing left waiting, the shown frame becomes
    // 0.
    FrameNotifyParent(current, UiPopupWithdrawHide, nullptr, nullptr);
    EXPECT_FALSE(FrameIsVisible(current));
    EXPECT_EQ(UiFrameQueueShown(), 0u);
    EXPECT_EQ(g_queueSaidShown, (std::vector<FrameId>{a, b, c, d}));
    // Each pop-up contributes a 1 when it is shown and a 0 when it goes, and the 0 is sent before
    // the next one's 1. Four pop-ups give eight words.
    EXPECT_EQ(g_queueShownWords, (std::vector<uint32_t>{1, 0, 1, 0, 1, 0, 1, 0}));
}

TEST_F(UiFrameQueueTest, QueriesWithdrawAndQueueAgain) {
    const FrameId box = Container(0, 1);
    const FrameId a = Add(box, 10), b = Add(box, 11);
    uint32_t answer = 0;
    // The pop-up asks by notifying its parent, and the container writes the answer through the
    // last argument.
    FrameNotifyParent(a, UiPopupIsShown, nullptr, &answer);
    EXPECT_EQ(answer, 1u);
    FrameNotifyParent(a, UiPopupHasNext, nullptr, &answer);
    EXPECT_EQ(answer, 1u);
    // b is last in the queue, so nothing follows it, although it is itself still waiting.
    FrameNotifyParent(b, UiPopupHasNext, nullptr, &answer);
    EXPECT_EQ(answer, 0u);
    // Withdrawn without hiding: it stays visible, the next one shows too.
    FrameNotifyParent(a, UiPopupWithdraw, nullptr, nullptr);
    EXPECT_TRUE(FrameIsVisible(a));
    EXPECT_EQ(UiFrameQueueShown(), b);
    // The queue number is kept in the pop-up's user data; a withdrawn frame holds the not-waiting
    // marker there instead.
    EXPECT_EQ(FrameGetUserData(a), UiFrameQueueNotWaiting);
    // Queued again: it waits behind b.
    FrameNotifyParent(a, UiPopupRequeue, nullptr, nullptr);
    EXPECT_NE(FrameGetUserData(a), UiFrameQueueNotWaiting);
    FrameDestroy(b);
    EXPECT_EQ(UiFrameQueueShown(), a);
}

TEST_F(UiFrameQueueTest, SelfDestroyingContainerGoesWithItsLastPopup) {
    // Both containers have priority 0, so queue order alone decides between them; only the style
    // differs.
    const FrameId keep = Container(0, 1), gone = Container(0, 2, UiFrameQueueStyleSelfDestroy);
    const FrameId a = Add(gone, 10), b = Add(gone, 11);
    FrameDestroy(a);
    EXPECT_TRUE(FrameIsValid(gone));  // b is still there
    EXPECT_EQ(UiFrameQueueShown(), b);
    const FrameId c = Add(keep, 20);
    // b was the last pop-up of its container, so the container goes too, and c from the other
    // container takes its turn.
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(gone));
    EXPECT_EQ(UiFrameQueueShown(), c);
    // Destroying a container takes its shown pop-up out of the queue as well, so no dead frame is
    // reported as shown.
    FrameDestroy(keep);
    EXPECT_EQ(UiFrameQueueShown(), 0u);
}

TEST_F(UiFrameQueueTest, SequenceRestartsAfterTheLastNumber) {
    EXPECT_EQ(UiFrameQueueSequenceAfter(0), 1u);
    // The sequence leaves out 0xFFFFFFFF: 0xFFFFFFFD is followed by 0xFFFFFFFE, and that by 0.
    EXPECT_EQ(UiFrameQueueSequenceAfter(0xFFFFFFFDu), 0xFFFFFFFEu);
    EXPECT_EQ(UiFrameQueueSequenceAfter(0xFFFFFFFEu), 0u);
    const FrameId box = Container(0, 1);
    // Sets the number handed out next, so a gets 0xFFFFFFFE and b gets the wrapped 0.
    UiFrameQueueSetSequence(0xFFFFFFFEu);
    const FrameId a = Add(box, 10), b = Add(box, 11);
    EXPECT_EQ(FrameGetUserData(a), 0xFFFFFFFEu);
    EXPECT_EQ(FrameGetUserData(b), 0u);  // never -1
    // The first container of an empty queue restarts the count.
    FrameDestroy(box);
    // With the only container gone, 77 is discarded when the next container is created, and its
    // first pop-up gets 0.
    UiFrameQueueSetSequence(77);
    const FrameId again = Container(0, 2);
    EXPECT_EQ(FrameGetUserData(Add(again, 10)), 0u);
}

TEST(UiPlacementRule, AlignsToTheNearerEdgeElseCentres) {
    struct Case {
        float pos, size, parent;
        uint32_t flags;
    };
    // The gap to the nearer edge is weighed against the distance between the two centres. At 300
    // the child's centre is 350, which is 150 from the parent's 500 and less than the gap of 300,
    // so it is centred. At 880 the far gap is 1000 - 980 = 20 against a centre distance of 430, so
    // the far edge wins.
    const Case cases[] = {
        {0, 100, 1000, UiAnchorLeft | UiAnchorY0},     {900, 100, 1000, UiAnchorRight | UiAnchorY1},
        {450, 100, 1000, 0},                            {10, 100, 1000, UiAnchorLeft | UiAnchorY0},
        {880, 100, 1000, UiAnchorRight | UiAnchorY1},  {300, 100, 1000, 0},
        {200, 100, 1000, UiAnchorLeft | UiAnchorY0},   // centre offset 250 >= 200
    };
    for (const Case& c : cases) {
        // The same numbers go to both axes, so each case checks a horizontal and a vertical flag
        // together.
        const float pos[2] = {c.pos, c.pos}, size[2] = {c.size, c.size}, parent[2] = {c.parent, c.parent};
        EXPECT_EQ(UiPlacementAnchorFlags(pos, size, parent), c.flags) << c.pos;
    }
    const float box[2] = {300, 200}, child[2] = {100, 50};
    float at[2];
    // Right-aligned gives 300 - 100 = 200, and the Y0 edge gives 0.
    UiPlacementPlace(UiAnchorRight | UiAnchorY0, box, child, at);
    EXPECT_EQ(at[0], 200);
    EXPECT_EQ(at[1], 0);
    // Without flags each axis is centred: (300 - 100) / 2 = 100 and (200 - 50) / 2 = 75.
    UiPlacementPlace(0, box, child, at);
    EXPECT_EQ(at[0], 100);
    EXPECT_EQ(at[1], 75);
}

}  // namespace
