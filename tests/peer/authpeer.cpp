/*
 * Plays the server side of a login and of the settings upload that may follow it. AuthPeerRegister
 * must install the channel's table before a peer can read commands, and AuthPeerRelease takes it
 * out again. Incoming messages reach Reply, which answers the hello and district counts itself,
 * sends logins to Login and uploads to Upload, and leaves the rest to AcctPeerReply. A login that
 * passes goes on to Answer, which notes the account's index in loggedIn_, and Upload later stores
 * the settings under that index. The counters, the upload state and the stored settings are shared
 * with the test's thread through lock_.
 */
#include "peer/authpeer.h"

#include <algorithm>
#include <cstring>

#include "base/crypto/crypt.h"
#include "client/msg/msgdef.h"
#include "peer/acctpeer.h"

namespace {

// Register, release and the peer's configuration must all name the same channel.
constexpr uint32_t Channel = 3;

// What the server reads, in its own words: id, then the fields of each message.
constexpr uint32_t U32 = MsgU32;
constexpr uint32_t S0[] = {0, U32};
constexpr uint32_t S1[] = {1, MsgWstr(32), MsgWstr(32)};
constexpr uint32_t S2[] = {2, U32, MsgBlob(16)};
// Texts take their full width in the record, so offsets are fixed: sequence 4, client value 8,
// digest 12, name 32, then 32 + 64 * 2 = 160 for the next text. Login reads by these offsets, so a
// change here must be made there too.
constexpr uint32_t S4[] = {4, U32, U32, MsgBlob(20), MsgWstr(64), MsgWstr(20), MsgWstr(20)};
constexpr uint32_t S11[] = {11, U32, U32, U32, U32};
constexpr uint32_t S13[] = {13, U32};
constexpr uint32_t S14[] = {14, U32};
constexpr uint32_t S15[] = {15, MsgCount(92, 0), MsgArray, MsgBlob(16)};
constexpr uint32_t S18[] = {18, U32, U32, MsgBlob(20), MsgWstr(64), MsgWstr(104), MsgWstr(20), MsgWstr(20)};
constexpr uint32_t S19[] = {19, U32, U32};
constexpr uint32_t S22[] = {22, U32};
constexpr uint32_t S32[] = {32, U32, MsgCount(512, 0), MsgArray};
constexpr uint32_t S33[] = {33, U32, U32};
constexpr uint32_t S35[] = {35, U32};
constexpr uint32_t S38[] = {38, MsgU8};
// Offsets in the record: sequence 4, the two blobs at 8 and 24, the first text at 40. Login takes
// the token from the second blob.
constexpr uint32_t S56[] = {56, U32, MsgBlob(16), MsgBlob(16), MsgWstr(20), MsgWstr(20)};

uint32_t AuthWord(const PeerBytes& record, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= record.size()) std::memcpy(&v, record.data() + at, 4);
    return v;
}

// Reads a fixed-width text field: it ends at the first zero unit, after `units` units or at the
// end of the record, whichever comes first.
std::u16string Text(const PeerBytes& record, size_t at, size_t units) {
    std::u16string text;
    for (size_t k = 0; k < units && at + 2 * k + 1 < record.size(); ++k) {
        const char16_t c = char16_t(record[at + 2 * k] | record[at + 2 * k + 1] << 8);
        if (!c) break;
        text += c;
    }
    return text;
}

// Changes only A to Z; other letters, accented ones included, stay as they are.
std::u16string Lower(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return text;
}

void Sha1(const PeerBytes& data, uint8_t out[20]) {
    uint32_t words[5];
    CptHashBuffer(CptAlgSha1, words, uint32_t(data.size()), data.data());
    // The digest travels as the hash's five words in memory order.
    std::memcpy(out, words, 20);
}

}  // namespace

void AuthPeerRegister() {
    PeerTables t;
    auto add = [&](const uint32_t* def, uint32_t words) {
        t.toServer.push_back(def);
        t.toServerWords.push_back(words);
    };
    // The counts are written by hand and include the id word, so S4 with six fields is 7. Adding a
    // field to a row means raising its count here.
    add(S0, 2), add(S1, 3), add(S2, 3), add(S4, 7), add(S11, 5), add(S13, 2), add(S14, 2), add(S15, 4);
    add(S18, 8), add(S19, 3), add(S22, 2), add(S32, 4), add(S33, 3), add(S35, 2), add(S38, 2), add(S56, 6);
    AcctPeerRows(&t);
    PeerRegisterServer(Channel, t);
}

void AuthPeerRelease() { PeerReleaseServer(Channel); }

void AuthPeerPasswordDigest(const std::u16string& name, const std::u16string& password, uint8_t out[20]) {
    // The password keeps its case and is cut to 100 units; the name is cut to 63 and lower-cased.
    // Both cuts change the digest of longer texts.
    const std::u16string pass = password.substr(0, 100);
    const std::u16string lower = Lower(name.substr(0, 63));
    PeerBytes data;
    // Low byte first, with no length or separator between the two texts: password "Ab" and name
    // "Cd" hash the bytes 41 00 62 00 63 00 64 00.
    for (char16_t c : pass) data.push_back(uint8_t(c)), data.push_back(uint8_t(c >> 8));
    for (char16_t c : lower) data.push_back(uint8_t(c)), data.push_back(uint8_t(c >> 8));
    Sha1(data, out);
}

void AuthPeerChallenge(uint32_t clientValue, uint32_t serverValue, const uint8_t digest[20], uint8_t out[20]) {
    // 4 + 4 + 20 bytes. Since both sides' values go in, the same password gives a different
    // challenge for another pair of values.
    PeerBytes data(28);
    std::memcpy(data.data(), &clientValue, 4);
    std::memcpy(data.data() + 4, &serverValue, 4);
    std::memcpy(data.data() + 8, digest, 20);
    Sha1(data, out);
}

AuthPeer::AuthPeer(AuthPeerConfig config, uint32_t address) : config_(std::move(config)) {
    PeerConfig peer;
    peer.channelId = Channel;
    peer.openingBytes = 16;
    peer.address = address;
    peer.closeInExchange = config_.closeInExchange;
    peer.refuse = config_.refuse;
    peer.refuseCode = config_.refuseCode;
    // The callback holds this object's address and uses its members, so it needs config_, lock_
    // and the upload state to outlive the peer.
    peer.reply = [this](const PeerMessage& message, bool*) { return Reply(message); };
    peer_ = std::make_unique<TestPeer>(peer);
}

// The peer goes first, while the members its callback uses still exist.
AuthPeer::~AuthPeer() { peer_.reset(); }

std::vector<uint32_t> AuthPeer::Ids() {
    std::vector<uint32_t> ids;
    for (const PeerMessage& m : peer_->Messages()) ids.push_back(m.id);
    return ids;
}

uint32_t AuthPeer::Accepted() {
    std::lock_guard hold(lock_);
    return accepted_;
}

// Counts each refusal Login makes, including an unknown account or portal token; LastRefusal tells
// which check failed.
uint32_t AuthPeer::Refused() {
    std::lock_guard hold(lock_);
    return refused_;
}

std::string AuthPeer::LastRefusal() {
    std::lock_guard hold(lock_);
    return refusal_;
}

// The length travels in 16 bits, so a chunk may hold at most 65535 bytes. An empty one is just the
// id and a zero length.
PeerBytes AuthPeer::Chunk(const PeerBytes& bytes) {
    PeerWireWriter w(23);
    w.U16(uint32_t(bytes.size())).Raw(bytes.data(), bytes.size());
    return PeerWire(w.bytes);
}

// chunk must be at least 1, or the loop would not advance. Ten bytes in chunks of 4 go out as 4,
// 4, 2 and then the empty chunk that marks the end; empty input sends only that last one.
void AuthPeer::Push(const PeerBytes& collected, uint32_t chunk) {
    for (size_t at = 0; at < collected.size(); at += chunk) {
        const size_t n = std::min<size_t>(chunk, collected.size() - at);
        peer_->Send(Chunk(PeerBytes(collected.begin() + long(at), collected.begin() + long(at + n))));
    }
    peer_->Send(Chunk({}));
}

std::vector<PeerBytes> AuthPeer::Reply(const PeerMessage& message) {
    const PeerBytes& r = message.record;
    switch (message.id) {
        case 2: {  // the second message after the exchange: the hello
            PeerWireWriter w(1);
            // serverValue goes out here and enters the challenge that Login recomputes, so both
            // must use the same configured value.
            w.U32(config_.serverValue).U32(config_.helloValue).U32(config_.loginForm).U32(config_.portalUse);
            return {PeerWire(w.bytes)};
        }
        case 4:
        case 18:
        case 56:
            return Login(message);
        case 32:
        case 33:
            return Upload(message);
        case 11: {  // district counts: {index, count} for each configured count
            PeerWireWriter w(26);
            w.U32(AuthWord(r, 4)).U8(uint32_t(config_.districtCounts.size()));
            // With the default counts 5 and 7 the bytes after the sequence are 2, 0, 5, 1, 7. Each
            // count is sent as a single byte.
            for (size_t k = 0; k < config_.districtCounts.size(); ++k) w.U8(uint32_t(k)).U8(config_.districtCounts[k]);
            return {PeerWire(w.bytes)};
        }
        default:
            // Also reached by messages that have a row here but no case in either switch, such as
            // 13 or 22; those get an empty list.
            return AcctPeerReply(message, config_.gameServer);
    }
}

std::vector<PeerBytes> AuthPeer::Login(const PeerMessage& message) {
    const PeerBytes& r = message.record;
    const uint32_t sequence = AuthWord(r, 4);
    // Takes the lock itself, as Answer does, so Login must not hold it when calling either:
    // std::mutex cannot be locked twice by one thread.
    auto refuse = [&](const std::string& why) {
        std::lock_guard hold(lock_);
        ++refused_;
        refusal_ = why;
        PeerWireWriter w(3);
        w.U32(sequence).U32(config_.failureCode);
        return std::vector<PeerBytes>{PeerWire(w.bytes)};
    };
    if (message.id == 56) {
        for (const AuthPeerAccount& account : config_.accounts)
            if (std::memcmp(account.portalToken, r.data() + 24, 16) == 0) return Answer(account, sequence, Text(r, 40, 20));
        return refuse("unknown portal token");
    }
    // 4: seq, client value, digest, name (64), character (20), code (20); 18 adds the
    // password (104) after the name.
    const uint32_t clientValue = AuthWord(r, 8);
    const std::u16string name = Text(r, 32, 64);
    // In message 18 the password text sits in between, which moves the character name to 160 + 104
    // * 2 = 368.
    const size_t characterAt = message.id == 4 ? 160 : 368;
    // Checked before the lookup, so a client that sends the name as typed is refused with its own
    // reason instead of passing unnoticed.
    if (name != Lower(name)) return refuse("account name not lower-cased");
    for (const AuthPeerAccount& account : config_.accounts) {
        if (Lower(account.name) != name) continue;
        uint8_t digest[20], challenge[20];
        AuthPeerPasswordDigest(account.name, account.password, digest);
        AuthPeerChallenge(clientValue, config_.serverValue, digest, challenge);
        // The first account with a matching name decides; a wrong digest refuses at once and no
        // later account is tried.
        if (std::memcmp(challenge, r.data() + 12, 20) != 0) return refuse("challenge digest");
        if (message.id == 18 && Text(r, 160, 104) != account.password) return refuse("password text");
        return Answer(account, sequence, Text(r, characterAt, 20));
    }
    return refuse("unknown account");
}

// Returns a copy made under the lock; an index past the last account gives an empty block.
std::vector<uint8_t> AuthPeer::Settings(size_t account) {
    std::lock_guard hold(lock_);
    return account < config_.accounts.size() ? config_.accounts[account].settings : std::vector<uint8_t>{};
}

// 33 {seq, total} starts an upload, 32 {seq, count, bytes} adds a piece; the whole
// block replaces the logged-in account's settings and is answered with 3.
std::vector<PeerBytes> AuthPeer::Upload(const PeerMessage& message) {
    const PeerBytes& r = message.record;
    const uint32_t sequence = AuthWord(r, 4);
    std::lock_guard hold(lock_);
    // Leaves before any upload state is touched.
    if (!config_.answerUploads) return {};
    if (message.id == 33) {
        upload_.sequence = sequence;
        upload_.total = AuthWord(r, 8);
        // A new start drops whatever an unfinished upload had collected.
        upload_.bytes.clear();
        upload_.active = true;
    } else if (upload_.active && sequence == upload_.sequence) {
        // The announced count is held to the bytes really present after the 12-byte header: a
        // count of 512 in a 100-byte record adds 88.
        const size_t count = std::min<size_t>(AuthWord(r, 8), r.size() > 12 ? r.size() - 12 : 0);
        upload_.bytes.insert(upload_.bytes.end(), r.begin() + 12, r.begin() + long(12 + count));
    } else {
        // A piece without a started upload, or with another sequence, is dropped without an
        // answer.
        return {};
    }
    // Also runs straight after a start, so a total of 0 completes at once and empties the
    // settings. A total of 600 waits through a first piece of 512 and completes with the next 88.
    if (upload_.bytes.size() < upload_.total) return {};
    upload_.active = false;
    // Cuts off surplus bytes when the last piece runs past the announced total.
    upload_.bytes.resize(upload_.total);
    // Before any accepted login loggedIn_ is SIZE_MAX, so nothing is stored, yet the upload is
    // still answered.
    if (loggedIn_ < config_.accounts.size()) config_.accounts[loggedIn_].settings = upload_.bytes;
    PeerWireWriter w(3);
    w.U32(sequence).U32(0);
    return {PeerWire(w.bytes)};
}

// Builds the whole reply to an accepted login. The character name passed in is not used: every
// character of the account is sent whichever one was named.
std::vector<PeerBytes> AuthPeer::Answer(const AuthPeerAccount& a, uint32_t sequence, const std::u16string&) {
    {
        std::lock_guard hold(lock_);
        ++accepted_;
        // Pointer arithmetic gives the index, so `a` must be an element of config_.accounts itself
        // and not a copy.
        loggedIn_ = size_t(&a - config_.accounts.data());
    }
    std::vector<PeerBytes> out;
    PeerWireWriter status(20);
    status.U32(sequence).U32(a.status);
    out.push_back(PeerWire(status.bytes));
    // 17: seq, territory, value, mask (8), second mask (8), account id, character id,
    // kind, u16 feature byte count + entries, u8, rename counter.
    PeerWireWriter account(17);
    account.U32(sequence).U32(a.territory).U32(a.value17);
    account.Raw(a.contentMask, 8).Raw(a.secondMask, 8).Raw(a.accountId, 16).Raw(a.characterId, 16);
    // The length is in bytes, four per feature: three features give 12.
    account.U32(a.accountKind).U16(uint32_t(a.features.size() * 4)).Raw(a.features.data(), a.features.size() * 4);
    account.U8(a.oneByte).U32(a.renameCounter);
    out.push_back(PeerWire(account.bytes));
    for (const AuthPeerCharacter& c : a.characters) {
        PeerWireWriter w(7);
        w.U32(sequence).Raw(c.id, 16).U32(c.value).Text(c.name).U16(uint32_t(c.appearance.size()));
        w.Raw(c.appearance.data(), c.appearance.size());
        out.push_back(PeerWire(w.bytes));
    }
    PeerWireWriter settings(22);
    // The length field has 16 bits, so a settings block must stay below 65536 bytes to be sent
    // whole.
    settings.U32(sequence).U16(uint32_t(a.settings.size())).Raw(a.settings.data(), a.settings.size());
    out.push_back(PeerWire(settings.bytes));
    if (a.send34) {
        PeerWireWriter w(34);
        w.U32(sequence).Raw(a.words34, 12);
        out.push_back(PeerWire(w.bytes));
    }
    // Exactly one of messages 8 and 27 closes the reply, each with result 0 after the sequence.
    if (a.address) {
        // 8: seq, result, 24-byte address record, value.
        PeerWireWriter w(8);
        w.U32(sequence).U32(0).Raw(a.gameAddress, 24).U32(a.addressValue);
        out.push_back(PeerWire(w.bytes));
    } else {
        PeerWireWriter w(27);
        w.U32(sequence).U32(0).U32(a.values27[0]).U32(a.values27[1]);
        out.push_back(PeerWire(w.bytes));
    }
    return out;
}
