// The mission game flow against the loopback peer in the authentication server's
// role: entering the game, travel results, redirects, the deferred connect, the
// ready message, cancels and the reconnect record in the data archive.
#include <zlib.h>

#include <cmath>

#include "client/acctcmd/gcacctcmd_internal.h"
#include "client/auth/authtest.h"
#include "client/notify/uinotify.h"
#include "msfuzz.h"
#include "mstest.h"
#include "peer/acctpeer.h"
#include "text/mission/constmission.h"

using namespace mstest;

namespace {

// Goes into the peer's account, the client's character key, and bytes 49 to 64 of the hand-written
// reconnect record. The sixteen bytes all differ, so a copy that is shifted or cut short fails the
// comparison.
const uint8_t HeroKey[16] = {0xE1, 0xE2, 0xE3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Name and password must match the login in SetUp, since every test of the fixture waits for that
// login to succeed before its body runs.
AuthPeerConfig Config() {
    AuthPeerAccount account;
    account.name = u"Player@Example.com";
    account.password = u"secret words";
    account.characters = {{u"Hero", {}, 0, {}}};
    std::memcpy(account.characters[0].id, HeroKey, 16);
    AuthPeerConfig config;
    config.accounts = {account};
    return config;
}

// Builds an address in the loopback range on a port where a connect is refused, so tests can start
// real connects without a game server. Value initialisation zeroes the remaining bytes, which
// matters because tests compare all 24 bytes of the structure.
ExeNetAddr Refusing() {
    ExeNetAddr a{};
    a.family = ExeAddrFamilyInet;
    const uint16_t port = PeerRefusingPort();
    // The port is stored with its bytes swapped, which is network order on a little-endian host:
    // 0x1234 becomes 0x3412.
    a.port = uint16_t((port >> 8) | (port << 8));
    a.address = 0x0200007Fu;
    return a;
}

// A map of the table with that kind, or 877.
uint32_t MapOfKind(uint32_t kind) {
    // Returns the lowest matching map. Callers must check for the no-map value before sending the
    // result, as ErrorRedirectUsesTheMapsCodeAndRefusesMapsWithout does with its two assertions.
    for (uint32_t map = 0; map < ConstMissionCount; ++map)
        if (ConstGetMission(map)->kind == kind) return map;
    return ConstMissionNone;
}

// The payloads of events 29 and 30 as the account commands post them.
using Travel = GcPayloadTravel;
using Connect = GcPayloadGameConnect;

class MsFlowTest : public authtest::AuthTest, public MsHarness {
protected:
    PeerGameThread& Game() override { return game_; }
    void SetUp() override {
        AuthTest::SetUp();
        // The archive is in place before the client attaches and is taken away only after it has
        // detached, because detaching still deletes the reconnect record from it.
        MsCliSetArchive(archive_);
        Start(Config());
        // The login has to finish first: the travel commands the tests issue run against the peer
        // as this logged-in account.
        game_.Run([] { GcCmdLogin(u"Player@Example.com", u"secret words", nullptr, nullptr, 0); });
        ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLogin) == 1; }));
        HarnessUp(false);
        OnGame([] {
            MsCliAttach();
            // Name and key identify the character in later travel requests and reconnect records;
            // the tests look for HeroKey in both.
            MsCliSetCharacterName(u"Hero");
            MsCliSetCharacterKey(HeroKey);
        });
    }
    void TearDown() override {
        // Detached, the commands and connects a test left finish on their own before the
        // connection layer stops, so none stays pending into the next test.
        OnGame([] { MsCliDetach(); });
        // Idle means neither a pending game connect nor a command at the head of the queue. The
        // question is asked on the game thread and the answer handed back through the captured
        // flag, so the test thread never reads that state directly.
        EXPECT_TRUE(PollUntil([&] {
            bool idle = false;
            game_.Run([&] { idle = !GcGameConnectPending() && !GcCmdPump(); });
            return idle;
        }));
        HarnessDown();
        game_.Run([] { GcCmdDestroyAll(); });
        MsCliSetArchive(nullptr);
        AuthTest::TearDown();
    }
    static MsCliContext* C() { return MsCliGet(); }
    // The command at the head of the queue, as the account commands keep it.
    template <class T>
    static T HeadPayload(uint32_t kind) {
        // Call this inside OnGame, as the queue belongs to the game thread. An empty queue records
        // a failure and yields a zeroed payload, so the caller's comparisons run on without a null
        // dereference.
        GcCmd* head = GcCmdPump();
        EXPECT_NE(head, nullptr);
        if (!head) return T{};
        EXPECT_EQ(head->KindNumber(), kind);
        return *static_cast<GcAcctCmd*>(head)->As<T>();
    }
    // Returns copies in arrival order and leaves the recorded notes in place. A test that counts
    // the notes of one step must therefore clear Notes() before that step.
    std::vector<Note> NotesOf(uint32_t code) {
        std::vector<Note> out;
        for (const Note& n : Notes())
            if (n.code == code) out.push_back(n);
        return out;
    }
};

TEST_F(MsFlowTest, EnteringTheGameTravelsThenConnectsWhereTheAnswerSays) {
    // The argument 7 only has to be nonzero: it shows up as enterFlag 1 in the redirect and is
    // carried into connect.extra once the travel answer arrives.
    OnGame([] { MsCliEnterGame(7); });
    OnGame([] {
        EXPECT_TRUE(MsCliIsTransferPending());
        EXPECT_EQ(C()->redirect.kind, uint32_t(MsRedirectEnter));
        EXPECT_EQ(C()->redirect.enterFlag, 1u);
    });
    ASSERT_TRUE(PollUntil([&] { return !NotesOf(UiNotifyGameConnect).empty(); }));
    const Note connect = NotesOf(UiNotifyGameConnect)[0];
    const uint32_t map = AcctPeerTravelB;
    EXPECT_EQ(connect.words, (std::vector<uint32_t>{map, 0, 1})) << "map, not the same place, broadcast";
    OnGame([&] {
        EXPECT_EQ(C()->connect.value, AcctPeerTravelCode);
        EXPECT_EQ(C()->connect.map, map);
        const uint32_t kind = ConstGetMission(map)->kind;
        // The expected flag is derived from the map's kind: 2, 14 and 18 give 1, every other kind
        // gives 0.
        EXPECT_EQ(C()->connect.flag, uint32_t(kind == 2 || kind == 14 || kind == 18));
        EXPECT_EQ(C()->connect.word, AcctPeerTravelValue);
        EXPECT_EQ(C()->connect.extra, 1u) << "the enter flag";
        ExeNetAddr address;
        MsCliGetServerAddress(&address);
        EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&address), reinterpret_cast<uint8_t*>(&address) + 24),
                  AcctPeerAddress());
        // The attempt has moved from its travel phase to its connect phase: the redirecting flag
        // is cleared as the connecting flag is set.
        EXPECT_EQ(C()->gameFlags & MsGameRedirecting, 0u);
        EXPECT_NE(C()->gameFlags & MsGameConnecting, 0u);
    });
    // Nothing listens at the peer's game address: the connect fails and says so.
    ASSERT_TRUE(PollUntil([&] { return !NotesOf(UiNotifyGameConnectFailed).empty(); }, 10000));
    // Word 0 of this note carries the result. It must be nonzero here, because the same note with
    // 0 reports an accepted connect.
    EXPECT_NE(NotesOf(UiNotifyGameConnectFailed)[0].words[0], 0u);
    OnGame([] {
        EXPECT_FALSE(MsCliIsTransferPending());
        EXPECT_EQ(MsCliIsInGame(), 0u);
    });
}

// Result 20 makes the client fall back to a map redirect with code 1 and map 0, but only from a
// travel by key or a redirect that named a map. The fallback itself has map 0, the state of the
// last case, which ends in a failure note instead of another redirect.
TEST_F(MsFlowTest, TravelResultTwentyRedirectsOnlyAfterAKeyTravelOrAMapRedirect) {
    struct Case {
        const char* name;
        std::function<void()> request;
        bool redirects;
    };
    // Static storage lets the lambda below use the array without a capture.
    static const uint8_t place[16] = {9};
    const Case cases[] = {
        {"enter", [] { MsCliEnterGame(0); }, false},
        {"by key", [] { MsCliTravelByKey(4, place); }, true},
        {"map redirect", [] { MsCliRedirect(5, 12, -3, 2, 1); }, true},
        {"redirect without a map", [] { MsCliRedirect(5, 0, -3, 2, 1); }, false},
    };
    for (const Case& c : cases) {
        OnGame(c.request);
        // Cleared after the request and before the answer, so the count at the end of the loop
        // covers only what result 20 caused.
        Notes().clear();
        Travel t{};
        t.result = 20;
        t.c = 0x55;
        Event(GcEvtTravel, &t, sizeof t);
        OnGame([&] {
            // The whole condition is compared with the expected outcome, so the negative cases
            // also prove that no fallback began. The requests use code 5, which keeps an untouched
            // redirect distinct from the fallback's code 1.
            EXPECT_EQ(C()->redirect.kind == MsRedirectMap && C()->redirect.code == 1 && C()->redirect.map == 0,
                      c.redirects)
                << c.name;
            if (c.redirects) {
                // The fallback must also have queued a new travel command at the head of the
                // queue, aimed at code 1 and carrying this character's key.
                const auto p = HeadPayload<GcPayloadTravel>(15);
                EXPECT_EQ(p.targetCode, 1u) << c.name;
                EXPECT_EQ(p.value, 0xFFFFFFFFu) << c.name;
                EXPECT_EQ(std::memcmp(p.characterId, HeroKey, 16), 0) << c.name;
            }
        });
        // Each case ends in exactly one of two ways: a silent fallback or a single failure note.
        EXPECT_EQ(NotesOf(UiNotifyGameConnectFailed).size(), c.redirects ? 0u : 1u) << c.name;
    }
}

TEST_F(MsFlowTest, TravelResultOneIsSilentAndOthersAreAnnouncedWithTheErrorWord) {
    OnGame([] { MsCliEnterGame(0); });
    Notes().clear();
    Travel t{};
    // Result 1 is the answer to a cancelled travel, so the player is told nothing.
    t.result = 1;
    Event(GcEvtTravel, &t, sizeof t);
    EXPECT_TRUE(Notes().empty());
    t.result = 9;
    t.c = 0x77;
    t.address = Refusing();
    Event(GcEvtTravel, &t, sizeof t);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].code, UiNotifyGameConnectFailed);
    EXPECT_EQ(Notes()[0].words[0], 9u);
    EXPECT_EQ(Notes()[0].words[7], 0x77u);
    // The note's layout is the result in word 0, the 24 address bytes in words 1 to 6 and the
    // error word in word 7.
    EXPECT_EQ(std::memcmp(Notes()[0].words.data() + 1, &t.address, 24), 0);
    // A map the table does not have is refused, not connected to.
    LogLines log(2);
    t.result = 0;
    // With result 0 the answer is a success, so b is now read as the map to connect to; 877 is the
    // value that stands for no map.
    t.b = 877;
    Event(GcEvtTravel, &t, sizeof t);
    EXPECT_EQ(log.Count("MsCliOnTravel: map id 877"), 1);
    OnGame([] { EXPECT_EQ(C()->gameFlags & MsGameConnecting, 0u); });
}

TEST_F(MsFlowTest, AcceptedConnectEntersTheGameAndBuildsTheSkillCache) {
    // A zeroed payload has result 0, which means accepted. Posting the event directly enters the
    // game without a connect having been started first.
    Connect accepted{};
    accepted.address = Refusing();
    Event(GcEvtGameConnect, &accepted, sizeof accepted);
    OnGame([] {
        EXPECT_EQ(MsCliIsInGame(), 1u);
        EXPECT_GT(C()->skillIds.count, 0u);
        EXPECT_NE(C()->gameFlags & MsGameConnReady, 0u);
    });
    // Despite its name, this note also reports success. A receiver has to read word 0: 0 is an
    // accepted connect, any other value an error.
    ASSERT_EQ(NotesOf(UiNotifyGameConnectFailed).size(), 1u);
    const Note n = NotesOf(UiNotifyGameConnectFailed)[0];
    EXPECT_EQ(n.words[0], 0u);
    EXPECT_EQ(std::memcmp(n.words.data() + 1, &accepted.address, 24), 0);
    EXPECT_EQ(n.words[7], 0u);
    // A second acceptance while in game is logged, not fatal.
    LogLines log(2);
    Event(GcEvtGameConnect, &accepted, sizeof accepted);
    EXPECT_EQ(log.Count("already in game"), 1);
}

TEST_F(MsFlowTest, TwoDeferredConnectsDuringOneConnectLeaveOneConnectWithTheSecond) {
    OnGame([] {
        // Starts a connect that stays open while the two 419 messages arrive, which is what makes
        // the client defer them.
        const ExeNetAddr a = Refusing();
        MsCliConnectGameServer(1, 10, 0, &a, 2, 3, 1);
    });
    auto blob = [](const ExeNetAddr& a) {
        const auto* b = reinterpret_cast<const uint8_t*>(&a);
        return std::vector<uint8_t>(b, b + 24);
    };
    // The fields are address, value, region byte, map and two more words. The second message
    // replaces the first completely, so value 0x42, region 5 and map 30 must survive. The region
    // is applied on arrival, while the connect itself still waits.
    Send(419, {blob(Refusing()), 0x41u, 0xFEu, 20u, 1u, 0x51u});
    Send(419, {blob(Refusing()), 0x42u, 0x05u, 30u, 1u, 0x52u});
    OnGame([] {
        EXPECT_EQ(GcGetRegion(), 5) << "the signed region byte";
        EXPECT_NE(C()->gameFlags & MsGameDeferred, 0u);
    });
    // Drops the note of the first connect, so the one counted next can only come from the deferred
    // connect.
    Notes().clear();
    Connect done{};
    // Completing the running connect is what starts the deferred one, within the handling of this
    // same event.
    Event(GcEvtGameConnect, &done, sizeof done);
    ASSERT_EQ(NotesOf(UiNotifyGameConnect).size(), 1u) << "one deferred connect";
    EXPECT_EQ(NotesOf(UiNotifyGameConnect)[0].words, (std::vector<uint32_t>{30, 0, 1}));
    OnGame([] {
        EXPECT_EQ(C()->connect.value, 0x42u);
        EXPECT_EQ(C()->gameFlags & MsGameDeferred, 0u);
        EXPECT_EQ(C()->gameFlags & MsGameConnReady, 0u) << "not ready until the deferred connect completes";
    });
    // Outside a connect a 419 connects at once; a map outside the table is refused.
    Event(GcEvtGameConnect, &done, sizeof done);
    LogLines log(2);
    Send(419, {blob(Refusing()), 0x43u, 0xFFu, 900u, 1u, 0x53u});
    EXPECT_EQ(log.Count("MsCliOnDeferredConnect: map id 900"), 1);
    Notes().clear();
    Send(419, {blob(Refusing()), 0x43u, 0xFFu, 40u, 1u, 0x53u});
    ASSERT_EQ(NotesOf(UiNotifyGameConnect).size(), 1u);
    // Region byte 0xFF is sign-extended to -1; read as unsigned it would be 255.
    OnGame([] { EXPECT_EQ(GcGetRegion(), -1); });
}

TEST_F(MsFlowTest, ReadyGoesOutOnceBothFlagsAreSetInEitherOrderAndAgainOnASecondInstanceInfo) {
    const Connect done{};
    // Connection first, then instance info.
    Event(GcEvtGameConnect, &done, sizeof done);
    // The connection alone is not enough: message 149 also needs the instance info.
    EXPECT_TRUE(SentIds().empty());
    Instance(10, 0);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 149u);
    // The connection stays ready, so another instance info sends 149 again without a new connect
    // event.
    Instance(10, 0);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{149});
    // Instance info first, then the connection.
    OnGame([] { MsCliContextReset(); });
    Instance(10, 0);
    EXPECT_TRUE(SentIds().empty());
    OnGame([] { C()->instanceFlags = 0; });
    Event(GcEvtGameConnect, &done, sizeof done);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{149});
    // The game active: 140.
    Send(392);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{140});
    OnGame([] { EXPECT_EQ(MsCliIsGameActive(), 1u); });
}

TEST_F(MsFlowTest, ReadyReplacesPreferencesTheServerWouldRefuse) {
    struct Case {
        uint32_t channel, language;
    };
    const Case cases[] = {{3, 2}, {7, 7}, {10, 6}, {12, 11}, {0, 8}, {5, 5}};
    const Connect done{};
    // One accepted connection serves all cases, since each instance info after it sends the ready
    // message again.
    Event(GcEvtGameConnect, &done, sizeof done);
    for (const Case& c : cases) {
        uint32_t channel = 0, language = 0;
        OnGame([&] {
            PrefSetValue(PrefValueLanguage, c.channel);
            PrefSetValue(PrefValueLanguageAudio, c.language);
            // The values are read back because the preference store may not keep what was set; the
            // expectations below start from what it really holds.
            channel = PrefGetValue(PrefValueLanguage);
            language = PrefGetValue(PrefValueLanguageAudio);
        });
        Instance(10, 0);
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].second.size(), 2u);
        // Channels 0 to 10 except 7 are sent as they are, languages 0 to 5 and 7 likewise;
        // anything else becomes 0. Stored values 7 and 7 go out as 0 and 7, while 10 and 6 go out
        // as 10 and 0.
        const uint32_t wantChannel = channel > 10 || channel == 7 ? 0 : channel;
        const uint32_t wantLanguage = language <= 5 || language == 7 ? language : 0;
        EXPECT_EQ(sent[0].second[0], wantChannel) << c.channel;
        EXPECT_EQ(sent[0].second[1], wantLanguage) << c.language;
    }
}

TEST_F(MsFlowTest, CancelsHappenOncePerAttempt) {
    OnGame([] {
        MsCliEnterGame(0);
        MsCliCancelTransfer();
        EXPECT_NE(C()->gameFlags & MsGameRedirectCancel, 0u);
        // The second cancel falls into the same attempt. The cancel flag stays set until the
        // answer arrives, and a single answer with result 1 then clears both flags.
        MsCliCancelTransfer();
    });
    Travel cancelled{};
    cancelled.result = 1;
    Event(GcEvtTravel, &cancelled, sizeof cancelled);
    OnGame([] {
        EXPECT_EQ(C()->gameFlags & (MsGameRedirectCancel | MsGameRedirecting), 0u);
        EXPECT_FALSE(MsCliIsTransferPending());
        const ExeNetAddr a = Refusing();
        MsCliConnectGameServer(1, 10, 0, &a, 2, 3, 1);
        EXPECT_TRUE(MsCliIsTransferPending());
        EXPECT_EQ(GcGameConnectPending(), 1u);
        // Cancelling drops the pending connect at once, but the cancel flag remains until the
        // event below ends the attempt.
        MsCliCancelConnect();
        EXPECT_NE(C()->gameFlags & MsGameConnectCancel, 0u);
        EXPECT_EQ(GcGameConnectPending(), 0u) << "the abandoned attempt does not hold up the next connect";
    });
    Connect done{};
    done.result = 1;
    Event(GcEvtGameConnect, &done, sizeof done);
    OnGame([] { EXPECT_EQ(C()->gameFlags & (MsGameConnectCancel | MsGameConnecting), 0u); });
}

TEST_F(MsFlowTest, ErrorRedirectUsesTheMapsCodeAndRefusesMapsWithout) {
    const uint32_t withCode = MapOfKind(4);     // flag 0, kind 4: code 2
    const uint32_t withoutCode = MapOfKind(3);  // flag 0, kind 3: none
    ASSERT_LT(withCode, 877u);
    ASSERT_LT(withoutCode, 877u);
    Send(400, {withCode});
    OnGame([&] {
        EXPECT_EQ(C()->redirect.kind, uint32_t(MsRedirectMap));
        EXPECT_EQ(C()->redirect.code, 2u);
        EXPECT_EQ(C()->redirect.map, withCode);
        EXPECT_EQ(C()->redirect.region, -3);
    });
    LogLines log(2);
    // Emptied so that the final check of kind 0 proves that neither of the two refused messages
    // started a redirect.
    OnGame([] { C()->redirect = {}; });
    Send(400, {withoutCode});
    EXPECT_EQ(log.Count("OnErrorRedirect: ms"), 1);
    Send(400, {0xFFFFu});
    EXPECT_EQ(log.Count("OnErrorRedirect: map id 65535"), 1);
    OnGame([] { EXPECT_EQ(C()->redirect.kind, 0u); });
}

TEST_F(MsFlowTest, AcknowledgementsAndMapLoadsInsideTheInstance) {
    Send(393);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{141});
    EXPECT_EQ(NoteCodes(), std::vector<uint32_t>{UiNotifyMission393});
    Instance(10, 1);
    // Reads away what the instance info caused to be sent, so the next call sees only the answer
    // to 404.
    Sent();
    Send(404, {0x99u, W(1.0f), W(2.0f), 1u, 0u, 3u});
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 148u);
    EXPECT_EQ(sent[0].second, std::vector<uint8_t>(16, 0));
    LogLines log(2);
    // The same message with map file id 0 is logged and gets no 148 in reply.
    Send(404, {0u, W(1.0f), W(2.0f), 1u, 0u, 3u});
    EXPECT_EQ(log.Count("MsCliStartMapLoad: map file id 0"), 1);
    EXPECT_TRUE(SentIds().empty());
}

// ---- the reconnect record ----

// CRC-32 of bytes 0..68, by the reference implementation.
uint32_t Crc(const uint8_t* bytes) { return uint32_t(crc32(0, bytes, 69)); }

// Offsets: version 0, build 1, value 5, map 9, flag 13, address 17, word 41, extra 45, key 49,
// minutes 65, CRC 69, for 73 bytes in all. Numbers are little-endian, so 0x0C, 0, 0, 0 is map 12.
// The bytes do not come from the encoder, so a change in its layout makes the tests fail.
std::vector<uint8_t> RecordBytes(uint32_t minutes) {
    // Written out by hand: version, build, value, map, flag, address, word, extra, key, minutes, CRC.
    std::vector<uint8_t> b = {1, 0x50, 0x8F, 0, 0, 0x11, 0, 0, 0, 0x0C, 0, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 24; ++k) b.push_back(uint8_t(0xA0 + k));
    for (uint8_t v : {0x21, 0, 0, 0, 0x31, 0, 0, 0}) b.push_back(v);
    b.insert(b.end(), HeroKey, HeroKey + 16);
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(minutes >> (8 * k)));
    // The CRC comes last because it covers everything before it, the minutes included. A test that
    // patches a byte and wants a valid record must compute it again.
    const uint32_t crc = Crc(b.data());
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(crc >> (8 * k)));
    return b;
}

TEST(MsReconnectRecord, HandWrittenBytesAreAcceptedForTenMinutes) {
    const uint32_t m = 12345678;
    const std::vector<uint8_t> bytes = RecordBytes(m);
    ASSERT_EQ(bytes.size(), 73u);
    struct Case {
        uint32_t now;
        bool valid;
    };
    // Both ends of the window count as valid: the minute of writing and ten minutes later. Eleven
    // minutes is too old, and a record dated one minute ahead of the clock is refused as well.
    for (const Case& c : {Case{m, true}, Case{m + 10, true}, Case{m + 11, false}, Case{m - 1, false}}) {
        MsReconnectRecord r;
        EXPECT_EQ(MsReconnectDecode(bytes.data(), 73, c.now, &r), c.valid) << c.now - m;
        if (!c.valid) continue;
        EXPECT_EQ(r.value, 0x11u);
        EXPECT_EQ(r.map, 12u);
        EXPECT_EQ(r.flag, 1u);
        EXPECT_EQ(r.word, 0x21u);
        EXPECT_EQ(r.extra, 0x31u);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&r.address)[23], 0xA0 + 23);
        uint8_t again[73];
        // Encoding keeps the decoded minutes and does not stamp the current time, which the case
        // ten minutes later shows by giving back the same bytes.
        MsReconnectEncode(r, again);
        EXPECT_EQ(std::vector<uint8_t>(again, again + 73), bytes) << "round trip";
    }
}

TEST(MsReconnectRecord, DamagedRecordsAreRefusedQuietly) {
    const uint32_t m = 5000;
    struct Case {
        const char* name;
        size_t at;  // byte changed; 73: the size
    };
    for (const Case& c : {Case{"version", 0}, Case{"build", 2}, Case{"map", 9}, Case{"key", 50}, Case{"crc", 70},
                          Case{"size", 73}}) {
        std::vector<uint8_t> bytes = RecordBytes(m);
        // Position 73 lies past the record, so that case adds a byte and passes size 74; the
        // others flip one bit in place.
        if (c.at == 73) bytes.push_back(0);
        else bytes[c.at] ^= 0x40;
        LogLines log;
        MsReconnectRecord r;
        EXPECT_FALSE(MsReconnectDecode(bytes.data(), uint32_t(bytes.size()), m, &r)) << c.name;
        EXPECT_EQ(r.value, 0u) << c.name;
        EXPECT_TRUE(log.Take().empty()) << c.name;
    }
    // A map outside the table with a good CRC is refused too.
    std::vector<uint8_t> bytes = RecordBytes(m);
    // Byte 10 is the second byte of the map, so 0x0C with 0x04 above it gives 1036, beyond the
    // table. The CRC is renewed below, which leaves the map as the reason for the refusal.
    bytes[10] = 0x04;  // map 0x40C
    const uint32_t crc = Crc(bytes.data());
    for (int k = 0; k < 4; ++k) bytes[69 + k] = uint8_t(crc >> (8 * k));
    MsReconnectRecord r;
    EXPECT_FALSE(MsReconnectDecode(bytes.data(), 73, m, &r));
}

TEST_F(MsFlowTest, ALostConnectionWhileSavingKeepsTheRecordAndReconnectUsesIt) {
    OnGame([] {
        const ExeNetAddr a = Refusing();
        // These arguments repeat the constants of RecordBytes, so only address, minutes and CRC
        // need patching before the whole record can be compared.
        MsCliConnectGameServer(0x11, 12, 1, &a, 0x21, 0x31, 1);
    });
    Send(397);
    ASSERT_TRUE(ArchiveHas(MsReconnectFileId));
    std::vector<uint8_t> bytes = ArchiveRead(MsReconnectFileId);
    ASSERT_EQ(bytes.size(), 73u);
    uint32_t minutes = 0;
    OnGame([&] { minutes = TimeGetMinutes2001(); });
    ExeNetAddr a{};
    OnGame([&] { a = C()->connect.address; });
    // The minutes are taken from the stored record, since the clock may pass a minute boundary
    // between writing and reading. The check against the clock below allows a difference of 1; a
    // record dated in the future would wrap to a huge unsigned number and fail.
    std::vector<uint8_t> want = RecordBytes(bytes[65] | bytes[66] << 8 | bytes[67] << 16 | uint32_t(bytes[68]) << 24);
    std::memcpy(want.data() + 17, &a, 24);
    const uint32_t crc = Crc(want.data());
    for (int k = 0; k < 4; ++k) want[69 + k] = uint8_t(crc >> (8 * k));
    EXPECT_EQ(bytes, want);
    EXPECT_LE(minutes - (bytes[65] | bytes[66] << 8 | bytes[67] << 16 | uint32_t(bytes[68]) << 24), 1u);
    OnGame([] { EXPECT_TRUE(MsCliHasReconnectRecord(HeroKey)); });
    // The record is written again every 60 s.
    const uint32_t timers = game_.TimerCount();
    // Deleting the record leaves the refresh timer running, so its return after 60000 ms shows
    // that the timer wrote it.
    OnGame([] { MsCliDeleteReconnectRecord(); });
    EXPECT_FALSE(ArchiveHas(MsReconnectFileId));
    game_.Poll(60000);
    EXPECT_TRUE(ArchiveHas(MsReconnectFileId));
    EXPECT_EQ(game_.TimerCount(), timers) << "re-armed";

    Notes().clear();
    // Reason 7 is the case that keeps the record for a reconnect; reason 1 at the end of the test
    // deletes it.
    const uint32_t lost = 7;
    Event(GcEvtGameLost, &lost, sizeof lost);
    EXPECT_TRUE(ArchiveHas(MsReconnectFileId));
    ASSERT_EQ(NotesOf(UiNotifyConnectionClosed).size(), 1u);
    EXPECT_EQ(NotesOf(UiNotifyConnectionClosed)[0].words[0], 7u);
    OnGame([] { EXPECT_EQ(C()->gameFlags & MsGameReconnectSaving, 0u); });
    EXPECT_EQ(game_.TimerCount(), timers - 1) << "the refresh timer goes with the connection";

    Notes().clear();
    // Static, so the captureless callback can reach the counter and the table stays valid for as
    // long as the client may hold its pointer. The counter is set to 0 separately because a static
    // keeps its value if the test runs again.
    static uint32_t reconnects;
    reconnects = 0;
    static MsCliPeerOps guild{};
    guild.reconnect = [] { ++reconnects; };
    OnGame([] {
        MsCliSetPeerOps(MsCliPeerGuild, &guild);
        // Wiped first, so the value and map checked after the reconnect can only have come from
        // the archive.
        C()->connect = {};
        EXPECT_EQ(MsCliReconnect(), 1u);
        EXPECT_EQ(C()->connect.value, 0x11u);
        EXPECT_EQ(C()->connect.map, 12u);
    });
    EXPECT_EQ(reconnects, 1u);
    ASSERT_EQ(NotesOf(UiNotifyGameConnect).size(), 1u);
    EXPECT_EQ(NotesOf(UiNotifyGameConnect)[0].words[2], 0u) << "no broadcast flag when reconnecting";

    // Closed for another reason: the record goes.
    const uint32_t other = 1;
    Event(GcEvtGameLost, &other, sizeof other);
    EXPECT_FALSE(ArchiveHas(MsReconnectFileId));
    // With the record gone there is nothing to reconnect to, and the call reports 0.
    OnGame([] { EXPECT_EQ(MsCliReconnect(), 0u); });
}

TEST_F(MsFlowTest, DetachingDeletesTheRecordAndStopsSaving) {
    OnGame([] {
        const ExeNetAddr a = Refusing();
        MsCliConnectGameServer(0x11, 12, 1, &a, 0x21, 0x31, 1);
    });
    // Counted before 397 starts the saving, so an equal count after detaching shows that the
    // refresh timer was removed.
    const uint32_t timers = game_.TimerCount();
    Send(397);
    ASSERT_TRUE(ArchiveHas(MsReconnectFileId));
    OnGame([] { MsCliDetach(); });
    EXPECT_FALSE(ArchiveHas(MsReconnectFileId));
    EXPECT_EQ(game_.TimerCount(), timers);
    // Runs through a full refresh interval to show that no leftover timer writes the record again.
    game_.Poll(60000);
    EXPECT_FALSE(ArchiveHas(MsReconnectFileId));
}

TEST_F(MsFlowTest, AGameActiveOrAnUngroupedConnectSavesNoRecord) {
    OnGame([] {
        const ExeNetAddr a = Refusing();
        // The third argument is 0 here and 1 in the second connect. With 0, message 397 saves
        // nothing; with 1, it still saves nothing once 392 has made the game active.
        MsCliConnectGameServer(0x11, 12, 0, &a, 0x21, 0x31, 1);
    });
    Send(397);
    EXPECT_FALSE(ArchiveHas(MsReconnectFileId));
    OnGame([] {
        const ExeNetAddr a = Refusing();
        MsCliConnectGameServer(0x11, 12, 1, &a, 0x21, 0x31, 1);
    });
    Send(392);
    Send(397);
    EXPECT_FALSE(ArchiveHas(MsReconnectFileId));
}

}  // namespace

namespace {

// The travel and connect messages with any values: a redirect goes only where the
// table has a code, a connect only to a map of the table; nothing is fatal.
TEST_F(MsFlowTest, RandomRedirectAndConnectMessagesNeverReachAFatalCheck) {
    // The fixed seed gives the same messages on every run, so a failing round can be repeated.
    std::mt19937 random(419);
    const ExeNetAddr refusing = Refusing();
    const auto* a = reinterpret_cast<const uint8_t*>(&refusing);
    for (int round = 0; round < 200; ++round) {
        const uint32_t id = round % 2 ? 400 : 419;
        std::vector<Field> fields = RandomFields(id, random);
        if (id == 419) fields[0] = std::vector<uint8_t>(a, a + 24);  // never a real address
        Send(id, fields);
        OnGame([&] {
            const MsCliContext* c = C();
            if (c->gameFlags & MsGameConnecting) {
                // The map is checked only while a connect is running. A failed assertion leaves
                // just this lambda, so the loop continues with the next round.
                ASSERT_LT(c->connect.map, 877u) << "round " << round;
            }
            ASSERT_LE(c->redirect.code & 0x1F, 16u) << "round " << round;
        });
        // Every twentieth round completes the running connect, so connects deferred in between get
        // started as well.
        if (round % 20 == 19) {
            const Connect done{};
            Event(GcEvtGameConnect, &done, sizeof done);
        }
    }
}

}  // namespace
