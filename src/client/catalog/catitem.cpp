// The item topic: 104 to 138 out (without 121), 310 to 367 in (without 331 and 340).
// An owner id is 16 bits on the wire.
#include "client/catalog/catalog_internal.h"

using namespace cat;

namespace {

constexpr CatRow ItemOut[] = {
    R(104, {U32}),  // item
    R(105, {U32, U32, U8}),  // item; second item; value
    R(106, {U32, U8, U16, U8}),  // item; mode (0..17); bag id (0 = none); slot
    R(107, {U16}),  // value (no sender in this client)
    R(108, {U32}),  // item whose visibility changes
    R(109, {U32, Count(4, 4), Array}),  // item to dye; dye item ids (1..4)
    R(110, {U32, U8}),  // bag item; inventory index + 1 (0 = any)
    R(111, {U32, U32}),  // upgrade item; target item
    R(112, {U32, U32}),  // tome item; selected entry
    R(113, {U32, U32}),  // no sender in this client
    R(114, {U32, U32}),  // no sender in this client
    R(115, {U32}),  // item
    R(116, {U8, Repeat(6), U8, U32}),  // no sender in this client: byte; up to 6 {byte, word}
    R(117, {U32, U16, U8}),  // item; target bag id; target slot
    R(118, {U16}),  // bag id (of inventory index 6)
    R(119, {U8, U8}),  // inventory index; other inventory index
    R(120, {U32, U32, U16, U8}),  // item; count to move; target bag id; target slot
    R(122, {U16, U32, U32}),  // owner id; item; second item
    R(123, {}),
    R(124, {}),
    R(125, {}),
    R(126, {U8}),  // value
    R(127, {U32, U32}),  // wanted carried gold; wanted storage gold
    R(128, {U32, U16, U8}),  // bag item; target bag id (0 = none); slot + 1
    R(129, {U32}),  // item
    R(130, {U8, U32}),  // value; item
    R(131, {U16, U32}),  // owner id; item
    R(132, {}),
    R(133, {}),
    R(134, {U8}),  // value (no sender in this client)
    R(135, {U8, U8}),  // value 0..8; value 0..13
    R(136, {U16}),  // owner id (request of the loadout block)
    // owner id; PvP item row (0..339); upgrade rows (up to 3 sent, each 0..389); value; value 0..9; value
    R(137, {U16, U16, Count(4, 2), Array, U8, U8, U8}),
    R(138, {U8, U8, U8}),  // no sender in this client
};

constexpr CatRow ItemIn[] = {
    R(310, {U32, U16, U32}),  // item; assigned value; holding the bits of a 32-bit float: duration in seconds
    R(311, {U32}),  // value
    R(312, {U32, U32}),  // value; value
    R(313, {U32, U8, Wstr(8), Wstr(8), Wstr(8), Wstr(8)}),  // book index (row); page (cell); four texts of the cell
    R(314, {U32, U32}),  // item; quantity (low byte used)
    R(315, {U32, Wstr(32)}),  // item; inscription (empty clears)
    R(316, {U32, U32}),  // item; file id it needs
    R(317, {U8, U32}),  // kind; value
    R(318, {U32, U16, U8}),  // accepted and ignored
    R(319, {U16, U32, U16, U8}),  // owner id; item; bag id; slot
    // owner id; bag kind; inventory index; bag id; slot count; providing item (0 = none)
    R(320, {U16, U8, U8, U16, U8, U32}),
    R(321, {U16, U32}),  // owner id; gold to add
    R(322, {U16, U32}),  // owner id; storage gold to add
    R(323, {U16}),  // owner id (inventory destroyed)
    R(324, {U16, U16}),  // owner id; bag id (compact)
    R(325, {U16, U8}),  // owner id; not-own flag (inventory created)
    R(326, {U16}),  // owner id (inventory destroyed)
    R(327, {U16, U8, U16, U8, U32}),  // owner id; inventory index; new bag id; slot count; bag item
    R(328, {U16, U8, U32, U32}),  // owner id; weapon set 0..3; primary item; off-hand item
    R(329, {U16, U8}),  // owner id; active weapon set
    R(330, {U16, U16, U8}),  // owner id; bag id; new slot count
    R(332, {U16, U32, U16, U8}),  // owner id; item; target bag id; target slot
    R(333, {U16, U8, U8}),  // owner id; inventory index; other inventory index
    R(334, {U16, U32}),  // owner id; item (taken out of its bag)
    R(335, {U16, U16}),  // owner id; bag id (detached)
    R(336, {U16, U32}),  // owner id; gold to subtract
    R(337, {U16, U32}),  // owner id; storage gold to subtract
    R(338, {U16, U32}),  // owner id; held item (0 = none)
    R(339, {U16, U32, U32}),  // owner id; item; other item (swap)
    R(341, {U16, U32, U16, U8}),  // owner id; bag item; target bag id; target slot
    R(342, {U32, U8, U8}),  // value; value; value
    R(343, {U32, U32}),  // item; extra flags
    R(344, {U32}),  // item
    R(345, {U32, U32, U32, U32}),  // item; value; value; age in seconds
    R(346, {U8, U8}),  // offer list 0..5; list tag
    R(347, {U32, U16}),  // item; agent
    R(348, {U32, U8}),  // item; group byte
    R(349, {U32, U32}),  // value; value
    // owner id; up to 7 {value; PvP item row; upgrade count 0..3; three upgrade rows; value}
    R(350, {U16, Repeat(7), U8, U16, U8, U16, U16, U16, U16}),
    R(351, {U32, U32}),  // value; item (destroyed unless equal to the value)
    // general information: item; model file id (bit 31: fetch now); type; second type byte; word; definition row 1 (0
    // = none); definition byte; flags; word
    R(352, {U32, U32, U8, U8, U16, U16, U8, U32, U32}),
    R(353, {U32, U32, U8, U8, U16, U16, U8, U32, U32}),  // as 352, replacing an existing item
    // details: item; value; quantity; name parts; {modifier word}
    R(354, {U32, U32, U32, Wstr(64), Repeat(64), U32}),
    // the nine fields of 352, then value; quantity; name parts; up to 64 {modifier word}
    R(355, {U32, U32, U8, U8, U16, U16, U8, U32, U32, U32, U32, Wstr(64), Repeat(64), U32}),
    // as 355, replacing an existing item
    R(356, {U32, U32, U8, U8, U16, U16, U8, U32, U32, U32, U32, Wstr(64), Repeat(64), U32}),
    R(357, {U16, U32, Count(3, 4), Array}),  // value; value; three words
    R(358, {}),
    R(359, {}),
    R(360, {}),
    R(361, {U8}),  // value
    R(362, {U16, U16}),  // value; agent whose view receives the value
    R(363, {U8, U32}),  // value; value
    R(364, {U16, U32, Count(3, 4), Array}),  // as 357
    R(365, {}),
    R(366, {}),
    R(367, {U8}),  // value
};

}  // namespace

const CatModule CatItemModule{"item", ItemOut, Rows(ItemOut), ItemIn, Rows(ItemIn)};
