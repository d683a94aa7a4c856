// The frame tree and the activation order: children in creation order and sorted by an
// order key, lookups by child id and by control name, and the front-to-back order of
// top-level frames that decides which one is active.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"
#include "frame/api/frapi.h"

inline constexpr uint32_t FrRelSortedFirst = 0;
inline constexpr uint32_t FrRelCreatedFirst = 1;
inline constexpr uint32_t FrRelSortedNext = 2;
inline constexpr uint32_t FrRelCreatedLast = 3;
inline constexpr uint32_t FrRelSortedPrev = 4;
inline constexpr uint32_t FrRelCreatedNext = 5;
inline constexpr uint32_t FrRelCreatedPrev = 6;
inline constexpr uint32_t FrRelSortedLast = 7;

// The child id the tooltip frame is created with under the root.
inline constexpr uint32_t FrTooltipChildId = 0xFFFFFFFFu;

FrameId FrameGetChild(FrameId parent, uint32_t childId);
uint32_t FrameGetChildId(FrameId frame);
FrameId FrameGetRelative(FrameId frame, uint32_t relation, FrameId child);
// Appends the frame's children in their created order: one call walks a whole list.
void FrameCollectChildren(FrameId frame, TArray<FrameId>* out);
uint32_t FrameIsDescendant(FrameId frame, FrameId other);
void FrameSetSiblingPos(FrameId frame, uint32_t where, FrameId sibling);
void FrameSetChildOrder(FrameId frame, int32_t key);
void FrameActivate(FrameId frame);

// For the engine's other modules.
FrameId FrameFindChildByName(FrameId parent, uint32_t nameHash);
// Top-level frames from the back to the front.
void FrActivationCollect(std::vector<FrameId>* out);
// The frame that follows the pointer keeps its place right behind the front; 0 for none.
void FrActivationSetPointerFrame(FrameId frame);

struct Frame;
struct FrTreeLinks;
// Moves the frame directly after (codes 0, 1, 2, 5) or before (3, 4, 6, 7) the frame
// related to `links` by the code, in the list the code walks; the related frame, or 0
// (nothing moved) when there is none.
FrameId FrameRelationMove(FrTreeLinks* links, uint32_t relation, FrameId frame);
void FrTreeLink(Frame* frame, Frame* parent, uint32_t childId, const char16_t* name);
void FrTreeUnlink(Frame* frame);
// Takes a frame, with its own children, from its parent's lists into another parent's
// under a new child id, which must be free there; its name goes with it. It goes right
// before `before` among the new parent's children (null: at the end).
void FrTreeMove(Frame* frame, Frame* parent, uint32_t childId, FrTreeLinks* before = nullptr);
void FrActivationEnter(Frame* frame);
void FrActivationLeave(Frame* frame);
