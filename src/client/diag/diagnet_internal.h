// Inside the network diagnostic: what one run's tests share, and the tests that
// touch the network (lookups, connects, the web request, the route trace).
#pragma once
#include <cstdint>

#include "client/diag/diag_internal.h"

struct DiagContext {
    DiagSetup* setup;
    DiagSignals* signals;
    DiagText* report;
    DiagCommandRunner* runner;
    uint32_t osKind;
};

void DiagWebRequest(DiagContext& c, const char* host);
void DiagConnectTest(DiagContext& c, const char* host);
void DiagRouteTrace(DiagContext& c, const char* host);

// Bytes of a web answer the request keeps; a longer answer is cut there.
constexpr uint32_t DiagWebAnswerBytes = 65536;
// The text between "<body>" and "</body>" (ASCII case-blind), or false.
bool DiagBodyOf(const char* answer, uint32_t length, uint32_t* start, uint32_t* count);
