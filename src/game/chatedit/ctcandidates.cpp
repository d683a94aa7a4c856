// The candidate names of the whisper-target line.
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "game/char/chpeers.h"
#include "game/char/chquery.h"
#include "game/chatedit/ctchatedit.h"
#include "game/chatedit/ctchatedit_internal.h"
#include "game/friend/friend.h"
#include "game/host/frameops.h"
#include "game/host/socialops.h"
#include "text/text/text.h"

namespace {

struct Candidates {
    // A single 0 is the form of a list without names, the same result CtChatEditRecompute builds
    // when it finds nobody.
    std::vector<char16_t> words{0};
    bool enabled = false;
};

Candidates& C() {
    static Candidates candidates;
    return candidates;
}

// Adds one encoded text and its 0 word. The caller adds the last 0, so texts AB and C end up as A
// B 0 C 0 0.
void Append(std::vector<char16_t>* list, const char16_t* name) {
    const char16_t* text = TextEncodeStringArgs(CtCandidateTextId, TextParamStr1, name);
    for (; *text; ++text) list->push_back(*text);
    list->push_back(0);
}

}  // namespace

void CtCandidatesClear() { C().words.assign(1, 0); }

void CtChatEditEnable() {
    // Set first, because CtChatEditRecompute returns at once while this is false.
    C().enabled = true;
    CtChatEditRecompute();
}

void CtChatEditDisable() { C().enabled = false; }

// Collects partners, party, friends and guild in that order. A name found in two sources is listed
// twice.
void CtChatEditRecompute() {
    if (!C().enabled) return;
    const GameSocialOps& social = GameSocial();
    const char16_t* own = social.guildMyName();
    const std::u16string excluded = own ? own : u"";
    std::vector<char16_t> list;
    for (const std::u16string& partner : CtPartners())
        if (partner != excluded) Append(&list, partner.c_str());
    const uint32_t self = ChCliPeers().playerNumber();
    const uint32_t members = social.partyPlayerCount();
    for (uint32_t i = 0; i < members; ++i) {
        uint32_t player = 0, flags = 0;
        // A member counts when bit 0 of its flags is set; the player is left out by number here,
        // by name in the other sources.
        if (!social.partyMember(i, &player, &flags) || !(flags & 1) || player == self) continue;
        const char16_t* name = ChCliGetPlayerName(player);
        if (!name) continue;
        char16_t plain[CtPartnerCompareChars];
        CtCopyPlayerName(plain, name, CtPartnerCompareChars);
        Append(&list, plain);
    }
    uint32_t iterator = 0;
    while (const FriendEntry* entry = FriendNext(&iterator))
        if (entry->status != 0 && excluded != entry->characterName) Append(&list, entry->characterName);
    const uint32_t roster = social.rosterCount();
    for (uint32_t i = 0; i < roster; ++i) {
        uint32_t online = 0;
        const char16_t* name = social.rosterEntry(i, &online);
        if (name && online && excluded != name) Append(&list, name);
    }
    list.push_back(0);
    // An unchanged list is not broadcast, so frequent events cost the window nothing.
    if (list == C().words) return;
    C().words = std::move(list);
    // The new list is moved in first, so the address sent is that of the stored words. It holds
    // until the next change.
    GameFrame().notify(CtNotifyCandidates, C().words.data());
}

void CtChatEditGetCandidates(TArray<char16_t>* out) {
    out->Truncate(0);
    for (char16_t w : C().words) out->Add(w);
}
