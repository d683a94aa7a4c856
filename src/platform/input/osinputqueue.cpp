// The window-message queue: one growing byte array of fixed-size records, a read
// position, a close mark, and two end marks that let unread records live through
// exactly one compaction.
#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "platform/input/imeinput.h"
#include "platform/input/osinput_internal.h"
#include "platform/input/oswindow.h"

namespace {

constexpr uint32_t kGrowStep = 4096;

struct OsMsgQueue {
    TArray<uint8_t> bytes{kGrowStep};
    uint32_t recordSize = 0;  // 0 until the first write
    uint32_t read = 0;
    int32_t closeMark = -1;
    uint32_t endMarks[2] = {};
    uint32_t selector = 0;

    ~OsMsgQueue() { FreeBlocks(0, bytes.Count()); }

    void CheckSize(uint32_t size) {
        ED_ASSERT_MSG(size != 0, "Input record of size 0");
        ED_ASSERT_MSG(recordSize == 0 || recordSize == size, "Input record size differs");
    }
    // Records that leave the queue unread take their blocks with them.
    void FreeBlocks(uint32_t from, uint32_t to) {
        if (recordSize == 0) return;
        for (uint32_t at = from; at + recordSize <= to; at += recordSize) {
            OsWinMsg record;
            MemCopy(&record, bytes.Data() + at, sizeof record);
            MemFree(record.data);
        }
    }
    void Empty() {
        bytes.Truncate(0);
        read = 0;
        endMarks[0] = endMarks[1] = 0;
        closeMark = -1;
    }
};

OsMsgQueue& Queue() {
    static OsMsgQueue queue;
    return queue;
}

uint32_t DownBy(uint32_t value, uint32_t cut) { return value > cut ? value - cut : 0; }

}  // namespace

void OsMsgQueueWrite(const OsWinMsg& record, bool closeMark) {
    OsMsgQueue& q = Queue();
    q.CheckSize(sizeof record);
    q.recordSize = sizeof record;
    const uint32_t offset = q.bytes.Count();
    ED_ASSERT_MSG(offset < 0x7FFFFFFF - sizeof record, "Input queue too large");
    MemCopy(q.bytes.AddSpace(sizeof record), &record, sizeof record);
    if (closeMark) q.closeMark = static_cast<int32_t>(offset);
}

bool OsMsgQueueRead(OsWinMsg* out) {
    OsMsgQueue& q = Queue();
    if (q.bytes.Count() - q.read < sizeof *out) return false;
    q.CheckSize(sizeof *out);
    MemCopy(out, q.bytes.Data() + q.read, sizeof *out);
    q.read += sizeof *out;
    if (q.read == q.bytes.Count()) q.Empty();
    return true;
}

bool OsMsgQueueCompact() {
    OsMsgQueue& q = Queue();
    // The side selected last time holds the end of the data at the previous
    // compaction: everything written before it has had one whole frame to be read.
    const uint32_t previous = q.selector;
    q.selector ^= 1;
    uint32_t cut = q.endMarks[previous];
    if (q.read > cut) cut = q.read;
    q.endMarks[q.selector] = q.bytes.Count();
    if (cut == 0) return false;

    q.FreeBlocks(q.read, cut);
    const uint32_t rest = q.bytes.Count() - cut;
    if (rest) q.bytes.MoveElements(0, cut, rest);
    q.bytes.Truncate(rest);

    bool closed = false;
    if (q.closeMark >= 0) {
        // A mark at the cut is the first surviving record, not one cut away.
        if (static_cast<uint32_t>(q.closeMark) < cut) {
            q.closeMark = -1;
            closed = true;
        } else {
            q.closeMark -= static_cast<int32_t>(cut);
        }
    }
    q.read = DownBy(q.read, cut);
    q.endMarks[0] = DownBy(q.endMarks[0], cut);
    q.endMarks[1] = DownBy(q.endMarks[1], cut);
    return closed;
}

uint32_t OsInputPostMessage(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    OsWinMsg record = {window, message, wparam, lparam, nullptr};
    const uint32_t result = ImePreprocess(&record);
    OsMsgQueueWrite(record, message == OsMsgClose);
    return result;
}

uint32_t OsInputPostRecord(const OsWinMsg& record) {
    OsMsgQueueWrite(record, false);
    return 1;
}

void OsInputEndFrame(OsWindow window) {
    if (OsMsgQueueCompact()) OsInputWindowOps().destroyWindow(window);
}

uint32_t OsInputGetNext(OsInputRecord* out) {
    OsWinMsg message;
    while (OsMsgQueueRead(&message)) {
        const bool produced = OsInputTranslate(message, out) != 0;
        // The message's block goes with it unless the input record took it over.
        if (message.data && !(produced && OsInputKindHasData(out->kind) && out->data == message.data))
            MemFree(message.data);
        if (produced) return 1;
    }
    return 0;
}

OsMsgQueueView OsMsgQueueViewForTest() {
    const OsMsgQueue& q = Queue();
    return {q.bytes.Count(), q.read, q.closeMark, {q.endMarks[0], q.endMarks[1]}};
}

void OsInputResetForTest() {
    OsMsgQueue& q = Queue();
    q.FreeBlocks(q.read, q.bytes.Count());
    q.Empty();
    q.selector = 0;
    OsInputResetMouseState();
}
