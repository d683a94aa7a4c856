// The texts the game server sends for the client to show: the pending dialog, chat
// lines assembled from chunks in two text buffers (player names substituted, ignored
// senders dropped), the two word lists of text codes and their notices, and the
// speech notices with the speaker of message 197. The buffers and lists live in the
// character client's context until consumed or reset; the speaker record is the
// process's and survives resets. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"
#include "game/chmsg/chmsg.h"

// Bounds of ours on what the server fills piece by piece.
constexpr uint32_t ChCliTextBufferMax = 4096;  // units, terminator included
constexpr uint32_t ChCliWordListMax = 1024;

// The pending dialog as the windows read it: text always the dialog's own copy.
struct ChCliDialog {
    const char16_t* text;
    uint32_t words[6];
    uint32_t zero;
};

struct ChCliTextState {
    bool dialogOpen = false;
    ChCliDialog dialog{};
    ChOwnedText dialogText;
    TArray<char16_t> bufferA{128}, bufferB{128};  // count includes the terminator; 0 = empty
    TArray<uint32_t> list1{64}, list2{64};
};

// ---- notice payloads ----
struct ChCliNotice61 {      // 0x10000029
    const char16_t* text1;  // null when empty
    const char16_t* text2;  // null when empty
    uint32_t a;
    float minusOne;
    uint32_t b;
};
struct ChCliLineNotice {  // 0x1000007E {channel, text}; 0x10000081 adds the player
    uint32_t channel;
    const char16_t* text;
    uint32_t player;
};
struct ChCliAgentLineNotice {  // 0x1000007F
    uint32_t channel;
    const char16_t* text;
    const char16_t* shortText;
    AgentId agent;
    uint32_t zero;
};
struct ChCliNamedLineNotice {  // 0x10000080
    uint32_t channel;
    const char16_t* text;
    const char16_t* sender;
    const char16_t* shortText;
};
struct ChCliInteractNotice {  // 0x100000A3
    uint32_t one;
    AgentId agent;
    const char16_t* text;  // null when buffer B was empty
};
struct ChCliListNotice {  // 0x100000B5 {a, count, list 1}; 0x100000B6 adds list 2
    uint32_t a;
    uint32_t count;
    const uint32_t* list1;
    const uint32_t* list2;
};
struct ChCliListsNotice213 {  // 0x10000052
    uint32_t count2;
    const uint32_t* list2;
    uint32_t count1;
    const uint32_t* list1;
};
struct ChCliListsNotice226 {  // 0x100000B7
    uint32_t a;
    uint32_t count1;
    const uint32_t* list1;
    uint32_t count2;
    const uint32_t* list2;
};
// Speech notices (0x100000B2) start with these four words.
struct ChCliSpeechHead {
    uint32_t kind;
    AgentId speaker;
    uint32_t value;  // 0 where the message carries none in this place
    uint32_t valid;
};
struct ChCliSpeechValues {  // 196: head only; 201: two values; 202: one; 206: three (12) or two (13)
    ChCliSpeechHead head;
    uint32_t values[3];
};
struct ChCliSpeechText {  // 198
    ChCliSpeechHead head;
    float one;
    uint32_t count;         // list 1's count minus 1
    const uint32_t* words;  // list 1 from its second word
    const char16_t* text;
    uint32_t first;  // list 1's first word
};
struct ChCliSpeechWords {  // 200: the message's words
    ChCliSpeechHead head;
    uint32_t count;
    const uint32_t* words;
};
struct ChCliSpeechList {  // 203: the value, then list 1
    ChCliSpeechHead head;
    uint32_t value;
    uint32_t count;
    const uint32_t* words;
};
struct ChCliSpeechPair {
    uint32_t word;  // bit 31 cleared
    uint32_t bit31;
};
struct ChCliSpeechPairs {  // 204 kind 10
    ChCliSpeechHead head;
    uint32_t count;
    const ChCliSpeechPair* pairs;
};

// ---- messages: false (after a level-2 line) when the message was dropped ----
bool ChCliOnDialogOpen(ChCliTextState& s, ChText text, const uint32_t (&words)[6]);           // 49
bool ChCliOnDialogText(ChCliTextState& s, ChText text);                                       // 50
bool ChCliOnDialogWords(ChCliTextState& s, const uint32_t (&words)[6]);                       // 51
bool ChCliAppendChunk(ChCliTextState& s, bool bufferB, ChText chunk);                         // 93, 128
bool ChCliOnPlayerText(ChCliTextState& s, uint32_t player, uint32_t channel);                 // 94
bool ChCliOnAgentText(ChCliTextState& s, AgentId agent, uint32_t channel, ChText shortText);  // 95
bool ChCliOnNamedText(ChCliTextState& s, uint32_t channel, ChText sender, ChText shortText);  // 96
bool ChCliOnPlayerText2(ChCliTextState& s, uint32_t player, uint32_t channel);                // 97
void ChCliOnInteract(ChCliTextState& s, AgentId agent);                                       // 129
bool ChCliAppendWords(ChCliTextState& s, bool list2, ChWords words);                          // 132, 216, 217, 225, 250
bool ChCliOnListNotify134(ChCliTextState& s, uint32_t a);                                     // 134
void ChCliOnSpeaker(AgentId agent);                                                           // 197
bool ChCliOnSpeechText(ChCliTextState& s, uint32_t kind, ChText text);                        // 198
void ChCliTextApply(ChCliTextState& s, const void* record);

// The speaker of the next speech notice.
struct ChCliSpeaker {
    AgentId agent;
    uint32_t valid;
};
const ChCliSpeaker& ChCliGetSpeaker();
void ChCliSpeakerClear();

const ChCliDialog* ChCliGetDialog(const ChCliTextState& s);
void ChCliTextReset(ChCliTextState& s);

void ChCliTextInstall();
ChCliTextState& ChCliTextTopic();

// ---- the same over the current character context, as the windows call them ----
const ChCliDialog* ChCliGetDialog();
