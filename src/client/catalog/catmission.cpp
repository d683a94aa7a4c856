// The mission topic: 139 to 154 out (without 146), 369 to 431 in.
#include "client/catalog/catalog_internal.h"

using namespace cat;

namespace {

constexpr CatRow MissionOut[] = {
    R(139, {}),  // phase 0 of a manifest is complete
    R(140, {}),  // ready, while game flag 0 is set
    R(141, {}),  // acknowledgement of message 393
    // the character-creation screen through `MsCliSendCharacterName`: character name; value
    R(142, {Wstr(20), Blob(8)}),
    R(143, {}),  // defined; the client never sends it
    R(144, {U16, U8}),  // feat request: feat category; sub-key
    R(145, {U32}),  // observe a listed match: match id
    R(147, {}),  // observable-match list request
    R(148, {Blob(16)}),  // a map load inside the instance (message 404): not filled by the client
    // ready, while game flag 0 is clear: preference value 10 (chat channel); preference value 11 (language)
    R(149, {U8, U8}),
    // no manifest left in the queue: the manifest-current bit set, always all 112 bytes (bit n of byte n / 8 = map n)
    R(150, {Count(112, 1), Array}),
    R(151, {U16}),  // ask for that map's manifest: map id
    R(152, {U8}),  // interface language changed: language index
    R(153, {U8}),  // second language changed: language index
    R(154, {U32, U16, U8}),  // stage results request: tournament id; stage; version (0 = none held)
};

constexpr CatRow MissionIn[] = {
    R(369, {U8}),  // privileges: privilege bits (bit 0, 1, 2 become instance flags 0, 2, 3)
    R(370, {}),  // tournament rebuild begins
    R(371, {}),  // tournament rebuild commits
    // tournament added: tournament id; kind (0 or 1); name text id; word; age in seconds of the times below; two
    // words; start offset in seconds; two bytes; first number of the format text; second number; format; five 16-bit
    // values; word; two bytes; word; state (1, 2 or 3)
    R(372, {U32, U8, U32, U32, U32, U32, U32, U32, U8, U8, U8, U8, U8, U16, U16, U16, U16, U16, U32, U8, U8, U32, U8}),
    R(373, {U32}),  // tournament removed: tournament id
    R(374, {U32}),  // tournament's stage results cleared: tournament id
    // tournament replaced: as 372
    R(375, {U32, U8, U32, U32, U32, U32, U32, U32, U8, U8, U8, U8, U8, U16, U16, U16, U16, U16, U32, U8, U8, U32, U8}),
    R(376, {U32, U16, U8, Wstr(64)}),  // party entry added: tournament id; value; state; party name
    R(377, {U32, U16}),  // party entry removed: tournament id; value (0 = any)
    R(378, {U32, U16, U8, Wstr(64)}),  // party entry updated: as 376
    // result row gathered: 16-bit value; first name; second name; 16-bit value (0xFFFF = none); four bytes; two
    // 16-bit values; four bytes; two 16-bit values; three words; byte
    R(379, {U16, Wstr(64), Wstr(6), U16, U8, U8, U8, U8, U16, U16, U8, U8, U8, U8, U16, U16, U32, U32, U32, U8}),
    R(380, {U32, U16, U8}),  // gathered result rows committed to a stage: tournament id; stage; version
    R(381, {U8}),  // accumulated text shown as a notice: colour flag (nonzero: the second colour)
    R(382, {}),  // accumulated text handed to the windows
    R(383, {U8, U8, U8, U8}),  // chapter masks 1, 2, 3, 4
    R(384, {Wstr(20)}),  // character name: character name
    R(385, {}),  // clock removed
    R(386, {U32}),  // clock corrected: elapsed or shown time in ms
    R(387, {Wstr(122), U8, U32, U32}),  // clock created: text; flags; elapsed ms; limit ms (0 = count up)
    R(388, {U32}),  // clock stopped: shown time in ms
    R(389, {Wstr(122), U8}),  // clock text and flag: text; flag
    R(390, {U32}),  // number for mission notices 16 and 17: notice number
    // handed to the windows: value; name; value; data bytes
    R(391, {Blob(16), Wstr(20), U16, Count(1024, 1), Array}),
    R(392, {}),  // the game is active (game flags 0 and 7)
    R(393, {}),  // handed to the windows; answered with 141
    R(394, {U32}),  // handed to the windows: value
    R(395, {U8}),  // handed to the windows: value
    R(396, {U16}),  // accepted and ignored: value
    R(397, {}),  // reconnect saving starts; manifests resume
    R(398, {U16, U16, U32}),  // environment fade: environment a; environment b; fade time in ms
    R(399, {U8, U32}),  // mission notice: notice kind (0..17); side key
    R(400, {U16}),  // `OnErrorRedirect`: map id
    // feat entry: feat category; value A; sub-key; entry index; value B; text; up to 8 {name}
    R(401, {U16, U8, U8, U8, U32, Wstr(64), Repeat(8), Wstr(20)}),
    R(402, {U16, U8}),  // feat group complete: feat category; sub-key
    R(403, {U8}),  // handed to the windows: value
    // map load inside the instance: map file id; spawn x, y; spawn plane; heading (radians = byte x 2 x pi / 255);
    // value
    R(404, {U32, Pos2, U16, U8, U8}),
    R(405, {Count(1024, 1), Array}),  // appended to the receiving manifest buffer: manifest bytes
    R(406, {U8, U16, U32}),  // manifest start: phase (0..3); map id; version
    R(407, {U8}),  // manifest buffer begins: buffer number (0 or 1)
    // instance info: player number; map id; instance type; district; language index; onlooker flag
    R(408, {Tag32(5), U16, U8, U32, U8, U8}),
    R(409, {U16}),  // music selection: music value
    R(410, {Wstr(122)}),  // handed to the windows: text
    // observable match gathered: match id; value 1; value 2; value 3; value 4; value 5; up to 2 {team flags (bits 0,
    // 1); byte; five bytes; 16-bit value; byte; team name}
    R(411, {U32, U16, U16, U8, U8, U8, Repeat(2), U8, U8, U8, U8, U8, U8, U8, U16, U8, Wstr(48)}),
    R(412, {}),  // observable-match list committed
    R(413, {Repeat(16), U16, U32}),  // manifest versions to check: up to 16 {map id; manifest version}
    // progress bar created: slot (0..31); text 1; text 2; value (signed); rate (the bits of a 32-bit float, fraction
    // per second); fraction (the bits of a 32-bit float); word A; word B
    R(414, {U8, Wstr(122), Wstr(122), U8, U32, U32, U32, U32}),
    R(415, {U8}),  // progress bar removed: slot
    // progress bar values: slot; value (signed); rate (float bits); fraction (float bits); word A; word B
    R(416, {U8, U8, U32, U32, U32, U32}),
    R(417, {U8, Wstr(122), Wstr(122)}),  // progress bar texts: slot; text 1; text 2
    // instance entry and map load: the six fields of 408; map file id; spawn x, y; spawn plane; heading (as in
    // 404); value; character name
    R(418, {Tag32(5), U16, U8, U32, U8, U8, U32, Pos2, U16, U8, U8, Wstr(20)}),
    // connect to another game server: server address; connect value; district region (signed); map id; flag; connect
    // word
    R(419, {Blob(24), U32, U8, U16, U8, U32}),
    R(420, {U8, U8, U32, Wstr(122), U32, Wstr(122), U32, U8, U8}),  // score entry set: score index; text 1; text 2
    R(421, {U8}),  // score entry removed: score index
    R(422, {U8, U32}),  // score timer restarted: score index; value
    R(423, {U8, U32}),  // score timer stopped at the value: score index; value
    R(424, {U8}),  // environment override: environment override (0, 1 on; off)
    R(425, {U32}),  // instance tag: instance tag
    R(426, {U16, U32, U32, Wstr(20)}),  // mission party player data: party id; value 1; value 2; player name
    // mission party added: party id; side key; entry flags; colour index; style value; name
    R(427, {U16, U32, U8, U8, U8, Wstr(20)}),
    // mission party guild data: party id; the seven values of the cape record; value 1; value 2; guild name; guild
    // tag
    R(428, {U16, U8, U8, U8, U8, U8, U16, U8, U32, U32, Wstr(32), Wstr(6)}),
    R(429, {Wstr(122)}),  // appended to the text accumulator: text piece
    R(430, {U32}),  // current district: district number
    R(431, {U16, U8, U32}),  // handed to the windows: value 1; value 2; value 3
};

}  // namespace

const CatModule CatMissionModule{"mission", MissionOut, Rows(MissionOut), MissionIn, Rows(MissionIn)};
