/*
 * Holds the one table of callbacks through which character states query their neighbours, and
 * passes their notices and requests on. The table starts with neutral answers and each install
 * fills its gaps from them, so callers of ChCliPeers never need to test a member for null.
 */
#include "game/chpeer/chpeer.h"

#include "client/conn/gcgame.h"
#include "client/msg/msgpack.h"

namespace {

template <class F>
void Take(F* slot, F given, F neutral) {
    *slot = given ? given : neutral;
}

AgentId NeutralControlled() { return 0; }
uint32_t NeutralMessage91() { return 0; }
bool NeutralProfessions(AgentId, uint32_t* primary, uint32_t* secondary, uint32_t* flags) {
    *primary = *secondary = *flags = 0;
    return false;
}
uint32_t NeutralInstanceType() { return 2; }
uint32_t NeutralChapterMask(uint32_t) { return 0xFFFFFFFF; }
ChCliSkillState* NeutralSkillState() { return nullptr; }

// The order must follow the members of ChCliPeerOps.
constexpr ChCliPeerOps kNeutral = {&NeutralControlled, &NeutralMessage91,  &NeutralProfessions,
                                   &NeutralInstanceType, &NeutralChapterMask, &NeutralSkillState};
ChCliPeerOps g_ops = kNeutral;

}  // namespace

void ChCliSetPeerOps(const ChCliPeerOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    // A null member goes back to neutral even if an earlier install had set it; tables are not
    // merged.
    Take(&g_ops.controlledAgent, ops->controlledAgent, kNeutral.controlledAgent);
    Take(&g_ops.message91Word, ops->message91Word, kNeutral.message91Word);
    Take(&g_ops.agentProfessions, ops->agentProfessions, kNeutral.agentProfessions);
    Take(&g_ops.instanceType, ops->instanceType, kNeutral.instanceType);
    Take(&g_ops.chapterMask, ops->chapterMask, kNeutral.chapterMask);
    Take(&g_ops.skillState, ops->skillState, kNeutral.skillState);
}

const ChCliPeerOps& ChCliPeers() { return g_ops; }

void ChCliNotifyValue(uint32_t code, uint32_t value) {
    // The pointer is the value itself, so listeners must convert it back and never dereference it.
    GameFrame().notify(code, reinterpret_cast<const void*>(uintptr_t{value}));
}

bool ChCliCanSend() { return GcGetGameConn() != nullptr; }

uint32_t ChCliSendRecord(const void* record, uint32_t bytes) {
    MsgConn* conn = GcGetGameConn();
    if (!conn) return 1;
    MsgSendPacked(conn, bytes, record);
    return 0;
}
