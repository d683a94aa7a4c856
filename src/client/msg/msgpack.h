// Packing and unpacking of messages by their definitions. The packers write one
// message into a connection's output buffer (silently nothing before the connection
// is encrypted); a record or argument list that does not fit its definition is a
// programmer error and fatal. The unpacker is resumable at any byte and treats
// every malformed input as a connection failure. Owner's thread only.
#pragma once
#include <cstdint>

struct MsgConn;

// The record: u32 id, then each field's record bytes in definition order.
void MsgSendPacked(MsgConn* conn, uint32_t recordSize, const void* record);
// Slot 0 the id; numbers in one slot each (vec2 and vec3 in two and three), blob,
// array and wstr fields as the address of their data; repeated copies follow each
// other, as many as the count says.
void MsgSendArgs(MsgConn* conn, const uintptr_t* slots, uint32_t slotCount);

// Consumes the connection's decrypted bytes, calling the handlers of complete
// messages with `parameter`; 1 when all was consumed or more is needed, 0 on failure.
uint32_t MsgConnUnpack(MsgConn* conn, void* parameter);
