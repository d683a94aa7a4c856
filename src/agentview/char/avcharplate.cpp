#include "agentview/char/avcharplate.h"

#include "agentview/char/avchardata.h"
#include "agentview/manager/avmanager.h"
#include "game/char/chquery.h"
#include "game/guild/gucli.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kPlateAlpha = 192;

uint32_t PlateWithAlpha(uint32_t argb, uint32_t alpha) { return (argb & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace

CharNameForm CharNameFormFor(const CharNameInput& in) {
    if (!in.player) return in.dead ? CharNameForm::Corpse : CharNameForm::Plain;
    if (!in.tagExists) return CharNameForm::Plain;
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
    if (!name) return nullptr;
    const IAgentView::CCharData* r = AvFindCharData(v->agent);
    const uint32_t guild = r ? r->guildIndex : 0;
    const char16_t* tag = guild ? GuCliGetGuildTag(guild) : nullptr;
    const GuildClient::Guild* entry = guild ? GuCliGetGuild(guild) : nullptr;
    CharNameInput in;
    in.player = v->playerNumber != 0;
    in.dead = (v->stateFlags & CharViewDead) != 0;
    in.tagExists = tag && tag[0];
    in.outpost = AvGetInstanceType() == 0;
    in.ownGuild = entry && entry == GuCliGetGuild(0);
    in.markedGuild = entry && (entry->flags & 0x1) && GuCliGetGuildExtraFlags(guild) > 1;
    const CharNameForm form = CharNameFormFor(in);
    if (form == CharNameForm::Plain) return TextConcatTo(out, name);
    if (form == CharNameForm::Corpse) return TextEncodeStringArgsTo(out, CharNameFormText(form), TextParamSeg1, name);
    return TextEncodeStringArgsTo(out, CharNameFormText(form), TextParamSeg1, name, TextParamStr2, tag);
}

void CharView::GetNamePlate(AvNamePlate* plate, AvNameDetail* detail) {
    *plate = {};
    *detail = {};
    if (!agent) return;
    const char16_t* name = CharViewGetDisplayName(this, &plateText);
    if (!name) return;
    const uint32_t colour = PlateWithAlpha(CharViewGetColour(this, true), kPlateAlpha);
    *plate = {name, 0, colour, colour, 0};
}
