// Shared by the map's tables of operations; no other folder includes it.
#pragma once

// An installed table may leave members null: those keep the neutral behaviour.
template <class F>
void MapTakeOp(F* slot, F given, F neutral) {
    *slot = given ? given : neutral;
}
