// A character dying and rising through its shown state: what the dying frame takes
// away and what stays, the dying sequence's end dropping what still waited, and what
// rising brings back.
#include <gtest/gtest.h>

#include "agentview/char/avchartest.h"
#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avchardeath.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharview.h"
#include "agentview/select/avselect.h"
#include "agentview/util/avutil.h"
#include "base/file/fileid.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

// Takes a character view into death and back in fixed frame steps. The state is first set on the
// character's record, then a CharFxStateSet effect is queued on the view, and the flags, links,
// bars and animation state are read after Frame has run. Each case makes its character under a new
// agent id, so links left by one cannot be counted for another. Posted notices, the selection and
// pick-ups are shared beyond a single view, so the tests clear or compare them on their own.
constexpr uint32_t kDthIdle = 0x33E46F23, kDthDying = 0x30213BC4, kDthRising = 0x33D7112B;

class CharDeathTest : public CharTest {
protected:
    // A character whose model idles, dies in half a second and rises.
    static CharView* MakeDying(AgentId id, uint8_t allegiance, uint32_t player = 0) {
        // The lengths fit the frame steps used below. Dying lasts 0.5 s, so steps of 0.05 and 0.4
        // leave it running at 0.45 s, and another 0.2 carries it past its end.
        return MakeCharacter(id, allegiance, player,
                             {{AvSeqDerivedId(kDthIdle, 'u'), 2.0f},
                              {AvSeqDerivedId(kDthDying, 'u'), 0.5f},
                              {AvSeqDerivedId(kDthRising, 'u'), 1.0f}});
    }
    // Counts over the whole posted list, so notices of earlier frames and of other characters stay
    // in the result until the list is cleared.
    static uint32_t Posts(uint32_t code) {
        uint32_t n = 0;
        for (const Posted& p : PostedList()) n += p.code == code;
        return n;
    }
    static uint32_t LinkFile() { return FileNameToId(WriteModel(ModelDesc(2, 2, {{1, 1.0f}})).c_str()); }
};

TEST_F(CharDeathTest, DyingTakesBarsLinksSelectionAndPickUpsButKeepsAuras) {
    struct Case {
        uint8_t allegiance;
        bool staysSelected;
    };
    // Allegiance decides only the selection: a dead character of allegiance 3 loses it, one of
    // allegiance 1 keeps it. All other expectations hold for both.
    const Case cases[] = {{3, false}, {1, true}};
    AgentId id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allegiance);
        CharView* v = MakeDying(++id, c.allegiance);
        ASSERT_TRUE(v);
        const uint32_t file = LinkFile();
        ASSERT_NE(CharViewLink(v, 1, 0, file, 1.0f, 0x4), nullptr);  // an aura
        ASSERT_NE(CharViewLink(v, 2, 0, file, 1.0f, 0x4), nullptr);  // a marker
        // Health goes in above zero, so the zeros read after the frame can only come from dying.
        CharViewSetBar(v, CharBarHealth, 0.6f, 0.1f, 1.0f, 0.0f);
        AvCharAddPickUp(900, id);
        AvSelectAgent(id);
        ASSERT_EQ(AvGetSelectedAgent(), id);
        AvCharRecordSetState(id, CharStateDead, false);
        CharViewQueueEffect(v, CharFxStateSet, CharStateDead);
        // A step of 0.05 s lies well inside the dying sequence, so everything checked next belongs
        // to its beginning and not to its end.
        Frame(0.05f);
        // Dead is set while the dying sequence is still playing; it does not wait for the end.
        EXPECT_TRUE(v->stateFlags & CharViewDead);
        EXPECT_FALSE(v->stateFlags & CharViewDying);
        EXPECT_EQ(v->animState, 62u);
        EXPECT_TRUE(v->flags & AvViewGroundAlign);
        EXPECT_EQ(v->shown.health.value, 0.0f);
        EXPECT_EQ(v->shown.health.rate, 0.0f);
        EXPECT_EQ(CharViewLinkCount(v, 1), 1u);
        EXPECT_EQ(CharViewLinkCount(v, 2), 0u);
        EXPECT_EQ(AvCharPickUpCount(), 0u);
        EXPECT_EQ(AvGetSelectedAgent(), c.staysSelected ? id : 0u);
        // A dead view links nothing new.
        EXPECT_EQ(CharViewLink(v, 2, 0, file, 1.0f, 0x4), nullptr);
        // The case with allegiance 1 leaves its dead character selected, so the selection is
        // cleared by hand.
        AvSelectAgent(0);
    }
}

TEST_F(CharDeathTest, TheDyingSequencesEndDropsWaitingActionsAndTellsTheFocus) {
    CharView* v = MakeDying(40, 3);
    ASSERT_TRUE(v);
    CharViewSetFocus(v, true);
    AvCharRecordSetState(40, CharStateDead, false);
    CharViewQueueEffect(v, CharFxStateSet, CharStateDead);
    Frame(0.05f);
    ASSERT_EQ(v->animState, 62u);
    Frame(0.4f);
    EXPECT_EQ(Posts(CharNotifyDyingEnded), 0u);
    // Queued after the frame, ended by the sequence before the next frame runs it.
    CharViewQueueAction(v, CharActEmote, 0x12345678);
    // Without an action in the queue here, the empty queue after the next frame would prove
    // nothing.
    ASSERT_FALSE(v->pendingActions.Empty());
    Frame(0.2f);
    EXPECT_TRUE(v->pendingActions.Empty());
    EXPECT_EQ(v->animState, 62u);  // the emote never played
    EXPECT_EQ(Posts(CharNotifyDyingEnded), 1u);
    // Not the focus: no notice.
    CharView* w = MakeDying(41, 3);
    ASSERT_TRUE(w);
    AvCharRecordSetState(41, CharStateDead, false);
    CharViewQueueEffect(w, CharFxStateSet, CharStateDead);
    // Five steps make 1.0 s, twice the dying sequence, so its end has surely passed. The count
    // stays at the one notice posted for the first character.
    for (int i = 0; i < 5; ++i) Frame(0.2f);
    EXPECT_EQ(w->animState, 62u);
    EXPECT_EQ(Posts(CharNotifyDyingEnded), 1u);
}

TEST_F(CharDeathTest, RisingStandsUpPlaysTheRiseAndLogsLeftoverHealth) {
    struct Case {
        float health;
        int logged;
    };
    const Case cases[] = {{0.0f, 0}, {0.5f, 1}};
    AgentId id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        CharView* v = MakeDying(++id, 3);
        ASSERT_TRUE(v);
        CharViewSetFocus(v, true);
        AvCharRecordSetState(id, CharStateDead, false);
        CharViewQueueEffect(v, CharFxStateSet, CharStateDead);
        // 0.8 s takes the character past the end of dying before it rises.
        for (int i = 0; i < 4; ++i) Frame(0.2f);
        ASSERT_TRUE(v->stateFlags & CharViewDead);
        AvCharRecordSetState(id, 0, false);
        // Health is set only now, because dying zeroes the bar and an earlier value would be lost.
        if (c.health > 0.0f) CharViewSetBar(v, CharBarHealth, c.health, 0.0f, 1.0f, 0.0f);
        // Drops the notices of the dying phase, so the count of CharNotifyRisen covers rising
        // alone.
        PostedList().clear();
        LogLines lines;
        CharViewQueueEffect(v, CharFxStateSet, 0);
        Frame(0.05f);
        EXPECT_EQ(lines.Count("Health non-zero on resurrect"), c.logged);
        EXPECT_FALSE(v->stateFlags & (CharViewDead | CharViewDying));
        EXPECT_FALSE(v->flags & AvViewGroundAlign);
        EXPECT_EQ(v->animState, CharStateRising);
        EXPECT_EQ(v->healthBar.colour, 0xFFFF0000u);
        EXPECT_EQ(Posts(CharNotifyRisen), 1u);
        // Alive again: links work.
        EXPECT_NE(CharViewLink(v, 2, 0, LinkFile(), 1.0f, 0x4), nullptr);
        CharViewSetFocus(v, false);
    }
}

}  // namespace
