// The game channel's message catalogues: every topic's definitions on channel (0, 0)
// beside the connection's own messages, both directions, and the routing seam
// through which the game state's modules take the incoming messages. Until a module
// installs its handler, a message of a known id is unpacked and dropped with a
// level-3 line; an id without a definition fails the connection in the unpacker.
// Registration and routes are set up on the game thread before a connection exists.
#pragma once
#include <cstdint>

#include "client/msg/msgchannel.h"

constexpr uint32_t CatGameChannel = 0;
constexpr uint32_t CatMaxWords = 32;      // id word and fields of the longest definition
constexpr uint32_t CatGameInIdEnd = 485;  // incoming ids lie below
constexpr uint32_t CatGameOutIdEnd = 196;

// One definition: word 0 the id, then a field descriptor per field.
struct CatRow {
    uint32_t words;
    uint32_t def[CatMaxWords];
};

// The rows of one topic's module, as it registers them.
struct CatModule {
    const char* name;
    const CatRow* out;
    uint32_t outCount;
    const CatRow* in;
    uint32_t inCount;
};

// Every topic's module, in a fixed order.
const CatModule* const* CatGameModules(uint32_t* count);

// Registers every topic's rows on channel (0, 0), role 0; the connection's own rows
// come from the game connection (GcGameTablesRegister calls this).
void CatGameTablesRegister();

// A module of the game state takes the messages it applies: for each {id, handler}
// the handler replaces the neutral one (null restores it). An id that is no
// incoming catalogue message is fatal.
struct CatRoute {
    uint32_t id;
    MsgHandler handler;
};
void CatGameRoutesInstall(const CatRoute* routes, uint32_t count);
// Every route back to the neutral behaviour.
void CatGameRoutesReset();
// The handler the channel calls for every incoming catalogue row.
uint32_t CatGameDispatch(const void* record, void* parameter);
