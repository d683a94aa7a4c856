// The web link: a text button that opens a page about a game thing (an address-table
// entry, a quest, a guild, a map, a skill, a profession's skills) and shows the address,
// shortened, as its tooltip; plus the address and tooltip rules it uses. Plain frame
// procedure keeping its object in the parameter slot. Game thread only.
#pragma once
#include <cstdint>
#include <string>

#include "frame/api/frapi.h"

enum UiWebLinkKind : uint32_t {
    UiWebLinkEntry = 0,       // address-table entry 1..51
    UiWebLinkQuest = 1,       // quest id below 1440
    UiWebLinkGuild = 2,       // guild name, not empty
    UiWebLinkMap = 3,         // {map id up to 876, flag 0 outpost / 1 explorable or mission}
    UiWebLinkSkill = 4,       // skill id below 3410
    UiWebLinkProfession = 5,  // profession up to 10
    UiWebLinkNone = 6,
};

struct UiWebLinkRecord {
    uint32_t kind = UiWebLinkNone;
    std::u16string guild;
    uint32_t values[2] = {0, 0};
};

inline constexpr uint32_t UiWebLinkAddressMax = 256;

// Control messages: 64 + kind sets a link (arg: the value, a const char16_t* guild
// name, or for maps a const uint32_t[2]); values out of range set no link.
inline constexpr uint32_t UiWebLinkMsgSetEntry = 64;
inline constexpr uint32_t UiWebLinkMsgSetQuest = 65;
inline constexpr uint32_t UiWebLinkMsgSetGuild = 66;
inline constexpr uint32_t UiWebLinkMsgSetMap = 67;
inline constexpr uint32_t UiWebLinkMsgSetSkill = 68;
inline constexpr uint32_t UiWebLinkMsgSetProfession = 69;
inline constexpr uint32_t UiWebLinkMsgGetText = 70;  // out: TArray<char16_t>*, terminated
inline constexpr uint32_t UiWebLinkMsgGetWord = 71;  // out: uint32_t*, the create word
inline constexpr uint32_t UiWebLinkMsgSetText = 72;  // arg: encoded text
inline constexpr uint32_t UiWebLinkNotifyValue = 7;  // to the parent with the button's value

// Checks the values of a link of the kind; false (and a level-2 line) when they are out
// of range, since they come from windows the server fills.
bool UiWebLinkValid(const UiWebLinkRecord& link);
// The wiki page name of a link (empty for entries and no link).
std::string UiWebLinkPageName(const UiWebLinkRecord& link);
// The full address; empty for no link.
std::string UiWebLinkAddress(const UiWebLinkRecord& link);
// The tooltip: without a leading "http://" (any case), and cut at the first "/" after
// "wiki." when the address holds it.
std::string UiWebLinkTipText(const std::string& address);
// 1 when the address holds "wiki.".
uint32_t UiIsWikiAddress(const char* address);

uint32_t UiCtlWebLinkProc(const FrameMsg* msg, void* arg, void* out);
// What the control would open and show now (tests, tools).
const UiWebLinkRecord* UiCtlWebLinkGet(FrameId frame);
std::string UiCtlWebLinkTip(FrameId frame);

// The tooltip window of the game's tooltips is installed by its module; until then a
// link keeps its tip text and sets no tip.
using UiWebLinkTipSetter = void (*)(FrameId frame, const char* literal);
void UiWebLinkSetTipSetter(UiWebLinkTipSetter setter);
