// The character topic, client to server: ids 13 to 101 without 14, 17, 21, 26, 29
// and 49. The planes of 30, 31, 65, 66, 75 and 76 travel as 32-bit words, unlike
// the 16-bit planes that follow positions elsewhere.
#include "client/catalog/catalog_internal.h"

using namespace cat;

namespace {

constexpr CatRow CharOut[] = {
    R(13, {AgentId, U32, U32}),  // agent; request id; attribute
    R(15, {AgentId, U32, U32}),  // agent; request id; attribute
    R(16, {AgentId, Count(16, 4), Array, Count(16, 4), Array}),  // agent; attribute ids; ranks
    R(18, {U32}),  // quest id
    R(19, {U32}),  // quest id
    R(20, {}),
    R(22, {U32, U8}),  // quest id; no marker (1 when the quest has the no-marker position)
    R(23, {AgentId, U32}),  // agent; value 0..2
    R(24, {AgentId, AgentId}),  // agent; other
    R(25, {AgentId}),  // agent
    R(27, {U32}),
    R(28, {AgentId, U32}),  // agent; value 0..7
    R(30, {AgentId, Pos2, U32}),  // agent; point; plane
    R(31, {Pos2, U32}),  // point; plane
    R(32, {AgentId, U32, U32, AgentId}),  // agent; skill; copy; target
    R(33, {AgentId, U32, U32}),  // agent; skill; copy
    R(34, {U16}),  // value 1..37
    R(35, {U16}),  // hero id 1..38
    R(36, {U8}),  // value
    R(37, {AgentId, U32}),  // agent; value
    R(38, {AgentId, U32}),  // agent; value
    R(39, {U8, AgentId}),  // action code; agent
    R(40, {AgentId, U32}),  // agent; value
    R(41, {AgentId, U32, U32}),  // agent; first value; second value
    R(42, {AgentId, U8}),  // agent; value
    R(43, {AgentId, U32, U32, U8}),  // (carries the skill id); copy; target agent; flag
    R(44, {}),
    R(45, {U32}),  // value
    R(46, {U32}),
    R(47, {U32, Count(16, 4), Array}),  // value; pairs
    R(48, {U32, U8}),  // value; flag
    R(50, {}),
    R(51, {U32}),  // value
    R(52, {U32}),  // value
    R(53, {AgentId, U32}),  // agent; value
    R(54, {U8}),  // value
    R(55, {AgentId}),  // agent
    R(56, {U32, U8, Count(4, 4), Array}),  // value; value; words
    R(57, {U32, U8, U32}),  // first value; second value; third value
    R(58, {U32, Wstr(32), Wstr(6)}),  // value; first text; second text
    R(59, {U32, Count(4, 4), Array}),
    R(60, {U32, U8, U8, U8, U8, U8, U16, U8}),  // value
    R(61, {AgentId, U8}),  // agent; value
    R(62, {U32, Count(4, 4), Array}),
    R(63, {U32}),  // value
    R(64, {U32}),  // value
    R(65, {Pos2, U32, Pos2, U32}),  // position; plane; direction; direction code
    R(66, {Pos2, U32}),  // point; plane
    R(67, {AgentId, U8}),  // agent; value
    R(68, {U32, U32}),  // first value; second value
    R(69, {AgentId, U8}),  // agent; value
    R(70, {AgentId}),  // agent
    R(71, {U8}),  // value
    R(72, {U32}),  // value
    R(73, {Count(256, 1), Array}),  // bytes
    R(74, {U32, U32, AgentId, U8}),  // skill; copy; target; flag
    R(75, {Pos2, U32}),  // position; plane
    R(76, {Pos2, U32}),  // point; plane
    R(77, {AgentId}),  // agent
    // first value; second value; items; third value; items
    R(78, {U8, U32, Count(16, 4), Array, U32, Count(16, 4), Array}),
    R(79, {U8}),  // value
    // first value; flag (0 or 1); second value; items; third value; items
    R(80, {U8, U8, U32, Count(16, 4), Array, U32, Count(16, 4), Array}),
    // first value; second value; items; bytes; third value; items; bytes
    R(81, {U8, U32, Count(16, 4), Array, Count(16, 1), Array, U32, Count(16, 4), Array, Count(16, 1), Array}),
    R(82, {U8, Wstr(122)}),  // value; text
    R(83, {U8, U16, U8}),  // first value; second value; third value
    R(84, {AgentId, U8, U16, U8}),  // agent; first value; second value; third value
    R(85, {AgentId, U8}),  // agent; value
    R(86, {AgentId, U32}),  // agent; value
    R(87, {U32}),  // value
    R(88, {U32}),  // value
    R(89, {U16, U32}),  // hero id; look
    R(90, {U32, U32}),  // first value; second value
    R(91, {U32}),  // value
    R(92, {}),
    R(93, {}),
    R(94, {U32}),  // value
    R(95, {AgentId, U32, U32, U32}),  // agent; slot; skill; copy
    R(96, {AgentId, Count(8, 4), Array}),  // agent; skills
    R(97, {AgentId, U32, U32, U32, U32}),  // agent; skill; copy; other skill; other copy
    R(98, {AgentId, U32, U32, U32}),  // agent; skill; copy; slot
    R(99, {U8, U8}),  // first value; second value
    R(100, {Wstr(32)}),
    R(101, {Wstr(32), U8}),  // name; value 0..5
};

}  // namespace

const CatModule CatCharOutModule{"character out", CharOut, Rows(CharOut), nullptr, 0};
