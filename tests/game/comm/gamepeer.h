// The game-state tests that talk to a game server: the connection layer started on a
// game thread with the loopback peer as the game server (what the client sends
// arrives there), server messages fed through a keyed connection of the game
// channel (so they pass the unpacker and the catalogue's routes), and a recording
// frame engine.
#pragma once
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/conn/gctest.h"
#include "game/agent/agwire.h"
#include "game/host/frameops.h"
#include "peer/gamecatalog.h"

namespace gamepeer {

using namespace gctest;

struct Notice {
    uint32_t code;
    std::vector<uint32_t> words;  // the payload's first words, as far as the test asks
};

inline std::vector<Notice>& Notices() {
    static std::vector<Notice> notices;
    return notices;
}

// How many 32-bit words of each code's record the recorder keeps.
inline uint32_t& RecordWords(uint32_t code) {
    static std::vector<std::pair<uint32_t, uint32_t>> table;
    for (auto& [c, n] : table)
        if (c == code) return n;
    table.push_back({code, 0});
    return table.back().second;
}

inline void RecordNotice(uint32_t code, const void* payload) {
    Notice notice{code, {}};
    const uint32_t words = payload ? RecordWords(code) : 0;
    notice.words.resize(words);
    if (words) std::memcpy(notice.words.data(), payload, 4 * words);
    Notices().push_back(notice);
}

inline const GameFrameOps Recorder{&RecordNotice};

class GamePeerTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        PeerGameCatalogRegister();
        Notices().clear();
        game_.Run([] { GameSetFrameOps(&Recorder); });
    }
    void TearDown() override {
        feed_.reset();
        game_.Run([] { GameSetFrameOps(nullptr); });
        GcTest::TearDown();
        CatGameRoutesReset();
        PeerGameCatalogRelease();
    }
    void Connect() {
        static const PeerBytes opening = {0, 1, 20, 0, 0x50, 0x8F, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4, 5, 6, 7, 8};
        PeerConfig config;
        config.channelId = GcGameChannel;
        config.openingBytes = uint32_t(opening.size());
        config.address = 0x7F000002;
        peer_ = std::make_unique<TestPeer>(config);
        Start(peer_->Port());
        game_.Run([] {
            new GameCmd(Loopback(2, 1), opening);
            GcCmdPump();
        });
        ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
        ASSERT_NE(GcGetGameConn(), nullptr);
        game_.Run([this] { feed_ = std::make_unique<CatFeed>(); });
    }
    // One server message as its record words, applied on the game thread.
    void Server(const std::vector<uint32_t>& words) {
        const std::vector<uint8_t> bytes = agtest::Wire(words);
        game_.Run([&] { ASSERT_EQ(feed_->Deliver(bytes.data(), bytes.size()), 1u); });
    }
    // The messages the client sent, waiting until `count` have arrived.
    std::vector<PeerMessage> Sent(size_t count) {
        game_.Run([] { MsgConnFlush(GcGetGameConn()); });
        EXPECT_TRUE(peer_->WaitMessages(count, 5000));
        return peer_->Messages();
    }

    std::unique_ptr<TestPeer> peer_;
    std::unique_ptr<CatFeed> feed_;
};

}  // namespace gamepeer
