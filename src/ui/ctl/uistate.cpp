/*
 * Keeps a current page number and a next and previous link per page, with -1 for no link. Links
 * are set first, then Forward, Back and Replace move the current page along them.
 */
#include "ui/ctl/uistate.h"

#include "base/core/edassert.h"

UiInterfaceState::UiInterfaceState(uint32_t count) {
    // A count of 0 still gets a grow step of 1.
    pairs_.SetGrowStep(count ? count : 1);
    for (uint32_t i = 0; i < count; ++i) pairs_.Add(Pair{-1, -1});
}

UiInterfaceState::UiInterfaceState(uint32_t count, int32_t initial) : UiInterfaceState(count) { SetState(initial); }

void UiInterfaceState::ClearLinks() {
    for (uint32_t i = 0; i < pairs_.Count(); ++i) pairs_[i] = Pair{-1, -1};
}

int32_t UiInterfaceState::GetNextOf(int32_t state) const {
    ED_ASSERT(IsValid(state));
    return pairs_[uint32_t(state)].next;
}

int32_t UiInterfaceState::GetPrevOf(int32_t state) const {
    ED_ASSERT(IsValid(state));
    return pairs_[uint32_t(state)].previous;
}

void UiInterfaceState::SetNextOf(int32_t state, int32_t next) {
    ED_ASSERT(IsValid(state));
    ED_ASSERT(state != next);
    pairs_[uint32_t(state)].next = next;
}

void UiInterfaceState::SetPrevOf(int32_t state, int32_t previous) {
    ED_ASSERT(IsValid(state));
    ED_ASSERT(state != previous);
    pairs_[uint32_t(state)].previous = previous;
}

void UiInterfaceState::SetState(int32_t state) {
    ED_ASSERT(IsValid(state));
    current_ = state;
}

int32_t UiInterfaceState::Forward() {
    const int32_t next = GetNext();
    // The back link is written while current_ is still the page being left; a next link of -1
    // trips the assert here.
    SetPrevOf(next, current_);
    SetState(next);
    return current_;
}

int32_t UiInterfaceState::Back() {
    SetState(GetPrev());
    return current_;
}

uint32_t UiInterfaceState::Replace(int32_t state) {
    if (state == current_) return 0;
    const int32_t previous = GetPrev();
    // With 0 leading to 1, replacing 1 by 2 links 0 to 2 and 2 back to 0. The new page must differ
    // from the previous one.
    if (IsValid(previous)) SetNextOf(previous, state);
    SetPrevOf(state, previous);
    SetState(state);
    return 1;
}
