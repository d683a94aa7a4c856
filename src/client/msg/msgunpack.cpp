#include <bit>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/msg/msg_internal.h"
#include "client/msg/msgdef.h"
#include "client/msg/msgpack.h"

namespace {

enum Step { StepMore, StepDone, StepFail, StepEnd };

void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Inline so the unpacker's reader stays in registers: record bytes are written
// through byte pointers, which would otherwise force the reader back to memory
// after every field.
inline bool ReadBitsInline(MsgReader& r, uint32_t n, uint32_t* value) {
    // Whole fields with a word of input left, the usual case, are read in one load.
    if (r.bitCount == 0 && r.end - r.pos >= 4) [[likely]] {
        uint32_t word;
        std::memcpy(&word, r.pos, 4);
        *value = n == 32 ? word : word & ((1u << n) - 1);
        r.pos += n / 8;
        return true;
    }
    while (r.bitCount < n) {
        if (r.pos == r.end) return false;
        r.bits |= uint64_t(*r.pos++) << r.bitCount;
        r.bitCount += 8;
    }
    *value = uint32_t(r.bits & ((uint64_t{1} << n) - 1));
    r.bits >>= n;
    r.bitCount -= n;
    return true;
}

// Up to n bytes into out, the accumulator's whole bytes first; answers how many.
inline uint32_t ReadBytes(MsgReader& r, uint8_t* out, uint32_t n) {
    uint32_t done = 0;
    while (done < n && r.bitCount >= 8) {
        out[done++] = uint8_t(r.bits);
        r.bits >>= 8;
        r.bitCount -= 8;
    }
    uint32_t bulk = uint32_t(r.end - r.pos);
    if (bulk > n - done) bulk = n - done;
    std::memcpy(out + done, r.pos, bulk);
    r.pos += bulk;
    return done + bulk;
}

// Takes values, not the state, so the state's address never leaves the unpacker.
[[gnu::noinline, gnu::cold]] Step Fail(uint32_t id, uint32_t field, const char* what, uint32_t value, uint32_t limit) {
    LogPrintfA(2, "MsgConnUnpack: message %u field %u: %s %u above %u", id, field, what, value, limit);
    return StepFail;
}

// Reads byte fields in pieces: `total` bytes to record offset cursor.
inline Step ReadRun(MsgReader& r, MsgUnpackState& u, uint8_t* record, uint32_t total) {
    u.progress += ReadBytes(r, record + u.cursor + u.progress, total - u.progress);
    return u.progress == total ? StepDone : StepMore;
}

// One field, or what is left of it; all progress stays in the state.
inline Step StepField(MsgReader& r, MsgUnpackState& u, uint8_t* record) {
    const uint32_t desc = u.entry->definition[u.field];
    const uint32_t n = MsgDescN(desc), s = MsgDescS(desc);
    uint32_t value;
    switch (MsgDescCode(desc)) {
    case MsgCodeTag:
    case MsgCodeFloat:
    case MsgCodeVec2:
    case MsgCodeVec3: {
        const uint32_t words = MsgDescCode(desc) <= MsgCodeFloat ? 1 : MsgDescCode(desc);
        // Whole words in hand on a byte boundary are copied in one run.
        if (u.progress == 0 && r.bitCount == 0 && uint32_t(r.end - r.pos) >= 4 * words) [[likely]] {
            std::memcpy(record + u.cursor, r.pos, 4 * words);
            r.pos += 4 * words;
        } else {
            while (u.progress < words) {
                if (!ReadBitsInline(r, 32, &value)) return StepMore;
                Put32(record + u.cursor + 4 * u.progress++, value);
            }
        }
        u.cursor += 4 * words;
        return StepDone;
    }
    case MsgCodeInt:
    case MsgCodeInt2:
        if (!ReadBitsInline(r, 8 * n, &value)) return StepMore;
        Put32(record + u.cursor, value);
        u.cursor += 4;
        return StepDone;
    case MsgCodeBlob:
    case MsgCodeBlob2:
        if (ReadRun(r, u, record, n) == StepMore) return StepMore;
        u.cursor += n;
        return StepDone;
    case MsgCodeCount:
        if (!ReadBitsInline(r, 16, &value)) return StepMore;
        if (value > n) return Fail(u.entry->definition[0], u.field, "count", value, n);
        Put32(record + u.cursor, value);
        u.pending = value << s;
        u.capacity = n << s;
        u.cursor += 4;
        return StepDone;
    case MsgCodeArray:
    case MsgCodeArray2:
        if (ReadRun(r, u, record, u.pending) == StepMore) return StepMore;
        u.cursor += u.capacity;
        return StepDone;
    case MsgCodeWstr:
        if (u.phase == 0) {
            if (!ReadBitsInline(r, 16, &value)) return StepMore;
            if (value >= n) return Fail(u.entry->definition[0], u.field, "text length", value, n - 1);
            u.pending = 2 * value;
            u.phase = 1;
        }
        if (ReadRun(r, u, record, u.pending) == StepMore) return StepMore;
        record[u.cursor + u.pending] = 0;
        record[u.cursor + u.pending + 1] = 0;
        u.cursor += 2 * n;
        return StepDone;
    case MsgCodeRepeat:
        if (!ReadBitsInline(r, 8, &value)) return StepMore;
        if (value > n) return Fail(u.entry->definition[0], u.field, "repeat count", value, n);
        Put32(record + u.cursor, value);
        u.cursor += 4;
        if (value == 0) return StepEnd;
        u.groupField = u.field + 1;
        u.groupLeft = value;
        return StepDone;
    }
    // Registration admits no other code.
    return Fail(u.entry->definition[0], u.field, "field code", MsgDescCode(desc), MsgCodeRepeat);
}

inline uint32_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Field copies are short and of many sizes: overlapping whole-word moves in line
// cost less than the library call, and never touch a byte outside [to, to + n).
inline void CopyField(uint8_t* to, const uint8_t* from, size_t n) {
    if (n >= 16) {
        for (size_t k = 0; k + 16 < n; k += 16) std::memcpy(to + k, from + k, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (size_t k = 0; k < n; ++k) to[k] = from[k];
    }
}

// The fields of the current message that are whole in hand on a byte boundary, the
// usual case: each is read at once, with the position and the record cursor in
// registers. Stops at the first field not wholly in hand (StepMore: StepField reads
// it in pieces, from its start), at the message's end (StepDone, or StepEnd for an
// empty group) or at a rejection, which is the one StepField would give.
inline Step WholeFields(MsgReader& r, MsgUnpackState& u, uint8_t* record, uint32_t words) {
    const uint32_t* definition = u.entry->definition;
    const uint32_t* runs = u.runs;
    const uint8_t* p = r.pos;
    const uint8_t* const end = r.end;
    uint32_t field = u.field, cursor = u.cursor;
    Step step = StepDone;
    // Copies `bytes` from the delivery and moves the record on by the field's room.
    auto take = [&](const uint8_t* from, uint32_t bytes, uint32_t room) {
        CopyField(record + cursor, from, bytes);
        p = from + bytes;
        cursor += room;
    };
    while (field < words) {
        const size_t left = size_t(end - p);
        const uint32_t run = runs[field];
        if (run) {
            const uint32_t bytes = run & 0xFFFF;
            if (left < bytes) {
                step = StepMore;
                break;
            }
            take(p, bytes, bytes);
            field += run >> 16;
        } else {
            const uint32_t desc = definition[field];
            const uint32_t n = MsgDescN(desc);
            uint32_t value;
            switch (MsgDescCode(desc)) {
            case MsgCodeTag:
            case MsgCodeFloat:
            case MsgCodeVec2:
            case MsgCodeVec3: {
                const uint32_t bytes = MsgDescCode(desc) <= MsgCodeFloat ? 4 : 4 * MsgDescCode(desc);
                if (left < bytes) goto more;
                take(p, bytes, bytes);
                break;
            }
            case MsgCodeInt:
            case MsgCodeInt2:
                // The word read holds the field and what follows it.
                if (left < 4) goto more;
                std::memcpy(&value, p, 4);
                if (n < 4) value &= (1u << 8 * n) - 1;
                Put32(record + cursor, value);
                p += n;
                cursor += 4;
                break;
            case MsgCodeBlob:
            case MsgCodeBlob2:
                if (left < n) goto more;
                take(p, n, n);
                break;
            case MsgCodeCount:
                if (left < 4) goto more;
                value = Load16(p);
                if (value > n) {
                    step = Fail(definition[0], field, "count", value, n);
                    goto out;
                }
                Put32(record + cursor, value);
                p += 2;
                u.pending = value << MsgDescS(desc);
                u.capacity = n << MsgDescS(desc);
                cursor += 4;
                break;
            case MsgCodeArray:
            case MsgCodeArray2:
                if (left < u.pending) goto more;
                take(p, u.pending, u.capacity);
                break;
            case MsgCodeWstr:
                if (left < 4) goto more;
                value = Load16(p);
                if (value >= n) {
                    step = Fail(definition[0], field, "text length", value, n - 1);
                    goto out;
                }
                if (left - 2 < 2 * value) goto more;
                // The terminator goes in before the cursor moves past the field.
                record[cursor + 2 * value] = 0;
                record[cursor + 2 * value + 1] = 0;
                take(p + 2, 2 * value, 2 * n);
                break;
            case MsgCodeRepeat:
                if (left < 4) goto more;
                value = *p;
                if (value > n) {
                    step = Fail(definition[0], field, "repeat count", value, n);
                    goto out;
                }
                Put32(record + cursor, value);
                p += 1;
                cursor += 4;
                if (value == 0) {
                    step = StepEnd;
                    goto out;
                }
                u.groupField = field + 1;
                u.groupLeft = value;
                break;
            default:
                // Registration admits no other code; StepField answers it.
                goto more;
            }
            ++field;
        }
        if (field == words && u.groupLeft > 1) {
            --u.groupLeft;
            field = u.groupField;
        }
    }
out:
    r.pos = p;
    u.field = field;
    u.cursor = cursor;
    return step;
more:
    step = StepMore;
    goto out;
}

// Runs the messages in hand on local copies of the reader and the state; the caller
// stores them back whatever the answer, and handlers see the connection as it stands.
uint32_t UnpackLocal(MsgConn* conn, MsgReader& r, MsgUnpackState& u, void* parameter) {
    uint8_t* record = conn->record.Data();
    uint32_t lastId = ~0u;
    const MsgInEntry* lastEntry = nullptr;
    const uint32_t* lastRuns = nullptr;
    for (;;) {
        if (!u.entry) {
            uint32_t id;
            if (!ReadBitsInline(r, 16, &id)) return 1;
            // Runs of one message are common; a channel's rows never change while a
            // connection holds it, so the last row found serves again.
            if (id != lastId) {
                lastEntry = MsgChannelInRow(conn->channel, id, &lastRuns);
                lastId = lastEntry ? id : ~0u;
            }
            const uint32_t* runs = lastRuns;
            const MsgInEntry* entry = lastEntry;
            if (!entry) {
                LogPrintfA(2, "MsgConnUnpack: message %u has no definition", id);
                return 0;
            }
            u = MsgUnpackState{};
            u.entry = entry;
            u.runs = runs;
            u.field = 1;
            u.cursor = 4;
            Put32(record, id);
        }
        const uint32_t words = u.entry->words;
        bool ended = false;
        if (r.bitCount == 0 && u.progress == 0 && u.phase == 0) {
            switch (WholeFields(r, u, record, words)) {
            case StepFail: return 0;
            case StepEnd: ended = true; break;
            case StepDone:
            case StepMore: break;
            }
        }
        while (!ended && u.field < words) {
            // A run of plain words not yet begun, whole in hand, is one copy.
            const uint32_t run = u.runs[u.field], bytes = run & 0xFFFF;
            if (run && u.progress == 0 && r.bitCount == 0 && uint32_t(r.end - r.pos) >= bytes) {
                std::memcpy(record + u.cursor, r.pos, bytes);
                r.pos += bytes;
                u.cursor += bytes;
                u.field += run >> 16;
            } else {
                switch (StepField(r, u, record)) {
                case StepMore: return 1;
                case StepFail: return 0;
                case StepEnd: ended = true; continue;
                case StepDone: break;
                }
                u.progress = 0;
                u.phase = 0;
                ++u.field;
            }
            if (u.field == words && u.groupLeft > 1) {
                --u.groupLeft;
                u.field = u.groupField;
            }
        }
        const MsgInEntry* entry = u.entry;
        u = MsgUnpackState{};
        conn->reader = r;
        conn->unpack = u;
        const uint32_t accepted = entry->handler(record, parameter);
        r = conn->reader;
        u = conn->unpack;
        if (!accepted) {
            LogPrintfA(2, "MsgConnUnpack: handler refused message %u", entry->definition[0]);
            return 0;
        }
    }
}

}  // namespace

static_assert(std::endian::native == std::endian::little, "fields are read as little-endian words");

bool MsgReadBits(MsgReader* r, uint32_t n, uint32_t* value) {
    ED_ASSERT(r && n % 8 == 0 && n <= 32 && value);
    return ReadBitsInline(*r, n, value);
}

uint32_t MsgConnUnpack(MsgConn* conn, void* parameter) {
    ED_ASSERT(conn);
    MsgReader reader = conn->reader;
    MsgUnpackState state = conn->unpack;
    const uint32_t result = UnpackLocal(conn, reader, state, parameter);
    conn->reader = reader;
    conn->unpack = state;
    return result;
}
