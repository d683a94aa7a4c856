// The fixture of the party and mission-list tests: the mission tests' game thread
// and keyed connection, with the party client's routes too, a simulated clock on the
// game thread, a recorder that keeps the leading words of each broadcast, and the
// client's sent messages decoded field by field from their catalogue rows.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "base/time/time.h"
#include "game/mission/mstest.h"
#include "game/host/posted.h"
#include "game/party/py_internal.h"
#include "game/party/pycli.h"
#include "game/party/pysearch.h"

namespace pytest {

using mstest::Field;

using Posted = GamePosted;

// Words of each payload kept by the recorder; pointers are left out.
inline uint32_t PayloadWords(uint32_t code) {
    static const std::map<uint32_t, uint32_t> words = {
        {0x10000111, 2}, {0x10000112, 3}, {0x10000115, 1}, {0x10000116, 1}, {0x10000114, 1}, {0x10000117, 1},
        {0x10000119, 2}, {0x1000011A, 1}, {0x1000011C, 4}, {0x1000011D, 1}, {0x1000011E, 1}, {0x1000012E, 2},
        {0x10000125, 2}, {0x10000127, 1}, {0x10000129, 1}, {0x1000012D, 1}, {0x1000012F, 2}, {0x10000139, 2},
        {0x10000131, 1}, {0x10000132, 1}, {0x10000134, 1}, {0x10000135, 1}, {0x10000136, 1}, {0x1000015A, 2},
        {0x10000084, 2}, {0x10000094, 1}, {0x10000096, 1}, {0x10000097, 2}, {0x10000098, 3}, {0x100000AF, 1},
        {0x10000137, 2}, {0x1000007E, 1},  // the chat line: its channel
    };
    auto it = words.find(code);
    return it == words.end() ? 0 : it->second;
}

inline std::vector<Posted>& Log() {
    static std::vector<Posted> posted;
    return posted;
}
// Payloads that start with a pointer: the words after it that are kept.
inline uint32_t WordsAfterPointer(uint32_t code) {
    switch (code) {
        case 0x1000013A: return 3;  // icon, tournament, seconds
        case 0x10000133: return 1;  // change mask
        default: return 0;
    }
}

inline void Record(uint32_t code, const void* payload) {
    Posted p{code, {}};
    const uint32_t n = payload ? PayloadWords(code) : 0;
    p.words.resize(n);
    if (n) std::memcpy(p.words.data(), payload, 4 * n);
    if (code == 0x10000029 && payload) {  // notice: {text, second line, 0, -1.0, colour}
        const char* bytes = static_cast<const char*>(payload);
        const void* second = nullptr;
        uint32_t colour = 0;
        std::memcpy(&second, bytes + sizeof(void*), sizeof second);
        std::memcpy(&colour, bytes + 2 * sizeof(void*) + 8, 4);
        p.words = {colour, second ? 1u : 0u};
    }
    if (const uint32_t after = payload ? WordsAfterPointer(code) : 0) {
        p.words.resize(after);
        std::memcpy(p.words.data(), static_cast<const char*>(payload) + sizeof(void*), 4 * after);
    }
    Log().push_back(p);
}
inline const GameFrameOps kRecorder{&Record};

struct SentMessage {
    uint32_t id;
    std::vector<uint32_t> numbers;  // every number field; texts as their length
    bool operator==(const SentMessage&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const SentMessage& m) {
    os << m.id << " {";
    for (uint32_t w : m.numbers) os << " " << w;
    return os << " }";
}

class PyTest : public mstest::MsTest {
protected:
    void SetUp() override {
        MsTest::SetUp();
        Log().clear();
        OnGame([this] {
            GameSetFrameOps(&kRecorder);
            PyCliInstallRoutes();
            PyCliSetConnection(feed_->Conn());
            PyCliReset();
            TimeUseSimulatedClock();  // the event context's clock, advanced by Advance
        });
    }
    void TearDown() override {
        OnGame([] {
            PyCliSetConnection(nullptr);
            PyCliReset();
        });
        MsTest::TearDown();
    }
    void Advance(uint32_t ms) {
        OnGame([ms] { TimeAdvanceSimulated(ms); });
    }

    // The messages the client sent since the last call.
    std::vector<SentMessage> Out() {
        std::vector<uint8_t> bytes;
        OnGame([&] { bytes = feed_->Sent(); });
        uint32_t modules = 0;
        const CatModule* const* all = CatGameModules(&modules);
        std::vector<SentMessage> out;
        size_t at = 0;
        auto take = [&](uint32_t n) {
            uint32_t v = 0;
            for (uint32_t b = 0; b < n && at < bytes.size(); ++b) v |= uint32_t(bytes[at++]) << (8 * b);
            return v;
        };
        while (at + 1 < bytes.size()) {
            SentMessage m{take(2), {}};
            const CatRow* row = nullptr;
            for (uint32_t k = 0; k < modules && !row; ++k)
                for (uint32_t r = 0; r < all[k]->outCount; ++r)
                    if (all[k]->out[r].def[0] == m.id) row = &all[k]->out[r];
            if (!row) {
                ADD_FAILURE() << "unknown message " << m.id;
                break;
            }
            uint32_t pending = 0;
            for (uint32_t f = 1; f < row->words; ++f) {
                const uint32_t d = row->def[f];
                switch (MsgDescCode(d)) {
                    case MsgCodeInt: m.numbers.push_back(take(MsgDescN(d))); break;
                    case MsgCodeWstr: {
                        const uint32_t n = take(2);
                        m.numbers.push_back(n);
                        at += 2 * n;
                        break;
                    }
                    case MsgCodeBlob: at += MsgDescN(d); break;
                    case MsgCodeCount: pending = take(2) << MsgDescS(d); break;
                    case MsgCodeArray: at += pending; break;
                    default: m.numbers.push_back(take(4)); break;
                }
            }
            out.push_back(m);
        }
        return out;
    }

    // The broadcasts since the last call.
    std::vector<Posted> Posts() {
        std::vector<Posted> p;
        p.swap(Log());
        return p;
    }
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const Posted& p : Posts()) codes.push_back(p.code);
        return codes;
    }
};

}  // namespace pytest
