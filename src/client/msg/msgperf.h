// The two process-wide traffic counters (0 received, 1 sent): running byte totals in
// eight 512 ms buckets, read back as bytes per second over the last few seconds.
// Any thread: additions are atomic, bucket rotation and reading take a lock.
#pragma once
#include <cstdint>

constexpr uint32_t MsgPerfReceived = 0;
constexpr uint32_t MsgPerfSent = 1;
// Added per delivery and per flush for the packet headers not seen here.
constexpr uint32_t MsgPerfHeaderAllowance = 52;

void MsgPerfAdd(uint32_t counter, uint32_t bytes);
uint32_t MsgPerfRate(uint32_t counter);
