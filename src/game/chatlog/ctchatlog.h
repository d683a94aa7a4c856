// The chat log: the last 256 chat lines, for the chat window to show again when it is
// rebuilt and to write to a chat dump; the chat events the connection layer posts
// from the authentication server (whispers, command results, notes) turned into chat
// lines; whisper filtering and the alert for a whisper from a new partner. Created at
// interface start (CtChatLogCreate) and destroyed at its stop; game thread only.
#pragma once
#include <cstdint>

struct GcEventView;

constexpr uint32_t CtChannelCount = 15;     // 0..14
constexpr uint32_t CtChannelNone = 15;      // no more lines
constexpr uint32_t CtChannelHiddenFrom = 7; // never stored
constexpr uint32_t CtChannelNotice = 10;
constexpr uint32_t CtChannelWhisperNote = 13;
constexpr uint32_t CtChannelWhisper = 14;
constexpr uint32_t CtLogLines = 256;
constexpr uint32_t CtAlertQuietMs = 180000;  // a partner silent this long alerts again
constexpr uint32_t CtAlertMaxSenders = 1024;  // ours: the oldest record makes room
constexpr uint32_t CtAlertSoundFile = 152357;
constexpr uint32_t CtAlertSoundFlags = 0x40;  // fire and forget
constexpr uint32_t CtFlagWhisperFilter = 85;  // flag preference: whispers from friends and party only
constexpr uint32_t CtFlagNone = 86;

void CtChatLogCreate();
void CtChatLogDestroy();
// Stores a copy; channel 7 is never stored (0). Returns the new write index.
uint32_t CtChatLogAdd(const char16_t* text, uint32_t channel);
// From *cursor = 0: each stored line oldest first; null with channel 15 at the end,
// null at once without a log.
const char16_t* CtChatLogNext(uint32_t* cursor, uint32_t* channel);
uint32_t CtChatLogChannelFlag(uint32_t channel);
uint32_t CtChatLogIsChannelHidden(uint32_t channel);
uint32_t CtIsChannelAllowed(uint32_t channel);
// Plays the alert unless the sender whispered within the last 3 minutes.
void CtChatLogAlert(const char16_t* sender);
// Writes the shown lines to the next "vl%03u.txt" in "ChatDumps" of the user's data folder.
void CtChatLogDump();

// The connection events the log turns into chat lines (45 to 50).
void CtChatLogOnConnEvent(const GcEventView& event);
