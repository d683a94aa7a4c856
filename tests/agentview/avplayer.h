// A player at the keys and the mouse of the agent views, for the tests and the fuzz
// target that play a hostile server against them: frames (the views' step and
// drawing), clicks and Tab, hover, the show-names key, the camera following the
// character. Numbers come from the caller's source, so a seed replays exactly. Game
// thread only, with the views running.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "agentview/manager/avmanager.h"
#include "agentview/select/avselect.h"
#include "base/containers/array.h"
#include "base/geom/math.h"
#include "game/char/chquery.h"

class AvHostilePlayer {
public:
    static constexpr uint32_t kTargets = 0x1F808;

    // One act of the player at the keys and the mouse, or a frame.
    static void Act(const std::function<uint32_t()>& draw) {
        switch (draw() % 10) {
        case 0:
        case 1: {
            const float dt = float(1 + draw() % 100) / 1000.0f;
            AvUpdate(dt);
            TArray<HGrModel> list;
            uint32_t first = 0, added = 0;
            AvRender(&list, &first, dt, &added);
            break;
        }
        case 2:  // a click: the agent under the pointer becomes the selection
            if (const AgentId picked = Pick(draw)) AvSelectAgent(picked);
            break;
        case 3: AvCycleNext(kTargets); break;
        case 4: AvSetHovered(Pick(draw)); break;
        case 5: AvSetKeyNameMask(draw() % 2 ? 0xFFFFFFFFu : 0u); break;
        case 6: {
            // The camera follows the player's character once it has a view.
            const AgentId own = ChCliGetControlledAgentId();
            AvSetFocusAgent(own && AvGetCharView(own) ? own : 0);
            break;
        }
        case 7:
        case 8: {
            // A click on a character the player sees, hovering it first.
            const AgentId seen = Seen(draw);
            AvSetHovered(seen);
            if (seen && AvIsSelectable(seen)) AvSelectAgent(seen);
            break;
        }
        default: AvSelectAgent(0); break;
        }
    }
    // One of the agents with a view, or none.
    static AgentId Seen(const std::function<uint32_t()>& draw) {
        std::vector<AgentId> ids;
        for (AgentId id = 1; id < AvViewTableCount(); ++id)
            if (AvGetView(id)) ids.push_back(id);
        return ids.empty() ? 0 : ids[draw() % ids.size()];
    }
    // The agent under a pointer: a ray slanting down onto a point of the map.
    static AgentId Pick(const std::function<uint32_t()>& draw) {
        const float x = float(int(draw() % 1600) - 800), y = float(int(draw() % 1600) - 800);
        const Vec3 origin{x, y - 400.0f, -300.0f};
        Vec3 d{0.0f, 400.0f, 300.0f};
        Vec3NormalizeInPlace(&d);
        return AvPickAgentRay(kTargets, origin, d);
    }

};
