// The agent tests that play the game server: the game channel registered as the
// client starts it, a keyed client connection fed the server's plaintext (so every
// message goes through the unpacker and the catalogue's routes), and that
// connection set as the one that hears of stalls.
#pragma once
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "agtest.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgdef.h"

namespace agtest {

inline uint32_t W(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// A server message as its record words (the id first, one word per number, two
// per point or vector) written out in the wire form of its catalogue definition.
inline std::vector<uint8_t> Wire(const std::vector<uint32_t>& words) {
    uint32_t modules = 0;
    const CatModule* const* all = CatGameModules(&modules);
    const CatRow* row = nullptr;
    for (uint32_t m = 0; m < modules && !row; ++m)
        for (uint32_t k = 0; k < all[m]->inCount; ++k)
            if (all[m]->in[k].def[0] == words[0]) row = &all[m]->in[k];
    EXPECT_NE(row, nullptr) << words[0];
    std::vector<uint8_t> out{uint8_t(words[0]), uint8_t(words[0] >> 8)};
    size_t at = 1;
    auto put = [&](uint32_t bytes) {
        const uint32_t w = at < words.size() ? words[at] : 0;
        ++at;
        for (uint32_t b = 0; b < bytes; ++b) out.push_back(uint8_t(w >> (8 * b)));
    };
    for (uint32_t f = 1; row && f < row->words; ++f) {
        const uint32_t d = row->def[f];
        switch (MsgDescCode(d)) {
        case MsgCodeInt: put(MsgDescN(d)); break;
        case MsgCodeVec2: put(4), put(4); break;
        default: put(4); break;
        }
    }
    EXPECT_EQ(at, words.size()) << "fields of message " << words[0];
    return out;
}

class AgWireTest : public AgentTest {
protected:
    void SetUp() override {
        GcGameTablesRegister();
        AgentTest::SetUp();
        feed_ = std::make_unique<CatFeed>();
        AgSetConnection(feed_->Conn());
    }
    void TearDown() override {
        AgSetConnection(nullptr);
        feed_.reset();
        AgentTest::TearDown();
        CatGameRoutesReset();
        GcGameTablesRelease();
    }

    // One server message; the connection must take it.
    void Send(std::initializer_list<uint32_t> words) { SendWords(words); }
    void SendWords(const std::vector<uint32_t>& words) {
        const std::vector<uint8_t> bytes = Wire(words);
        ASSERT_EQ(feed_->Deliver(bytes.data(), bytes.size()), 1u);
    }
    // Messages 11 and 12 the client sent since the last call, by id.
    std::vector<uint32_t> SentIds() {
        const std::vector<uint8_t> sent = feed_->Sent();
        std::vector<uint32_t> ids;
        for (size_t k = 0; k + 1 < sent.size(); k += 2) ids.push_back(sent[k] | sent[k + 1] << 8);
        return ids;
    }
    // Frames of a server that ticks every frame: both clocks move by frame ms.
    void Frames(uint32_t ms, uint32_t frame = 16) {
        for (uint32_t spent = 0; spent < ms; spent += frame) {
            Send({31, frame});
            AgStep(frame);
        }
    }
    // Creation message 33 of a standing agent (speed 100, fraction 1, radius 10).
    void Create(AgentId id, float x, float y, uint32_t plane = 0, float speed = 100.0f,
                AgentKind kind = 1, uint32_t flags = AgFlagSolid) {
        Send({33, id, 0, kind, flags, W(x), W(y), plane, W(1.0f), W(0.0f), 0, W(speed), W(1.0f),
              W(10.0f), 0, W(5.0f), 0, 0, 0, 0, W(0.0f), W(0.0f), W(0.0f), W(0.0f), 0, 0, W(0.0f),
              W(0.0f), 0});
        Received().clear();
    }
    static PathPosition ViewAt(AgentId id) { return AgAgentPositionAt(View(id), Now()); }
    static PathPosition ServerAt(AgentId id) {
        return AgAgentPositionAt(Server(id), AgGetServerTime());
    }

    std::unique_ptr<CatFeed> feed_;
};

}  // namespace agtest
