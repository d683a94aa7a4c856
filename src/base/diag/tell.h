// Lines for the player at the terminal: what the client is doing and how each long
// step ended, in words a player understands (no bare codes; those stay in the log).
// Every line also goes to the log at level 1. Any thread; the sink is called on the
// telling thread and must be safe for that.
#pragma once
#include <cstdint>

constexpr uint32_t TellTextChars = 512;

using TellSink = void (*)(const char* utf8Line);

// The format is that of StrPrintfA ("%S" takes a wide text).
void TellPrintfA(const char* format, ...);
// One sink; null: the lines reach the log only. Returns the previous sink.
TellSink TellSetSink(TellSink sink);
