// The authentication channel's wire form of the login message, pinned by bytes
// written out by hand, and the installation identifier's record in the archive.
#include "client/auth/authtest.h"
#include "client/auth/authdirect.h"
#include "client/msg/msgpack.h"
#include "base/core/str.h"
#include "text/rules/acct.h"
#include "platform/os/ossysinfo.h"

using namespace authtest;

namespace {

// Checks client results against values obtained independently: bytes written by hand, the peer's
// own digest code and records placed in the archive. The login message is sent over a keyed
// connection whose socket only collects bytes, then decrypted with the same key and compared
// whole. The identifier test stores a record, asks for the identifier and reads the record back.
// That identifier is cached after the first call, so the cache has to be reset between cases.
class GcAuthWireTest : public AuthTest {};

TEST_F(GcAuthWireTest, LoginMessageGoesOutFieldByField) {
    GcAuthTablesRegister();
    static const uint8_t key[20] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9,
                                    0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B};
    // Static for the same reason as ops needs no context: the socket functions are lambdas without
    // captures.
    static std::vector<uint8_t> sent;
    sent.clear();
    static const MsgSocketOps ops{[](void*, const void* data, uint32_t n) -> uint32_t {
                                      sent.insert(sent.end(), static_cast<const uint8_t*>(data),
                                                  static_cast<const uint8_t*>(data) + n);
                                      return 1u;
                                  },
                                  [](void*) {}, [](void*) {}};
    MsgConn* conn = MsgConnCreateKeyed(MsgSocket{&ops, nullptr}, GcAuthChannel, 0, key);
    ASSERT_NE(conn, nullptr);
    // The id is not set below; the 4 at the start of the expected bytes comes with the initialised
    // struct.
    GcAuthOutLogin login{};
    login.sequence = 0x01020304;
    login.clientValue = 0xAABBCCDD;
    for (uint8_t k = 0; k < 20; ++k) login.digest[k] = k;
    StrCopy(login.accountName, u"ab", 64);
    StrCopy(login.characterName, u"C", 20);
    MsgSendPacked(conn, sizeof login, &login);
    // The message may still sit in the connection's output buffer, so sent is complete only after
    // the flush.
    MsgConnFlush(conn);
    ServerCipher toServer(key);
    const std::vector<uint8_t> wire = toServer.Crypt(sent);
    // Texts go out as a 16-bit count of units, not bytes, then the units: "ab" is 2 and four
    // bytes. The unset security code shrinks to its count of 0. In all 2 + 4 + 4 + 20 + 6 + 4 + 2
    // = 42 bytes.
    const std::vector<uint8_t> expected = {
        0x04, 0x00,                                      // id
        0x04, 0x03, 0x02, 0x01,                          // sequence
        0xDD, 0xCC, 0xBB, 0xAA,                          // client value
        0,    1,    2,    3,    4,    5,    6,    7,    8,    9,
        10,   11,   12,   13,   14,   15,   16,   17,   18,   19,  // challenge digest
        0x02, 0x00, 'a',  0x00, 'b',  0x00,              // account name
        0x01, 0x00, 'C',  0x00,                          // character name
        0x00, 0x00,                                      // security code
    };
    EXPECT_EQ(wire, expected);
    MsgConnDestroy(conn, false);
    GcAuthTablesRelease();
}

TEST_F(GcAuthWireTest, DigestsAgreeWithTheServersOwnComputation) {
    uint32_t words[5];
    AcctPasswordDigest(u"Mixed.Case", u"pass word", words);
    uint8_t peer[20];
    // The peer gets the name in lower case and the client in mixed case, so the digests agree only
    // if the client folds the name's case.
    AuthPeerPasswordDigest(u"mixed.case", u"pass word", peer);
    // Compares memory, so the client's five words must also lie in the byte order in which the
    // peer writes its digest.
    EXPECT_EQ(0, std::memcmp(words, peer, 20));
    uint32_t challenge[5];
    AcctChallengeDigest(7, 9, reinterpret_cast<const uint8_t*>(words), challenge);
    uint8_t peerChallenge[20];
    AuthPeerChallenge(7, 9, peer, peerChallenge);
    EXPECT_EQ(0, std::memcmp(challenge, peerChallenge, 20));
}

// Has to hash the name just as the client does, or the "same computer" case would look like a
// foreign record.
uint32_t HashOfThisComputer() {
    char16_t name[256] = {};
    OsGetComputerName(256, name);
    return StrHashI(name, StrLen(name));
}

// The field created is the count in the stored record, createdAfter the count expected once the
// identifier is replaced; size is how many bytes of the record get stored.
struct IdCase {
    const char* name;
    bool present;
    uint32_t size;
    bool sameComputer;
    uint32_t created;
    bool kept;
    uint32_t createdAfter;
};

TEST_F(GcAuthWireTest, InstallationIdentifierIsKeptOrReplacedByTheRecordsRules) {
    // A record of this computer is kept. A foreign one is replaced and its count raised, 1 to 2
    // and 2 to 3, until the count is 3; from then on it is kept. A missing record or one of the
    // wrong size starts again at 1, so the 5 in the last row is lost.
    const IdCase cases[] = {
        {"none stored", false, 24, true, 0, false, 1},
        {"same computer", true, 24, true, 0, true, 0},
        {"other computer, made once", true, 24, false, 1, false, 2},
        {"other computer, made twice", true, 24, false, 2, false, 3},
        {"other computer, replaced twice already", true, 24, false, 3, true, 3},
        {"record of 23 bytes", true, 23, true, 5, false, 1},
    };
    const uint32_t here = HashOfThisComputer();
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.name);
        GcAuthResetForTest();
        FileArchiveDeleteId(archive_, GcAuthInstallFileId);
        // The XOR with a nonzero constant always gives a hash other than this computer's.
        GcInstallRecord stored{{0xEE, 1, 2, 3}, c.created, c.sameComputer ? here : here ^ 0x5555};
        if (c.present) {
            // With size 23 the last byte of the 24-byte record is cut off.
            std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&stored), reinterpret_cast<uint8_t*>(&stored) + c.size);
            ArchiveWrite(GcAuthInstallFileId, bytes, GcAuthInstallStream);
        }
        const uint8_t* id = GcGetInstallationId();
        EXPECT_EQ(std::memcmp(id, stored.id, 16) == 0, c.kept);
        EXPECT_EQ(GcGetInstallationId(), id) << "computed once";
        const std::vector<uint8_t> after = ArchiveRead(GcAuthInstallFileId, GcAuthInstallStream);
        ASSERT_EQ(after.size(), c.present || !c.kept ? 24u : 0u);
        const GcInstallRecord record = As<GcInstallRecord>(after);
        EXPECT_EQ(0, std::memcmp(record.id, id, 16));
        EXPECT_EQ(record.created, c.kept ? c.created : c.createdAfter);
        if (!c.kept) {
            // Checked only after a replacement, since a kept foreign record need not carry this
            // computer's hash.
            EXPECT_EQ(record.nameHash, here);
        }
    }
}

}  // namespace
