#include "game/chmsg/chneighbours.h"

namespace {

bool NeutralIgnored(const char16_t*) { return false; }
void NeutralShowText(uint32_t, const char16_t*) {}
bool NeutralSkillHeld(uint32_t) { return false; }
void NeutralMark(uint32_t, uint32_t) {}
void NeutralRefit(AgentId) {}

constexpr ChCliNeighbourOps kNeutral{&NeutralIgnored, &NeutralShowText, &NeutralSkillHeld, &NeutralMark, &NeutralRefit};
ChCliNeighbourOps g_ops = kNeutral;

template <class F>
F Or(F given, F neutral) {
    return given ? given : neutral;
}

}  // namespace

void ChCliSetNeighbourOps(const ChCliNeighbourOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    g_ops = {Or(ops->isIgnored, kNeutral.isIgnored), Or(ops->showText, kNeutral.showText),
             Or(ops->skillHeld, kNeutral.skillHeld), Or(ops->partySetMark, kNeutral.partySetMark),
             Or(ops->attributesRefit, kNeutral.attributesRefit)};
}

const ChCliNeighbourOps& ChCliNeighbours() { return g_ops; }
