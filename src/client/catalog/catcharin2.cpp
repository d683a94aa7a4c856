// The character topic, server to client, ids 151 to 254.
#include "client/catalog/catalog_internal.h"

using namespace cat;

namespace {

constexpr CatRow CharInHigh[] = {
    R(151, {U32, U32, U32, U32, U32}),  // flags; second flags; first value; second value; third value
    R(152, {U8, Wstr(128)}),  // a; text
    R(153, {U8, U32, U32, U32}),  // first value; second value; third value; fourth value
    R(154, {U16, U8}),  // bit; value
    R(155, {AgentId, U32}),  // agent; value
    R(156, {AgentId, Wstr(32)}),  // agent; name
    R(157, {AgentId, U32}),  // agent; morale
    R(158, {AgentId, U32, U32}),  // agent; a; b
    R(159, {AgentId, Wstr(32), U8, Wstr(122)}),  // agent; name; a; text
    R(160, {U32, AgentId, U32}),  // update code; agent; value
    R(161, {U32, AgentId, AgentId, U32}),  // update code; agent; other; value
    R(162, {Pos2, U16, AgentId, U16, U8, U8}),  // position; plane; agent; value; first byte; second byte
    R(163, {U32, AgentId, U32}),  // update code; agent; value
    R(164, {U32, AgentId, AgentId, U32}),  // update code; agent; other; value
    // agent; position; plane; first value; second value; third value; fourth value
    R(165, {AgentId, Pos2, U16, U32, U32, U32, U8}),
    R(166, {AgentId, Wstr(122)}),  // agent; text
    R(167, {AgentId, U8, U8}),  // agent; a; b
    R(168, {AgentId, U32, U32}),  // agent; a; b
    R(169, {Pos2, U16, U32}),  // position; plane; file id
    R(170, {AgentId, U32}),  // agent; file id
    R(171, {AgentId, U32, U32}),  // agent; owner key; appearance key
    R(172, {}),
    R(173, {AgentId, U8}),  // agent; select
    R(174, {U32, U8}),  // point; a
    R(175, {AgentId, U32}),  // agent; key
    R(176, {Wstr(32)}),  // name
    R(177, {U16, U8}),  // player number; value
    R(178, {U16, U16}),  // player number; leader
    R(179, {AgentId, AgentId, Wstr(32), U32, U32, U32}),  // pet agent; owner; name; a; b; behaviour
    R(180, {AgentId}),  // pet agent
    R(181, {AgentId, Wstr(32)}),  // pet agent; name
    R(182, {Count(256, 1), Array}),  // bytes
    R(183, {AgentId, U32}),  // agent; bits
    R(184, {AgentId, U8, U8, U8}),  // agent; primary; secondary; flag
    R(185, {}),
    R(186, {Wstr(128), U32}),  // text; value
    R(187, {}),
    R(188, {U32, U32, Wstr(128)}),  // id; flags; text
    R(189, {U32}),  // id
    R(190, {U32, Wstr(128)}),  // id; text
    R(191, {AgentId}),  // agent
    R(192, {Count(64, 4), Array}),  // words
    R(193, {U32, U32, U32, Wstr(128), Wstr(128)}),  // first value; second value; third value; first text; second text
    R(194, {U32, U32}),  // mask; rows
    R(195, {U32, U32}),  // row; mask
    R(196, {U8, U32}),  // kind; value
    R(197, {AgentId}),  // agent
    R(198, {U8, Wstr(122)}),  // kind; text
    R(199, {U8, U32}),  // kind; value
    R(200, {U8, U32, Count(16, 4), Array}),  // kind; value; words
    R(201, {U8, U32, U32}),  // kind; a; b
    R(202, {U8, U8}),  // kind; value
    R(203, {U8, U32}),  // kind; value
    R(204, {U8}),  // kind
    R(205, {U8}),  // value
    R(206, {U8, U32, U8, U8}),  // kind; value; first byte; second byte
    R(207, {U32, U32}),  // a; b
    R(208, {AgentId, U32}),  // agent; charge
    R(209, {AgentId}),  // agent
    R(210, {AgentId, U16, U32, U32}),  // agent; skill; copy; charge
    R(211, {AgentId, U16, U32}),  // agent; skill; copy
    R(212, {Count(128, 4), Array}),  // words
    R(213, {}),
    R(214, {}),
    R(215, {U16, U16, U32}),  // new skill; old skill; copy
    R(216, {Count(8, 4), Array}),  // words
    R(217, {Count(4, 4), Array}),  // words
    R(218, {AgentId, U8, U16, U32}),  // agent; slot; skill; copy
    R(219, {AgentId, Count(8, 4), Array, Count(8, 4), Array, U8}),  // agent; skills; copies; create
    R(220, {Count(128, 4), Array}),  // words
    R(221, {U16, U32}),  // skill; copies
    R(222, {U16, U32}),  // skill; copies
    R(223, {U16}),  // skill
    R(224, {AgentId, U32}),  // agent; value
    R(225, {U8, Count(16, 4), Array}),  // list; words
    R(226, {U8}),  // a
    R(227, {AgentId, U16, U32}),  // agent; skill; copy
    R(228, {AgentId, U16, U32}),  // agent; skill; copy
    R(229, {AgentId, U16, U32}),  // agent; skill; copy
    R(230, {AgentId, U16, U32, U32}),  // agent; skill; copy; seconds
    R(231, {AgentId, U16, U32}),  // agent; skill; copy
    R(232, {AgentId, U16, U32}),  // agent; skill; copy
    R(233, {AgentId, U16, U32, U32, U32}),  // agent; skill; copy; value; seconds as a float
    R(234, {U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32}),  // values
    R(235, {U32}),  // value
    R(236, {U32}),  // value
    R(237, {U32}),  // value
    R(238, {U32}),  // value
    R(239, {U32, U32}),  // index; delta
    R(240, {U32, U32}),  // bits; mask
    R(241, {AgentId, U32}),  // agent; flags
    R(242, {AgentId, U32}),  // agent; flags
    R(243, {U32}),  // team
    R(244, {U32, U32, U32, Wstr(8)}),  // index; a; b; text
    R(245, {U16, U32}),  // player number; value
    R(246, {U32, U32}),  // title; value
    R(247, {U32, U32, U32, U32, U32, U32, U32, U32, U32, Wstr(8), Wstr(8)}),  // title; words; text; text
    R(248, {U32, U32}),  // a; b
    R(249, {AgentId}),  // agent
    R(250, {Count(16, 4), Array}),  // words
    R(251, {Count(32, 4), Array}),  // words
    R(252, {U16, U32, U32}),  // bit; a; b
    R(253, {U32, U32}),  // a; b
    R(254, {Wstr(32), U8}),  // text; value
};

}  // namespace

const CatModule CatCharInHighModule{"character in 151-254", nullptr, 0, CharInHigh, Rows(CharInHigh)};
