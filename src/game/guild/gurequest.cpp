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
    // Every request begins with the message id and the cookie; the same cookie goes into a local
    // refusal, so the caller can match it to the request.
    explicit Packed(uint32_t id, uint32_t cookie) { Word(id).Word(cookie); }
    Packed& Word(uint32_t v) { return Append(&v, 4); }
    // Writes a field of fixed width: 20 units always take 40 bytes, with at most 19 characters and
    // zeros after them. Null is sent as an empty text.
    Packed& Text(const char16_t* text, uint32_t units) {
        std::vector<char16_t> field(units, u'\0');
        GuCopy(field.data(), text ? text : u"", units);
        return Append(field.data(), 2 * size_t(units));
    }
    Packed& Key(const uint8_t* key) {
        return Append(key, GuildClient::KeyBytes);
    }
    // Byte by byte: GCC 12 at -O3 misreads the bounds of a ranged insert here.
    Packed& Append(const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t k = 0; k < size; ++k) bytes_.push_back(b[k]);
        return *this;
    }
    // Without a game connection the request is dropped and no result notice is sent.
    void Send() const {
        if (MsgConn* conn = GcGetGameConn()) MsgSendPacked(conn, static_cast<uint32_t>(bytes_.size()), bytes_.data());
    }

private:
    std::vector<uint8_t> bytes_;
};

// Sends the refusal itself, so callers just skip the request when this returns false.
bool RankAtLeast(uint32_t rank, uint32_t cookie) {
    if (GuCtx().rank >= rank) return true;
    GuNotify(GuNotifyResult, {cookie, GuResultRankTooLow});
    return false;
}

void SendName(uint32_t id, const char16_t* name, uint32_t units, uint32_t rank, uint32_t cookie) {
    if (RankAtLeast(rank, cookie)) Packed(id, cookie).Text(name, units).Send();
}

// The caller's id is local to the invitation table, so the record carries the key and kind
// instead, the pair that message 293 also uses. The invitation stays in the table after sending.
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
    // Kind 0 needs the leader's rank, kinds 1 and 2 an officer's. The kind follows the name here,
    // while request 195 puts it before the name.
    if (RankAtLeast(kind == 0 ? GuRankLeader : GuRankOfficer, cookie)) Packed(185, cookie).Text(name, 32).Word(kind).Send();
}

void GuCliSend186(uint32_t invitation, uint32_t cookie) { SendInvitation(186, invitation, cookie); }
void GuCliSend187(uint32_t invitation, uint32_t cookie) { SendInvitation(187, invitation, cookie); }
void GuCliSend188(const char16_t* name, uint32_t cookie) { SendName(188, name, 20, GuRankOfficer, cookie); }

void GuCliSend189(uint32_t value, uint32_t cookie) {
    // Only the low 16 bits go out: 0x12345 is sent as 0x2345.
    if (RankAtLeast(GuRankLeader, cookie)) Packed(189, cookie).Word(value & 0xFFFF).Send();
}

void GuCliSend190(const char16_t* name, uint32_t cookie) { SendName(190, name, 20, GuRankOfficer, cookie); }
// Has no rank condition, so it is sent whatever the player's rank.
void GuCliSend191(uint32_t cookie) { Packed(191, cookie).Send(); }

void GuCliSend192(uint32_t cookie) {
    GuCliContext& c = GuCtx();
    // Tests the guild's place in the alliance, not the player's rank. A guild without allies leads
    // itself through its own entry, so it is refused as well.
    if (c.ownIndex != 0 && GuCliGetAllianceLeader() == c.ownIndex) {
        GuNotify(GuNotifyResult, {cookie, GuResultRankTooLow});
        return;
    }
    Packed(192, cookie).Send();
}

void GuCliSend193(const char16_t* name, uint32_t cookie) { SendName(193, name, 20, GuRankOfficer, cookie); }
void GuCliSend194(const char16_t* text, uint32_t cookie) {
    // The text takes the same path as a name, only with the announcement's field width.
    SendName(194, text, GuAnnouncementUnits, GuRankOfficer, cookie);
}

void GuCliSend195(const char16_t* name, uint32_t kind, uint32_t cookie) {
    ED_ASSERT_MSG(kind == 0 || kind == 2, "GuCliSend195: kind other than 0 and 2");
    if (RankAtLeast(GuRankOfficer, cookie)) Packed(195, cookie).Word(kind).Text(name, 32).Send();
}
