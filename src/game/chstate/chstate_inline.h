// Template bodies of chstate.h.
#pragma once
#include <cstring>

#include "game/host/frameops.h"

template <class Payload>
void ChCliNotifyRecord(uint32_t code, const Payload& payload) {
    GameFrame().notify(code, &payload);
}

template <class Record>
Record ChCliRead(const void* record) {
    // Copying the bytes works at any alignment of the message buffer, but Record must be trivially
    // copyable.
    Record out;
    std::memcpy(&out, record, sizeof out);
    return out;
}
