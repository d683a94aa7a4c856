// The login command (kind 1) on the direct path and the portal's, its replies, and
// what a successful login leaves in the session.
#include <algorithm>
#include <cstring>

#include "base/core/str.h"
#include "base/diag/edreport.h"
#include "base/diag/log.h"
#include "client/auth/gcauth.h"
#include "client/auth/gcauthmsg.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/login/gclogin_internal.h"
#include "client/msg/msgconn.h"
#include "text/rules/acct.h"
#include "text/rules/cryptrand.h"

namespace {

bool Present(const char16_t* text) { return text && text[0]; }

template <size_t N>
void CopyText(char16_t (&out)[N], const char16_t* text) {
    StrCopy(out, text ? text : u"", N);
}

// Lower-cases ASCII letters while copying.
template <size_t N>
void CopyLower(char16_t (&out)[N], const char16_t* text) {
    StrCopyLower(out, text ? text : u"", N);
}

// The record is copied byte by byte because a message buffer need not be aligned for T, which must
// be trivially copyable.
template <class T>
T Read(const void* record) {
    T value;
    std::memcpy(&value, record, sizeof value);
    return value;
}

// The volatile pointer keeps the compiler from dropping these stores as dead when the memory is
// freed right afterwards, as it may do with a plain memset.
void Wipe(void* p, size_t n) {
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    for (size_t k = 0; k < n; ++k) b[k] = 0;
}

}  // namespace

GcLoginCmd::GcLoginCmd() : GcCmd(GcCmdKindLogin, GcServerAuth) {
    EdSecretAdd(digest, sizeof digest);
    EdSecretAdd(password, sizeof password);
}

// The bytes are zeroed while still registered, so neither buffer holds a secret that the crash
// reporter does not know of.
GcLoginCmd::~GcLoginCmd() {
    Wipe(digest, sizeof digest);
    Wipe(password, sizeof password);
    EdSecretRemove(digest);
    EdSecretRemove(password);
}

uint32_t GcLoginCmd::Start() {
    // A login always gets a connection of its own.
    GcAuthDropConnections();
    const ExeNetAddr remembered = GcAuthLoadRememberedAddress();
    GcConnSetAuthTarget(0, &remembered);
    return 1;
}

// Sends one of three messages: the portal form with user id and token, or a challenge answer with
// or without the password, as GcAuthLoginForm decides. Each carries the sequence by which the
// reply handlers find this command again.
void GcLoginCmd::Send() {
    GcSession& s = GcSessionState();
    if (portal) {
        CopyText(block.accountName, s.portalAccount);
        CopyText(block.securityCode, s.securityCode);
        GcAuthOutPortalLogin out{};
        out.sequence = sequence;
        std::memcpy(out.userId, portalUserId, 16);
        std::memcpy(out.token, portalToken, 16);
        CopyText(out.characterName, block.characterName);
        CopyText(out.securityCode, block.securityCode);
        GcAuthSendPacked(sizeof out, &out);
    } else {
        // A fresh random value enters each direct login and travels with the digest, so the same
        // password gives a different answer each time. The password digest itself is not sent.
        uint32_t clientValue = 0;
        CryptRandomBytes(sizeof clientValue, &clientValue);
        uint32_t challenge[5];
        AcctChallengeDigest(clientValue, GcAuthServerValue(), reinterpret_cast<const uint8_t*>(digest), challenge);
        if (GcAuthLoginForm()) {
            auto* out = new GcAuthOutLogin2{};
            // The buffer stays registered for as long as it holds the password. The order below
            // matters: send, flush, wipe, unregister, and only then free.
            EdSecretAdd(out, sizeof *out);
            out->sequence = sequence;
            out->clientValue = clientValue;
            std::memcpy(out->digest, challenge, 20);
            CopyText(out->accountName, block.accountName);
            CopyText(out->password, password);
            CopyText(out->characterName, block.characterName);
            CopyText(out->securityCode, block.securityCode);
            GcAuthSendPacked(sizeof *out, out);
            // The password travels in this message: nothing of it stays in the buffer.
            if (MsgConn* conn = GcAuthGetConn()) MsgConnFlushSecret(conn);
            Wipe(out, sizeof *out);
            EdSecretRemove(out);
            delete out;
        } else {
            GcAuthOutLogin out{};
            out.sequence = sequence;
            out.clientValue = clientValue;
            std::memcpy(out.digest, challenge, 20);
            CopyText(out.accountName, block.accountName);
            CopyText(out.characterName, block.characterName);
            CopyText(out.securityCode, block.securityCode);
            GcAuthSendPacked(sizeof out, &out);
        }
    }
    // Must come after the session's texts were copied into the message and before a reply is
    // handled: the character, status and settings replies write straight into the session, and a
    // later clear could take them away again.
    GcClearAccountState();
    kindWord |= GcCmdFlagAnnounceLogin;
}

// When this runs after GcLoginOnAccount, its territory replaces the one stored there, and Complete
// then puts it in the session.
void GcLoginCmd::OnAddress(const ExeNetAddr* address, uint32_t value) {
    block.address = *address;
    block.territory = int32_t(value);
}

// Success, failure and cancellation all end in one GcEvtLogin event with the whole block. The
// session takes over the block only on success; until then the account reply's data stays in the
// command.
void GcLoginCmd::Complete() {
    block.result = result;
    if (result == GcResultCancelled) GcAuthDropConnections();
    if (result == GcResultOk) {
        GcSession& s = GcSessionState();
        s.territory = s.region = block.territory;
        s.accountKind = block.accountKind;
        s.renameCounter = block.renameCounter;
        std::memcpy(s.accountId, block.accountId, 16);
        std::memcpy(s.characterId, block.characterId, 16);
        std::memcpy(s.content, block.contentMask, 8);
        std::memcpy(s.content2, block.secondMask, 8);
        s.features = features;
        GcLoginSortFeatures(&s.features);
        // The masks as received stay in content and content2, and only the copies are adjusted.
        // The account kind is an input of AcctFlagsAdjust, so it has to be in the session before
        // this.
        std::memcpy(s.adjusted, s.content, 8);
        std::memcpy(s.adjusted2, s.content2, 8);
        AcctFlagsAdjust(s.adjusted, s.adjusted2, s.accountKind);
        CopyText(s.accountName, block.accountName);
        CopyText(s.characterName, block.characterName);
        CopyText(s.securityCode, block.securityCode);
        std::memcpy(s.passwordDigest, digest, sizeof digest);
        s.hasDigest = true;
        // With no character named, the first one in the list becomes the current one; an empty
        // list leaves the name empty.
        if (!s.characterName[0] && !s.characters.empty()) CopyText(s.characterName, s.characters[0].name);
        if (noCharacter && GcAuthGetConn()) {
            const GcAuthOutWord status{14, 1};
            GcAuthSendPacked(sizeof status, &status);
        }
    }
    GcPostEvent(GcEvtLogin, 0, &block, sizeof block);
}

// A matching name is reused, so a character reported twice updates its entry instead of adding a
// second. The returned pointer points into the vector and may go stale with the next append, so
// use it at once.
GcCharacterSummary* GcCharacterFindOrAdd(const char16_t* name) {
    GcSession& s = GcSessionState();
    for (GcCharacterSummary& entry : s.characters)
        if (StrCmpN(entry.name, name, GcCharacterNameUnits) == 0) return &entry;
    if (s.characters.size() >= GcMaxCharacters) {
        LogPrintfA(2, "GcCharacterFindOrAdd: more than %u characters, the rest dropped", GcMaxCharacters);
        return nullptr;
    }
    GcCharacterSummary entry{};
    StrCopy(entry.name, name, GcCharacterNameUnits);
    s.characters.push_back(entry);
    return &s.characters.back();
}

// Filters out late and foreign replies: the command must still exist, be a login, have been sent
// and have no failure recorded. The kind test is also what makes the static_cast valid.
GcLoginCmd* GcLoginFindWaiting(uint32_t sequence) {
    GcCmd* cmd = GcCmdFind(sequence);
    if (!cmd || cmd->KindNumber() != GcCmdKindLogin || cmd->state != GcCmdSent || cmd->result != GcResultOk)
        return nullptr;
    return static_cast<GcLoginCmd*>(cmd);
}

// Replaces the old list. With 10 bytes the loop takes offsets 0 and 4 and stops at 8, because 8 +
// 4 exceeds 10: two entries are kept and the last two bytes dropped.
void GcLoginReadFeatures(const uint8_t* bytes, uint32_t size, std::vector<uint32_t>* out) {
    out->clear();
    if (size % 4) LogPrintfA(2, "GcLoginReadFeatures: feature list of %u bytes, the odd bytes dropped", size);
    for (uint32_t k = 0; k + 4 <= size && out->size() < GcFeatureMax; k += 4) {
        uint32_t entry;
        std::memcpy(&entry, bytes + k, 4);
        out->push_back(entry);
    }
}

// Sorts by the low half of the word, which is the id on a little-endian machine: 0x00030007 is id
// 7 with count 3. Entries with equal ids keep their order of arrival.
void GcLoginSortFeatures(std::vector<uint32_t>* features) {
    std::stable_sort(features->begin(), features->end(),
                     [](uint32_t a, uint32_t b) { return (a & 0xFFFF) < (b & 0xFFFF); });
}

uintptr_t GcCmdLogin(const char16_t* accountName, const char16_t* password, const char16_t* characterName,
                     const char16_t* securityCode, uint32_t portal) {
    GcCmdCancelMatching(GcCancelLogin);
    if (portal) return GcLoginPortalStart(accountName, password, characterName, securityCode);
    GcSession& s = GcSessionState();
    auto* cmd = new GcLoginCmd;
    // Records what the caller passed, not what is used: the session's name may be filled in on the
    // next line, yet the flag stays 1 and Complete sends its extra status message.
    cmd->noCharacter = Present(characterName) ? 0 : 1;
    CopyText(cmd->block.characterName, Present(characterName) ? characterName : s.characterName);
    // Only null in all three repeats the login with the stored digest. An empty but non-null text
    // takes the other branch and makes a new digest.
    if (!accountName && !password && !securityCode) {
        std::memcpy(cmd->digest, s.passwordDigest, sizeof cmd->digest);
        CopyLower(cmd->block.accountName, s.accountName);
        CopyText(cmd->block.securityCode, s.securityCode);
    } else {
        const char16_t* name = accountName ? accountName : u"";
        const char16_t* pass = password ? password : u"";
        AcctPasswordDigest(name, pass, cmd->digest);
        StrCopy(cmd->password, pass, GcPasswordUnits);
        s.passwordChars = StrLen(pass);
        CopyLower(cmd->block.accountName, name);
        CopyText(cmd->block.securityCode, securityCode);
    }
    return reinterpret_cast<uintptr_t>(GcCmdPump());
}

uintptr_t GcRelogin() {
    const GcSession& s = GcSessionState();
    return GcCmdLogin(s.portalAccount, s.portalPassword, s.portalCharacter, s.securityCode, 0);
}

// ---- replies of the login ----

uint32_t GcLoginOnAccount(const void* record, void*) {
    const auto r = Read<GcAuthInAccount>(record);
    GcLoginCmd* cmd = GcLoginFindWaiting(r.sequence);
    if (!cmd) return 1;
    cmd->block.territory = int32_t(r.territory);
    cmd->block.value17 = r.value;
    std::memcpy(cmd->block.contentMask, r.contentMask, 8);
    std::memcpy(cmd->block.secondMask, r.secondMask, 8);
    cmd->block.accountKind = r.accountKind;
    cmd->block.oneByte = uint8_t(r.oneByte);
    cmd->block.renameCounter = r.renameCounter;
    std::memcpy(cmd->block.accountId, r.accountId, 16);
    std::memcpy(cmd->block.characterId, r.characterId, 16);
    GcLoginReadFeatures(r.features, r.featureBytes, &cmd->features);
    return 1;
}

uint32_t GcLoginOnCharacter(const void* record, void*) {
    const auto r = Read<GcAuthInCharacter>(record);
    if (!GcLoginFindWaiting(r.sequence)) return 1;
    char16_t name[GcCharacterNameUnits];
    CopyText(name, r.name);
    GcCharacterSummary* entry = GcCharacterFindOrAdd(name);
    if (!entry) return 1;
    // The entry may be an older one found by name, so the appearance is zeroed first; a shorter
    // one would otherwise keep the old tail. At most 64 bytes are copied, but appearanceSize keeps
    // the reported size, for instance 80.
    entry->status = 0;
    entry->appearanceSize = r.appearanceSize;
    std::memset(entry->appearance, 0, sizeof entry->appearance);
    std::memcpy(entry->appearance, r.appearance, std::min<uint32_t>(r.appearanceSize, sizeof entry->appearance));
    std::memcpy(entry->characterId, r.characterId, 16);
    entry->value = r.value;
    return 1;
}

uint32_t GcLoginOnStatus(const void* record, void*) {
    const auto r = Read<GcAuthInStatus>(record);
    GcLoginCmd* cmd = GcLoginFindWaiting(r.sequence);
    if (!cmd) return 1;
    GcSessionState().accountStatus = int32_t(r.status);
    cmd->block.accountStatus = int32_t(r.status);
    GcPostEvent(GcEvtAccountStatus, 0, &r.status, sizeof r.status);
    return 1;
}

uint32_t GcLoginOnSettings(const void* record, void*) {
    const auto* r = static_cast<const GcAuthInSettings*>(record);
    uint32_t sequence, size;
    std::memcpy(&sequence, &r->sequence, 4);
    std::memcpy(&size, &r->size, 4);
    if (!GcLoginFindWaiting(sequence)) return 1;
    GcSession& s = GcSessionState();
    s.settings.assign(r->bytes, r->bytes + size);
    // Status 0 marks the server's copy as known; while it is -1, GcCmdStoreSettings refuses
    // uploads.
    s.settingsStatus = 0;
    return 1;
}

uint32_t GcLoginOnValues(const void* record, void*) {
    const auto r = Read<GcAuthInValues>(record);
    GcLoginCmd* cmd = GcLoginFindWaiting(r.sequence);
    if (!cmd) return 1;
    // The values go in before GcCmdReplyDone, since the command may complete, post its block and
    // be gone once that call returns. Do not use cmd after it.
    std::memcpy(cmd->block.values27, r.values, sizeof r.values);
    GcCmdReplyDone(r.sequence, r.result);
    return 1;
}

uint32_t GcLoginOnWords(const void* record, void*) {
    const auto r = Read<GcAuthInWords>(record);
    GcLoginCmd* cmd = GcLoginFindWaiting(r.sequence);
    if (!cmd) return 1;
    cmd->block.has34 = 1;
    std::memcpy(cmd->block.words34, r.words, sizeof r.words);
    return 1;
}
