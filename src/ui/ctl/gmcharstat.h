// Pieces of the character windows: GmTipCharAttribProc, the tooltip of an attribute
// (its rank, the cost of raising or lowering it and whether the points suffice, by
// the tooltip frame's style), following the character client while open; and
// GmCharStatProc, a stat line of one of the local character's progress values with a
// live tooltip. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "frame/api/frapi.h"
#include "ui/ctl/uitip.h"

// Create parameter of the attribute tooltip (attribute 0..50).
struct GmTipCharAttribParam {
    uint32_t agent;
    uint32_t attribute;
};
// Payload of the attribute notice: the agent and where its attribute number is.
struct GmAttribNotice {
    uint32_t agent;
    const uint32_t* attribute;
};
inline constexpr uint32_t GmTipAttribStyleRank = 0x400, GmTipAttribStyleLower = 0x800,
                          GmTipAttribStyleRaise = 0x1000;
uint32_t GmTipCharAttribProc(const FrameMsg* msg, void* arg, void* out);
// The tooltip's text for the frame style.
const char16_t* GmTipCharAttribText(TArray<char16_t>* out, uint32_t style, uint32_t agent, uint32_t attribute);

// Create parameter of the stat line: a pointer to the stat index 0..14.
uint32_t GmCharStatProc(const FrameMsg* msg, void* arg, void* out);
inline constexpr uint32_t GmCharStatChildLine = 0;

// The live tooltip's text of a stat.
class GmCharStatTipSource : public UiTipSource {
public:
    explicit GmCharStatTipSource(uint32_t stat) : stat_(stat) {}
    const char16_t* GetText() override;
    uint32_t OnMessage(const FrameMsg* msg, void* arg, void* out) override;
    void GetNotifications(TArray<uint32_t>* ids) override;

private:
    uint32_t stat_;
    TArray<char16_t> text_;
};
struct GmCharStatTipFactory {
    UiTipSourceFactory base;
    uint32_t stat;
};
GmCharStatTipFactory GmCharStatTipFactoryFor(uint32_t stat);
