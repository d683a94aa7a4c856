// The guild panel's requests (messages 183..195): each checks the own rank first and
// answers a refusal through the request-result notice instead of sending.
#include <cstring>
#include <vector>

#include "base/diag/log.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgpack.h"
#include "game/guild/gucli.h"
#include "game/guild/gucli_internal.h"

namespace {

// A packed record: the id, then each field in its record form.
class Packed {
public:
    explicit Packed(uint32_t id, uint32_t cookie) { Word(id).Word(cookie); }
    Packed& Word(uint32_t v) {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        bytes_.insert(bytes_.end(), b, b + 4);
        return *this;
    }
    Packed& Text(const char16_t* text, uint32_t units) {
        std::vector<char16_t> field(units, u'\0');
        GuCopy(field.data(), text ? text : u"", units);
        const auto* b = reinterpret_cast<const uint8_t*>(field.data());
        bytes_.insert(bytes_.end(), b, b + 2 * units);
        return *this;
    }
    Packed& Key(const uint8_t* key) {
        bytes_.insert(bytes_.end(), key, key + GuildClient::KeyBytes);
        return *this;
    }
    void Send() const {
        if (MsgConn* conn = GcGetGameConn()) MsgSendPacked(conn, static_cast<uint32_t>(bytes_.size()), bytes_.data());
    }

private:
    std::vector<uint8_t> bytes_;
};

bool RankAtLeast(uint32_t rank, uint32_t cookie) {
    if (GuCtx().rank >= rank) return true;
    GuNotify(GuNotifyResult, {cookie, GuResultRankTooLow});
    return false;
}

void SendName(uint32_t id, const char16_t* name, uint32_t units, uint32_t rank, uint32_t cookie) {
    if (RankAtLeast(rank, cookie)) Packed(id, cookie).Text(name, units).Send();
}

void SendInvitation(uint32_t id, uint32_t invitation, uint32_t cookie) {
    const GuCliInvite* invite = GuCliGetInvite(invitation);
    if (!invite) {
        GuNotify(GuNotifyResult, {cookie, GuResultNoInvitation});
        return;
    }
    Packed(id, cookie).Key(invite->key).Word(invite->kind).Send();
}

}  // namespace

void GuCliSend183(const char16_t* name, uint32_t cookie) { SendName(183, name, 20, GuRankLeader, cookie); }

void GuCliSend184(const char16_t* name, uint32_t cookie) {
    if (GuCtx().rank != GuRankLeader) {
        GuNotify(GuNotifyResult, {cookie, GuResultRankTooLow});
        return;
    }
    Packed(184, cookie).Text(name, 20).Send();
}

void GuCliSend185(const char16_t* name, uint32_t kind, uint32_t cookie) {
    ED_ASSERT_MSG(kind <= 2, "GuCliSend185: kind above 2");
    if (RankAtLeast(kind == 0 ? GuRankLeader : GuRankOfficer, cookie)) Packed(185, cookie).Text(name, 32).Word(kind).Send();
}

void GuCliSend186(uint32_t invitation, uint32_t cookie) { SendInvitation(186, invitation, cookie); }
void GuCliSend187(uint32_t invitation, uint32_t cookie) { SendInvitation(187, invitation, cookie); }
void GuCliSend188(const char16_t* name, uint32_t cookie) { SendName(188, name, 20, GuRankOfficer, cookie); }

void GuCliSend189(uint32_t value, uint32_t cookie) {
    if (RankAtLeast(GuRankLeader, cookie)) Packed(189, cookie).Word(value & 0xFFFF).Send();
}

void GuCliSend190(const char16_t* name, uint32_t cookie) { SendName(190, name, 20, GuRankOfficer, cookie); }
void GuCliSend191(uint32_t cookie) { Packed(191, cookie).Send(); }

void GuCliSend192(uint32_t cookie) {
    GuCliContext& c = GuCtx();
    if (c.ownIndex != 0 && GuCliGetAllianceLeader() == c.ownIndex) {
        GuNotify(GuNotifyResult, {cookie, GuResultRankTooLow});
        return;
    }
    Packed(192, cookie).Send();
}

void GuCliSend193(const char16_t* name, uint32_t cookie) { SendName(193, name, 20, GuRankOfficer, cookie); }
void GuCliSend194(const char16_t* text, uint32_t cookie) {
    SendName(194, text, GuAnnouncementUnits, GuRankOfficer, cookie);
}

void GuCliSend195(const char16_t* name, uint32_t kind, uint32_t cookie) {
    ED_ASSERT_MSG(kind == 0 || kind == 2, "GuCliSend195: kind other than 0 and 2");
    if (RankAtLeast(GuRankOfficer, cookie)) Packed(195, cookie).Word(kind).Text(name, 32).Send();
}
