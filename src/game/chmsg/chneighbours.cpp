#include "game/chmsg/chneighbours.h"

#include "game/chstate/chtopics.h"
#include "game/comm/commcli.h"
#include "game/friend/friend.h"
#include "game/party/pycli.h"

namespace {

bool ModuleIgnored(const char16_t* name) { return FriendIsIgnored(name) != 0; }
void ModuleShowText(uint32_t channel, const char16_t* text) { CommCliShowText(channel, text); }
bool ModuleSkillHeld(uint32_t skill) { return ChCliSkillLibHolds(ChCliSkills(), skill); }
void ModuleMark(uint32_t member, uint32_t mark) { PyCliSetMark(member, mark); }
void ModuleRefit(AgentId agent) { ChCliAttribRefresh(ChCliAttribs(), agent); }

constexpr ChCliNeighbourOps kModules{&ModuleIgnored, &ModuleShowText, &ModuleSkillHeld, &ModuleMark, &ModuleRefit};
ChCliNeighbourOps g_ops = kModules;

template <class F>
F Or(F given, F fallback) {
    return given ? given : fallback;
}

}  // namespace

void ChCliSetNeighbourOps(const ChCliNeighbourOps* ops) {
    if (!ops) {
        g_ops = kModules;
        return;
    }
    g_ops = {Or(ops->isIgnored, kModules.isIgnored), Or(ops->showText, kModules.showText),
             Or(ops->skillHeld, kModules.skillHeld), Or(ops->partySetMark, kModules.partySetMark),
             Or(ops->attributesRefit, kModules.attributesRefit)};
}

const ChCliNeighbourOps& ChCliNeighbours() { return g_ops; }
