// A chat line for the chat log: player numbers in the text become the players' names.
#include "game/char/chquery.h"
#include "game/comm/commcli.h"
#include "game/host/frameops.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kPlayerNumberMax = 0x0FFFFFFF;

// Server texts carry player numbers too: one beyond any player names no one.
const char16_t* PlayerName(uint32_t player) {
    return player <= kPlayerNumberMax ? ChCliGetPlayerEncodedName(player) : nullptr;
}

}  // namespace

void CommCliShowText(uint32_t channel, const char16_t* encoded) {
    ED_ASSERT_MSG(TextIsEncoded(encoded), "CommCliShowText: the text is not an encoded text");
    const CommShowTextNotice notice{channel, TextSubstitute(encoded, TextParamRef1, TextParamRef3, &PlayerName)};
    GameFrame().notify(CommNotifyShowText, &notice);
}
