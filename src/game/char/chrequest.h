// The requests the windows and the in-game view make of the local character: each
// checks the local state and sends one character message to the game server.
// Answers of the checked requests: 0 sent; the flag word's complement when the
// controlled character is dead; the instance type when it does not allow the
// request; ChCliNoCharacter when there is none. Game thread only.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"

constexpr uint32_t ChCliNoCharacter = 0xFFFFFFFF;

// ---- without local precondition ----
void ChCliSendMsg23(AgentId agent, uint32_t n);  // n <= 2
void ChCliSendMsg24(AgentId agent, AgentId agent2);
void ChCliSendMsg25(AgentId agent);
void ChCliSendMsg28(AgentId agent, uint32_t n);  // n <= 7
void ChCliSendMsg36(uint32_t value);
void ChCliSendMsg37(AgentId agent, uint32_t value);
void ChCliSendMsg38(AgentId agent, uint32_t value);
void ChCliSendAgentAction(uint32_t code, AgentId agent);  // message 39
void ChCliSendMsg40(AgentId agent, uint32_t value);
void ChCliSendMsg41(AgentId agent, uint32_t value, uint32_t value2);
void ChCliSendMsg47(uint32_t value, uint32_t count, const uint32_t* words);  // count <= 16
void ChCliSendMsg51(uint32_t value);
void ChCliSendMsg54(uint32_t value);
void ChCliSendMsg69(AgentId agent, uint32_t value);
void ChCliSendMsg70(AgentId agent);
void ChCliSendMsg71(uint32_t value);
void ChCliSendMsg83(uint32_t a, uint32_t b, uint32_t c);
void ChCliSendMsg84(AgentId agent, uint32_t a, uint32_t b, uint32_t c);
void ChCliSendMsg88(uint32_t value);
void ChCliSendMsg90(uint32_t value, uint32_t value2);
void ChCliSendMsg91(uint32_t value);
void ChCliSendMsg92();
void ChCliSendMsg93();
void ChCliSendMsg94(uint32_t value);
void ChCliSendMsg99(uint32_t value, uint32_t value2);
void ChCliSendMsg101(const char16_t* name, uint32_t n);  // n <= 5

// ---- by instance type ----
uint32_t ChCliSendMsg30(AgentId agent, float x, float y, uint32_t plane);
uint32_t ChCliSendMsg31(float x, float y, uint32_t plane);
uint32_t ChCliSendMsg48(uint32_t value, uint32_t value2);
uint32_t ChCliRequestHeroAdd(uint32_t hero);   // 1..37
uint32_t ChCliRequestHeroKick(uint32_t hero);  // 1..38

// ---- of the controlled character ----
uint32_t ChCliSendMsg42(AgentId agent, uint32_t value);
uint32_t ChCliSendMsg44();
uint32_t ChCliSendMsg45(uint32_t value);
uint32_t ChCliSendMsg50();
uint32_t ChCliSendMsg55(AgentId agent);
uint32_t ChCliSendMsg56(uint32_t value, uint32_t n, uint32_t count, const uint32_t* words);  // count <= 4
uint32_t ChCliSendMsg57(uint32_t value, uint32_t n, uint32_t value2);
uint32_t ChCliSendMsg58(uint32_t value, const char16_t* name, const char16_t* shortText);
// The record's seven values: u8, u8, u8, u8, u8, u16, u8.
uint32_t ChCliSendMsg60(uint32_t value, const uint32_t record[7]);
uint32_t ChCliSendMsg61(AgentId agent, uint32_t value);
uint32_t ChCliSendCodedRequest(uint32_t code);  // message 63
uint32_t ChCliSendMsg64(uint32_t value);
uint32_t ChCliSendMsg67(AgentId agent, uint32_t value);
uint32_t ChCliSendMsg73(uint32_t count, const uint8_t* bytes);  // count <= 256
uint32_t ChCliSendMsg76(float x, float y, uint32_t plane);
uint32_t ChCliSendMsg77(AgentId agent);
uint32_t ChCliSendMsg79(uint32_t value);
// Item lists hold at most 16 entries.
struct ChCliItemList {
    uint32_t count;
    const uint32_t* items;
    const uint8_t* quantities;  // message 81 only; may be null
};
uint32_t ChCliSendMsg80(uint32_t value, uint32_t flag, uint32_t value2, const ChCliItemList& items,
                        uint32_t value3, const ChCliItemList& items2);
uint32_t ChCliSendMsg81(uint32_t value, uint32_t value2, const ChCliItemList& items, uint32_t value3,
                        const ChCliItemList& items2);
uint32_t ChCliSendMsg82(uint32_t value, const char16_t* text);
uint32_t ChCliSendMsg85(AgentId agent, uint32_t value);
uint32_t ChCliSendMsg86(AgentId agent, uint32_t value);
uint32_t ChCliSendMsg87(uint32_t value);
// A skill of the controlled character's bar: message 43 or 74.
void ChCliUseSkill(AgentId agent, uint32_t slot, AgentId target, uint32_t extra);

// ---- heroes ----
void ChCliHeroRelease(uint32_t hero);
void ChCliHeroSetLook(uint32_t hero, uint32_t n);
