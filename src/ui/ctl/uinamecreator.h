// The name entry: a script drop list (hidden when the territory allows one script), an
// edit box whose offending characters are marked, a message line, a hint and one line
// per rule of the chosen script, green when met. Tells the parent (code 6) whenever
// the name or the script changed. Plain frame procedures; game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "ui/ctl/uinamerules.h"

enum : uint32_t {
    UiNameChildScripts = 0,
    UiNameChildEdit = 1,
    UiNameChildHint = 2,
    UiNameChildLabel = 3,
    UiNameChildMessage = 4,
    UiNameChildFirstRule = 5,  // 5 + rule number
};
inline constexpr uint32_t UiNameMsgGetText = 64;    // arg: buffer length; out: char16_t buffer
inline constexpr uint32_t UiNameMsgGetLength = 65;  // out: uint32_t*
inline constexpr uint32_t UiNameMsgIsValid = 66;    // out: uint32_t*
inline constexpr uint32_t UiNameRuleMsgScript = 64, UiNameRuleMsgSatisfied = 65;
inline constexpr uint32_t UiNameRuleCellMet = 1, UiNameRuleCellBroken = 3;

// Create parameter: pointer to the u32 purpose (0..2).
uint32_t UiNameCreatorProc(const FrameMsg* msg, void* arg, void* out);
// Create parameter: pointer to {rule number, purpose}.
struct UiNameRuleInit {
    uint32_t rule, purpose;
};
uint32_t UiNameRuleProc(const FrameMsg* msg, void* arg, void* out);
// The icon cell a rule line shows (tests, tools).
uint32_t UiNameRuleCell(FrameId line);

// The account's territory: the client state's by default.
void UiNameCreatorSetTerritorySource(int32_t (*territory)());
