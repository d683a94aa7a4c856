// The mission tests' fixture: an event context run by the test thread (the game
// connection events arrive as posted events), the game channel's tables with a keyed
// connection fed the server's plaintext (so every message goes through the unpacker
// and the catalogue's routes) on which the mission client also sends, and a recorder
// of the notifications it broadcasts.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/time/time.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgdef.h"
#include "client/pref/pref.h"
#include "client/pref/pref_internal.h"
#include "game/host/frameops.h"
#include "game/mission/mscli.h"
#include "game/mission/msflow.h"
#include "game/mission/mscli_internal.h"
#include "peer/gamethread.h"
#include "platform/event/evt.h"

namespace mstest {

// One field of a server message: a number, a text or raw bytes (blobs).
using Field = std::variant<uint32_t, std::u16string, std::vector<uint8_t>>;

inline uint32_t W(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The catalogue's definition of an incoming message, or null.
inline const CatRow* InRow(uint32_t id) {
    uint32_t modules = 0;
    const CatModule* const* all = CatGameModules(&modules);
    for (uint32_t m = 0; m < modules; ++m)
        for (uint32_t k = 0; k < all[m]->inCount; ++k)
            if (all[m]->in[k].def[0] == id) return &all[m]->in[k];
    return nullptr;
}

// The wire form of an incoming catalogue message.
inline std::vector<uint8_t> Wire(uint32_t id, const std::vector<Field>& fields) {
    const CatRow* row = InRow(id);
    EXPECT_NE(row, nullptr) << id;
    std::vector<uint8_t> out{uint8_t(id), uint8_t(id >> 8)};
    size_t at = 0;
    auto number = [&](uint32_t bytes) {
        const uint32_t w = at < fields.size() ? std::get<uint32_t>(fields[at]) : 0;
        ++at;
        for (uint32_t b = 0; b < bytes; ++b) out.push_back(uint8_t(w >> (8 * b)));
    };
    for (uint32_t f = 1; row && f < row->words; ++f) {
        const uint32_t d = row->def[f];
        switch (MsgDescCode(d)) {
            case MsgCodeInt: number(MsgDescN(d)); break;
            case MsgCodeVec2: number(4), number(4); break;
            case MsgCodeWstr: {
                const std::u16string text = std::get<std::u16string>(fields.at(at++));
                out.push_back(uint8_t(text.size())), out.push_back(uint8_t(text.size() >> 8));
                for (char16_t c : text) out.push_back(uint8_t(c)), out.push_back(uint8_t(c >> 8));
                break;
            }
            case MsgCodeBlob: {
                std::vector<uint8_t> bytes = std::get<std::vector<uint8_t>>(fields.at(at++));
                bytes.resize(MsgDescN(d));
                out.insert(out.end(), bytes.begin(), bytes.end());
                break;
            }
            default: number(4); break;
        }
    }
    EXPECT_EQ(at, fields.size()) << "fields of message " << id;
    return out;
}

struct Note {
    uint32_t code;
    uintptr_t payload;
    std::vector<uint32_t> words;  // the record's words where the code has a small record
};

inline std::vector<Note>& Notes() {
    static std::vector<Note> notes;
    return notes;
}
inline std::function<void(uint32_t, const void*)>& OnNote() {
    static std::function<void(uint32_t, const void*)> hook;
    return hook;
}

inline void Record(uint32_t code, const void* payload) {
    static const std::map<uint32_t, uint32_t> words = {
        {0x1000010E, 3}, {0x1000010F, 8}, {0x1000010D, 1}, {0x100000AB, 1},
        {0x100000AC, 1}, {0x100000AD, 1}, {0x10000091, 2},
    };
    Note note{code, reinterpret_cast<uintptr_t>(payload), {}};
    if (auto it = words.find(code); it != words.end() && payload) {
        note.words.resize(it->second);
        std::memcpy(note.words.data(), payload, 4 * it->second);
    }
    Notes().push_back(note);
    if (OnNote()) OnNote()(code, payload);
}

inline const GameFrameOps kRecorder{&Record};

// The mission client's side of a test: the feed, the recorder, preferences and the
// helpers; the game thread is the fixture's.
class MsHarness {
protected:
    virtual ~MsHarness() = default;
    virtual PeerGameThread& Game() = 0;

    // The game channel's tables, unless the connection layer registered them.
    void HarnessUp(bool registerTables = true) {
        ownTables_ = registerTables;
        if (ownTables_) GcGameTablesRegister();
        PrefLoad();
        feed_ = std::make_unique<CatFeed>();
        Notes().clear();
        OnNote() = nullptr;
        GcEventSetContext(Game().context);
        OnGame([this] {
            GameSetFrameOps(&kRecorder);
            MsCliSetConnection(feed_->Conn());
            MsCliInstallRoutes();
            MsCliContextReset();
        });
    }
    void HarnessDown() {
        OnGame([] {
            MsCliDetach();
            GameSetFrameOps(nullptr);
            MsCliSetConnection(nullptr);
            for (uint32_t p = 0; p < MsCliPeerCount; ++p) MsCliSetPeerOps(MsCliPeer(p), nullptr);
        });
        OnNote() = nullptr;
        feed_.reset();
        TimeUseRealClock();
        CatGameRoutesReset();
        if (ownTables_) GcGameTablesRelease();
        PrefUnload();
    }

    void OnGame(const std::function<void()>& f) { Game().Run(f); }

    // One server message; the connection must take it.
    void Send(uint32_t id, const std::vector<Field>& fields = {}) {
        const std::vector<uint8_t> bytes = Wire(id, fields);
        OnGame([&] { ASSERT_EQ(feed_->Deliver(bytes.data(), bytes.size()), 1u); });
    }
    // The messages the client sent since the last call, as (id, bytes after the id).
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Sent() {
        std::vector<uint8_t> sent;
        OnGame([&] { sent = feed_->Sent(); });
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
        static const std::map<uint32_t, size_t> sizes = {{140, 0}, {141, 0}, {148, 16}, {149, 2}};
        for (size_t k = 0; k + 1 < sent.size();) {
            const uint32_t id = sent[k] | sent[k + 1] << 8;
            const size_t n = sizes.count(id) ? sizes.at(id) : 0;
            EXPECT_TRUE(sizes.count(id)) << "unexpected message " << id;
            out.push_back({id, std::vector<uint8_t>(sent.begin() + k + 2, sent.begin() + k + 2 + n)});
            k += 2 + n;
        }
        return out;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const auto& m : Sent()) ids.push_back(m.first);
        return ids;
    }
    static std::vector<uint32_t> NoteCodes() {
        std::vector<uint32_t> codes;
        for (const Note& n : Notes()) codes.push_back(n.code);
        return codes;
    }
    // A connection event handed to the mission client as the event system hands a
    // posted one, without running the context (so nothing else arrives meanwhile).
    void Event(uint32_t code, const void* data, uint32_t size) {
        std::vector<uint8_t> payload(sizeof(EvtPostHead) + size);
        const EvtPostHead head{code, 0, size};
        std::memcpy(payload.data(), &head, sizeof head);
        if (size) std::memcpy(payload.data() + sizeof head, data, size);
        const EvtDispatchInfo info{EvtDispatchLive, EvtTypePost, uint32_t(payload.size()), nullptr, nullptr};
        OnGame([&] { MsFlowOnConnEvent(&info, payload.data()); });
    }

    // Instance info 408.
    void Instance(uint32_t map, uint32_t type, uint32_t onlooker = 0, uint32_t district = 3, uint32_t language = 2,
                  uint32_t player = 5) {
        Send(408, {player, map, type, district, language, onlooker});
    }

    std::unique_ptr<CatFeed> feed_;
    bool ownTables_ = true;
};

class MsTest : public ::testing::Test, public MsHarness {
protected:
    PeerGameThread& Game() override { return *game_; }
    void SetUp() override {
        game_ = std::make_unique<PeerGameThread>();
        HarnessUp();
    }
    void TearDown() override {
        HarnessDown();
        game_.reset();
    }
    // A posted connection event, dispatched by the context.
    void Post(uint32_t code, const void* data, uint32_t size) {
        OnGame([&] { ASSERT_EQ(GcPostEvent(code, 0, data, size), 1u); });
        game_->Poll();
    }

    std::unique_ptr<PeerGameThread> game_;
};

}  // namespace mstest
