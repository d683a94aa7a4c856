/*
 * Turns one outgoing message into its wire form by walking the message's definition field by
 * field. MsgSendPacked reads the values from a record laid out with full room for arrays, texts
 * and repeated copies; MsgSendArgs reads them from argument slots. Both write just the used part
 * into a WireWriter on the stack, and Finish hands the complete message to the connection and
 * queues it for flushing. Nothing reaches the connection until the walk has succeeded.
 */
#include "client/msg/msgpack.h"

#include <strings.h>

#include <cstring>

#include "base/core/edassert.h"
#include "client/msg/msg_internal.h"
#include "client/msg/msgdef.h"

namespace {

// Built from single bytes, so p needs no alignment. The top byte is widened first because shifting
// it as an int could reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The wire form of one message; it is never longer than the record it comes from,
// whose definition bounds it at 8192 bytes.
class WireWriter {
public:
    WireWriter() = default;
    // Without copies the bytes stay in one buffer, which the destructor wipes on early returns
    // too.
    WireWriter(const WireWriter&) = delete;
    // Messages may carry secrets (a login's password): none stays behind on the stack.
    ~WireWriter() { explicit_bzero(bytes_, size_); }
    void Put(const void* data, uint32_t n) {
        // An empty field may come with a null address, which must not reach memcpy.
        if (!n) return;
        ED_ASSERT(n <= sizeof bytes_ - size_);
        std::memcpy(bytes_ + size_, data, n);
        size_ += n;
    }
    // Sends the first byte in memory, which is the low one on a little-endian machine.
    void Put8(uint32_t v) { Put(&v, 1); }
    void Put16(uint32_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Put(b, 2);
    }
    void Put32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Put(b, 4);
    }
    // The low n bytes of v.
    void PutLow(uint32_t v, uint32_t n) {
        // The value 0x00012345 with n = 2 goes out as 45 23; higher bytes are dropped without a
        // check.
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Put(b, n);
    }
    uint32_t Size() const { return size_; }
    const uint8_t* Data() const { return bytes_; }

private:
    uint8_t bytes_[MsgMaxRecord];
    uint32_t size_ = 0;
};

// Units before the terminator, looking at most `capacity` units; capacity when none.
uint32_t TextLength(const uint8_t* units, uint32_t capacity) {
    // A unit is two bytes and ends the text only when both are zero, so a character with one zero
    // byte does not stop the scan.
    for (uint32_t k = 0; k < capacity; ++k)
        if (units[2 * k] == 0 && units[2 * k + 1] == 0) return k;
    return capacity;
}

// The repeat group as the walk meets it.
struct Group {
    uint32_t field = 0;   // its first field, 0 when none
    uint32_t left = 0;    // copies still to walk after the current one
    uint32_t copies = 0;  // k
    uint32_t max = 0;     // N
    uint32_t start = 0;   // record offset (or slot) of its first copy
};

bool Ready(const MsgConn* conn) { return conn->state == MsgConnStateEncrypted && conn->alive; }

// The write comes before the queueing, since a flush run drops a connection whose output is empty.
void Finish(MsgConn* conn, const WireWriter& wire) {
    MsgConnWrite(conn, wire.Size(), wire.Data());
    MsgConnQueueFlush(conn);
}

}  // namespace

void MsgSendPacked(MsgConn* conn, uint32_t recordSize, const void* recordData) {
    ED_ASSERT(conn && recordData && recordSize >= 4);
    if (!Ready(conn)) return;
    const auto* record = static_cast<const uint8_t*>(recordData);
    const uint32_t id = Le32(record);
    const MsgOutEntry* entry = MsgChannelOutFormat(conn->channel, id);
    const uint32_t* def = entry->definition;
    WireWriter wire;
    // The id takes four bytes in the record but two on the wire, hence the cursor starting at 4.
    wire.Put16(id);
    uint32_t cursor = 4, arrayBytes = 0, arrayCapacity = 0;
    Group group;
    // Every field must lie wholly inside the record, so no read leaves the caller's memory.
    auto need = [&](uint32_t bytes) {
        // The first test keeps the unsigned subtraction from wrapping when the cursor is at or
        // past the end.
        if (cursor >= recordSize || recordSize - cursor < bytes) [[unlikely]] MsgDefError(id);
    };
    for (uint32_t field = 1; field < entry->words;) {
        const uint32_t desc = def[field];
        const uint32_t n = MsgDescN(desc), s = MsgDescS(desc);
        switch (MsgDescCode(desc)) {
        case MsgCodeTag:
        case MsgCodeFloat: need(4); wire.Put(record + cursor, 4); cursor += 4; break;
        case MsgCodeVec2: need(8); wire.Put(record + cursor, 8); cursor += 8; break;
        case MsgCodeVec3: need(12); wire.Put(record + cursor, 12); cursor += 12; break;
        case MsgCodeInt:
        // An integer fills four record bytes whatever its wire width n.
        case MsgCodeInt2: need(4); wire.PutLow(Le32(record + cursor), n); cursor += 4; break;
        case MsgCodeBlob:
        case MsgCodeBlob2: need(n); wire.Put(record + cursor, n); cursor += n; break;
        case MsgCodeCount: {
            need(4);
            const uint32_t k = Le32(record + cursor);
            ED_ASSERT_MSG(k <= n, "Message count beyond its maximum");
            wire.Put16(k);
            // s is the element size as a power of two. With n = 10, s = 2 and k = 3, the array
            // field that follows sends 12 bytes while the cursor passes the 40 reserved.
            arrayBytes = k << s;
            arrayCapacity = n << s;
            cursor += 4;
            break;
        }
        case MsgCodeArray:
        case MsgCodeArray2: need(arrayCapacity); wire.Put(record + cursor, arrayBytes); cursor += arrayCapacity; break;
        case MsgCodeWstr: {
            need(2 * n);
            const uint32_t length = TextLength(record + cursor, n);
            // A length equal to n means no terminator was found. The terminator itself is not
            // sent: three characters with n = 20 give 2 + 6 wire bytes and move the cursor by 40.
            ED_ASSERT_MSG(length < n, "Message text beyond its capacity");
            wire.Put16(length);
            wire.Put(record + cursor, 2 * length);
            cursor += 2 * n;
            break;
        }
        case MsgCodeRepeat: {
            need(4);
            const uint32_t k = Le32(record + cursor);
            ED_ASSERT_MSG(k <= n, "Message repeat count beyond its maximum");
            wire.Put8(k);
            cursor += 4;
            if (k == 0) {
                // The message ends with its count; the reserved copies are not sent.
                Finish(conn, wire);
                return;
            }
            // The group runs from the next field to the end of the definition, and its first copy
            // starts right after the count.
            group = Group{field + 1, k, k, n, cursor};
            break;
        }
        default: MsgDefError(id);
        }
        // left still includes the copy just walked, so k = 3 jumps back twice, at 3 and at 2, and
        // the walk ends with left at 1.
        if (++field == entry->words && group.left > 1) {
            --group.left;
            field = group.field;
        }
    }
    // Past every reserved copy, walked or not.
    if (group.copies) cursor = group.start + (cursor - group.start) / group.copies * group.max;
    // The adjusted cursor must match the record exactly. With the first copy at 8, two walked
    // copies of 12 bytes and a maximum of 5, the cursor goes from 32 to 8 + 24 / 2 * 5 = 68.
    if (cursor != recordSize) MsgDefError(id);
    Finish(conn, wire);
}

void MsgSendArgs(MsgConn* conn, const uintptr_t* slots, uint32_t slotCount) {
    ED_ASSERT(conn && slots && slotCount);
    if (!Ready(conn)) return;
    // On 64-bit platforms a slot is wider than the id, so a larger value is stopped before the
    // cast could cut it down to some other message's id.
    ED_ASSERT(slots[0] <= 0xFFFFFFFFu);
    const uint32_t id = static_cast<uint32_t>(slots[0]);
    const MsgOutEntry* entry = MsgChannelOutFormat(conn->channel, id);
    const uint32_t* def = entry->definition;
    WireWriter wire;
    wire.Put16(id);
    uint32_t slot = 1, arrayBytes = 0;
    Group group;
    auto take = [&](uint32_t count) {
        // slot never passes slotCount, because it advances only after this check; the subtraction
        // therefore cannot wrap.
        if (slotCount - slot < count || slot >= slotCount) [[unlikely]] MsgDefError(id);
        const uintptr_t* first = slots + slot;
        slot += count;
        return first;
    };
    auto address = [&](uint32_t bytes) {
        const auto* data = reinterpret_cast<const uint8_t*>(*take(1));
        // Null is accepted only for a field of no bytes, such as an array whose count is 0.
        ED_ASSERT_MSG(data || !bytes, "Message field without data");
        return data;
    };
    for (uint32_t field = 1; field < entry->words;) {
        const uint32_t desc = def[field];
        const uint32_t n = MsgDescN(desc), s = MsgDescS(desc);
        switch (MsgDescCode(desc)) {
        case MsgCodeTag:
        // The slot's low 32 bits go out unchanged, so a float must be passed as its bit pattern,
        // not converted to an integer.
        case MsgCodeFloat: wire.Put32(uint32_t(*take(1))); break;
        case MsgCodeVec2: {
            const uintptr_t* v = take(2);
            wire.Put32(uint32_t(v[0]));
            wire.Put32(uint32_t(v[1]));
            break;
        }
        case MsgCodeVec3: {
            const uintptr_t* v = take(3);
            for (int k = 0; k < 3; ++k) wire.Put32(uint32_t(v[k]));
            break;
        }
        case MsgCodeInt:
        case MsgCodeInt2: wire.PutLow(uint32_t(*take(1)), n); break;
        case MsgCodeBlob:
        case MsgCodeBlob2: wire.Put(address(n), n); break;
        case MsgCodeCount: {
            const uintptr_t k = *take(1);
            ED_ASSERT_MSG(k <= n, "Message count beyond its maximum");
            wire.Put16(uint32_t(k));
            // Kept for the array field, whose slot holds just an address; its length comes from
            // this count.
            arrayBytes = uint32_t(k) << s;
            break;
        }
        case MsgCodeArray:
        case MsgCodeArray2: wire.Put(address(arrayBytes), arrayBytes); break;
        case MsgCodeWstr: {
            // The length is not known yet, so asking for one byte makes null an error even for an
            // empty text.
            const uint8_t* text = address(1);
            const uint32_t length = TextLength(text, n);
            ED_ASSERT_MSG(length < n, "Message text beyond its capacity");
            wire.Put16(length);
            wire.Put(text, 2 * length);
            break;
        }
        case MsgCodeRepeat: {
            const uintptr_t k = *take(1);
            ED_ASSERT_MSG(k <= n, "Message repeat count beyond its maximum");
            wire.Put8(uint32_t(k));
            if (k == 0) {
                if (slot != slotCount) MsgDefError(id);
                Finish(conn, wire);
                return;
            }
            // Slots hold the used copies alone, so max and start play no part in this walk.
            group = Group{field + 1, uint32_t(k), uint32_t(k), n, slot};
            break;
        }
        default: MsgDefError(id);
        }
        if (++field == entry->words && group.left > 1) {
            --group.left;
            field = group.field;
        }
    }
    // Leftover slots are an error as well. An id, a repeat count of 2 and a group of one integer
    // and one vec2 need 1 + 1 + 2 * 3 = 8 slots.
    if (slot != slotCount) MsgDefError(id);
    Finish(conn, wire);
}
