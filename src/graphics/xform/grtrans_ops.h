// Shared steps of the stack operations' files, and the bone step the model slots'
// fused step and store takes inline.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/core/edassert.h"
#include "graphics/xform/grtrans_internal.h"

GrTransStackRec& GrTransRec(uint32_t stack);
// Checks a public stack index and drops the current view for stacks 0 and 1.
uint32_t GrTransBegin(uint32_t stack);
// The entry above the top; writing entry 96 is fatal.
GrMatrix* GrTransNextEntry(GrTransStackRec& s);
// The top, first copied into a new entry when it is the marked one.
GrMatrix* GrTransWritableTop(GrTransStackRec& s);

// The stacks themselves, for the steps inline here.
extern GrTransStackRec g_grTransStacks[6];

// A new push mark at the present depth.
[[gnu::always_inline]] inline void GrTransPushOn(GrTransStackRec& s) {
    ED_ASSERT(s.level + 1 < GrTransMarkCount);
    s.marks[++s.level] = s.depth;
}

// A new push mark, then the depth saved `count` marks below it.
[[gnu::always_inline]] inline void GrTransPopPushOn(GrTransStackRec& s, uint32_t count) {
    ED_ASSERT(count <= s.level + 1);
    GrTransPushOn(s);
    s.level -= count;
    s.depth = s.marks[s.level];
}

// The entry above `depth` becomes that entry x rows, a rotation; its rows and flags also
// come back for a caller storing them elsewhere.
[[gnu::always_inline]] inline GrMatrix* GrTransBoneProductAbove(GrTransStackRec& s, uint32_t depth,
                                                               const float rows[3][4], GrMatrixRowLanes& v,
                                                               uint32_t& flags) {
    ED_ASSERT(depth + 1 < GrTransEntryCount);
    GrMatrix* out = &s.entries[depth + 1];
    const GrMatrix& top = out[-1];
    flags = top.flags | GrMatrixRotation;
    v = GrMatrixProductLanes(top.m, rows[0], rows[1], rows[2]);
    GrMatrixStoreLanes(out, v, flags);
    return out;
}

// A skeleton bone's step on a stack without upkeep (no view or projection record
// follows it): back to the parent `levels` marks below, and the new top is the parent
// x rows. The new top's rows also come back in v, so a caller storing them elsewhere
// need not load them again.
[[gnu::always_inline]] inline GrMatrix* GrTransBoneStepOn(GrTransStackRec& s, uint32_t levels,
                                                         const float rows[3][4], GrMatrixRowLanes& v) {
    GrTransPopPushOn(s, levels);
    uint32_t flags;
    GrMatrix* out = GrTransBoneProductAbove(s, s.depth, rows, v, flags);
    ++s.depth;
    return out;
}

// GrTransBoneStepOn for a run of bones, bone i going back levels[i] marks and taking the
// rows `stride` bytes after bone i - 1's; the level and depth stay in registers between
// the bones and reach the stack after the last. `then(i, top, v, flags)` follows each
// bone's step and may not use the stack.
template <typename Then>
[[gnu::always_inline]] inline void GrTransBoneStepsOn(GrTransStackRec& s, uint32_t count, const uint8_t* levels,
                                                      const uint8_t* rows, size_t stride, Then&& then) {
    uint32_t level = s.level, depth = s.depth;
    for (uint32_t i = 0; i < count; ++i, rows += stride) {
        const uint32_t back = levels[i];
        ED_ASSERT(back <= level + 1);
        ED_ASSERT(level + 1 < GrTransMarkCount);
        s.marks[level + 1] = depth;
        level = level + 1 - back;
        // Going back no marks finds the depth just saved.
        if (back) depth = s.marks[level];
        GrMatrixRowLanes v;
        uint32_t flags;
        GrMatrix* out =
            GrTransBoneProductAbove(s, depth, reinterpret_cast<const float(*)[4]>(rows), v, flags);
        ++depth;
        then(i, *out, v, flags);
    }
    s.level = level, s.depth = depth;
}
