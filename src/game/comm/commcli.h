// The communication client: the road of every chat line. Sends the player's lines to
// the game server (message 103) and keeps copies of the last 16 so the server can
// have one passed on to the authentication server (message 263); maps chat-command
// results to text ids; hands every line meant for the chat log to the interface.
// Game thread only; the ring is process-wide and emptied by CommCliFreeRing or at exit.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"
#include "text/text/textformat.h"

constexpr uint32_t CommRingSlots = 16;
constexpr uint32_t CommSentChars = 137;     // the longest line message 103 carries
constexpr uint32_t CommMsgChatLine = 103;   // out: {wstr (138) text, agentid target}
constexpr uint32_t CommMsgForward = 263;    // in: {u32 ring index}

// UiNotifyCode of a line for the chat log; the record lives for the broadcast.
constexpr uint32_t CommNotifyShowText = 0x1000007E;
struct CommShowTextNotice {
    uint32_t channel;
    const char16_t* text;  // encoded, player numbers already replaced by names
};

// Stores the whole line in the ring, then sends at most its first 137 characters.
void CommCliSendText(const char16_t* text, AgentId agent);
// The text must be an encoded text of this program (fatal otherwise).
void CommCliShowText(uint32_t channel, const char16_t* encoded);
// Handler of message 263: passes the first 137 characters of the stored line (what
// the game server received) to the authentication server. Always 1.
uint32_t CommCliForward(const void* record, void* parameter);
// The stored copy in a slot (the whole line as typed), null when empty or out of range.
const char16_t* CommCliRingText(uint32_t slot);
uint32_t CommCliRingIndex();
void CommCliClearRing();  // every copy freed, index back to 0
void CommCliFreeRing();   // every copy freed

// The text id of a chat-command result code; 0 (and a debug report) for others.
TextStringId CommText(uint32_t resultCode);

// Routes message 263 of the game channel to CommCliForward and has leaving a game
// clear the ring (CommCliClearRing).
void CommCliInstallRoutes();
