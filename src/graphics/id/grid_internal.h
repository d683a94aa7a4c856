// For tests only: a type's table back in its program-start state.
#pragma once
#include <cstdint>

// No object of the type may be registered.
void GrIdTableRestart(uint32_t type);
