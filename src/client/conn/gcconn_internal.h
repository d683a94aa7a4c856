// Between the connection layer's files: the lock-guarded state that the remembered
// address shares, and what the game-thread dispatcher does to connection objects.
#pragma once
#include <cstdint>
#include <mutex>

#include "client/conn/gcconn.h"

// The connection-layer lock.
std::mutex& GcConnLock();

// Under the lock: the remembered address and whether it was loaded.
ExeNetAddr& GcConnRememberedLocked();
bool& GcConnRememberedLoadedLocked();

// The dispatcher took the object of an event 5 (its reference is now the record's).
void GcConnObjAdopt(GcConnObj* object);
// Drops the dispatch record's reference (event 7, or the release at shut-down).
void GcConnObjRelease(GcConnObj* object);

// Test seams: the outstanding count, the selector and a forgotten state.
int32_t GcConnOutstandingForTest();
void GcConnResetForTest();
// The id the next connection object gets.
void GcConnSetNextIdForTest(uint32_t id);
