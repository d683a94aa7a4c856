// Frame layouts: items that place some of a frame's children whenever its client size is
// computed (at an edge of the container, centred, or beside another item) and that tell
// measuring how large the frame must be to hold them. Neighbours are spaced by one line
// height of font 0 where an item asks for it.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/api/frame_internal.h"
#include "frame/api/frapi.h"

inline constexpr uint32_t FrLayoutAbove = 0x1;
inline constexpr uint32_t FrLayoutRightOf = 0x2;
inline constexpr uint32_t FrLayoutLeftOf = 0x4;
inline constexpr uint32_t FrLayoutBelow = 0x8;
inline constexpr uint32_t FrLayoutZoneEdge = 0x10;
inline constexpr uint32_t FrLayoutSpaced = 0x20;
inline constexpr uint32_t FrLayoutBottom = 0x40;
inline constexpr uint32_t FrLayoutCentred = 0x80;
inline constexpr uint32_t FrLayoutLeft = 0x100;
inline constexpr uint32_t FrLayoutRight = 0x200;
inline constexpr uint32_t FrLayoutTop = 0x400;
inline constexpr uint32_t FrLayoutInContainer = 0x800;
inline constexpr uint32_t FrLayoutFillWidth = 0x10000;
inline constexpr uint32_t FrLayoutFillHeight = 0x20000;
inline constexpr uint32_t FrLayoutNoMeasureHeight = 0x40000;
inline constexpr uint32_t FrLayoutNoMeasureWidth = 0x80000;
inline constexpr uint32_t FrLayoutRefSize = 0x100000;
inline constexpr uint32_t FrLayoutRefLimit = 0x200000;
inline constexpr uint32_t FrLayoutRefMinimum = 0x400000;
inline constexpr uint32_t FrLayoutMaximum = 0x800000;
inline constexpr uint32_t FrLayoutMinimum = 0x1000000;
inline constexpr uint32_t FrLayoutInset = 0x2000000;
inline constexpr uint32_t FrLayoutSkipExcluded = 0x4000000;
inline constexpr uint32_t FrLayoutPrevious = 0xFFFFFFFFu;   // reference: the item added before

struct FrLayoutPass;

class FrLayoutItem {
public:
    FrLayoutItem(uint32_t key, uint32_t flags, uint32_t reference) : key_(key), flags_(flags), reference_(reference) {}
    virtual ~FrLayoutItem() = default;
    virtual void MeasureAdjust(const FrLayoutPass& pass, float size[2]) const;
    virtual void Arrange(FrameId container, FrLayoutPass& pass, bool apply) const;
    virtual bool MatchesKey(uint32_t key) const { return key == key_; }
    void SetPairs(const float a[2], const float b[2]);

private:
    uint32_t key_, flags_, reference_;
    float a_[2] = {}, b_[2] = {};
};

// Appends an item (the frame's first is always placed in the container) and repositions.
void FrameAddLayout(FrameId frame, uint32_t key, uint32_t flags, uint32_t reference);
// Sets pairs A and B of the frame's items for that key (both start at zero).
void FrameSetLayoutPairs(FrameId frame, uint32_t key, const float a[2], const float b[2]);
// Spacing source (line height of font 0); answers 0 until the font module installs its own.
extern float (*FrLayoutLineHeight)();

// For the position module: arrange with the client size; answer the size the items need
// (0 x 0 without items); release with the frame.
void FrLayoutArrange(Frame* frame, float width, float height);
void FrLayoutMeasure(float out[2], Frame* frame, float availWidth, float availHeight);
// Inline: the position pass asks it of every frame it places and measures.
inline bool FrLayoutHasItems(const Frame* frame) { return !frame->layouts.empty(); }
void FrLayoutRelease(Frame* frame);
