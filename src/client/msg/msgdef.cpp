/*
 * Checks a message definition and bounds its record in one pass over the descriptors. Each field
 * adds its largest record size, and the first broken rule ends the process with the message id.
 */
#include "client/msg/msgdef.h"

#include <cstdio>

#include "base/core/edassert.h"

void MsgDefError(uint32_t id) {
    // EdAssert keeps the text only for the report it writes before ending the process.
    static thread_local char text[32];
    // The largest id gives 21 characters, so the text fits the buffer.
    std::snprintf(text, sizeof text, "MsgDefErr: %u", id);
    EdAssert(text, ED_FILE, __LINE__);
}

uint32_t MsgDescSize(const uint32_t* definition, uint32_t words, uint32_t limit) {
    ED_ASSERT(definition && words);
    const uint32_t id = definition[0];
    auto check = [id](bool ok) {
        if (!ok) [[unlikely]] MsgDefError(id);
    };
    // Wide enough that no definition can wrap the sum.
    uint64_t size = 4;
    uint64_t groupStart = 0;
    // 0 until a repeat field is met. A second repeat is refused, so groups can't nest.
    uint32_t groupCopies = 0;
    uint32_t groupFields = 0;
    uint64_t countCapacity = 0;
    bool afterCount = false;
    for (uint32_t k = 1; k < words; ++k) {
        const uint32_t desc = definition[k];
        const uint32_t code = MsgDescCode(desc), s = MsgDescS(desc), n = MsgDescN(desc);
        check(code <= MsgCodeRepeat);
        const bool isArray = code == MsgCodeArray || code == MsgCodeArray2;
        // Works both ways: an array needs a count directly before it, and a count must be followed
        // by its array.
        check(afterCount == isArray);
        afterCount = false;
        if (groupCopies) ++groupFields;
        switch (code) {
        case MsgCodeTag:
        case MsgCodeFloat: size += 4; break;
        case MsgCodeVec2: size += 8; break;
        case MsgCodeVec3: size += 12; break;
        case MsgCodeInt:
        case MsgCodeInt2:
            check(n >= 1 && n <= limit && n <= 4);
            // Integers of every width take a whole word in the record.
            size += 4;
            break;
        case MsgCodeBlob:
        case MsgCodeBlob2:
            check(n >= 1 && n <= limit);
            size += n;
            break;
        case MsgCodeCount: {
            // Capacity in bytes: 16 elements with S = 2 give 16 << 2 = 64. The array field after
            // it adds this amount.
            countCapacity = uint64_t{n} << s;
            check(countCapacity >= 1 && countCapacity <= limit);
            afterCount = true;
            size += 4;
            break;
        }
        case MsgCodeArray:
        case MsgCodeArray2: size += countCapacity; break;
        case MsgCodeWstr:
            check(n >= 1 && n <= limit / 2 && n % 2 == 0 && s == 1);
            size += 2 * uint64_t{n};
            break;
        case MsgCodeRepeat:
            check(groupCopies == 0 && n >= 1 && n <= MsgMaxRepeat);
            size += 4;
            groupStart = size;
            groupCopies = n;
            break;
        }
    }
    // Catches a count that is the last field, which the loop can't see.
    check(!afterCount);
    if (groupCopies) {
        // A repeat with no fields after it is refused.
        check(groupFields > 0);
        size += groupCopies * (size - groupStart);
    }
    // Saturates instead of truncating: a sum of 2^32 + 4 would otherwise come back as 4 and pass
    // the caller's check against MsgMaxRecord.
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}
