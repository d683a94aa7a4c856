/*
 * Composes a character's name plate: the encoded name, its colours and, for players in outposts, a
 * title label. GetNamePlate asks for the name first and leaves plate and detail empty without one.
 * The texts are written into the view's plateText and titleText arrays and handed out as pointers,
 * so the next call for the same view replaces them.
 */
#include "agentview/char/avcharplate.h"

#include "agentview/char/avchardata.h"
#include "agentview/manager/avmanager.h"
#include "agentview/util/avutil.h"
#include "game/chprogress/chprogress.h"
#include "game/char/chquery.h"
#include "game/guild/gucli.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kPlateAlpha = 192;
// The string that shows its one literal parameter as it is (the player-name form).
constexpr uint32_t kPlateLiteralText = 2729;

// Replaces the alpha whatever it was: 0xFF102030 with 192 becomes 0xC0102030.
uint32_t PlateWithAlpha(uint32_t argb, uint32_t alpha) { return (argb & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace

// The order of the tests decides. A dead player never gets the corpse form, a hidden tag gives the
// plain name even in an outpost, and the own guild wins over a marked one.
CharNameForm CharNameFormFor(const CharNameInput& in) {
    if (!in.player) return in.dead ? CharNameForm::Corpse : CharNameForm::Plain;
    if (!in.tagExists || in.ownTagHidden) return CharNameForm::Plain;
    if (in.outpost && in.ownGuild) return CharNameForm::OwnGuild;
    if (in.outpost && in.markedGuild) return CharNameForm::MarkedGuild;
    return CharNameForm::Tagged;
}

uint32_t CharNameFormText(CharNameForm form) {
    switch (form) {
    case CharNameForm::Tagged: return 2067;
    case CharNameForm::OwnGuild: return 2068;
    case CharNameForm::MarkedGuild: return 32577;
    case CharNameForm::Corpse: return 2027;
    case CharNameForm::Plain: break;
    }
    return 0;
}

const char16_t* CharViewGetDisplayName(const CharView* v, TArray<char16_t>* out) {
    out->Truncate(0);
    const char16_t* name = ChCliGetAgentDisplayName(v->agent);
    // Names come from the server: an empty one shows no plate, and one that is not an
    // encoded text (a plain name) is shown as the literal it is.
    if (!name || !name[0]) return nullptr;
    // name may point into this array after the next line, so it has to live as long as name is
    // used.
    TArray<char16_t> literal;
    if (!TextIsEncoded(name)) name = TextEncodeStringArgsTo(&literal, kPlateLiteralText, TextParamStr1, name);
    const IAgentView::CCharData* r = AvFindCharData(v->agent);
    const uint32_t guild = r ? r->guildIndex : 0;
    const char16_t* tag = guild ? GuCliGetGuildTag(guild) : nullptr;
    const GuildClient::Guild* entry = guild ? GuCliGetGuild(guild) : nullptr;
    CharNameInput in;
    in.player = v->playerNumber != 0;
    in.dead = (v->stateFlags & CharViewDead) != 0;
    in.tagExists = tag && tag[0];
    in.ownTagHidden = (v->stateFlags & CharViewLocal) && ChCliHideOwnGuildTag();
    in.outpost = AvGetInstanceType() == 0;
    // The test of entry keeps a character without a guild from matching by null being equal to
    // null.
    in.ownGuild = entry && entry == GuCliGetGuild(0);
    in.markedGuild = entry && (entry->flags & 0x1) && GuCliGetGuildExtraFlags(guild) > 1;
    const CharNameForm form = CharNameFormFor(in);
    // Plain has no string of its own (CharNameFormText gives 0), so it leaves before the lookups
    // below.
    if (form == CharNameForm::Plain) return TextConcatTo(out, name);
    if (form == CharNameForm::Corpse) return TextEncodeStringArgsTo(out, CharNameFormText(form), TextParamSeg1, name);
    return TextEncodeStringArgsTo(out, CharNameFormText(form), TextParamSeg1, name, TextParamStr2, tag);
}

const char16_t* CharViewGetTitle(const CharView* v, TArray<char16_t>* out) {
    out->Truncate(0);
    if (!v->playerNumber || AvGetInstanceType() != 0) return nullptr;
    const uint32_t title = ChCliGetPlayerWord12(v->playerNumber);
    if (!title) return nullptr;
    // The title word is the server's: one the track table lacks shows no label.
    const ChCliTrack* track = title < ChCliGetTrackCount() ? ChCliGetTrack(title) : nullptr;
    if (!track || !track->text.Get()) {
        CharViewLogf(v, u"CharView::GetLabels(): title %u of player %u is not held", title, v->playerNumber);
        return nullptr;
    }
    return TextConcatTo(out, ChCliGetTrackText(title, (v->stateFlags & CharViewSexOne) ? 1u : 0u, 1));
}

// Scales each colour channel and keeps the alpha. Multiplying first loses less to the integer
// division: 255 gives 765 / 4 = 191, where dividing first would give 63 * 3 = 189.
uint32_t CharTitleColour(uint32_t c) {
    uint32_t out = c & 0xFF000000u;
    for (uint32_t shift : {0u, 8u, 16u}) out |= (((c >> shift) & 0xFFu) * 3 / 4) << shift;
    return out;
}

void CharView::GetNamePlate(AvNamePlate* plate, AvNameDetail* detail) {
    *plate = {};
    *detail = {};
    if (!agent) return;
    const char16_t* name = CharViewGetDisplayName(this, &plateText);
    if (!name) return;
    // The title's colour is derived from this value and so keeps its alpha; only the plate's two
    // colours get 192.
    const uint32_t textColour = CharViewGetColour(this, true);
    const uint32_t colour = PlateWithAlpha(textColour, kPlateAlpha);
    *plate = {name, 0, colour, colour, 0};
    // The overhead display reads the label's text and colour (its first and third words).
    if (const char16_t* title = CharViewGetTitle(this, &titleText)) {
        detail->words[0] = reinterpret_cast<uintptr_t>(title);
        detail->words[2] = CharTitleColour(textColour);
    }
}
