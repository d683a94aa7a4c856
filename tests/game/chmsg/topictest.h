// Tests of the character client's topic states: the notices they post (recorded
// through the frame engine's table), server messages written by hand as records or
// as wire bytes from their catalogue definitions, and a mutation loop that feeds
// random messages of a topic through the real unpacker to a handler under test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgdef.h"
#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/host/frameops.h"
#include "support/fatal.h"

namespace chtopic {

inline uint32_t W(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
inline float F(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// One posted notice: its code, the payload pointer, and a copy of the payload's
// leading bytes when the test asked for them by code.
struct Notice {
    uint32_t code;
    const void* payload;
    std::vector<uint8_t> bytes;
    template <class T>
    T As() const {
        T v{};
        EXPECT_EQ(bytes.size(), sizeof(T)) << std::hex << code;
        std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof(T)));
        return v;
    }
    uint32_t Word(size_t i) const {
        uint32_t w = 0;
        if (bytes.size() >= 4 * (i + 1)) std::memcpy(&w, bytes.data() + 4 * i, 4);
        return w;
    }
    uint32_t Value() const { return uint32_t(reinterpret_cast<uintptr_t>(payload)); }
};

class Notices {
public:
    Notices() {
        Self() = this;
        static const GameFrameOps ops{&Record};
        GameSetFrameOps(&ops);
    }
    ~Notices() {
        GameSetFrameOps(nullptr);
        Self() = nullptr;
    }
    // Copy `bytes` of every payload of this code (payloads are records of that size).
    void Keep(uint32_t code, size_t bytes) { sizes_[code] = bytes; }
    // Runs during the broadcast, while the payload lives.
    std::function<void(uint32_t, const void*)> during;

    std::vector<Notice> Take() { return std::exchange(list_, {}); }
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const Notice& n : Take()) codes.push_back(n.code);
        return codes;
    }

private:
    static Notices*& Self() {
        static Notices* self;
        return self;
    }
    static void Record(uint32_t code, const void* payload) {
        Notices* s = Self();
        Notice n{code, payload, {}};
        auto it = s->sizes_.find(code);
        if (it != s->sizes_.end() && payload) {
            const auto* p = static_cast<const uint8_t*>(payload);
            n.bytes.assign(p, p + it->second);
        }
        if (s->during) s->during(code, payload);
        s->list_.push_back(std::move(n));
    }
    std::map<uint32_t, size_t> sizes_;
    std::vector<Notice> list_;
};

// A field value of a hand-written message: a number (one word; two for a pos2 as
// {x bits, y bits} given as two numbers), a text, or a counted list of words.
using Field = std::variant<uint32_t, std::u16string, std::vector<uint32_t>>;

inline const CatRow& Row(uint32_t id) {
    uint32_t modules = 0;
    const CatModule* const* all = CatGameModules(&modules);
    for (uint32_t m = 0; m < modules; ++m)
        for (uint32_t k = 0; k < all[m]->inCount; ++k)
            if (all[m]->in[k].def[0] == id) return all[m]->in[k];
    ADD_FAILURE() << "no incoming definition " << id;
    static const CatRow none{};
    return none;
}

// The record the unpacker would build; pos2 takes two numbers, a count+array pair
// one list.
inline std::vector<uint8_t> Record(uint32_t id, const std::vector<Field>& fields) {
    const CatRow& row = Row(id);
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &id, 4);
    size_t at = 0;
    auto num = [&]() {
        const uint32_t w = at < fields.size() ? std::get<uint32_t>(fields[at]) : 0;
        ++at;
        const size_t o = out.size();
        out.resize(o + 4);
        std::memcpy(out.data() + o, &w, 4);
    };
    uint32_t groupStart = 0, groupsLeft = 0;
    for (uint32_t f = 1; f < row.words; ++f) {
        const uint32_t d = row.def[f];
        switch (MsgDescCode(d)) {
        case MsgCodeRepeat: {
            const uint32_t n = std::get<uint32_t>(fields[at]);
            num();
            if (!n) f = row.words;  // nothing follows
            groupStart = f + 1, groupsLeft = n;
            break;
        }
        case MsgCodeVec2: num(), num(); break;
        case MsgCodeWstr: {
            const std::u16string t = std::get<std::u16string>(fields[at++]);
            const size_t o = out.size();
            out.resize(o + 2 * MsgDescN(d), 0);
            std::memcpy(out.data() + o, t.data(), 2 * t.size());
            break;
        }
        case MsgCodeCount: {
            const std::vector<uint32_t> l = std::get<std::vector<uint32_t>>(fields[at++]);
            const uint32_t n = uint32_t(l.size());
            const uint32_t e = 1u << MsgDescS(d);
            const size_t o = out.size();
            out.resize(o + 4 + size_t{MsgDescN(d)} * e, 0);
            std::memcpy(out.data() + o, &n, 4);
            for (size_t i = 0; i < l.size(); ++i) std::memcpy(out.data() + o + 4 + i * e, &l[i], e);
            ++f;  // the array field
            break;
        }
        default: num(); break;
        }
        if (f + 1 == row.words && groupsLeft > 1) --groupsLeft, f = groupStart - 1;
    }
    EXPECT_EQ(at, fields.size()) << "fields of message " << id;
    out.resize(MsgMaxRecord, 0);  // the unpacker's buffer holds the largest record
    return out;
}

// The same message in its wire form.
inline std::vector<uint8_t> Wire(uint32_t id, const std::vector<Field>& fields) {
    const CatRow& row = Row(id);
    std::vector<uint8_t> out{uint8_t(id), uint8_t(id >> 8)};
    size_t at = 0;
    auto put = [&](uint32_t w, uint32_t bytes) {
        for (uint32_t b = 0; b < bytes; ++b) out.push_back(uint8_t(w >> (8 * b)));
    };
    auto num = [&](uint32_t bytes) { put(at < fields.size() ? std::get<uint32_t>(fields[at]) : 0, bytes), ++at; };
    uint32_t groupStart = 0, groupsLeft = 0;
    for (uint32_t f = 1; f < row.words; ++f) {
        const uint32_t d = row.def[f];
        switch (MsgDescCode(d)) {
        case MsgCodeRepeat: {
            const uint32_t n = std::get<uint32_t>(fields[at]);
            num(1);
            if (!n) f = row.words;
            groupStart = f + 1, groupsLeft = n;
            break;
        }
        case MsgCodeInt: num(MsgDescN(d)); break;
        case MsgCodeVec2: num(4), num(4); break;
        case MsgCodeWstr: {
            const std::u16string t = std::get<std::u16string>(fields[at++]);
            put(uint32_t(t.size()), 2);
            for (char16_t c : t) put(c, 2);
            break;
        }
        case MsgCodeCount: {
            const std::vector<uint32_t> l = std::get<std::vector<uint32_t>>(fields[at++]);
            put(uint32_t(l.size()), 2);
            for (uint32_t w : l) put(w, 1u << MsgDescS(d));
            ++f;
            break;
        }
        default: num(4); break;
        }
        if (f + 1 == row.words && groupsLeft > 1) --groupsLeft, f = groupStart - 1;
    }
    EXPECT_EQ(at, fields.size()) << "fields of message " << id;
    return out;
}

// Random fields for a definition: numbers from a mix of small, boundary and random
// values, texts of random length and content, lists of random length (sometimes
// past what the definition allows, which the unpacker must refuse).
inline std::vector<Field> RandomFields(const CatRow& row, std::mt19937& rng,
                                       const std::function<uint32_t()>& number) {
    std::vector<Field> fields;
    uint32_t groupStart = 0, groupsLeft = 0;
    for (uint32_t f = 1; f < row.words; ++f) {
        const uint32_t d = row.def[f];
        switch (MsgDescCode(d)) {
        case MsgCodeRepeat: {
            const uint32_t n = rng() % 4;
            fields.emplace_back(n);
            if (!n) f = row.words;
            groupStart = f + 1, groupsLeft = n;
            break;
        }
        case MsgCodeVec2: fields.emplace_back(number()), fields.emplace_back(number()); break;
        case MsgCodeWstr: {
            std::u16string t(rng() % MsgDescN(d), u'a');
            for (char16_t& c : t) c = char16_t(rng() % 4 ? 'a' + rng() % 26 : rng() % 0x10000);
            for (char16_t& c : t)
                if (!c) c = u'x';
            fields.emplace_back(t);
            break;
        }
        case MsgCodeCount: {
            std::vector<uint32_t> l(rng() % (MsgDescN(d) + 1));
            for (uint32_t& w : l) w = number();
            fields.emplace_back(l);
            ++f;
            break;
        }
        default: {
            uint32_t w = number();
            if (MsgDescCode(d) == MsgCodeInt && MsgDescN(d) < 4) w &= (1u << (8 * MsgDescN(d))) - 1;
            fields.emplace_back(w);
            break;
        }
        }
        if (f + 1 == row.words && groupsLeft > 1) --groupsLeft, f = groupStart - 1;
    }
    return fields;
}

// The game channel registered and a keyed connection whose incoming messages of the
// given ids reach `handle` (record, as the catalogue unpacked it).
class Feed {
public:
    Feed(const std::vector<uint32_t>& ids, std::function<void(const void*)> handle) {
        GcGameTablesRegister();
        Handler() = std::move(handle);
        std::vector<CatRoute> routes;
        for (uint32_t id : ids) routes.push_back({id, &Route});
        CatGameRoutesInstall(routes.data(), uint32_t(routes.size()));
        feed_ = std::make_unique<CatFeed>();
    }
    ~Feed() {
        feed_.reset();
        CatGameRoutesReset();
        GcGameTablesRelease();
        Handler() = nullptr;
    }
    uint32_t Deliver(const std::vector<uint8_t>& wire) { return feed_->Deliver(wire.data(), wire.size()); }
    void Send(uint32_t id, const std::vector<Field>& fields) { ASSERT_EQ(Deliver(Wire(id, fields)), 1u); }
    // What the client sent, as (id, following bytes) messages cut by the caller.
    std::vector<uint8_t> Sent() { return feed_->Sent(); }
    MsgConn* Conn() { return feed_->Conn(); }

private:
    static std::function<void(const void*)>& Handler() {
        static std::function<void(const void*)> h;
        return h;
    }
    static uint32_t Route(const void* record, void*) {
        Handler()(record);
        return 1;
    }
    std::unique_ptr<CatFeed> feed_;
};

// Random messages of the given ids through the unpacker to the handler, and the
// same records with random bytes flipped handed straight to `direct`: neither may
// reach a fatal check. A fresh connection replaces one the unpacker failed.
inline void MutationLoop(const std::vector<uint32_t>& ids, uint32_t seed, uint32_t rounds,
                         const std::function<void(const void*)>& handle,
                         const std::function<uint32_t(std::mt19937&)>& number) {
    std::mt19937 rng(seed);
    ScopedFatalCatcher catcher;
    auto feed = std::make_unique<Feed>(ids, handle);
    auto pick = [&]() { return number(rng); };
    for (uint32_t round = 0; round < rounds; ++round) {
        const uint32_t id = ids[rng() % ids.size()];
        const std::vector<Field> fields = RandomFields(Row(id), rng, pick);
        try {
            if (rng() % 4) {
                if (!feed->Deliver(Wire(id, fields))) {
                    feed.reset();
                    feed = std::make_unique<Feed>(ids, handle);
                }
            } else {
                std::vector<uint8_t> record = Record(id, fields);
                for (uint32_t k = rng() % 4; k-- > 0;) record[4 + rng() % (record.size() - 4)] ^= uint8_t(rng());
                handle(record.data());
            }
        } catch (const EdAssertFailure& failure) {
            FAIL() << "round " << round << " message " << id << ": " << failure.what() << " at " << failure.file
                   << ":" << failure.line;
        }
    }
}

// A number drawn from small values, ids near the bounds and random words.
inline uint32_t HostileNumber(std::mt19937& rng) {
    switch (rng() % 6) {
    case 0: return rng();
    case 1: return rng() % 8;
    case 2: return rng() % 80;
    case 3: return 0xFFFFFFFFu - rng() % 4;
    case 4: return W(float(int(rng() % 4000) - 2000));
    default: return rng() % 2 ? 0x7F800000u : 1u << (rng() % 32);
    }
}

// Preferences loaded with a clock and timers of their own: message 224 writes them.
struct Prefs {
    Prefs() {
        static PrefHost host{};
        host.nowMs = [] { return 0u; };
        host.isPlayback = [] { return false; };
        host.timerAdd = [](uint32_t, uint32_t) {};
        host.timerRemove = [](uint32_t) {};
        PrefSetHost(&host);
        PrefLoad();
    }
    ~Prefs() { PrefSetHost(nullptr); }
};

// A property set of its own (agent and character contexts) for topics that read the
// character client's records, with the notices recorded.
class ContextTest : public ::testing::Test {
protected:
    ContextTest() {
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
        ChCliGetContext();
    }
    ~ContextTest() override {
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
    }
    static ChCliContext* C() { return ChCliGetContext(); }

    Notices notices_;
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

}  // namespace chtopic
