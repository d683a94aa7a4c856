// The authentication peer's answers to the account and character commands: its own
// table of what the client sends for them, and for each a reply written out by hand
// with the fixed values below (message 3 with result 0 after whatever the kind
// collects). Called by AuthPeer on the peer's thread; stateless.
#pragma once
#include <cstdint>
#include <vector>

#include "peer/msgpeer.h"

struct PeerTables;

// The values the replies carry.
constexpr uint32_t AcctPeerTravelCode = 0x0909, AcctPeerTravelB = 0x0B, AcctPeerTravelValue = 0x9999;
constexpr uint32_t AcctPeerAddressValue = 0x88;
constexpr uint8_t AcctPeerPlayId[16] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                                        0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0};
constexpr uint32_t AcctPeerStoreValue = 0x2828, AcctPeerOfferValue = 0x3838, AcctPeerFriendValue = 0x1010;
constexpr float AcctPeerFloat = 2.5f;
// The game-server address record of replies 8 and 9: 127.0.0.2, port 0x1234.
std::vector<uint8_t> AcctPeerAddress();

// Adds the rows of the client's command messages to the peer's table.
void AcctPeerRows(PeerTables* tables);
// The replies to one of them; empty for a message it does not answer. Play and
// travel name the game server `gameServer` (24 bytes), AcctPeerAddress() when empty.
std::vector<PeerBytes> AcctPeerReply(const PeerMessage& message, const std::vector<uint8_t>& gameServer = {});
