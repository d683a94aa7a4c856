// The loopback peer in the authentication server's role: it answers the client's
// second message with the hello, checks a login's digests itself from the account's
// name and password and answers with the account data (17, written out by hand), one
// 7 per character, the settings block (22), the status (20) and 27 or a game-server
// address (8, by hand), or 3 with a failure code; it pushes the data file, answers
// district counts and records logouts. Its table of the channel is its own, written
// apart from the client's. Thread-safe like the peer it drives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peer/msgpeer.h"

struct AuthPeerCharacter {
    std::u16string name;
    uint8_t id[16] = {};
    uint32_t value = 0;
    std::vector<uint8_t> appearance;
};

struct AuthPeerAccount {
    std::u16string name;  // as the player types it
    std::u16string password;
    uint32_t territory = 2;
    uint32_t value17 = 0x1717;
    uint32_t contentMask[2] = {0x3, 0x40000000};
    uint32_t secondMask[2] = {0x10, 0};
    uint8_t accountId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t characterId[16] = {};
    uint32_t accountKind = 3;
    std::vector<uint32_t> features;  // {u16 id, u16 count}, in the order sent
    uint8_t oneByte = 0x5A;
    uint32_t renameCounter = 2;
    std::vector<AuthPeerCharacter> characters;
    std::vector<uint8_t> settings;
    uint32_t status = 3;  // message 20
    uint32_t values27[2] = {0x2701, 0x2702};
    bool send34 = false;
    uint32_t words34[3] = {0x3401, 0x3402, 0x3403};
    bool address = false;  // finish with message 8 instead of 27
    uint8_t gameAddress[24] = {};
    uint32_t addressValue = 0;
    uint8_t portalToken[16] = {};  // message 56 with this token logs this account in
};

struct AuthPeerConfig {
    uint32_t serverValue = 0x5E57A1u;
    uint32_t helloValue = 77;
    uint32_t loginForm = 0;
    uint32_t portalUse = 0;
    uint32_t failureCode = 30;  // a wrong password
    std::vector<AuthPeerAccount> accounts;
    std::vector<uint32_t> districtCounts = {5, 7};
    bool answerUploads = true;  // false: settings uploads go unanswered (the test answers)
    // The key exchange as the message peer plays it: closed or refused before the hello.
    bool closeInExchange = false;
    bool refuse = false;
    uint32_t refuseCode = 0;
    std::vector<uint8_t> gameServer;  // play and travel answers (24 bytes); empty: AcctPeerAddress()  // {index, count} of message 26 by index
};

// The peer's side of channel (3, 1), registered once per test.
void AuthPeerRegister();
void AuthPeerRelease();

// Hand-written wire bytes: u16 id, fields little-endian, texts as u16 length + units.
class PeerWireWriter {
public:
    explicit PeerWireWriter(uint16_t id) { U16(id); }
    PeerWireWriter& U8(uint32_t v) { return Raw(&v, 1); }
    PeerWireWriter& U16(uint32_t v) { return Raw(&v, 2); }
    PeerWireWriter& U32(uint32_t v) { return Raw(&v, 4); }
    PeerWireWriter& Raw(const void* p, size_t n) {
        // Byte by byte: GCC 12 at -O3 misreads the bounds of a ranged insert here.
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t k = 0; k < n; ++k) bytes.push_back(b[k]);
        return *this;
    }
    PeerWireWriter& Text(const std::u16string& text) {
        U16(uint32_t(text.size()));
        return Raw(text.data(), text.size() * 2);
    }
    PeerBytes bytes;
};

// The digests as the server computes them: SHA-1 over the password's UTF-16 units
// and the lower-cased name's, and over {client value, server value, digest}.
void AuthPeerPasswordDigest(const std::u16string& name, const std::u16string& password, uint8_t out[20]);
void AuthPeerChallenge(uint32_t clientValue, uint32_t serverValue, const uint8_t digest[20], uint8_t out[20]);

class AuthPeer {
public:
    explicit AuthPeer(AuthPeerConfig config, uint32_t address = 0x7F000001);
    ~AuthPeer();

    uint16_t Port() const { return peer_->Port(); }
    TestPeer& Peer() { return *peer_; }
    std::vector<uint32_t> Ids();
    std::vector<PeerMessage> Messages() { return peer_->Messages(); }
    uint32_t Accepted();  // logins accepted
    uint32_t Refused();   // logins refused for their digest
    std::string LastRefusal();
    // The settings block the account holds now (uploads through 33 and 32 replace it
    // and are answered with 3 once whole; the next login sends it back in 22).
    std::vector<uint8_t> Settings(size_t account);

    // The pushed file: the collected bytes in chunks of `chunk`, then an empty chunk.
    void Push(const PeerBytes& collected, uint32_t chunk);
    static PeerBytes Chunk(const PeerBytes& bytes);

private:
    std::vector<PeerBytes> Reply(const PeerMessage& message);
    std::vector<PeerBytes> Login(const PeerMessage& message);
    std::vector<PeerBytes> Answer(const AuthPeerAccount& account, uint32_t sequence, const std::u16string& character);

    std::vector<PeerBytes> Upload(const PeerMessage& message);

    AuthPeerConfig config_;
    std::mutex lock_;
    uint32_t accepted_ = 0, refused_ = 0;
    size_t loggedIn_ = SIZE_MAX;  // the account of the last accepted login
    struct {
        uint32_t sequence = 0, total = 0;
        std::vector<uint8_t> bytes;
        bool active = false;
    } upload_;
    std::string refusal_;
    std::unique_ptr<TestPeer> peer_;
};
