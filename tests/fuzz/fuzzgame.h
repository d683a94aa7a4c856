// The game channel's tables for the targets that speak on it: registered once for
// the process, released at its exit.
#pragma once
#include <cstdlib>

#include "client/conn/gcgame.h"

inline void FuzzRegisterGameTables() {
    static const bool registered = [] {
        GcGameTablesRegister();
        std::atexit(&GcGameTablesRelease);
        return true;
    }();
    (void)registered;
}
