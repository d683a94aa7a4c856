// The game server's side of the game channel: the client's catalogue rows and the
// connection's own messages with the directions swapped, registered as the peer's
// mirror (channel 0, role 1). A test may add rows the client does not define, to
// send what a hostile server would. Register before the peer connects.
#pragma once
#include "peer/msgpeer.h"

void PeerGameCatalogRegister(const PeerTables& extra = {});
void PeerGameCatalogRelease();
