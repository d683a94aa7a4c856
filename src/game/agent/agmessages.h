// The agent topic of the game channel: the handlers of the server's messages 31 to
// 48, which apply ticks, clock resets and agent changes to the two agent sets.
// Every handler answers 1; a message naming an agent that does not exist, or
// carrying values the agent rules refuse, is logged at level 2 and dropped. Game
// thread only; the routes are installed when the agent context starts.
#pragma once
#include <cstdint>

// Routes messages 31 to 48 of the game channel to the agent module (idempotent).
void AgMessagesInstall();
// The handler of one message, as the channel calls it (record: id word first).
uint32_t AgMessageHandle(const void* record, void* parameter);
