// The account topic (ids 16 to 30, server to client only) and the guild topic
// (183 to 195 out, 279 to 309 in) of the game channel.
#include "client/catalog/catalog_internal.h"

using namespace cat;

namespace {

constexpr CatRow AccountIn[] = {
    R(16, {U16, U16, U16}),  // feature update: feature id; total; used
    R(17, {U8}),  // unlock flag cleared: flag number
    R(18, {U16}),  // upgrade unlock removed: upgrade id
    R(19, {U16}),  // skill unlock cleared: skill id
    R(20, {U8}),  // promotion removed: promotion id
    R(21, {U8, U32, U32}),  // promotion added or changed: promotion id; duration in seconds; seconds to the hard end
    R(22, {U8, U32}),  // promotion shortened: promotion id; new duration in seconds
    R(23, {Wstr(122)}),  // notice: notice text
    R(24, {U8, U8, U32, U32, U8}),  // unlock flag set: flag number; value 1; value 2; value 3; quiet
    R(25, {Count(8, 4), Array}),  // unlock flags replaced: flag words
    R(26, {U16, U8, Repeat(64), U32}),  // upgrade unlock set: upgrade id; quiet; up to 64 {data word}
    R(27, {U16, Repeat(64), U32}),  // upgrade list entry: upgrade id; up to 64 {data word}
    R(28, {}),  // upgrade list end
    R(29, {U16, U8}),  // skill unlock set: skill id; quiet
    R(30, {Count(128, 4), Array}),  // skill unlocks replaced: skill words
};

constexpr CatRow GuildOut[] = {
    R(183, {U32, Wstr(20)}),  // cookie; name
    R(184, {U32, Wstr(20)}),  // cookie; name
    R(185, {U32, Wstr(32), U8}),  // cookie; name; kind
    R(186, {U32, Blob(16), U8}),  // cookie; guild key; kind
    R(187, {U32, Blob(16), U8}),  // cookie; guild key; kind
    R(188, {U32, Wstr(20)}),  // cookie; name
    R(189, {U32, U16}),  // cookie; value
    R(190, {U32, Wstr(20)}),  // cookie; name
    R(191, {U32}),  // cookie
    R(192, {U32}),  // cookie
    R(193, {U32, Wstr(20)}),  // cookie; name
    R(194, {U32, Wstr(256)}),  // cookie; text
    R(195, {U32, U8, Wstr(32)}),  // cookie; kind; name
};

constexpr CatRow GuildIn[] = {
    R(279, {U16, Blob(16), U8, U32}),  // alliance entry added: guild index; guild key; alliance rank; value
    R(280, {Blob(16)}),  // alliance entry removed: guild key
    R(281, {U16, Blob(16), U8}),  // own guild set: guild index; guild key; own rank
    R(282, {}),  // own guild left
    // map holder listing entry: map id; value; category; value; name; tag; cape
    R(283, {U16, U8, U8, U32, Wstr(32), Wstr(6), U8, U8, U8, U8, U8, U16, U8}),
    R(284, {U32, U8}),  // map holder listing complete: closing word; closing value
    R(285, {}),  // guild data ready
    R(286, {U8}),  // own rank changed: own rank
    R(287, {U16, U32}),  // value 287: guild index; value 287
    R(288, {U32, Wstr(64)}),  // event log line: value; text
    // guild record: guild index; guild key; name; tag; status; cape; faction; faction points; flags
    R(289, {U16, Blob(16), Wstr(32), Wstr(6), U8, U8, U8, U8, U8, U8, U16, U8, U8, U32, U8}),
    // guild full record: guild index; guild key; name; tag; status; extra flags; cape; faction; faction points; value
    // 287; value 305; value 294; flags
    R(290, {U16, Blob(16), Wstr(32), Wstr(6), U8, U8, U8, U8, U8, U8, U8, U16, U8, U8, U32, U32, U32, U32, U8}),
    R(291, {U16, U8, U32}),  // faction: guild index; faction; faction points
    // invitation: guild key; guild name; tag; inviter; value 1; value 2; kind
    R(292, {Blob(16), Wstr(32), Wstr(6), Wstr(20), U32, U32, U8}),
    R(293, {Blob(16), U8}),  // invitation removed: guild key; kind
    R(294, {U16, U32}),  // value 294: guild index; value 294
    R(295, {U16, U8}),  // status: guild index; status
    // roster member: name; second name; third name; text; a value the client does not keep; offline minutes; packed
    // date; online status; rank
    R(296, {Wstr(20), Wstr(20), Wstr(20), Wstr(64), U32, U32, U32, U32, U8}),
    R(297, {Wstr(20)}),  // roster member removed: name
    R(298, {Wstr(20)}),  // pending update: display name: display name
    R(299, {Wstr(20)}),  // apply the pending update to that member: name
    R(300, {U32, Wstr(64)}),  // pending update: text: word; text
    R(301, {U32, U32}),  // pending update: presence: offline minutes; online status
    R(302, {U8}),  // pending update: rank: rank
    R(303, {U16}),  // guild hall map: map id
    R(304, {Wstr(256), Wstr(20)}),  // announcement: text; author
    R(305, {U16, U32}),  // value 305: guild index; value 305
    R(306, {}),  // guild state reset
    R(307, {U32, U8}),  // request result: cookie; code
    R(308, {U32}),  // largest value (0 resets): value
    R(309, {}),  // notice 0x100000DD
};

}  // namespace

const CatModule CatAccountModule{"account", nullptr, 0, AccountIn, Rows(AccountIn)};
const CatModule CatGuildModule{"guild", GuildOut, Rows(GuildOut), GuildIn, Rows(GuildIn)};
