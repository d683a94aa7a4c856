// Shared by the tables of operations in this folder; no other folder includes it.
#pragma once

// An installed table may leave members null: those keep the neutral behaviour.
template <class F>
void HostTakeOp(F* slot, F given, F neutral) {
    *slot = given ? given : neutral;
}
