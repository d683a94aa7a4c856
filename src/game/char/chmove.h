// Local movement control: the character object's stop, flags, facing and equipment,
// and the requests that move and turn the local player's character along routes of
// the path map (messages 65, 66, 68 and 75 to the server). Game thread only; the
// facing and movement timers run on the agent layer's view clock.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"
#include "game/char/chobject.h"

struct MsgConn;

// The connection requests go to; null (the default) means the game connection.
void ChCliSetConnection(MsgConn* conn);
// The connection requests go to now, or null.
MsgConn* ChCliConnection();
// Sends one record {id, fields} to the game server: false (nothing sent) without a
// connection.
bool ChCliSend(uint32_t size, const void* record);

void ChCliBaseStop(ChCliBase* object);
void ChCliBaseSetFlags(ChCliBase* object, uint32_t flags);
void ChCliBaseSetFacing(ChCliBase* object, float x, float y);
void ChCliBaseSetEquipSlot(ChCliBase* object, uint32_t slot, uint32_t item);
void ChCliFaceAgent(ChCliBase* object, AgentId target);

// Requests on the controlled object; nothing happens without one.
void ChCliMoveDirection(float dx, float dy, float forward, float speed, float strafe, bool send);
void ChCliMoveToPoint(const PathPosition& point);
void ChCliSyncPosition();
void ChCliSetPlayerFacing(float x, float y);
void ChCliSetHeading(float rate);
void ChCliSetAutoFace(bool on);

void ChCliGetControlledFacing(float* x, float* y);
uint32_t ChCliHasRecentTarget();
uint32_t ChCliGetControlledHold();
