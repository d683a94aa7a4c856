/*
 * Keeps the transform stacks as fixed arrays with a top index, depth, and push marks. The entry at
 * the current mark belongs to the saved state, so new values go above it and a pop only has to
 * move the indices back. A public change first passes through GrTransBegin, or its equal on the
 * bone path, which retires the view record when the camera is affected. Changes to the projection
 * are then repeated on the hidden inverse.
 */
#include "graphics/xform/grtrans.h"

#include "graphics/view/grview.h"
#include "graphics/xform/grtrans_internal.h"
#include "graphics/xform/grtrans_ops.h"

namespace {

// Constant-initialised, so the stacks are ready before any static initialiser runs.
constexpr GrTransStackRec Initial() {
    // Depth, level and mark 0 start at zero. Writes go above the mark, so the identity in entry 0
    // remains as the base.
    GrTransStackRec s{};
    s.entries[0] = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    return s;
}

void Reset() {
    for (GrTransStackRec& s : g_grTransStacks) s = Initial();
}

}  // namespace

constinit GrTransStackRec g_grTransStacks[6] = {Initial(), Initial(), Initial(), Initial(), Initial(), Initial()};

namespace {

// Replaces what lies above the current mark, wherever the top was: with the mark at 4, the
// identity goes to entry 5.
void LoadIdentityOn(GrTransStackRec& s) {
    const uint32_t next = s.marks[s.level] + 1;
    ED_ASSERT(next < GrTransEntryCount);
    s.depth = next;
    GrMatrixIdentity(&s.entries[next]);
}

void PopOn(GrTransStackRec& s, uint32_t count) {
    ED_ASSERT(count != 0 && count <= s.level);
    s.level -= count;
    // This is the oldest mark dropped, so it restores the depth from before that push. Popping 2
    // from level 3 leaves level 1 and takes the depth from marks[2].
    s.depth = s.marks[s.level + 1];
}

}  // namespace

GrTransStackRec& GrTransRec(uint32_t stack) {
    ED_ASSERT(stack <= GrTransInverseProjection);
    return g_grTransStacks[stack];
}

// Refuses the hidden stack, which GrTransRec allows. The current view record is a copy of the old
// tops, so it must go before they change.
uint32_t GrTransBegin(uint32_t stack) {
    ED_ASSERT(stack <= GrTransBump);
    if (stack <= GrTransView) GrViewDropCurrent();
    return stack;
}

// Does not move the top: the caller fills the entry, if need be from the old top, and then raises
// depth.
GrMatrix* GrTransNextEntry(GrTransStackRec& s) {
    ED_ASSERT(s.depth + 1 < GrTransEntryCount);
    return &s.entries[s.depth + 1];
}

// While the top is the marked entry, a pop must find it unchanged, so the first write after a push
// gets a copy. Later writes work in place.
GrMatrix* GrTransWritableTop(GrTransStackRec& s) {
    if (s.depth == s.marks[s.level]) {
        GrMatrix* next = GrTransNextEntry(s);
        *next = s.entries[s.depth];
        ++s.depth;
    }
    return &s.entries[s.depth];
}

const GrTransStackRec& GrTransStackState(uint32_t stack) { return GrTransRec(stack); }

// The hidden stack is reset too; the identity is its own inverse, so the pair still agrees.
void GrTransRestart() { Reset(); }

const GrMatrix* GrTransGetTop(uint32_t stack) {
    ED_ASSERT(stack <= GrTransBump);
    const GrTransStackRec& s = GrTransRec(stack);
    return &s.entries[s.depth];
}

void GrTransLoadIdentity(uint32_t stack) {
    GrTransBegin(stack);
    LoadIdentityOn(GrTransRec(stack));
    if (stack == GrTransProjection) LoadIdentityOn(GrTransRec(GrTransInverseProjection));
}

void GrTransLoad(uint32_t stack, const GrMatrix* m) {
    // Meant for stack 2; on stacks 0 and 1 a stale view or inverse would go unnoticed,
    // so they get the same upkeep as every other operation.
    GrTransBegin(stack);
    GrTransStackRec& s = GrTransRec(stack);
    const uint32_t next = s.marks[s.level] + 1;
    ED_ASSERT(next < GrTransEntryCount);
    s.depth = next;
    s.entries[next] = *m;
    if (stack == GrTransProjection) {
        // Called to move the hidden top above its mark with the bounds checked; the inverse then
        // overwrites the identity.
        LoadIdentityOn(GrTransRec(GrTransInverseProjection));
        GrTransStackRec& h = GrTransRec(GrTransInverseProjection);
        GrMatrixInverse(&h.entries[h.depth], m);
    }
}

void GrTransPush(uint32_t stack) {
    GrTransBegin(stack);
    GrTransPushOn(GrTransRec(stack));
    // The hidden stack needs the same marks, or a later pop would pair a projection with the wrong
    // inverse.
    if (stack == GrTransProjection) GrTransPushOn(GrTransRec(GrTransInverseProjection));
}

void GrTransPop(uint32_t stack, uint32_t count) {
    GrTransBegin(stack);
    PopOn(GrTransRec(stack), count);
    if (stack == GrTransProjection) PopOn(GrTransRec(GrTransInverseProjection), count);
}

// Index 0 of both arrays is taken from the start, so a fresh stack reports 29 marks and 95
// entries.
void GrTransGetRoom(uint32_t stack, uint32_t* marks, uint32_t* entries) {
    const GrTransStackRec& s = GrTransRec(stack);
    *marks = GrTransMarkCount - 1 - s.level;
    *entries = GrTransEntryCount - 1 - s.depth;
}

void GrTransPopPush(uint32_t stack, uint32_t count) {
    GrTransBegin(stack);
    GrTransPopPushOn(GrTransRec(stack), count);
    if (stack == GrTransProjection) GrTransPopPushOn(GrTransRec(GrTransInverseProjection), count);
}

namespace {

[[gnu::always_inline]] inline const GrMatrix* TransPushParentMultiplyOn(GrTransStackRec& s, uint32_t levels,
                                                                          const float rows[3][4]) {
    GrMatrixRowLanes v;
    return GrTransBoneStepOn(s, levels, rows, v);
}

[[gnu::noinline, gnu::cold]] const GrMatrix* TransPushParentMultiplyOnView(uint32_t levels, const float rows[3][4]) {
    GrTransBegin(GrTransView);
    return TransPushParentMultiplyOn(g_grTransStacks[GrTransView], levels, rows);
}

}  // namespace

// Every skeleton bone takes this step: the view stack's upkeep is kept off its path,
// so the step itself saves no registers.
const GrMatrix* GrTransPushParentMultiply(uint32_t stack, uint32_t levels, const float rows[3][4]) {
    // The projection is refused because this step does not update the hidden inverse.
    ED_ASSERT(stack != GrTransProjection && stack <= GrTransBump);
    if (stack == GrTransView) [[unlikely]] return TransPushParentMultiplyOnView(levels, rows);
    return TransPushParentMultiplyOn(g_grTransStacks[stack], levels, rows);
}
