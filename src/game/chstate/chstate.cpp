/*
 * Thin forwarding layer that answers the states' questions about the connection, the context and
 * the character client's peers, keeping nothing itself.
 */
#include "game/chstate/chstate.h"

#include "game/char/chcontext.h"
#include "game/char/chmove.h"
#include "game/char/chpeers.h"
#include "game/char/chquery.h"

bool ChCliCanSend() { return ChCliConnection() != nullptr; }

uint32_t ChCliSendRecord(const void* record, uint32_t bytes) { return ChCliSend(bytes, record) ? 0 : 1; }

AgentId ChCliStateControlledAgent() { return ChCliGetControlledAgentId(); }
uint32_t ChCliStateMessage91() { return ChCliGetContext()->message91; }
uint32_t ChCliStateInstanceType() { return ChCliPeers().instanceType(); }
uint32_t ChCliStateChapterMask(bool second) { return ChCliPeers().chapterMask(second); }

// The outputs are zeroed first, so one that the peers leave unwritten reads 0.
void ChCliStateProfessions(AgentId agent, uint32_t* primary, uint32_t* secondary, uint32_t* flags) {
    *primary = *secondary = *flags = 0;
    ChCliPeers().professions(agent, primary, secondary, flags);
}
