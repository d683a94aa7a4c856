// Shared by the start-up files of this folder; no other folder includes it.
#pragma once

// An installed table may leave members null: those keep the default.
template <class F>
void MainTakeOp(F* slot, F given, F fallback) {
    *slot = given ? given : fallback;
}
