#include "game/start/gamestart.h"

void GameContextsStart() {
    // In slot order, as the property sets create them.
    AgContextRegister();
    AcctCliContextRegister();
    ChCliContextRegister();
    CiCliContextRegister();
    GdCliContextRegister();
    GuCliContextRegister();
    ItCliContextRegister();
    MsCliContextRegister();
    PyCliContextRegister();
    TrdCliContextRegister();
}
