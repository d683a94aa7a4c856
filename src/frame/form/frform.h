// Form files: window layouts kept in one profile file, a section per form and a key per
// control, giving each named child its size, place, anchors and minimum size in the
// units of the form's design size. Forms can also be registered from code by child id.
#pragma once
#include <cstdint>

#include "base/data/profile.h"
#include "frame/api/frapi.h"

// The interface's one form file in the data archive.
inline constexpr uint32_t FrFormFileId = 96337;

inline constexpr uint32_t FrFormBottom = 1;
inline constexpr uint32_t FrFormLeft = 2;
inline constexpr uint32_t FrFormRight = 4;
inline constexpr uint32_t FrFormTop = 8;
inline constexpr uint32_t FrFormScreen = 16;
inline constexpr uint32_t FrFormByChildId = 0x80000000u;

// A control of a form registered from code (32 bytes; only the low 16 bits are kept).
struct FrFormControl {
    uint32_t childId;
    int32_t x, y;
    uint32_t width, height;
    uint32_t flags;
    uint32_t minWidth, minHeight;
};

// Loads the form file; a file that cannot be read leaves the forms as they were.
void FrFormLoad(const char16_t* path);
// The same over a profile already read.
void FrFormLoadProfile(HProfile profile);
uint32_t FrameGetForm(FrameId frame, const char16_t* name);
uint32_t FrameRegisterForm(FrameId frame, const char16_t* name, uint32_t designWidth, uint32_t designHeight,
                           uint32_t count, const FrFormControl* controls);
// Empties the form table (at shut-down and between tests).
void FrFormClear();

// For the position component. Sizes and places are in form units; y grows downward.
struct Frame;
bool FrFormDefaultSize(const Frame* frame, float* w, float* h);
bool FrFormMinSize(const Frame* frame, uint32_t* w, uint32_t* h);
bool FrFormControlSize(const Frame* frame, float pw, float ph, float* w, float* h);
bool FrFormControlPos(const Frame* frame, float pw, float ph, float w, float h, float parentLeft,
                      float parentTop, float* x, float* y);
