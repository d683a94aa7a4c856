// What a character wears and trails in a fight: an aura hangs the aura table's model
// (not the effect table's of the same number) and an id from outside the table is
// dropped with a log line; a swing starts a streak on the weapon model only on a
// drawn, visible view, lasting until the impact still to come.
#include <gtest/gtest.h>

#include <string>

#include "agentview/api/avapichar.h"
#include "agentview/avtest.h"
#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharhandlers.h"
#include "agentview/char/avchartables.h"
#include "agentview/char/avcharview.h"
#include "agentview/streak/avstreak.h"
#include "agentview/view/avview.h"
#include "model/fmt/mdlfmt.h"
#include "model/modeltest.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlwrite.h"
#include "support/loglines.h"
#include "text/effect/consteffect.h"

namespace {

using namespace avtest;

// A character model with the two ends of a streak link, 50 units apart.
MdlDescModel SwWeaponDesc() {
    MdlDescModel d = ModelDesc(10, 40, {{0x5717E0u, 1.0f}}, {AvStreakLink, AvStreakLink});
    d.animation.linkPositions = {{0, 0, 0}, {0, 0, -50}};
    d.animation.bones[0].flags = 2 << 8;  // both link locations on bone 0
    return d;
}

class CharSwingTest : public AvTest {
protected:
    static CharView* SwChar(AgentId id) {
        if (!AgIsIdValid(id)) AddAgent(id, 100.0f * id, 0.0f);
        CharView* v = CharViewCreate(id, 0, 3, 0);
        if (!v) return nullptr;
        HModel model = MakeModel(SwWeaponDesc());
        AvViewSetModel(v, model);
        HandleClose(model);
        // Drawn once, so its links have places.
        TArray<HGrModel> drawn{4};
        ModelUpdate(v->model, &drawn, 0.05f, 0);
        AvViewSetFlags(v, AvViewDrawn, true);
        return v;
    }
    static const IAgentView::LinkObject* SwAura(const CharView* v, uint32_t aura) {
        for (const IAgentView::LinkObject& o : v->linkObjects)
            if (o.kind == 1 && o.key == aura && !o.fading) return &o;
        return nullptr;
    }
};

TEST_F(CharSwingTest, AnAuraHangsTheAuraTablesModel) {
    const uint32_t aura = 5;
    mdltest::WriteStream(ConstGetAura(aura)->model, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(ModelDesc(4, 4, {})));
    CharView* v = SwChar(3);
    ASSERT_NE(v, nullptr);
    LogLines lines(2);
    AvCharSetAura(3, aura, true);
    AvCharSetAura(3, ConstAuraCount, true);  // one past the table
    AvUpdate(0.1f);
    const IAgentView::LinkObject* o = SwAura(v, aura);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o->models[0], nullptr);  // only the aura table's file exists
    EXPECT_EQ(SwAura(v, ConstAuraCount), nullptr);
    EXPECT_EQ(lines.Count("outside the table"), 1);
    AvCharSetAura(3, aura, false);
    AvUpdate(0.1f);
    EXPECT_EQ(SwAura(v, aura), nullptr);
}

TEST_F(CharSwingTest, ASwingStreaksOnlyOnADrawnVisibleView) {
    struct Case {
        const char* what;
        bool drawn;
        uint8_t opacity;
        uint32_t streaks;
    } cases[] = {
        {"drawn and visible", true, 255, 1},
        {"faded out", true, 0, 0},
        {"never drawn", false, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharView* v = SwChar(3);
        ASSERT_NE(v, nullptr);
        CharViewSetAttackSpeed(v, 1.0f, 1.0f);
        AvViewSetFlags(v, AvViewDrawn, c.drawn);
        v->opacity = c.opacity;
        CharViewQueueAction(v, CharActAttack, 4, 0, 0);
        CharViewRunActions(v);
        // The model has no attack sequence: the wind-up holds and the swing follows.
        AvTrigger* held = nullptr;
        for (AvTrigger& t : v->triggers)
            if (t.kind == CharTrigHeldAttack && !held) held = &t;
        ASSERT_NE(held, nullptr);
        EXPECT_EQ((held->data >> 16) & 0x7F, 1u);  // the plain weapon streak
        const uint32_t before = StreakActiveCount();
        CharViewStartHeldAttack(v, held);
        EXPECT_EQ(StreakActiveCount() - before, c.streaks);
        CharViewDestroyAgent(3);
    }
}

}  // namespace
