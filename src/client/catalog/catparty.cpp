// The party topic: 156 to 182 out, 432 to 484 in (without 479).
#include "client/catalog/catalog_internal.h"

using namespace cat;

namespace {

constexpr CatRow PartyOut[] = {
    R(156, {}),  // `PyCliRequestStart`
    R(157, {}),  // `PyCliRequestStop`
    R(158, {}),  // `PyCliRequestSummary`
    R(159, {U8}),  // `PyCliSetFlag4`: on (party flag 4)
    R(160, {U16}),  // `PyCliJoinReplyA`: party id (on the join-request list)
    R(161, {U16}),  // `PyCliWithdrawInvitation`: party id (on the invitation list)
    R(162, {U16}),  // `PyCliJoinReplyB`: party id (on the join-request list)
    R(163, {U16}),  // `PyCliInviteKind1`: id
    R(164, {U16}),  // `PyCliInviteKind2`: id
    R(165, {Wstr(20)}),  // `PyCliInviteByName`: character name
    R(166, {}),  // `PyCliLeave`
    R(167, {}),  // `PyCliRequestEnter`
    R(168, {U8, Wstr(64)}),  // `PyCliJoinBattle`, `PyCliJoinTournamentBattle`: battle entry index; text
    R(169, {U8}),  // `PyCliRequestBattle` with map 877: choice
    R(170, {U16, U32, U8}),  // `PyCliRequestBattle` with a map: map id; value; choice
    R(171, {}),  // `PyCliRequestBattleReady`
    R(172, {U16}),  // `PyCliKickPlayer`: player
    R(173, {U16}),  // `PyCliKickKind9`: id
    R(174, {U8, Wstr(32), U16}),  // `PyCliSearchPost`: category; advertisement text; entry index (0 = none)
    R(175, {}),  // `PyCliSearchWithdraw`
    R(176, {U16}),  // `PyCliSearchSend176`: entry index
    R(177, {U16}),  // `PyCliSearchSend177`: entry index
    R(178, {U8}),  // `PyCliSearchSetCategory`: category
    R(179, {U8}),  // `PyCliSend179`: value
    R(180, {Blob(16), U8}),  // `PyCliTravelToKey`: place key; value
    R(181, {U16, U8, U16, U8, U8}),  // `PyCliTravelToMap`: map id; a; b; c; d
    R(182, {U8}),  // `PyCliTravelToOutpost`: value
};

constexpr CatRow PartyIn[] = {
    R(432, {U16, U8}),  // own party set: party id (0 = keep the own party); leader flag
    // battle entry stored and announced: entry index; battle type; name; value; byte value; tournament id (0 = none)
    R(433, {U8, U8, Wstr(32), U32, U8, U32}),
    R(434, {}),  // all battle entries removed
    R(435, {U8, U8, Wstr(32), U32, U8, U32}),  // battle entry stored without announcement: as 433
    R(436, {}),  // battle entries announced
    R(437, {U8}),  // battle entry removed: entry index
    R(438, {U8}),  // result of a start or stop request: result code
    R(439, {}),  // started (party flag 6)
    R(440, {}),  // stopped
    R(441, {U16, U8, Wstr(122)}),  // party text: value; flag (party flag 3); text
    R(442, {U8}),  // result shown: result code
    R(443, {U32}),  // tournament word: tournament word
    R(444, {U8}),  // party flag 4: flag (party flag 4)
    R(445, {U16, U16, Wstr(20), U8, U8}),  // henchman added: party id; agent id; name; value 1; value 2
    R(446, {U16, U16}),  // henchman removed: party id; agent id
    R(447, {U16}),  // all henchmen removed: party id
    R(448, {U16, U16, U16, U8, U8}),  // hero added: party id; agent id; owning player; value; second value
    R(449, {U16, U16, U16}),  // hero removed: party id; value (handed on in the announcement); agent id
    R(450, {U16}),  // party put on the invitation list: party id
    R(451, {U16}),  // party put on the join-request list: party id
    R(452, {U16}),  // party taken off the invitation list, reason 1: party id
    R(453, {U16}),  // party taken off the join-request list, reason 0: party id
    R(454, {U16}),  // party taken off the join-request list, reason 2: party id
    R(455, {U16}),  // party taken off the invitation list, reason 3: party id
    R(456, {U8}),  // leader flag (party flag 7): leader flag
    // player member added: party id; player; flags (bit 0 → member flag 0, bit 1 → member flag 1)
    R(457, {U16, U16, U8}),
    R(458, {U16, U16}),  // member flag 2 cleared: party id; player
    R(459, {U16, U16}),  // member flag 2 set: party id; player
    R(460, {U16, U16}),  // member flag 0 set: party id; player
    R(461, {U16, U16}),  // member flag 0 cleared: party id; player
    R(462, {U16, U16}),  // player member removed: party id; player
    R(463, {U16, U16, U8}),  // member flag 1: party id; player; value (member flag 1)
    R(464, {U16}),  // a party record begins: party id
    R(465, {U16}),  // the party record is complete: party id
    R(466, {Wstr(122)}),  // handed to the windows: text
    R(467, {}),  // party flag 8
    R(468, {U8}),  // result of an enter request: result code
    R(469, {Count(16, 2), Array, Repeat(16), U32, U32, U32}),  // party summary: 16-bit ids; up to 16 {3 words}
    R(470, {}),  // party flag 5
    R(471, {U8, U8, Wstr(122)}),  // tournament state: tournament state; value; text
    R(472, {U16, U8}),  // party status: party id; status
    R(473, {U16, U16}),  // search link from a to b added: entry a; entry b
    R(474, {U16, U16}),  // search link from a to b removed: entry a; entry b
    // search entry set: entry index; district number; district language; party size; second count; category; flags;
    // advertisement text; character name; primary profession; secondary profession; level; order value
    R(475, {U16, U16, U8, U8, U8, U8, U8, Wstr(32), Wstr(20), U8, U8, U8, U32}),
    R(476, {U16}),  // own search entry: entry index
    R(477, {U16}),  // search entry removed: entry index
    R(478, {U16, U8, U8}),  // search entry counts: entry index; party size; second count
    R(480, {U16, U8, U8}),  // search entry category and flags: entry index; category; flags
    R(481, {U8}),  // result of a battle request: result code
    R(482, {Wstr(122)}),  // battle text: text
    R(483, {U8}),  // battle text by index: battle text index (0..7)
    R(484, {U8}),  // battle announcement by index: battle text index (0..7)
};

}  // namespace

const CatModule CatPartyModule{"party", PartyOut, Rows(PartyOut), PartyIn, Rows(PartyIn)};
