// The game's tooltip windows over the tooltip box: UiTipProc shows a fixed encoded
// text (its create parameter); UiTipSourceProc shows the text of a UiTipSource it
// makes from a factory record, listens to the notifications the source names and
// fetches the text again whenever the source says a message changed it. Game thread
// only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "frame/api/frapi.h"

// A live tooltip's text. The tooltip owns the instance its factory made.
class UiTipSource {
public:
    virtual ~UiTipSource() = default;
    virtual const char16_t* GetText() = 0;
    // Nonzero when the text must be fetched again.
    virtual uint32_t OnMessage(const FrameMsg* msg, void* arg, void* out) = 0;
    virtual void GetNotifications(TArray<uint32_t>* ids) = 0;
};

// The create parameter of a live tooltip starts with this record; the creator is
// called with the record itself, so callers extend it with their own fields.
struct UiTipSourceFactory {
    UiTipSource* (*create)(const UiTipSourceFactory* record);
};

// Tooltip frame styles that limit the width.
inline constexpr uint32_t UiTipStyleNarrow = 0x400, UiTipStyleWide = 0x800;
inline constexpr uint32_t UiTipChildText = 0;

uint32_t UiTipProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiTipSourceProc(const FrameMsg* msg, void* arg, void* out);

// The width limit of a tooltip frame's style: 200, 600 or 400.
float UiTipWidthLimit(uint32_t style);
// Shared by the game's tooltips: the markup child and the limited measure.
FrameId UiTipCreateText(FrameId tip, const char16_t* encoded);
void UiTipMeasure(FrameId tip, float limit, void* measureArg);
