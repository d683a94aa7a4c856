// Sequence merging and sound events.
#include "model/bloat/mdlmerge.h"

#include <algorithm>
#include <cstring>

#include "base/diag/log.h"
#include "model/bloat/mdlbloat_internal.h"

namespace {

using mdlbloat::Get;
using mdlbloat::Put;

constexpr uint32_t MaxSequences = 65535;
constexpr uint32_t MaxEvents = 255;  // the end index of the last sequence is a byte

// Writes one 23-byte record (1+4+4+4+1+1+4+4). The loop comes before the data here, while
// MdlSourceSequence declares them the other way round, so pass these arguments by name and not by
// field order.
void PutSequence(std::vector<uint8_t>* out, uint8_t file, uint32_t id, int32_t start, int32_t end, uint8_t first,
                 uint8_t last, int32_t loop, uint32_t data) {
    out->push_back(file);
    Put(out, id);
    Put(out, start);
    Put(out, end);
    out->push_back(first);
    out->push_back(last);
    Put(out, loop);
    Put(out, data);
}

struct SoundWork {
    uint32_t sequence;
    int32_t time;
    uint32_t name, value;
    int16_t x, y, z;
};

}  // namespace

// Collects only sequences with file index 0, because the others are not the naming file's own.
// Entry order in the list decides which file wins an id.
uint32_t MdlBloatMergeSequences(const MdlAnimTables* files, uint32_t count, std::vector<MdlMergedSequence>* out) {
    std::vector<MdlMergedSequence> all;
    for (uint32_t f = 0; f < count; ++f)
        for (const MdlSourceSequence& s : files[f].sequences)
            if (s.fileIndex == 0)
                all.push_back({f, s.id, s.start, s.end, s.loop, s.data, s.firstEvent, s.endEvent});
    std::stable_sort(all.begin(), all.end(), [](const MdlMergedSequence& a, const MdlMergedSequence& b) {
        return a.id != b.id ? a.id < b.id : a.file < b.file;
    });
    out->clear();
    // Drops an id already taken by an earlier file but keeps repeats within the winning file. If
    // file 0 has id 4 twice and file 2 has it once, both entries of file 0 stay and that of file 2
    // goes. The first entry of an id is kept, so back() has the same id whenever the file
    // comparison is reached.
    for (size_t i = 0; i < all.size(); ++i)
        if (i == 0 || all[i].id != all[i - 1].id || all[i].file == out->back().file) out->push_back(all[i]);
    // The list is in id order, so the cut removes the highest ids.
    if (out->size() > MaxSequences) {
        LogPrintfA(2, "skeleton exceeds maximum sequences after combination");
        out->resize(MaxSequences);
    }
    return uint32_t(out->size());
}

bool MdlBuildSequenceTables(const MdlAnimTables* files, uint32_t count, std::vector<uint8_t>* sequences,
                            uint32_t* sequenceCount, std::vector<uint32_t>* eventTimes,
                            std::vector<uint8_t>* eventCodes, std::vector<uint32_t>* sequenceIds) {
    sequences->clear(), eventTimes->clear(), eventCodes->clear(), sequenceIds->clear();
    // files[0] is read even for a count of 0, so the list must hold the model's entry.
    if (count <= 1) {
        const MdlAnimTables& model = files[0];
        *eventTimes = model.eventTimes;
        *eventCodes = model.eventCodes;
        for (const MdlSourceSequence& s : model.sequences) {
            PutSequence(sequences, 0, s.id, s.start, s.end, s.firstEvent, s.endEvent, s.loop, s.data);
            sequenceIds->push_back(s.id);
        }
        *sequenceCount = uint32_t(model.sequences.size());
        return true;
    }
    std::vector<MdlMergedSequence> merged;
    MdlBloatMergeSequences(files, count, &merged);
    for (const MdlMergedSequence& m : merged) {
        const MdlAnimTables& file = files[m.file];
        const uint32_t first = eventTimes->size() > MaxEvents ? MaxEvents + 1 : uint32_t(eventTimes->size());
        // Event ranges outside the file's own table are taken as empty.
        const uint32_t from = std::min<uint32_t>(m.firstEvent, uint32_t(file.eventTimes.size()));
        // Keeps the range ordered and inside the table. With 10 events, 8..12 becomes 8..10,
        // 12..14 becomes 10..10 and 5..3 becomes 5..5.
        const uint32_t to = std::max(from, std::min<uint32_t>(m.endEvent, uint32_t(file.eventTimes.size())));
        // With 250 events gathered, 5 more still fit (end index 255) and 6 fail. On failure the
        // output vectors stay partly filled and the sequence count is not written.
        if (first + (to - from) > MaxEvents) {
            LogPrintfA(2, "MdlBloat: merged sequence events exceed %u", MaxEvents);
            return false;
        }
        eventTimes->insert(eventTimes->end(), file.eventTimes.begin() + from, file.eventTimes.begin() + to);
        // Codes are cut with bounds taken from the times, so both arrays of a file must have the
        // same length.
        eventCodes->insert(eventCodes->end(), file.eventCodes.begin() + from, file.eventCodes.begin() + to);
        // The record carries the file's own index, not its position in the list, and its event
        // range is rebased to the gathered arrays.
        PutSequence(sequences, uint8_t(file.fileIndex), m.id, m.start, m.end, uint8_t(first),
                    uint8_t(first + (to - from)), m.loop, m.data);
        sequenceIds->push_back(m.id);
    }
    *sequenceCount = uint32_t(merged.size());
    return true;
}

bool MdlBloatSoundEvents(const char16_t* displayName, const uint8_t** cursor, const uint8_t* end,
                         const std::vector<uint32_t>& sequenceIds, std::vector<uint8_t>* out, uint32_t* entryCount,
                         uint32_t* keyedCount) {
    const uint8_t* p = *cursor;
    if (end - p < 8) return false;
    // The low 16 bits count the records; bit 16 selects the 21-byte form, whose instance number
    // takes two bytes instead of one.
    const uint32_t word = Get<uint32_t>(p), keyed = Get<uint32_t>(p + 4);
    p += 8;
    const uint32_t records = word & 0xFFFF;
    const uint32_t recordSize = (word & 0x10000) ? 21 : 20;
    // Computed in 64 bits, since 12 times a large keyed count would wrap in 32 and let a short
    // block pass.
    if (uint64_t(end - p) < uint64_t(records) * recordSize + 12 * uint64_t(keyed)) return false;
    std::vector<SoundWork> work;
    // The step in the loop header also runs after a continue, so p ends behind the last record
    // even when some are skipped.
    for (uint32_t r = 0; r < records; ++r, p += recordSize) {
        const uint32_t sequence = Get<uint32_t>(p + 4);
        const uint32_t instance = recordSize == 21 ? Get<uint16_t>(p + 8) : p[8];
        const uint8_t* rest = p + recordSize - 11;  // name byte, value, x, y, z
        // The binary search needs ascending ids, where repeats of an id lie side by side and the
        // instance counts among them. For ids 4, 4, 7, sequence 4 instance 1 gives index 1;
        // instance 2 lands on 7 and is logged and dropped.
        const size_t at = std::lower_bound(sequenceIds.begin(), sequenceIds.end(), sequence) - sequenceIds.begin();
        const size_t index = at + instance;
        SoundWork entry{0, Get<int32_t>(p), rest[0], Get<uint32_t>(rest + 1), Get<int16_t>(rest + 5),
                        Get<int16_t>(rest + 7), Get<int16_t>(rest + 9)};
        if (index < sequenceIds.size() && sequenceIds[index] == sequence) {
            entry.sequence = uint32_t(index);
        } else if (sequence == MdlSoundOfModel) {
            // 0x10000 lies above every 16-bit index, so the model's own sounds sort behind those
            // of such sequences.
            entry.sequence = 0x10000, entry.time = 0;
        } else {
            LogPrintfA(2, "Model (%S): Sound effect missing sequence %u:%u", displayName, sequence, instance);
            continue;
        }
        work.push_back(entry);
    }
    std::sort(work.begin(), work.end(), [](const SoundWork& a, const SoundWork& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.time < b.time;
    });
    // All sequence indices go out first, then the 18-byte remainders in the same order; entry i of
    // one array belongs to entry i of the other.
    for (const SoundWork& w : work) Put(out, w.sequence);
    for (const SoundWork& w : work) {
        Put(out, w.time);
        Put(out, w.name);
        Put(out, w.value);
        Put(out, w.x);
        Put(out, w.y);
        Put(out, w.z);
    }
    // Keyed entries are copied unchanged. The caller's cursor moves only here, so a block that
    // does not fit leaves it where it was.
    out->insert(out->end(), p, p + 12 * size_t(keyed));
    *entryCount = uint32_t(work.size());
    *keyedCount = keyed;
    *cursor = p + 12 * size_t(keyed);
    return true;
}
