// Forms and weapon effects on character views: which links replace the weapon, when
// a form leaves the weapon alone, announcement markers and the team-colour effect.
#include <gtest/gtest.h>

#include "agentview/avtest.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharlinks.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharview.h"
#include "agentview/util/avutil.h"

namespace {

using namespace avtest;

// Applies weapon effects, forms and announcements straight to a view, without running a frame.
// Armed makes the view and fills in its weapon by hand; a test then writes shown.stateFlags where
// the call reads it, and looks at linkObjects and weaponSet afterwards. A replaced link can stay
// in the list while it fades, so after a replacement the entries that are not fading are the ones
// that count.
class CharLinksTest : public AvTest {
protected:
    static CharView* Armed(AgentId id, uint8_t weaponType) {
        AddAgent(id, 100.0f * id, 0.0f);
        CharView* v = CharViewCreate(id, 0, 1, 0);
        EXPECT_NE(v, nullptr);
        // EXPECT_NE does not leave the function, so a failed creation returns here and the
        // caller's ASSERT_TRUE ends the test.
        if (!v) return nullptr;
        HModel model = MakeModel(ModelDesc(10, 60, {{AvSeqDerivedId(0x33E46F23, 'u'), 2.0f}}));
        // The model the view was created with has to go before the test's own is set. The
        // animation set is then acquired from that same model, and the local handle is closed
        // last, when both have been given it.
        CharViewReleaseModel(v);
        AvViewSetModel(v, model);
        v->animSet = CharAnimSetAcquire(model, false);
        HandleClose(model);
        v->weaponItem = 5;
        v->weaponType = weaponType;
        return v;
    }
    // Answers 1 when a link of the kind is present and not fading, otherwise 0. It is neither a
    // model id nor a count.
    static uint32_t ModelOf(CharView* v, uint32_t kind) {
        for (const IAgentView::LinkObject& o : v->linkObjects)
            if (o.kind == kind && !o.fading) return 1;
        return 0;
    }
};

TEST_F(CharLinksTest, WeaponEffectsReplaceTheWeaponByType) {
    CharView* sword = Armed(3, 2);
    ASSERT_TRUE(sword);
    sword->shown.stateFlags = CharStateWeaponEffects;
    CharViewApplyWeaponEffects(sword);
    EXPECT_EQ(CharViewLinkCount(sword, 9), 1u);
    // Applying again replaces rather than adds.
    CharViewApplyWeaponEffects(sword);
    EXPECT_EQ(ModelOf(sword, 9), 1u);

    CharView* six = Armed(4, 6);
    ASSERT_TRUE(six);
    six->shown.stateFlags = CharStateWeaponEffects;
    CharViewApplyWeaponEffects(six);
    // Type 6 has no weapon effect, so even with the flag set no link is made.
    EXPECT_TRUE(six->linkObjects.Empty());

    CharView* bow = Armed(5, 5);
    ASSERT_TRUE(bow);
    bow->shown.stateFlags = CharStateWeaponEffects;
    CharViewApplyWeaponEffects(bow);
    EXPECT_EQ(CharViewLinkCount(bow, 8), 1u);
    // A form takes precedence: weapon effects do nothing while one is active.
    CharView* formed = Armed(6, 2);
    ASSERT_TRUE(formed);
    // The form sits in the bits from 16 up, so this is form 1 together with the weapon effects
    // flag.
    formed->shown.stateFlags = CharStateWeaponEffects | (1u << 16);
    CharViewApplyWeaponEffects(formed);
    EXPECT_TRUE(formed->linkObjects.Empty());
}

TEST_F(CharLinksTest, FormThreeOnlyWithSwordsAndAxes) {
    CharView* other = Armed(7, 5);
    ASSERT_TRUE(other);
    // A known starting set, so that a form that does not apply can be seen to leave it alone.
    other->weaponSet = 4;
    other->shown.stateFlags = 3u << 16;
    CharViewApplyForm(other);
    EXPECT_TRUE(other->linkObjects.Empty());
    EXPECT_EQ(other->weaponSet, 4u);  // the weapon stays in place
    CharView* axe = Armed(8, 27);
    ASSERT_TRUE(axe);
    axe->shown.stateFlags = 3u << 16;
    CharViewApplyForm(axe);
    EXPECT_EQ(CharViewLinkCount(axe, 9), 1u);
    // Form 3 applies to weapon type 27 and changes the set as well as the link.
    EXPECT_EQ(axe->weaponSet, 1u);
    CharView* four = Armed(9, 5);
    ASSERT_TRUE(four);
    four->shown.stateFlags = 4u << 16;
    CharViewApplyForm(four);
    // Form 4 brings two links, kinds 9 and 8, and has no condition on weapon type 5.
    EXPECT_EQ(CharViewLinkCount(four, 9), 1u);
    EXPECT_EQ(CharViewLinkCount(four, 8), 1u);
    EXPECT_EQ(four->weaponSet, 9u);
}

TEST_F(CharLinksTest, AnnouncementsReplaceOneAnother) {
    CharView* v = Armed(10, 46);
    ASSERT_TRUE(v);
    CharViewAnnounce(v, 1);
    EXPECT_TRUE(v->stateFlags & CharViewAnnounced);
    EXPECT_EQ(CharViewLinkCount(v, 3), 1u);
    CharViewAnnounce(v, 1);  // the same key: unique
    EXPECT_EQ(CharViewLinkCount(v, 3), 1u);
    CharViewAnnounce(v, 2);
    uint32_t live = 0;
    // Counts without the fading links, since the marker for key 1 may still be in the list on its
    // way out.
    for (const IAgentView::LinkObject& o : v->linkObjects) live += o.kind == 3 && !o.fading;
    EXPECT_EQ(live, 1u);
    // The flag clears at once; the marker may remain in the list, but only fading.
    CharViewEndAnnouncement(v);
    EXPECT_FALSE(v->stateFlags & CharViewAnnounced);
    live = 0;
    for (const IAgentView::LinkObject& o : v->linkObjects) live += o.kind == 3 && !o.fading;
    EXPECT_EQ(live, 0u);
}

}  // namespace
