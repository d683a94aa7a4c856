// The agent topic (11 and 12 out, 31 to 48 in), the gadget topic (264 to 278 in) and
// the cinematic topic (102 out, 255 to 262 in) of the game channel. Agent ids the
// agent topic types as plain words travel exactly as agentid fields do.
#include "client/catalog/catalog_internal.h"

using namespace cat;

namespace {

constexpr CatRow AgentOut[] = {
    R(11, {}),  // the client view has gone 1250 ms without a server tick (stall begins)
    R(12, {}),  // ticks arrive again (stall ends)
};

constexpr CatRow AgentIn[] = {
    R(31, {U32}),  // server tick: advance the server clock: ms
    R(32, {U32}),  // set both agent clocks to this time: time
    // create an agent; fields 17 to 23 matter only while a move runs (field 14 not 0)
    R(33, {U32,      // agent id
           U32,      // creation value, handed to the kind's creation callback
           U8,       // agent kind 1..8
           U8,       // server byte of the agent flags
           Pos2,     // position
           U16,      // position plane
           Vec2,     // facing vector (cos, sin)
           U8,       // facing style
           F32(2),   // speed, units per second
           F32(),    // speed fraction
           U32,      // radius (float bits)
           U32,      // team word
           U32,      // inner radius (float bits)
           U32,      // arrival time of the current move, 0 = standing
           U32,      // end time of the current turn, 0 = none
           U32,      // time at which the position is valid
           U32,      // detours used by the current move
           Vec2,     // velocity, units per second
           Pos2,     // destination
           U16,      // destination plane
           U32,      // target agent id, 0 = none
           Pos2,     // move target (the detour point or the destination)
           U16}),    // move target plane
    R(34, {U32}),  // remove an agent: agent id
    R(35, {U32, U32}),  // agent event for the agent's module, or remove all agents: agent id (0 = all); value
    // position check: exclusive or of the words position x, position y, plane, velocity x, velocity y: agent id;
    // checksum
    R(36, {U32, U32}),
    R(37, {U32, U32}),  // new creation value: agent id; value
    R(38, {U32, Vec2, U8}),  // face along a direction: agent id; direction; facing style
    R(39, {U32, U8}),  // new server byte of the agent flags: agent id; flags
    R(40, {U32, F32(2)}),  // units per second: agent id; speed
    R(41, {U32}),  // stop moving: agent id
    R(42, {U32, Pos2, U16, U16}),  // move to a point: agent id; destination; destination plane; current plane
    // move up to another agent: agent id; destination; destination plane; current plane; target agent id
    R(43, {U32, Pos2, U16, U16, U32}),
    // speed fraction for the next move (sent directly before 42 or 43): agent id; speed fraction (0.01..1); facing
    // style (0..15)
    R(44, {U32, F32(), U8}),
    R(45, {U32, Pos2, U16}),  // set the agent to a point at once: agent id; point; plane
    R(46, {U32}),  // stop turning: agent id
    // turn to an angle: agent id; angle (float, radians); turn speed (float, radians per second)
    R(47, {U32, U32, U32}),
    R(48, {U32, U32}),  // new team word: agent id; team
};

constexpr CatRow GadgetIn[] = {
    // define or redefine a gadget definition: definition number; model file id; definition flags; scale in percent;
    // name
    R(264, {AgentId, U32, U32, U8, Wstr(32)}),
    R(265, {AgentId}),  // define a viewless gadget definition: definition number
    R(266, {U32, Wstr(122)}),  // a gadget text for the interface: value; text
    R(267, {U8, Wstr(122), U32, U16}),  // a gadget notice for the interface: value; text; value; value
    R(268, {Wstr(122)}),  // append to the accumulated gadget text: text chunk
    R(269, {U32}),  // end of the accumulated gadget text: relay it: value
    R(270, {U32}),  // launch a gadget: agent id
    // animate a map prop: prop key; animation (index into the gadget animation table, 0..25); mode bits
    R(271, {U16, U8, U32}),
    R(272, {U16, U8}),  // colour a map prop: prop key; team colour (0 = none)
    R(273, {U16, U32}),  // paint a map prop in the colours of a mission side: prop key; side key (0 = none)
    R(274, {U16, U32, U32}),  // switch the path and sight parts of a map prop: prop key; values; mask
    R(275, {U32, U8}),  // colour a gadget: agent id; team colour (0 = none)
    R(276, {U32, Wstr(32)}),  // name a gadget: agent id; name
    R(277, {U32, U32}),  // paint a gadget in the colours of a mission side: agent id; side key
    R(278, {U32, U32}),  // new gadget state (bit 0 active, bit 5 view flag): agent id; state flags
};

constexpr CatRow CinematicOut[] = {
    R(102, {}),  // the user skips the running cinematic
};

constexpr CatRow CinematicIn[] = {
    R(255, {}),  // skip the running script
    R(256, {U8, U8}),  // two values relayed to the interface while a script runs: value; value
    R(257, {U8}),  // play a scene: scene number
    R(258, {U8}),  // start an empty script at once: notify flag
    R(259, {U32, U16, Wstr(80)}),  // bind a character token: character token id; agent id; name
    R(260, {}),  // start the received script
    R(261, {Count(1024, 1), Array}),  // a piece of script data; an empty piece ends the script: script bytes
    R(262, {}),  // end the script once its pending events are done
};

}  // namespace

const CatModule CatAgentModule{"agent", AgentOut, Rows(AgentOut), AgentIn, Rows(AgentIn)};
const CatModule CatGadgetModule{"gadget", nullptr, 0, GadgetIn, Rows(GadgetIn)};
const CatModule CatCinematicModule{"cinematic", CinematicOut, Rows(CinematicOut), CinematicIn, Rows(CinematicIn)};
