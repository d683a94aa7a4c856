// UiInterfaceState: the page record of multi-page screens. Pages are numbered
// 0..count-1; the record keeps the current page and, per page, where Next leads and
// where Back returns. Numbers only: the screens own their page frames. Any thread
// that owns the record.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

class UiInterfaceState {
public:
    explicit UiInterfaceState(uint32_t count);
    UiInterfaceState(uint32_t count, int32_t initial);

    void ClearLinks();
    bool IsValid(int32_t state) const { return uint32_t(state) < pairs_.Count(); }
    int32_t GetState() const { return current_; }

    int32_t GetNext() const { return GetNextOf(current_); }
    int32_t GetNextOf(int32_t state) const;
    int32_t GetPrev() const { return GetPrevOf(current_); }
    int32_t GetPrevOf(int32_t state) const;

    void SetNext(int32_t state) { SetNextOf(current_, state); }
    void SetNextOf(int32_t state, int32_t next);
    void SetPrevOf(int32_t state, int32_t previous);
    void SetState(int32_t state);

    // Moves along the next link and records the way back; the new current page.
    int32_t Forward();
    // Moves along the back link; the page left keeps its next link.
    int32_t Back();
    // Puts the page in the current page's place in the back chain; 0 when it is the
    // current page already (nothing changes), else 1.
    uint32_t Replace(int32_t state);

private:
    struct Pair {
        int32_t next;
        int32_t previous;
    };
    int32_t current_ = -1;
    TArray<Pair> pairs_;
};
