// The shared command class and the account, character, travel, game-connect, friend
// and pregame kinds.
#include "client/acctcmd/gcacctcmd.h"

#include <cstring>
#include <string.h>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/edreport.h"
#include "client/acctcmd/gcacctcmd_internal.h"
#include "client/auth/gcauth.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcgame.h"
#include "client/conn/gcsrv.h"
#include "client/login/gclogin.h"
#include "text/rules/acct.h"
#include "text/rules/cryptrand.h"

namespace {

// Kind numbers select the cases in Send and Complete and are not the message ids that open a
// record: a delete is kind 12 but sends message 7, while message 12 is a friend change.
constexpr uint32_t KindChangeEmail = 2, KindValidation = 3, KindAccountText = 4, KindChangePassword = 5;
constexpr uint32_t KindSetAddress = 9, KindGetAddress = 10, KindContentList = 11, KindDelete = 12;
constexpr uint32_t KindDistrict = 14, KindTravel = 15, KindGameConnect = 16, KindPlay = 17, KindCreate = 18;
constexpr uint32_t KindRename = 19, KindFriend = 22, KindPurchaseOffer = 37, KindValidationCode = 38;
constexpr uint32_t ProgramId = 1;

// The address texts' capacities, in payload and message order.
constexpr uint32_t AddressUnits[7] = {28, 28, 32, 32, 12, 28, 28};

bool SameName(const char16_t* a, const char16_t* b, uint32_t units) { return StrCmpN(a, b, units) == 0; }

// Mixes a fresh random client value and the server's value into the digest. The client value is
// handed back because it has to travel in the same record as the result.
void ChallengeDigest(const uint32_t digest[5], uint8_t out[20], uint32_t* clientValue) {
    CryptRandomBytes(sizeof *clientValue, clientValue);
    uint32_t challenge[5];
    AcctChallengeDigest(*clientValue, GcAuthServerValue(), reinterpret_cast<const uint8_t*>(digest), challenge);
    std::memcpy(out, challenge, 20);
}

// Builds the record at send time, so the challenge uses the server value current at that moment.
// The common part is 52 bytes: id, sequence, client value, the challenge made from the old digest,
// and the new digest. An email change adds a 128-byte text.
void SendAccountEdit(GcAcctCmd* cmd) {
    uint32_t clientValue = 0;
    uint8_t challenge[20];
    ChallengeDigest(cmd->digests[0], challenge, &clientValue);
    GcRecordWriter w(cmd->KindNumber() == KindChangeEmail ? 5 : 25);
    w.U32(cmd->sequence).U32(clientValue).Raw(challenge, 20).Raw(cmd->digests[1], 20);
    if (cmd->KindNumber() == KindChangeEmail) {
        const auto* p = cmd->As<GcPayloadEmail>();
        // An empty text stands for an unchanged name. GcCmdChangeEmail lower-cased both sides, so
        // a difference in case alone counts as unchanged.
        w.Text(SameName(p->current, p->next, 64) ? u"" : p->next, 64);
    }
    GcAuthSendPacked(w.size, w.bytes);
    w.Wipe();
}

}  // namespace

// The payload size has to include the leading result word that Complete writes, so a kind with no
// data of its own passes 4. A messageId of 0 leaves the record to be built later.
GcAcctCmd* GcAcctNew(uint32_t kind, uint32_t event, uint32_t payloadSize, uint32_t messageId) {
    auto* cmd = new GcAcctCmd(kind, event, payloadSize, GcServerAuth);
    if (messageId) {
        cmd->out.size = 0;
        cmd->out.U32(messageId).U32(cmd->sequence);
    }
    return cmd;
}

// Expects a writer made with id 0. With one 20-unit name the writer holds 44 bytes, 40 of them are
// appended, and a new command's record grows from 8 to 48.
void GcAcctAppend(GcAcctCmd* cmd, const GcRecordWriter& w) {
    // The writer's id word is dropped: it continues the command's record.
    cmd->out.Raw(w.bytes + 4, w.size - 4);
}

// ---- the command ----

GcAcctCmd::GcAcctCmd(uint32_t kind, uint32_t eventCode, uint32_t payloadSize, uint32_t serverKindValue)
    : GcCmd(kind, serverKindValue), event(eventCode), payload(payloadSize, 0) {
    // Registered by address; the destructor must pass the same address to EdSecretRemove.
    EdSecretAdd(digests, sizeof digests);
}

GcAcctCmd::~GcAcctCmd() {
    // Wiped before it is unregistered. A plain memset on an object about to die could be optimised
    // away.
    explicit_bzero(digests, sizeof digests);
    EdSecretRemove(digests);
    GcAcctStoreFree(this);
}

// A game connect opens its own connection instead of going through GcCmd::Start. Returning 0 means
// it has not started, 1 that the connection attempt was made.
uint32_t GcAcctCmd::Start() {
    if (KindNumber() != KindGameConnect) return GcCmd::Start();
    // One game connect at a time: the next waits until the old one is gone.
    if (GcGameConnectPending()) return 0;
    GcClearRoundTrips();
    const auto* p = As<GcPayloadGameConnect>();
    // Opening record: u8 0, u8 5, u16 12, u32 build, u32 program, u32 a, b, c,
    // account id[16], character id[16], u32 d, e.
    uint8_t* o = opening;
    // The fill also supplies byte 0 and byte 3, the high half of the 16-bit 12, which are not
    // written below.
    std::memset(o, 0, sizeof opening);
    o[1] = 5;
    o[2] = 12;
    // These five words take bytes 4 to 23. The two ids follow at 24 and 40, then d at 56 and e at
    // 60, which makes 64 bytes.
    const uint32_t words[] = {GcBuildNumber, ProgramId, p->a, p->b, p->c};
    std::memcpy(o + 4, words, sizeof words);
    GcGetAccountId(o + 24);
    GcGetCharacterId(o + 40);
    std::memcpy(o + 56, &p->d, 4);
    std::memcpy(o + 60, &p->e, 4);
    GcGameConnect(sequence, &p->address, sizeof opening, opening);
    return 1;
}

// Applies a kind's local side effects, then sends the record prepared when the command was made.
// Cases that break reach the common send at the end; cases that return have sent their own record
// or have none.
void GcAcctCmd::Send() {
    switch (KindNumber()) {
        case KindChangeEmail:
        case KindChangePassword:
            SendAccountEdit(this);
            return;
        case KindGameConnect:
            return;  // the game connection's handshake is the reply
        case KindDelete: {
            char16_t current[GcCharacterNameUnits];
            GcGetCharacterName(current, GcCharacterNameUnits);
            // Only deleting the character that is current locally clears the current name;
            // deleting another one leaves it alone.
            if (SameName(current, As<GcPayloadName>()->name, GcCharacterNameUnits)) {
                GcClearCharacterName();
                kindWord |= GcCmdFlagAnnounceLogin;
            }
            break;
        }
        case KindPlay:
            GcClearCharacterName();
            kindWord |= GcCmdFlagAnnounceLogin;
            break;
        case KindTravel: {
            const auto* p = As<GcPayloadTravel>();
            GcRecordWriter& w = out;
            // GcCmdTravel and GcCmdTravelOut prepare no record, because the message id depends on
            // the target. Resetting the size makes the record start with that id.
            w.size = 0;
            // Message 37 carries the 16-byte second id, message 41 a single value. Target 34 has
            // low five bits 2 and takes 37; target 11 takes 41, and so does 0x80000002, because
            // its sign bit is set.
            if (int32_t(p->targetCode) >= 0 && (p->targetCode & 31) == 2) {
                w.U32(37).U32(sequence).U32(p->targetCode).U32(p->b).U32(p->c).U32(uint32_t(p->region)).Raw(p->secondId, 16);
            } else {
                w.U32(41).U32(sequence).U32(p->targetCode).U32(p->b).U32(p->c).U32(uint32_t(p->region)).U32(p->value);
            }
            break;
        }
        case GcKindStoreOrder:
            GcAcctStoreSend(this);
            return;
        default:
            break;
    }
    // A record of 4 bytes or less has no more than an id word. Those begun by GcAcctNew hold at
    // least 8 bytes, so a request without fields still goes out.
    if (out.size > 4) GcAuthSendPacked(out.size, out.bytes);
}

// Stores the result in the payload's first word, updates the local account and character data, and
// posts the event last, so the data is already current when the event is raised.
void GcAcctCmd::Complete() {
    std::memcpy(payload.data(), &result, 4);
    const bool ok = result == GcResultOk;
    switch (KindNumber()) {
        case KindChangeEmail:
            // The flag is set when the change was queued with an account status other than 2 or 3;
            // the local name then stays as it was even on success.
            if (ok && !flag) GcSetAccountName(As<GcPayloadEmail>()->next);
            break;
        case KindDelete:
            if (!ok) break;
            if (GcCharacterSummary* entry = GcCharacterFindOrAdd(As<GcPayloadName>()->name)) entry->status = 3600;
            break;
        case KindPlay:
            if (ok) GcSetCharacterId(As<GcPayloadPlay>()->characterId);
            break;
        case KindCreate:
            if (ok) {
                const auto* p = As<GcPayloadCreate>();
                if (GcCharacterSummary* entry = GcCharacterFindOrAdd(p->name)) {
                    entry->status = 0;
                    entry->appearanceSize = p->appearanceSize;
                    // GcCmdCharacterCreate does not put creationValue in its record; it waits on
                    // the command and becomes the list entry's character id here.
                    std::memcpy(entry->characterId, creationValue, 16);
                    std::memcpy(entry->appearance, p->appearance, sizeof entry->appearance);
                }
            }
            break;
        case KindRename:
            if (ok) {
                const auto* p = As<GcPayloadRename>();
                // The entry is looked up by the old name, so this has to happen before the new
                // name is written over it.
                if (GcCharacterSummary* entry = GcCharacterFindOrAdd(p->oldName)) {
                    StrCopy(entry->name, p->newName, GcCharacterNameUnits);
                    entry->value = 0;
                }
            }
            break;
        case KindTravel:
            // OnAddress may have replaced the requested region with the one in the reply, and it
            // is that value which becomes current.
            if (ok) GcSetRegion(As<GcPayloadTravel>()->region);
            // Set on failure too, unlike the region: GcCmdTravel has already replaced the current
            // character by then.
            kindWord |= GcCmdFlagAnnounceLogin;
            break;
        default:
            break;
    }
    GcPostEvent(event, 0, payload.data(), uint32_t(payload.size()));
}

// An empty or null text keeps the second name the caller supplied.
void GcAcctCmd::OnText(const char16_t* text) {
    if (KindNumber() != KindFriend || !text || !text[0]) return;
    GcCopyText(As<GcPayloadFriend>()->secondName, text, 20);
}

// Fills the payload that Complete posts, so it has to run before completion. The same reply word
// is a plain value for a play command but the region for a travel command.
void GcAcctCmd::OnAddress(const ExeNetAddr* address, uint32_t replyValue) {
    if (KindNumber() == KindPlay) {
        auto* p = As<GcPayloadPlay>();
        p->address = *address;
        p->value = replyValue;
    } else if (KindNumber() == KindTravel) {
        auto* p = As<GcPayloadTravel>();
        p->address = *address;
        p->region = int32_t(replyValue);
    }
}

// Matches a reply to its command. The result is null for an unknown sequence, another kind, a
// command not in the sent state, or one that already holds an error. The kind test also protects
// the cast, so callers should ask only for kinds built as GcAcctCmd.
GcAcctCmd* GcAcctFindWaiting(uint32_t sequence, uint32_t kind) {
    GcCmd* cmd = GcCmdFind(sequence);
    if (!cmd || cmd->KindNumber() != kind || cmd->state != GcCmdSent || cmd->result != GcResultOk) return nullptr;
    return static_cast<GcAcctCmd*>(cmd);
}

// Fill the payload, digests and record before calling this; anything set afterwards could miss the
// send.
uintptr_t GcAcctQueue(GcAcctCmd*) { return reinterpret_cast<uintptr_t>(GcCmdPump()); }

// ---- helpers ----

void GcCopyText(char16_t* out, const char16_t* text, uint32_t units, bool lower) {
    // Clears the whole field first, so the bytes after a short text are zero and no old memory
    // reaches a record. Units are two bytes each: 20 units clear 40 bytes.
    std::memset(out, 0, 2 * size_t(units));
    if (lower) StrCopyLower(out, text ? text : u"", units);
    else StrCopy(out, text ? text : u"", units);
}

GcRecordWriter& GcRecordWriter::Raw(const void* p, size_t n) {
    // Compared with the room left rather than as size + n, which could wrap for a huge n. Size
    // never exceeds Capacity, so the subtraction cannot go below zero.
    ED_ASSERT_MSG(n <= Capacity - size, "GcRecordWriter: record above its capacity");
    if (n) std::memcpy(bytes + size, p, n);
    size += uint32_t(n);
    return *this;
}

GcRecordWriter& GcRecordWriter::Zero(size_t n) {
    ED_ASSERT_MSG(n <= Capacity - size, "GcRecordWriter: record above its capacity");
    std::memset(bytes + size, 0, n);
    size += uint32_t(n);
    return *this;
}

// Writes a fixed-width field of 2 * units bytes whatever the text's length; a null text gives
// zeros. The text passes through a stack buffer that is wiped afterwards, as it may be private.
GcRecordWriter& GcRecordWriter::Text(const char16_t* text, uint32_t units, bool lower) {
    ED_ASSERT_MSG(2 * size_t(units) <= Capacity - size, "GcRecordWriter: record above its capacity");
    char16_t field[2048];
    ED_ASSERT(units <= 2048);
    GcCopyText(field, text, units, lower);
    Raw(field, 2 * size_t(units));
    explicit_bzero(field, 2 * size_t(units));
    return *this;
}

// The field has the same length for any count: the count word, the used words, then zeros. Three
// words with a capacity of 8 take 4 + 12 + 20 = 36 bytes.
GcRecordWriter& GcRecordWriter::Words(uint32_t count, const uint32_t* words, uint32_t capacity) {
    ED_ASSERT(count <= capacity);
    U32(count);
    if (count) Raw(words, 4 * size_t(count));
    return Zero(4 * size_t(capacity - count));
}

// Clears only the bytes written so far and does not rewind the size, so set it to 0 before using
// the writer again.
void GcRecordWriter::Wipe() { explicit_bzero(bytes, size); }

// ---- account editing ----

uintptr_t GcCmdChangeEmail(const char16_t* newAccountName, const char16_t* password) {
    auto* cmd = new GcAcctCmd(KindChangeEmail, GcEvtChangeEmail, sizeof(GcPayloadEmail), GcServerAuth);
    auto* p = cmd->As<GcPayloadEmail>();
    char16_t current[GcAccountNameUnits];
    GcGetAccountName(current, GcAccountNameUnits);
    GcCopyText(p->current, current, 64, true);
    GcCopyText(p->next, newAccountName, 64, true);
    // The account name is an input to the digest, so a new name needs a new digest even though the
    // password stays the same. Slot 0 holds the old one and slot 1 the new one, as SendAccountEdit
    // expects.
    AcctPasswordDigest(current, password ? password : u"", cmd->digests[0]);
    AcctPasswordDigest(p->next, password ? password : u"", cmd->digests[1]);
    const int32_t status = GcGetAccountStatus();
    cmd->flag = status == 2 || status == 3 ? 0 : 1;
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdValidationRequest() {
    return GcAcctQueue(GcAcctNew(KindValidation, GcEvtValidationRequest, 4, 23));
}

uintptr_t GcCmdAccountText(const char16_t* text) {
    GcAcctCmd* cmd = GcAcctNew(KindAccountText, GcEvtAccountText, sizeof(GcPayloadText64), 24);
    auto* p = cmd->As<GcPayloadText64>();
    GcCopyText(p->text, text, 64, true);
    // Taken from the payload rather than the argument, so the record and the later event carry the
    // same lower-cased text.
    GcAcctAppend(cmd, GcRecordWriter(0).Text(p->text, 64));
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdChangePassword(const char16_t* oldPassword, const char16_t* newPassword) {
    // Made without GcAcctNew because SendAccountEdit writes the whole record when the command is
    // sent.
    auto* cmd = new GcAcctCmd(KindChangePassword, GcEvtChangePassword, sizeof(GcPayloadText64), GcServerAuth);
    auto* p = cmd->As<GcPayloadText64>();
    char16_t name[GcAccountNameUnits];
    GcGetAccountName(name, GcAccountNameUnits);
    GcCopyText(p->text, name, 64, true);
    AcctPasswordDigest(name, oldPassword ? oldPassword : u"", cmd->digests[0]);
    AcctPasswordDigest(name, newPassword ? newPassword : u"", cmd->digests[1]);
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdSetAddress(const char16_t* const texts[7]) {
    GcAcctCmd* cmd = GcAcctNew(KindSetAddress, GcEvtSetAddress, 4, 40);
    GcRecordWriter w(0);
    // The seven fields add up to 188 units, or 376 bytes, and the finished record to 384. A null
    // array sends them all empty.
    for (uint32_t k = 0; k < 7; ++k) w.Text(texts ? texts[k] : nullptr, AddressUnits[k]);
    GcAcctAppend(cmd, w);
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdGetAddress() { return GcAcctQueue(GcAcctNew(KindGetAddress, GcEvtGetAddress, sizeof(GcPayloadAddress), 34)); }

uintptr_t GcCmdGetContentList() {
    return GcAcctQueue(GcAcctNew(KindContentList, GcEvtContentList, sizeof(GcPayloadContent), 21));
}

// ---- characters ----

uintptr_t GcCmdCharacterDelete(const char16_t* name) {
    GcAcctCmd* cmd = GcAcctNew(KindDelete, GcEvtCharacterDelete, sizeof(GcPayloadName), 7);
    GcCopyText(cmd->As<GcPayloadName>()->name, name, 20);
    GcAcctAppend(cmd, GcRecordWriter(0).Text(name, 20));
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdCharacterPlay(const char16_t* name) {
    GcAcctCmd* cmd = GcAcctNew(KindPlay, GcEvtCharacterPlay, sizeof(GcPayloadPlay), 10);
    GcCopyText(cmd->As<GcPayloadPlay>()->name, name, 20);
    GcAcctAppend(cmd, GcRecordWriter(0).Text(name, 20));
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdCharacterCreate(const char16_t* name, const uint8_t creationValue[16], uint32_t size,
                               const uint8_t* appearance) {
    // Checked before the command exists; 64 bytes is the fixed width of the field in the record,
    // and a larger size would make the padding below wrap.
    ED_ASSERT_MSG(size <= 64 && (appearance || size == 0), "GcCmdCharacterCreate: appearance above 64 bytes");
    GcAcctCmd* cmd = GcAcctNew(KindCreate, GcEvtCharacterCreate, sizeof(GcPayloadCreate), 9);
    auto* p = cmd->As<GcPayloadCreate>();
    p->appearanceSize = size;
    GcCopyText(p->name, name, 20);
    if (size) std::memcpy(p->appearance, appearance, size);
    if (creationValue) std::memcpy(cmd->creationValue, creationValue, 16);
    GcRecordWriter w(0);
    w.Text(name, 20).U32(size);
    if (size) w.Raw(appearance, size);
    // Pads the appearance to 64 bytes: a size of 10 is followed by 54 zeros.
    w.Zero(64 - size);
    GcAcctAppend(cmd, w);
    return GcAcctQueue(cmd);
}

namespace {
// Both renames share one kind, so Complete treats them alike; only the message id and the event
// differ. The record puts the old name first, the payload the new one.
uintptr_t Rename(const char16_t* oldName, const char16_t* newName, uint32_t messageId, uint32_t event) {
    GcAcctCmd* cmd = GcAcctNew(KindRename, event, sizeof(GcPayloadRename), messageId);
    auto* p = cmd->As<GcPayloadRename>();
    GcCopyText(p->newName, newName, 20);
    GcCopyText(p->oldName, oldName, 20);
    GcAcctAppend(cmd, GcRecordWriter(0).Text(oldName, 20).Text(newName, 20));
    return GcAcctQueue(cmd);
}
}  // namespace

uintptr_t GcCmdCharacterRename(const char16_t* oldName, const char16_t* newName) {
    return Rename(oldName, newName, 42, GcEvtCharacterRename);
}

uintptr_t GcCmdCharacterRenamePaid(const char16_t* oldName, const char16_t* newName) {
    return Rename(oldName, newName, 55, GcEvtCharacterRenamePaid);
}

// ---- districts, travel, game connect ----

uintptr_t GcCmdDistrictCounts(uint32_t firstValue, uint32_t mapId, uint32_t thirdValue) {
    GcAcctCmd* cmd = GcAcctNew(KindDistrict, GcEvtDistrictCounts, sizeof(GcPayloadDistrict), 11);
    auto* p = cmd->As<GcPayloadDistrict>();
    p->firstValue = firstValue;
    p->mapId = mapId;
    p->thirdValue = thirdValue;
    // The record has the map id last, whereas the payload keeps it in the middle.
    GcAcctAppend(cmd, GcRecordWriter(0).U32(firstValue).U32(thirdValue).U32(mapId));
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdTravel(uint32_t targetCode, uint32_t b, uint32_t c, int32_t region, const char16_t* characterName,
                      const uint8_t characterId[16], const uint8_t secondId[16], uint32_t value) {
    // A region of -3 asks for the current one.
    if (region == -3) region = GcGetRegion();
    // Runs before the new command is made, so it can cancel only earlier ones.
    GcCmdCancelMatching(GcCancelTravel);
    // The current character changes now, not on completion. A null name or id clears it instead of
    // keeping the old one.
    GcSetCharacterName(characterName ? characterName : u"");
    const uint8_t zero[16] = {};
    GcSetCharacterId(characterId ? characterId : zero);
    auto* cmd = new GcAcctCmd(KindTravel, GcEvtTravel, sizeof(GcPayloadTravel), GcServerAuth);
    auto* p = cmd->As<GcPayloadTravel>();
    p->targetCode = targetCode;
    p->b = b;
    p->c = c;
    p->region = region;
    p->value = value;
    if (characterId) std::memcpy(p->characterId, characterId, 16);
    if (secondId) std::memcpy(p->secondId, secondId, 16);
    return GcAcctQueue(cmd);
}

// Unlike GcCmdTravel, leaves the current character's name and id alone. Target 11 makes Send
// choose message 41, and the unset payload fields stay zero.
uintptr_t GcCmdTravelOut() {
    GcCmdCancelMatching(GcCancelTravel);
    auto* cmd = new GcAcctCmd(KindTravel, GcEvtTravel, sizeof(GcPayloadTravel), GcServerAuth);
    auto* p = cmd->As<GcPayloadTravel>();
    p->targetCode = 11;
    p->region = GcGetRegion();
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdGameConnect(uint32_t a, uint32_t b, const ExeNetAddr* address, uint32_t c, uint32_t d, uint32_t e) {
    ED_ASSERT(address);
    GcCmdCancelMatching(GcCancelGameConnect);
    auto* cmd = new GcAcctCmd(KindGameConnect, GcEvtGameConnect, sizeof(GcPayloadGameConnect), GcServerGame);
    auto* p = cmd->As<GcPayloadGameConnect>();
    p->a = a;
    p->b = b;
    // Copied, so the caller's address need not outlive the call.
    p->address = *address;
    p->c = c;
    p->d = d;
    p->e = e;
    return GcAcctQueue(cmd);
}

// ---- friends ----

namespace {
// Builds both friend requests. The one-name form is message 12 with 52 bytes, the two-name form
// message 26 with 92. With one name the payload's second name starts empty and OnText may fill it
// from the reply.
uintptr_t Friend(const char16_t* first, const char16_t* second, uint32_t kind, bool twoNames) {
    GcAcctCmd* cmd = GcAcctNew(KindFriend, GcEvtFriend, sizeof(GcPayloadFriend), twoNames ? 26 : 12);
    auto* p = cmd->As<GcPayloadFriend>();
    p->kind = kind;
    GcCopyText(p->firstName, first, 20);
    GcCopyText(p->secondName, second, 20);
    cmd->flag = twoNames ? 1 : 0;
    GcRecordWriter w(0);
    w.U32(kind).Text(first, 20);
    if (twoNames) w.Text(second, 20);
    GcAcctAppend(cmd, w);
    return GcAcctQueue(cmd);
}
}  // namespace

uintptr_t GcCmdFriendChange(const char16_t* name, uint32_t kind) { return Friend(name, nullptr, kind, false); }

uintptr_t GcCmdFriendSet(const char16_t* firstName, const char16_t* secondName, uint32_t kind) {
    return Friend(firstName, secondName, kind, true);
}

// ---- pregame ----

uintptr_t GcCmdGetPurchaseOffer() {
    return GcAcctQueue(GcAcctNew(KindPurchaseOffer, GcEvtPurchaseOffer, sizeof(GcPayloadWord), 53));
}

uintptr_t GcCmdValidationCode(const char16_t* text) {
    GcAcctCmd* cmd = GcAcctNew(KindValidationCode, GcEvtValidationCode, 4, 50);
    // The code goes only into the record, 20 bytes of it; the event carries nothing but the
    // result.
    GcAcctAppend(cmd, GcRecordWriter(0).Text(text, 10));
    return GcAcctQueue(cmd);
}

// A bare message rather than a command: it has no sequence, no reply event and no queueing, and is
// dropped silently without an authentication connection. The record is 516 bytes.
void GcSendName(const char16_t* text) {
    if (!GcAuthGetConn()) return;
    GcRecordWriter w(17);
    w.Text(text, 256);
    GcAuthSendPacked(w.size, w.bytes);
}
