// The character topic, server to client, ids 49 to 150 (79, 85, 127 and 142 are not
// defined). A position is followed by its 16-bit plane except in 137.
#include "client/catalog/catalog_internal.h"

using namespace cat;

namespace {

constexpr CatRow CharInLow[] = {
    R(49, {Wstr(32), U32, U32, U32, U32, U32, U32}),  // text; words
    R(50, {Wstr(32)}),  // text
    R(51, {U32, U32, U32, U32, U32, U32}),  // words
    R(52, {Wstr(64)}),  // text
    R(53, {U16, AgentId}),  // value; agent
    R(54, {AgentId, U32, U32}),  // agent; a; b
    R(55, {AgentId, U32}),  // agent; request id
    R(56, {AgentId, U8, U8}),  // agent; unspent points; second point value
    R(57, {AgentId, U8}),  // agent; unspent points
    R(58, {AgentId, U8}),  // agent; value
    R(59, {AgentId, Count(48, 4), Array}),  // agent; words
    R(60, {AgentId, U8, U8, U8}),  // agent; attribute; base rank; effective rank
    R(61, {Wstr(8), Wstr(128), U8, U32}),  // first text; second text; a; b
    R(62, {AgentId}),  // agent
    R(63, {AgentId, AgentId, U16, U32, U32}),  // target; caster; skill; value; buff id
    R(64, {AgentId, U32}),  // caster; buff id
    R(65, {AgentId, AgentId, U16, U32, U32}),  // agent; source; skill; value; buff id
    R(66, {AgentId, U16, U32, U32, U32}),  // agent; skill; value; buff id; duration
    R(67, {AgentId, U32, U32, U32}),  // agent; value; buff id; duration
    R(68, {AgentId, U32}),  // agent; buff id
    R(69, {U32, U32}),  // a; b
    R(70, {U32, U32, AgentId}),  // a; b; agent
    R(71, {U32, U32, Pos2, U16}),  // a; b; position; plane
    R(72, {AgentId, U8}),  // agent; value
    // quest id; marker; plane; map; flags; name; description; third text; value
    R(73, {U32, Pos2, U16, U16, U32, Wstr(8), Wstr(8), Wstr(8), U16}),
    R(74, {U32}),  // quest id
    R(75, {Count(64, 4), Array}),  // words
    R(76, {U32, Wstr(128), Wstr(128)}),  // quest id; text; text
    R(77, {U32, Pos2, U16, U16}),  // quest id; marker; plane; map
    R(78, {U32, U32, U32}),  // first value; second value; third value
    R(80, {U32, U32, Wstr(8), Wstr(8), Wstr(8), U16}),  // quest id; flags; name; description; third text; value
    R(81, {U32, Pos2, U16, U16}),  // quest id; marker; plane; map
    R(82, {U32}),  // quest id
    R(83, {U32, Pos2, U16, U16}),  // quest id; marker; plane; map
    R(84, {U32, Wstr(128)}),  // quest id; text
    // NPC index; appearance words 0 to 4; appearance word 5; appearance word 7; encoded name
    R(86, {U32, U32, U32, U32, U32, U32, U8, U8, Wstr(8)}),
    R(87, {U32, Count(8, 4), Array}),  // NPC index; file ids
    R(88, {U32, Wstr(32)}),  // player number; name
    // player number; agent; packed appearance word; byte value; word value; (not used by the client); name
    R(89, {U32, AgentId, U32, U8, U32, U32, Wstr(32)}),
    R(90, {U32}),  // player number
    R(91, {U32}),  // flags
    R(92, {AgentId, AgentId, U32}),  // agent; other; value
    R(93, {Wstr(122)}),  // chunk
    R(94, {U16, U8}),  // player number; channel
    R(95, {AgentId, U8, Wstr(8)}),  // agent; channel; name
    R(96, {U8, Wstr(32), Wstr(6)}),  // channel; sender name; tag
    R(97, {U16, U8}),  // player number; channel
    R(98, {AgentId, U32}),  // agent; behaviour
    R(99, {AgentId, AgentId}),  // agent; other
    R(100, {AgentId, U8, U8}),  // agent; slot; on
    R(101, {AgentId, U8}),  // agent; mask
    R(102, {AgentId, Pos2, U16}),  // hero agent; point; plane
    R(103, {Pos2, U16}),  // position; plane
    R(104, {AgentId, U16, U32}),  // agent; skill; copy
    R(105, {AgentId}),  // agent
    R(106, {U32}),  // file id
    R(107, {U8, U32}),  // a; b
    R(108, {U32, U32, U32}),  // first value; second value; third value
    R(109, {AgentId, U32, U32}),  // agent; items
    R(110, {AgentId, U32, U32, U32, U32, U32, U32, U32, U32, U32}),  // agent; items
    R(111, {AgentId, U32, U32}),  // agent; slot; item
    R(112, {U8}),  // value
    R(113, {AgentId}),  // agent
    R(114, {U16, AgentId, U32, U32}),  // hero id; agent; inventory id; behaviour
    // hero id; level; value 1; value 2; value 3; value 4; value 5; disabled
    R(115, {U16, U8, U8, U8, U32, U32, U8, U8}),
    // the fields of 115, then look present; 5 look words; 5 dye words; name
    R(116, {U16, U8, U8, U8, U32, U32, U8, U8, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, Wstr(32)}),
    R(117, {AgentId}),  // agent
    R(118, {U16}),  // hero id
    R(119, {U16}),  // hero id
    R(120, {U8, Repeat(32), U16, U8, U32, U32, U8}),  // value; up to 32 {hero id; value 1; value 3; value 4; flag}
    R(121, {U16, U32}),  // hero id; value
    R(122, {U32, Wstr(8), U32, U32, U32}),  // flags; text; seconds; a; b
    R(123, {U32}),  // value
    R(124, {U32}),  // value
    R(125, {U32}),  // value
    R(126, {U8, Wstr(128), U32, U32}),  // first value; text; second value; third value
    R(128, {Wstr(122)}),  // chunk
    R(129, {AgentId}),  // agent
    R(130, {AgentId, U16}),  // agent; bit
    R(131, {AgentId, U8, U32}),  // agent; kind; value
    R(132, {Count(16, 4), Array}),  // words
    R(133, {U8}),  // a
    R(134, {U8}),  // a
    R(135, {U8, U32, U32, U32, U32, U32, U32, U32, U16, U16, U16, U16, U16, U8, U8, U8, U8, U8}),  // a
    R(136, {U8}),  // a
    R(137, {U8, Vec3, Pos2}),  // value; vector; position
    R(138, {Count(64, 4), Array}),  // words
    R(139, {U32, U32, U32}),  // width; height; byte count
    R(140, {U32, U32}),  // x; y
    R(141, {U32, Pos2, U16, U8, U32, U32, Wstr(8)}),  // point id; position; plane; a; b; c; name
    R(143, {U32}),  // point id
    R(144, {U32, U8}),  // point id; value
    R(145, {U32, U32}),  // point id; value
    R(146, {U16, U32, Count(16, 4), Array}),  // a; b; words
    R(147, {U32, U32}),  // a; b
    R(148, {AgentId, U32}),  // key; value
    // the five map bit sets
    R(149, {Count(32, 4), Array, Count(32, 4), Array, Count(32, 4), Array, Count(32, 4), Array,
            Count(32, 4), Array}),
    R(150, {U16, U32}),  // bit; flags
};

}  // namespace

const CatModule CatCharInLowModule{"character in 49-150", nullptr, 0, CharInLow, Rows(CharInLow)};
