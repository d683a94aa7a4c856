// Streams of game-server messages for the mutation loops: messages of one topic's
// module written from their catalogue definitions with numbers drawn from small
// ranges (so they meet each other's records), optionally with a few bits flipped.
// Deterministic for a seed; shared by the game-state tests.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/catalog/catalog.h"
#include "client/msg/msgdef.h"

class CatMutator {
public:
    explicit CatMutator(uint32_t seed) : seed_(seed) {}
    uint32_t Next(uint32_t n) {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 16) % n;
    }
    uint32_t Seed() const { return seed_; }

    // `count` messages of the module's incoming rows; `flips` bits changed afterwards.
    std::vector<uint8_t> Stream(const CatModule& module, uint32_t count, uint32_t flips = 0) {
        std::vector<uint8_t> stream;
        for (uint32_t k = 0; k < count; ++k) Message(module.in[Next(module.inCount)], &stream);
        for (uint32_t k = 0; k < flips && !stream.empty(); ++k)
            stream[Next(static_cast<uint32_t>(stream.size()))] ^= static_cast<uint8_t>(1u << Next(8));
        return stream;
    }

    static const CatModule* Module(const char* name) {
        uint32_t modules = 0;
        const CatModule* const* all = CatGameModules(&modules);
        for (uint32_t m = 0; m < modules; ++m)
            if (std::string_view(all[m]->name) == name) return all[m];
        return nullptr;
    }

    // The wire form of one message of the row.
    std::vector<uint8_t> Message(const CatRow& row) {
        std::vector<uint8_t> bytes;
        Message(row, &bytes);
        return bytes;
    }
    // Flips `count` random bits of the stream.
    void Flip(std::vector<uint8_t>* stream, uint32_t count) {
        for (uint32_t k = 0; k < count && !stream->empty(); ++k)
            (*stream)[Next(static_cast<uint32_t>(stream->size()))] ^= static_cast<uint8_t>(1u << Next(8));
    }

private:
    uint32_t Small(uint32_t width) {
        const uint32_t pick = Next(10);
        uint32_t v = pick < 7 ? Next(8) : pick < 9 ? Next(300) : seed_;
        if (width < 4) v &= (1u << (8 * width)) - 1;
        return v;
    }
    void Message(const CatRow& row, std::vector<uint8_t>* out) {
        auto put = [&](uint32_t v, uint32_t n) {
            for (uint32_t b = 0; b < n; ++b) out->push_back(static_cast<uint8_t>(v >> (8 * b)));
        };
        put(row.def[0], 2);
        uint32_t copies = 1, groupStart = 0;
        for (uint32_t f = 1; f < row.words; ++f) {
            const uint32_t d = row.def[f];
            switch (MsgDescCode(d)) {
            case MsgCodeInt: put(Small(MsgDescN(d)), MsgDescN(d)); break;
            case MsgCodeWstr: {
                const uint32_t n = Next(MsgDescN(d));
                put(n, 2);
                for (uint32_t u = 0; u < n; ++u) put(u'a' + Next(3), 2);  // few names, so they meet
                break;
            }
            case MsgCodeBlob:
                for (uint32_t b = 0; b < MsgDescN(d); ++b) put(b == 0 ? Next(3) : 0, 1);
                break;
            case MsgCodeCount: {
                const uint32_t n = Next(MsgDescN(d) + 1);
                put(n, 2);
                for (uint32_t b = 0; b < (n << MsgDescS(d)); ++b) put(Next(256), 1);
                ++f;  // the array it counts
                break;
            }
            case MsgCodeRepeat:
                copies = Next(MsgDescN(d) + 1);
                put(copies, 1);
                groupStart = f + 1;
                if (copies == 0) f = row.words;
                break;
            default: put(Small(4), 4); break;
            }
            if (groupStart && f + 1 == row.words && --copies > 0) f = groupStart - 1;
        }
    }
    uint32_t seed_;
};
