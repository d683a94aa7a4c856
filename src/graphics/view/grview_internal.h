// For the tests of view records.
#pragma once
#include <cstdint>

class GrViewRecord;

GrViewRecord* GrViewPeekCurrent();
uint32_t GrViewFreeCount();
