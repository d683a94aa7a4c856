/*
 * Holds one table of function pointers through which character topics reach other modules, with
 * thin wrappers as its defaults. ChCliSetNeighbourOps overwrites that table or restores the
 * defaults. ChCliNeighbours returns a reference to the same table, so a holder sees later changes.
 */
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

constexpr ChCliNeighbourOps kNeighbourModules{&ModuleIgnored, &ModuleShowText, &ModuleSkillHeld, &ModuleMark, &ModuleRefit};
ChCliNeighbourOps g_neighbourOps = kNeighbourModules;

template <class F>
F Or(F given, F fallback) {
    return given ? given : fallback;
}

}  // namespace

void ChCliSetNeighbourOps(const ChCliNeighbourOps* ops) {
    if (!ops) {
        g_neighbourOps = kNeighbourModules;
        return;
    }
    // A null member falls back to the module's function, not to the one set before: a second call
    // giving only showText drops an earlier isIgnored double.
    g_neighbourOps = {Or(ops->isIgnored, kNeighbourModules.isIgnored), Or(ops->showText, kNeighbourModules.showText),
             Or(ops->skillHeld, kNeighbourModules.skillHeld), Or(ops->partySetMark, kNeighbourModules.partySetMark),
             Or(ops->attributesRefit, kNeighbourModules.attributesRefit)};
}

const ChCliNeighbourOps& ChCliNeighbours() { return g_neighbourOps; }
