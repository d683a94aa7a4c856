// Playback: the file source, feeding recorded events to a context, replaying one
// recorded run per context run, and checkpoints.
#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "platform/event/evt_internal.h"
#include "platform/event/evtfile.h"

namespace {

// Two 32-bit words, the magic and the build id, stand before the first record.
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kRefusalChars = 256;

// A recording never holds more than the recorder's limit, so a longer file is not one.
constexpr uint32_t kFileLimit = kHeaderSize + EvtRecordLimit;

// The arguments are passed in the fixed order name, found, build id, so a format may use fewer of
// them but cannot reorder them.
void Refuse(const char16_t* format, const char16_t* name, uint32_t found = 0) {
    char16_t text[kRefusalChars];
    StrPrintf(text, kRefusalChars, format, name, found, EvtBuildId);
    LogWrite(2, text);
}

// Attach loads and checks the whole file, then ReadMore hands its records to the context in a
// single offer. Attach must succeed before ReadMore is called.
class PlaybackFile final : public EvtPlaybackSource {
public:
    // Only keeps a copy of the name; the file is opened in Attach.
    explicit PlaybackFile(const char16_t* name) { StrCopy(name_, name, EvtPathChars); }

    bool Attach(EvtContext* context) override {
        ED_ASSERT_MSG(!context_ && !loaded_, "Playback file attached twice");
        const EvtFileResult result = EvtFileLoad(name_, kFileLimit, &data_);
        if (result == EvtFileCannotOpen) {
            Refuse(u"Failed to open playback file '%s'", name_);
            return false;
        }
        uint32_t header[2] = {0, 0};
        // The order of the tests matters: the header is copied inside the condition, after the
        // size check, so a file shorter than 8 bytes is never read past its end.
        if (result == EvtFileTooLarge || data_.Count() < kHeaderSize ||
            (MemCopy(header, data_.Data(), kHeaderSize), header[0] != EvtRecordMagic)) {
            Refuse(u"Invalid playback file '%s'", name_);
            return false;
        }
        // The build must match exactly, even when the magic is right.
        if (header[1] != EvtBuildId) {
            Refuse(u"Incorrect build id for playback file '%s': found %u, expected %u", name_, header[1]);
            return false;
        }
        context_ = context;
        loaded_ = true;
        read_ = kHeaderSize;
        return true;
    }

    // The requested amount is ignored. From a file of 108 bytes, 100 are offered; if 90 are taken
    // the result is 1, and the next call returns 0. A file with only a header gives 0 at once.
    uint32_t ReadMore(uint32_t) override {
        ED_ASSERT_MSG(context_ && loaded_, "Playback file not attached");
        // The whole file is offered at once: what it does not take now is a cut or
        // invalid tail that no later offer could complete.
        if (offered_) return 0;
        offered_ = true;
        uint32_t count = data_.Count() - read_;
        if (count == 0) return 0;
        // count goes in as the bytes offered and comes back as the bytes taken.
        EvtFeedPlayback(context_, data_.Data() + read_, &count);
        ED_ASSERT(count <= data_.Count() - read_);
        read_ += count;
        return count != 0;
    }

private:
    EvtContext* context_ = nullptr;
    TArray<uint8_t> data_;
    uint32_t read_ = 0;
    bool loaded_ = false;
    bool offered_ = false;
    char16_t name_[EvtPathChars] = {};
};

// Copies the word because payloads in a recording follow heads of 1 or 3 bytes and need not be
// aligned.
uint32_t ReadWord(const uint8_t* at) {
    uint32_t word;
    MemCopy(&word, at, 4);
    return word;
}

// The heads of variable records must agree with the record's size.
bool HeadValid(uint32_t type, const uint8_t* payload, uint32_t size) {
    // Must come first, as it keeps the reads at offsets 12 and 8 inside the payload.
    if (size < EvtPayloadHeadSize(type)) return false;
    if (type == EvtTypeStart) return ReadWord(payload + 12) == size - sizeof(EvtStartHead);
    if (type == EvtTypePost) return ReadWord(payload + 8) == size - sizeof(EvtPostHead);
    return true;
}

// The caller holds the context's lock. A bit beyond the stored words counts as not reached.
bool BitSetLocked(EvtContext* context, uint32_t bit) {
    const uint32_t word = bit / 32;
    return word < context->checkpointBits.Count() && (context->checkpointBits[word] >> (bit % 32)) & 1;
}

}  // namespace

EvtPlaybackSource* EvtPlaybackFileNew(const char16_t* name) { return new PlaybackFile(name); }

uint32_t EvtCreatePlaybackContext(EvtHandlerProc start, const char16_t* playbackFile) {
    ED_ASSERT_MSG(ExeGetThreadProps() == nullptr, "Thread already has a property set");
    ED_ASSERT_MSG(start && playbackFile, "Playback needs a start procedure and a file");
    const EvtCreateRecord record = {0, start, 0, nullptr, EvtPlaybackFileNew(playbackFile), nullptr};
    EvtContext* context =
        EvtContextNew(EvtFlagInteractive | EvtFlagPlayback | EvtFlagEndWhenExhausted, record);
    if (context->sourceRefused) {
        // The refusal is logged; ending the only context ends the program cleanly.
        EvtContextDestroy(context);
        return 0;
    }
    return EvtContextQueueOrDestroy(context) ? 1 : 0;
}

// Takes whole records only and sets count to the bytes they used, so a caller can offer an
// incomplete tail again with more data behind it. An invalid record also stops the loop at its
// first byte. The result is 0 only when the playback queue refuses a record because it is closed.
uint32_t EvtFeedPlayback(EvtContext* context, const void* data, uint32_t* count) {
    ED_ASSERT(context && data && count);
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t end = *count;
    uint32_t pos = 0;
    bool refused = false;
    while (pos < end) {
        // One byte holds the type in its low 7 bits and the live mark on top: 0x85 is type 5,
        // live.
        const uint32_t type = bytes[pos] & 0x7F;
        const bool live = bytes[pos] & 0x80;
        if (type >= EvtTypeCount) {
            LogPrintfA(2, "Event log file invalid");
            break;
        }
        const uint32_t fixed = EvtFixedPayloadSize(type);
        uint32_t head = 1;
        uint32_t size = fixed;
        if (fixed == EvtSizeVariable) {
            if (end - pos < 3) break;
            // Low byte first: 0x34 0x12 means 4660 bytes.
            size = bytes[pos + 1] | (bytes[pos + 2] << 8);
            head = 3;
        }
        // The subtraction cannot wrap, since at least head bytes are known to remain here.
        if (end - pos - head < size) break;  // incomplete
        const uint8_t* payload = bytes + pos + head;
        if (fixed == EvtSizeVariable && !HeadValid(type, payload, size)) {
            LogPrintfA(2, "Event log file invalid");
            break;
        }
        // Append keeps the recorded live mark, where Push would use the queue's own. A refused
        // record is not counted in pos.
        if (!context->playback.Append(type, size, payload, live)) {
            refused = true;
            break;
        }
        pos += head + size;
    }
    *count = pos;
    if (refused) return 0;
    EvtWake(context);
    return 1;
}

// Dispatches records up to the end of one recorded run, or until a checkpoint that has not been
// reached. What the reader has not consumed returns to the queue when it goes out of scope and
// opens the next replay.
void EvtReplay(EvtContext* context) {
    EvtQueueReader reader(&context->playback);
    EvtRecordView record;
    while (reader.Next(&record)) {
        switch (record.type) {
            // These are not dispatched from a recording. A shut-down record has still closed the
            // playback queue when it was appended.
            case EvtTypeShutdown:
            case EvtTypeContextInit:
            case EvtTypePlaybackRun:
                break;
            case EvtTypeAfterRun:
                // Input and posts that arrived meanwhile belong to this recorded run.
                EvtDrainQueue(context, &context->posted, false);
                // A handler may have set the flag during the drain. The record is then handed back
                // undispatched.
                if (context->flags & EvtFlagEnding) {
                    reader.PutBack();
                    return;
                }
                EvtDispatch(context, record.type, record.size, record.payload, true, record.live);
                return;  // one recorded run per context run
            case EvtTypeCheckpoint: {
                const uint32_t bit = ReadWord(static_cast<const uint8_t*>(record.payload));
                bool reached;
                {
                    // Testing the bit and naming the awaited one under a single lock leaves no gap
                    // for a signal: either the bit is seen here, or EvtSignalCheckpoint finds it
                    // awaited and wakes the context.
                    std::lock_guard lock(context->lock);
                    reached = BitSetLocked(context, bit);
                    context->awaitedBit = reached ? 0 : bit;
                }
                if (!reached) {
                    // The checkpoint stays first in the queue, so the next run tests it again
                    // before going on.
                    reader.PutBack();
                    return;
                }
                // Runs outside the lock, because a handler may signal a checkpoint and that takes
                // the same lock.
                EvtDispatch(context, record.type, record.size, record.payload, true, record.live);
                break;
            }
            default:
                EvtDispatch(context, record.type, record.size, record.payload, true, record.live);
                break;
        }
    }
}

// Outside a replay the checkpoint becomes an ordinary posted event. In a replay only the bit is
// set, since the recorded event is the one dispatched.
void EvtSignalCheckpoint(EvtContext* context, uint32_t bit) {
    ED_ASSERT_MSG(context, "Checkpoint for no context");
    if (!context->replays) {
        context->posted.Push(EvtTypeCheckpoint, sizeof bit, &bit);
        return;
    }
    bool awaited;
    {
        std::lock_guard lock(context->lock);
        // Bit 40 needs two words and sets bit 8 of the second.
        const uint32_t words = bit / 32 + 1;
        if (context->checkpointBits.Count() < words) context->checkpointBits.SetCount(words, true);
        context->checkpointBits[bit / 32] |= 1u << (bit % 32);
        awaited = context->awaitedBit == bit;
    }
    if (awaited) EvtWake(context);
}
