// Content manifests: the buffer format, the cache file and its 24-hour rule, and the
// phases on a download front end double that records what it is asked.
#include <algorithm>

#include "client/catalog/catwire.h"
#include "client/download/dnapi.h"
#include "game/host/itemviewops.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/msmanifest.h"
#include "game/party/pytest.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "support/loglines.h"

namespace pytest {
namespace {

// Checks manifests from the bytes up: first decoding an id list, then the cache file's layout and
// ageing, then whole downloads driven by server messages. A download takes messages 407, 405 and
// 406 in that order, which open a buffer, fill it and start a phase. The client then calls the
// operations in kDn, which write to the shared record Dn(). No file is fetched: a test ends a
// download by calling the stored idle callback, after which the client updates its cache and
// reports to the server. The archive fixture repeats this with a real file behind the cache.
TEST(MsManifestBuffer, DeltasRunToTheEndWhateverTheCount) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<uint32_t> ids;
    };
    // Two bytes of count, four of first id, then deltas, low byte first. A plain byte adds its
    // value plus one: 10 and 0x04 give 15. 0xFE adds 255 plus the next two bytes: 15 + 255 + 1 =
    // 271. 0xFF adds the next four bytes as they stand: 5 + 65536. The first two cases differ in
    // their count alone and give the same ids.
    const Case cases[] = {
        {{0x03, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x04, 0xFE, 0x01, 0x00}, true, {10, 15, 271}},
        {{0x02, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x04, 0xFE, 0x01, 0x00}, true, {10, 15, 271}},
        {{0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x00, 0xFD}, true, {5, 5 + 65536, 5 + 65536 + 254}},
        {{}, true, {}},
        {{0x01}, false, {}},
        {{0x02, 0x00, 0x0A, 0x00, 0x00, 0x00, 0xFE, 0x01}, false, {10}},  // delta past the end
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> ids;
        EXPECT_EQ(MsManifestDecode(c.bytes.data(), uint32_t(c.bytes.size()), &ids), c.ok);
        // Ids read before a failure stay in the list, as the last case shows with 10.
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(MsManifestCacheFile, ThreeChunksOf12And112And3508Bytes) {
    MsManifestCache cache{};
    cache.versions[0] = 7;
    cache.versions[876] = 0xA1B2C3D4;
    // One bit per map: 876 = 8 * 109 + 4, so the last map is bit 0x10 of byte 109.
    cache.current[109] = 0x10;
    cache.stamp = 0x0102030405060708ull;
    const std::vector<uint8_t> bytes = MsManifestCacheEncode(cache);
    // Five bytes of file head, then three chunks, each with an 8-byte head of id and size. The
    // payloads start at 13, 33 and 153. The last holds 877 versions of 4 bytes, which makes 3508.
    ASSERT_EQ(bytes.size(), 5u + 8 + 12 + 8 + 112 + 8 + 3508);
    EXPECT_EQ(bytes[4], 4) << "chunk-file type";
    // The top byte is widened to unsigned first, since 0xA1 shifted by 24 would not fit a signed
    // int.
    auto u32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; };
    EXPECT_EQ(u32(5), 0u);
    EXPECT_EQ(u32(9), 12u);
    EXPECT_EQ(bytes[13], 0x08);      // time stamp, low byte first
    EXPECT_EQ(u32(21), 877u);
    EXPECT_EQ(u32(25), 1u);
    EXPECT_EQ(u32(29), 112u);
    EXPECT_EQ(bytes[33 + 109], 0x10);
    EXPECT_EQ(u32(145), 2u);
    EXPECT_EQ(u32(149), 3508u);
    EXPECT_EQ(u32(153), 7u);
    EXPECT_EQ(u32(153 + 4 * 876), 0xA1B2C3D4u);
}

TEST(MsManifestCacheFile, TheTwentyFourHourRule) {
    MsManifestCache written{};
    written.versions[12] = 99;
    written.current[1] = 0x10;  // map 12
    written.stamp = 1000000000000ull;
    const std::vector<uint8_t> bytes = MsManifestCacheEncode(written);
    struct Case {
        uint64_t age;
        bool current, dirty;
    };
    // Ages count 100-nanosecond units, so 36000000000 is one hour. The limit itself still passes;
    // 25 hours does not.
    for (const Case c : {Case{0, true, false}, Case{MsManifestCacheMaxAge, true, false},
                         Case{25 * 36000000000ull, false, true}}) {
        MsManifestCache read{};
        const uint64_t now = written.stamp + c.age;
        MsManifestCacheDecode(bytes.data(), uint32_t(bytes.size()), now, &read);
        EXPECT_TRUE(read.loaded);
        EXPECT_EQ(read.versions[12], 99u) << "versions are kept at any age";
        EXPECT_EQ(read.current[1] == 0x10, c.current) << c.age;
        EXPECT_EQ(read.dirty, c.dirty);
        // Once the bits are dropped the stamp moves to now, so a new period starts from this load.
        EXPECT_EQ(read.stamp, c.current ? written.stamp : now);
    }
    // Missing, of another type, or with a chunk of another size: an empty cache.
    std::vector<uint8_t> wrongType = bytes, shortChunk = bytes;
    wrongType[4] = 3;
    // Offset 29 is the low byte of the second chunk's size, which turns 112 into 111.
    shortChunk[29] = 111;
    for (const std::vector<uint8_t>* b : {&wrongType, &shortChunk}) {
        MsManifestCache read{};
        // A value left from before shows that a rejected file also clears the cache it is read
        // into.
        read.versions[12] = 5;
        MsManifestCacheDecode(b->data(), uint32_t(b->size()), written.stamp, &read);
        EXPECT_EQ(read.versions[12], 0u);
        EXPECT_TRUE(read.dirty && read.loaded);
    }
    MsManifestCache missing{};
    MsManifestCacheDecode(nullptr, 0, 1, &missing);
    EXPECT_TRUE(missing.dirty && missing.loaded);
}

struct DnRecord {
    std::vector<std::vector<uint32_t>> requests;  // ids, then the flags
    std::vector<std::string> calls;
    // The callback the client last registered; a test calls it to say that the downloads are done.
    void (*idle)() = nullptr;
    bool refused = false;
};
// The operations are plain function pointers and cannot capture the fixture, so the record is a
// static that they reach through this function.
DnRecord& Dn() {
    static DnRecord r;
    return r;
}
const MsCliDownloadOps kDn{
    [](uint32_t n, const uint32_t* ids, uint32_t flags) {
        std::vector<uint32_t> r(ids, ids + n);
        // The flags go last, so back() of a request is its flag word.
        r.push_back(flags);
        Dn().requests.push_back(r);
    },
    [](void (*cb)(), bool final) {
        Dn().calls.push_back(final ? "idle final" : "idle");
        Dn().idle = cb;
    },
    [](void (*)()) {
        Dn().calls.push_back("cancel");
        // A cancelled callback is forgotten, so a test cannot finish a download that was stopped.
        Dn().idle = nullptr;
    },
    [] { Dn().calls.push_back("release"); },
    [] { return Dn().refused; },
};

class MsManifestTest : public PyTest {
protected:
    void SetUp() override {
        PyTest::SetUp();
        // The record is static and would otherwise carry calls over from the test before.
        Dn() = DnRecord{};
        OnGame([] { MsCliSetDownloadOps(&kDn); });
        Instance(30, InstanceExplorable);
    }
    void TearDown() override {
        OnGame([] { MsCliSetDownloadOps(nullptr); });
        PyTest::TearDown();
    }
    void Raw(const CatWire& w) {
        OnGame([&] { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); });
    }
    void Manifest(uint32_t phase, uint32_t map, uint32_t version, std::vector<uint8_t> files) {
        // Opens the buffer that 405 appends to; without it the bytes are refused. 406 then closes
        // the sequence with phase, map and version.
        Send(407, {1u});
        CatWire w(405);
        w.U16(uint32_t(files.size()));
        for (uint8_t b : files) w.U8(b);
        Raw(w);
        Send(406, {phase, map, version});
    }
    uint32_t Phase() {
        uint32_t p = 0;
        OnGame([&] { p = MsCliGetRunningManifestPhase(); });
        return p;
    }
};

TEST_F(MsManifestTest, Phase0PreemptsARunningPhase3AndEqualPrioritiesFollowOn) {
    const std::vector<uint8_t> files = {0x01, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x04};
    Manifest(3, 40, 2, files);
    EXPECT_EQ(Phase(), 3u);
    EXPECT_EQ(Dn().requests, (std::vector<std::vector<uint32_t>>{{10, 15, 0x9}}));
    Manifest(0, 41, 3, files);
    EXPECT_EQ(Phase(), 0u);
    // "idle" belongs to phase 3. Phase 0 cancels and releases that download before it registers
    // its own callback as final.
    EXPECT_EQ(Dn().calls, (std::vector<std::string>{"idle", "cancel", "release", "idle final"}));
    EXPECT_EQ(Dn().requests.back(), (std::vector<uint32_t>{10, 15, 0x3}));
    Manifest(2, 42, 4, files);  // the same priority: goes on without a stop
    EXPECT_EQ(Phase(), 2u);
    // Still four calls: phase 2 adds its files under the callback that phase 0 registered.
    EXPECT_EQ(Dn().calls.size(), 4u);
    EXPECT_EQ(Dn().requests.back().back(), 0x1u);
    Manifest(3, 43, 5, files);  // a lower priority than the running one: dropped
    EXPECT_EQ(Phase(), 2u);
    EXPECT_EQ(Dn().requests.size(), 3u);
    // A dropped manifest must not leave its bytes behind for the next one.
    OnGame([] { EXPECT_TRUE(MsCliGet()->manifest.buffers[1].empty()); });
}

// Phase 0 in an outpost also fetches the composite players' files; elsewhere not.
TEST_F(MsManifestTest, AnOutpostsFirstPhaseAddsTheCompositePlayersFiles) {
    // Static, because the captureless lambda below takes its address. The ninth operation supplies
    // file 900 as the players' file.
    static const GameItemViewOps players{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         [](TArray<uint32_t>* ids) { ids->Add(900); }};
    OnGame([] { GameSetItemViewOps(&players); });
    const std::vector<uint8_t> files = {0x01, 0x00, 0x0A, 0x00, 0x00, 0x00};
    Manifest(0, 41, 3, files);  // explorable: the players' files are not asked for
    EXPECT_EQ(Dn().requests.back(), (std::vector<uint32_t>{10, 0x3}));
    Instance(31, InstanceOutpost);
    Manifest(1, 41, 3, files);
    // Two entries are id 10 and the flags, so 900 was not added for phase 1.
    EXPECT_EQ(Dn().requests.back().size(), 2u);
    Manifest(0, 41, 3, files);
    EXPECT_EQ(Dn().requests.back(), (std::vector<uint32_t>{10, 900, 0x3}));
    OnGame([] { GameSetItemViewOps(nullptr); });
}

TEST_F(MsManifestTest, CompletionStoresTheVersionAndAsksForTheNextManifest) {
    LogLines log(2);  // the archive is absent in these tests: saving is logged
    CatWire versions(413);
    // Map 40 has version 6 against 0 in the cache and needs a manifest. Map 41 is at 0 on both
    // sides and counts as current at once.
    versions.U8(2).U16(40).U32(6).U16(41).U32(0);  // map 41 matches the empty cache
    Raw(versions);
    std::vector<SentMessage> out = Out();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (SentMessage{151, {40}}));
    Manifest(3, 40, 6, {0x01, 0x00, 0x0A, 0x00, 0x00, 0x00});
    ASSERT_NE(Dn().idle, nullptr);
    OnGame([] { Dn().idle(); });
    EXPECT_EQ(Phase(), MsManifestPhaseNone);
    out = Out();
    ASSERT_EQ(out.size(), 1u);
    // With no map left to ask for, 150 goes out instead of another 151.
    EXPECT_EQ(out[0].id, 150u);
    OnGame([] {
        const MsManifestCache& c = MsCliGetManifestCache();
        EXPECT_EQ(c.versions[40], 6u);
        // Map 40 is bit 0 of byte 5, since 40 = 8 * 5.
        EXPECT_EQ((c.current[5] >> 0) & 1, 1) << "map 40";
        EXPECT_EQ((c.current[5] >> 1) & 1, 1) << "map 41";
    });
    // Phase 0 in an explorable area sends 139 on completion.
    Manifest(0, 40, 7, {});
    OnGame([] { Dn().idle(); });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{139, {}}}));
}

// The same, over a real data archive that holds archive file 5.
class MsManifestArchiveTest : public MsManifestTest {
protected:
    void SetUp() override {
        uint32_t error = 0;
        // The archive is opened and made the default before the base set-up and closed after the
        // base tear-down, so it is there for as long as the client may load or save.
        archive_ = ArchiveOpen(path_.c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr);
        ArchiveSetDefault(archive_);
        MsManifestTest::SetUp();
    }
    void TearDown() override {
        MsManifestTest::TearDown();
        HandleClose(archive_);
        ExeFileWaitClosed(path_.c_str());
    }
    // Archive file 5 as it stands, decoded as the client loads it.
    MsManifestCache Stored() {
        MsManifestCache cache{};
        OnGame([&] {
            uint32_t error = 0, size = 0;
            HFile file = FileOpenId(MsManifestCacheFileId, FileFlagRead, &error);
            ASSERT_NE(file, nullptr) << error;
            const void* data = FileReadAll(file, &size);
            MsManifestCacheDecode(static_cast<const uint8_t*>(data), data ? size : 0, TimeGetFileTime(), &cache);
            if (data) FileFreeBuffer(file, data);
            HandleClose(file);
        });
        return cache;
    }

    // Members are initialised in the order of declaration, so the folder must come before the path
    // built from it.
    TempFolder folder_;
    std::u16string path_ = folder_.Wide("data.vla");
    HArchive archive_ = nullptr;
};

TEST_F(MsManifestArchiveTest, TheSavedCacheOutlivesLeavingTheGame) {
    const uint32_t accepted[12] = {};  // event 30, result 0: in game
    OnGame([] { MsCliAttach(); });
    Post(GcEvtGameConnect, accepted, sizeof accepted);
    Instance(30, InstanceExplorable);
    Raw(CatWire(413).U8(1).U16(40).U32(6));
    // Discards the request for map 40's manifest that the version list set off.
    Out();
    Manifest(3, 40, 6, {0x01, 0x00, 0x0A, 0x00, 0x00, 0x00});
    OnGame([] { Dn().idle(); });
    EXPECT_EQ(Stored().versions[40], 6u);
    OnGame([] {
        ASSERT_EQ(MsCliIsInGame(), 1u);
        MsCliLeaveGame();
    });
    EXPECT_EQ(Stored().versions[40], 6u);
    // Back in game the same versions need no manifest: only the bit set goes out.
    Post(GcEvtGameConnect, accepted, sizeof accepted);
    Instance(31, InstanceOutpost);
    Out();
    Raw(CatWire(413).U8(1).U16(40).U32(6));
    const std::vector<SentMessage> out = Out();
    // A lost version would show here as a 151 for map 40.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, 150u);
    OnGame([] { MsCliDetach(); });
}

TEST_F(MsManifestTest, BackgroundRefusedAndOddMessagesDropTheManifest) {
    LogLines log(2);
    Dn().refused = true;
    Manifest(3, 40, 1, {0x01, 0x00, 0x0A, 0x00, 0x00, 0x00});
    EXPECT_TRUE(Dn().requests.empty());
    Send(407, {2u});
    EXPECT_EQ(log.Count("Invalid manifest phase"), 1);
    // Phase 4 and map 877 are each one past the last valid value.
    Send(406, {4u, 40u, 1u});
    Send(406, {0u, 877u, 1u});
    EXPECT_EQ(log.Count("MsCliOnManifestStart"), 2);
    // The 407 above was refused and so opened no buffer for these bytes.
    Raw(CatWire(405).U16(1).U8(7));  // no buffer receiving
    EXPECT_EQ(log.Count("no manifest buffer is receiving"), 1);
    EXPECT_TRUE(Dn().requests.empty());
}

}  // namespace
}  // namespace pytest
