// The gadget client's calls on gadget views. They follow server messages, so an agent
// whose view is missing (no map was loaded when it came, or another kind of view took
// its place) is logged and skipped here rather than reaching the views' own checks.
#include "agentview/gadget/avgadget.h"
#include "base/diag/log.h"
#include "game/host/viewops.h"

namespace {

bool AvGadgetOpHasView(AgentId agent, const char* operation) {
    if (AvGetGadgetViewOf(agent)) return true;
    LogPrintfA(2, "%s: agent %u has no gadget view; dropped", operation, agent);
    return false;
}

void AvGadgetOpDestroy(AgentId agent) {
    if (AvGadgetOpHasView(agent, "AvGadgetDestroy")) AvRemoveGadgetView(agent);
}
void AvGadgetOpActivate(AgentId agent, uint32_t flags) {
    if (AvGadgetOpHasView(agent, "AvGadgetActivate")) AvGadgetActivate(agent, flags);
}
void AvGadgetOpDeactivate(AgentId agent, uint32_t flags) {
    if (AvGadgetOpHasView(agent, "AvGadgetDeactivate")) AvGadgetDeactivate(agent, flags);
}
void AvGadgetOpPaintSide(AgentId agent, uint32_t sideKey) {
    if (AvGadgetOpHasView(agent, "AvGadgetPaintSide")) AvGadgetSetEmblem(agent, sideKey);
}
void AvGadgetOpSetFlag(AgentId agent, uint32_t flag) {
    if (AvGadgetOpHasView(agent, "AvGadgetSetFlag")) AvGadgetSetDisabled(agent, flag != 0);
}
void AvGadgetOpTint(AgentId agent, uint32_t teamColour) {
    if (AvGadgetOpHasView(agent, "AvGadgetTint")) AvGadgetSetTint(agent, teamColour);
}

}  // namespace

void AvFillGadgetViewOps(GameViewOps* ops) {
    ops->gadgetCreate = &AvCreateGadgetView;
    ops->gadgetDestroy = &AvGadgetOpDestroy;
    ops->gadgetActivate = &AvGadgetOpActivate;
    ops->gadgetDeactivate = &AvGadgetOpDeactivate;
    ops->gadgetLaunch = &AvGadgetLaunch;
    ops->gadgetPaintSide = &AvGadgetOpPaintSide;
    ops->gadgetSetFlag = &AvGadgetOpSetFlag;
    ops->gadgetTint = &AvGadgetOpTint;
}
