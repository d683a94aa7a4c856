// What the character view tests share: a character view of a new agent standing on
// the map whose model plays the given sequences (id, seconds), with its animation set,
// idling; and one frame of the agent views, updated and drawn.
#pragma once
#include <utility>
#include <vector>

#include "agentview/avtest.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharview.h"

namespace avtest {

class CharTest : public AvTest {
protected:
    static CharView* MakeCharacter(AgentId id, uint8_t allegiance, uint32_t player,
                                   const std::vector<std::pair<uint32_t, float>>& sequences,
                                   const std::vector<uint32_t>& links = {}) {
        AddAgent(id, 100.0f * id, 0.0f);
        CharView* v = CharViewCreate(id, 0, allegiance, player);
        EXPECT_NE(v, nullptr);
        if (!v) return nullptr;
        HModel model = MakeModel(ModelDesc(10, 60, sequences, links));
        CharViewReleaseModel(v);
        AvViewSetModel(v, model);
        v->animSet = CharAnimSetAcquire(model, false);
        HandleClose(model);
        CharViewPlayIdle(v);
        return v;
    }
    static void Frame(float dt) {
        AvUpdate(dt);
        TArray<HGrModel> list;
        uint32_t first = 0, added = 0;
        AvRender(&list, &first, dt, &added);
    }
};

}  // namespace avtest
