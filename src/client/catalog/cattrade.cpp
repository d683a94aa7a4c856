// The trade topic (0 to 7 out, 0 to 9 in) and the communication topic (103 out,
// 263 in) of the game channel.
#include "client/catalog/catalog_internal.h"

using namespace cat;

namespace {

constexpr CatRow TradeOut[] = {
    R(0, {U32}),  // the handler of server message 0, echoing its partner: partner
    R(1, {}),  // `TrdCliCancel`
    R(2, {U32, U8}),  // `TrdCliOfferItem`: item; quantity
    R(3, {U32}),  // `TrdCliSubmitOffer`: gold
    R(4, {}),  // `TrdCliReopenOffer`
    R(5, {U32, U8}),  // `TrdCliRemoveItem`: item; quantity
    R(6, {}),  // `TrdCliWithdrawOffer`
    R(7, {}),  // `TrdCliAccept`
};

constexpr CatRow TradeIn[] = {
    R(0, {U32}),  // partner (session opened; the client answers with its message 0)
    R(1, {U8}),  // result of the pending request: 0 accepted, 1 refused, 2 session over, 3 notice
    R(2, {U8, U32}),  // must be 0; value
    R(3, {U32}),  // partner's gold
    R(4, {U32, U8}),  // item; quantity (added to the partner's offer)
    R(5, {U32}),  // partner (session opened from the other side)
    R(6, {}),
    R(7, {}),  // partner's offer cleared, own acceptance void
    R(8, {}),  // partner's offer cleared
    R(9, {}),  // session closed
};

constexpr CatRow CommOut[] = {
    R(103, {Wstr(138), AgentId}),  // chat line (at most 137 characters); target agent (0 = none)
};

constexpr CatRow CommIn[] = {
    R(263, {U32}),  // ring index 0..15 of a line sent earlier, to be passed on to the authentication server
};

}  // namespace

const CatModule CatTradeModule{"trade", TradeOut, Rows(TradeOut), TradeIn, Rows(TradeIn)};
const CatModule CatCommModule{"communication", CommOut, Rows(CommOut), CommIn, Rows(CommIn)};
