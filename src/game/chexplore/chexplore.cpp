/*
 * Holds the explored-area set and the five map sets, and changes them from the messages
 * ChCliExploreApply reads. A transfer starts with 139, which records the announced size and makes
 * a byte buffer; 138 fills that buffer piece by piece, and the piece that completes it makes
 * Decode rebuild the cells and FreeTransfer drop the buffer. Until then the previous cells and
 * size stay readable, because the new size waits in announced. Message 140 marks cells straight in
 * the decoded set, while 149, 150 and 154 touch only the map sets. The getters at the end run the
 * same queries on the current context's state.
 */
#include "game/chexplore/chexplore.h"

#include <iterator>

#include "game/chmsg/chtopic.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/notify/uinotify.h"

namespace {

// The transfer is coded in bands of this many rows, each with its own length. Decode counts whole
// bands only, so rows left over when the height is not a multiple of 16 get no data.
constexpr uint32_t kBandRows = 16;

// A number past the end of the set reads as 0, so ClearBit may drop zero words without changing
// any answer.
bool Bit(const TArray<uint32_t>& set, uint32_t n) { return n / 32 < set.Count() && (set[n / 32] >> (n % 32)) & 1; }

// Clears the bit; a last word left 0 drops every trailing zero word.
void ClearBit(TArray<uint32_t>& set, uint32_t n) {
    // A bit past the end already reads as 0, so nothing needs to change.
    if (n / 32 >= set.Count()) return;
    set[n / 32] &= ~(1u << (n % 32));
    // Words {1, 0, 4} with bit 66 cleared (word 2, bit 2) become {1, 0, 0} and are cut to {1}.
    uint32_t count = set.Count();
    while (count && set[count - 1] == 0) --count;
    set.Truncate(count);
}

// Leaves announced, cells and size alone: ending or refusing a transfer does not disturb the set
// already decoded.
void FreeTransfer(ChCliExploreState& s) {
    s.transfer.SetCapacity(0, 0);
    s.transferSize = s.writePos = 0;
    s.transferOpen = false;
}

// Writes one band's runs into words [first, first + count) of the set.
class BandWriter {
public:
    BandWriter(uint32_t* words, uint32_t count) : words_(words), left_(count) {}
    // Appends a run to the word being built, lowest bit first, and stores each word as it fills.
    // Five clear bits and then four set ones give 0x1E0. Once left_ reaches 0 the rest of a run is
    // ignored, so data that is too long cannot spill into the next band.
    void Run(uint64_t bits, bool set) {
        while (bits && left_) {
            const uint32_t take = uint32_t(std::min<uint64_t>(bits, 32 - filled_));
            // A full word takes ~0u because shifting a 32-bit value by 32 is undefined. Take is 32
            // only when filled_ is 0, so the mask never loses bits here.
            if (set) acc_ |= (take == 32 ? ~0u : ((1u << take) - 1)) << filled_;
            filled_ += take;
            bits -= take;
            if (filled_ == 32) Store();
        }
    }
    // The band's bits stop short of its end: what was decoded still counts.
    void Finish() {
        if (filled_ && left_) Store();
    }

private:
    void Store() {
        *words_++ = acc_;
        --left_;
        acc_ = 0;
        filled_ = 0;
    }
    uint32_t* words_;
    uint32_t left_;
    uint32_t acc_ = 0;
    uint32_t filled_ = 0;
};

// Each band is a two-byte length, low byte first, followed by run bytes. Runs alternate between
// clear and set, starting with clear.
void Decode(ChCliExploreState& s) {
    const uint32_t width = s.announced.width, height = s.announced.height;
    const uint32_t words = uint32_t(uint64_t{width} * height / 32);  // checked when announced
    // Size and cells change together here, since the cell queries use the size to index the words.
    s.size = s.announced;
    s.cells.Truncate(0);
    s.cells.SetCount(words, true);
    const uint8_t* data = s.transfer.Data();
    const uint32_t size = s.transferSize;
    // Too short for even one band length, as with an announced size of 0: the set has its full
    // word count but no runs are applied.
    if (size < 2) return;
    const uint32_t bandWords = width / 2;  // 16 rows of width bits
    uint32_t position = 0;
    for (uint32_t band = 0; band < height / kBandRows && position + 2 <= size; ++band) {
        const uint32_t length = data[position] | uint32_t{data[position + 1]} << 8;
        // A band whose length reaches past the transfer is cut to the bytes that are there.
        const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t{position} + 2 + length, size));
        BandWriter out(s.cells.Data() + size_t{band} * bandWords, bandWords);
        bool first = true, set = false;
        for (uint32_t p = position + 2; p < end;) {
            uint64_t run = 0;
            uint8_t byte;
            // A byte of 255 means the run goes on in the next byte: 255, 3 adds up to 258. A band
            // ending on 255 keeps the sum so far.
            do {
                byte = data[p++];
                run += byte;
            } while (byte == 255 && p < end);
            // Only the first run may be empty, for a band that starts with set cells; later runs
            // are stored less one. Bytes 5, 3 give 5 clear cells and then 4 set ones.
            out.Run(first ? run : run + 1, set);
            first = false;
            set = !set;
        }
        out.Finish();
        // The next band starts where the length says, however many cells this one's runs covered,
        // so a short or long band does not shift those after it.
        position = end;
    }
}

}  // namespace

bool ChCliOnExploredStart(ChCliExploreState& s, uint32_t width, uint32_t height, uint32_t size) {
    // Multiplied in 64 bits so that a large width and height cannot wrap round and pass the limit.
    const uint64_t cells = uint64_t{width} * height;
    const char* refused = width % 32                        ? "width not a multiple of 32"
                          : cells > ChCliExploredCellsMax   ? "set too large"
                          : size > ChCliExploredTransferMax ? "transfer too large"
                                                            : nullptr;
    if (refused) {
        LogPrintfA(2, "ChCliOnExploredStart (width %u, height %u, size %u): %s, dropped", width, height, size, refused);
        // A refused start also ends the transfer under way, so data that follows is dropped
        // instead of being added to the older buffer.
        FreeTransfer(s);
        return false;
    }
    s.announced = {width, height};
    s.transfer.Truncate(0);
    s.transfer.SetCount(size, true);
    s.transferSize = size;
    s.writePos = 0;
    s.transferOpen = true;
    // No data message can complete an empty transfer, since ChCliOnExploredData refuses one with
    // nothing left to write; it is decoded at once.
    if (size == 0) {
        Decode(s);
        FreeTransfer(s);
    }
    return true;
}

bool ChCliOnExploredData(ChCliExploreState& s, ChWords words) {
    if (!s.transferOpen || s.writePos >= s.transferSize) {
        LogPrintfA(2, "ChCliOnExploredData (%u words): write position %u past the transfer of %u bytes, dropped",
                   words.count, s.writePos, s.transferSize);
        return false;
    }
    // Data comes in whole words but the size is in bytes, so the last piece may carry padding.
    // With 10 bytes left, 3 words bring 12 and only 10 are copied.
    const uint32_t n = std::min(4 * words.count, s.transferSize - s.writePos);
    MemCopy(s.transfer.Data() + s.writePos, words.data, n);
    s.writePos += n;
    if (s.writePos == s.transferSize) {
        Decode(s);
        FreeTransfer(s);
    }
    return true;
}

// Marks the cell and its neighbours, up to three by three, clipped at the edges. In a set 64 wide,
// cell (0, 0) marks bits 0, 1, 64 and 65. Before any set is decoded nothing is marked, but the
// notice is still posted.
bool ChCliOnExploredCell(ChCliExploreState& s, uint32_t x, uint32_t y) {
    const uint32_t width = s.size.width, height = s.size.height;
    if (s.cells.Count()) {
        const uint32_t x0 = x ? x - 1 : 0;
        // The end is exclusive; 64 bits keep x + 2 from wrapping for a huge x.
        const uint64_t right = std::min<uint64_t>(uint64_t{x} + 2, width);
        // At the top or bottom edge a row appears twice, which does no harm because the bits are
        // only ORed in.
        const uint32_t rows[3] = {y ? y - 1 : 0, y, uint32_t(std::min<uint64_t>(uint64_t{y} + 1, height - 1))};
        if (right <= x0 || y >= height) {
            LogPrintfA(2, "ChCliOnExploredCell (%u, %u): cell outside the explored set of %u x %u, dropped", x, y,
                       width, height);
            return false;
        }
        for (uint32_t row : rows)
            for (uint64_t k = uint64_t{row} * width + x0; k < uint64_t{row} * width + right; ++k)
                s.cells[uint32_t(k / 32)] |= 1u << (k % 32);
    }
    ChPost(UiNotifyExploredCells, nullptr);
    return true;
}

bool ChCliOnMapCompletion(ChCliExploreState& s, const ChWords (&sets)[ChCliMapSetCount]) {
    for (uint32_t k = 0; k < ChCliMapSetCount; ++k) ChWordsAssign(s.maps[k], sets[k]);
    ChPost(UiNotifyMapCompletion, nullptr);
    return true;
}

void ChCliOnMapCompletionBit(ChCliExploreState& s, uint32_t map, uint32_t flags) {
    // Only the low 16 bits name the map, which keeps the word index at 2047 or below.
    map &= 0xFFFF;
    // Bit 2 picks the pair, sets 3 and 4 or sets 1 and 2; bits 0 and 1 are the new values of its
    // first and second set. Flags 5 set the map in set 3 and clear it in set 4, so
    // ChCliGetMapCompletion2 then returns 2.
    TArray<uint32_t>* pair = flags & 0x4 ? &s.maps[2] : &s.maps[0];
    for (uint32_t k = 0; k < 2; ++k) {
        if (flags & (1u << k))
            ChBitSet(pair[k], map);
        else
            ClearBit(pair[k], map);
    }
    ChPost(UiNotifyMapCompletion, nullptr);
}

void ChCliOnMapBit5(ChCliExploreState& s, uint32_t map, uint32_t value) {
    map &= 0xFFFF;
    // The bit is set whatever the value is; the value's low byte goes only into the notice.
    ChBitSet(s.maps[4], map);
    const uint32_t payload[2] = {map, value & 0xFF};
    ChPost(UiNotifyMapBit5, payload);
}

void ChCliExploreApply(ChCliExploreState& s, const void* record) {
    ChRecord r(record);
    switch (r.Id()) {
    case 138: {
        const ChWords words = r.Words(64);
        if (r.Ok()) ChCliOnExploredData(s, words);
        break;
    }
    case 139: {
        // Fields are read in message order. The earlier ones go into locals because the order in
        // which call arguments are evaluated is not fixed.
        const uint32_t width = r.U32(), height = r.U32();
        ChCliOnExploredStart(s, width, height, r.U32());
        break;
    }
    case 140: {
        const uint32_t x = r.U32();
        ChCliOnExploredCell(s, x, r.U32());
        break;
    }
    case 149: {
        ChWords sets[ChCliMapSetCount];
        for (ChWords& set : sets) set = r.Words(32);
        if (r.Ok()) ChCliOnMapCompletion(s, sets);
        break;
    }
    case 150: {
        const uint32_t map = r.U32();
        ChCliOnMapCompletionBit(s, map, r.U32());
        break;
    }
    case 154: {
        const uint32_t map = r.U32();
        ChCliOnMapBit5(s, map, r.U32());
        break;
    }
    default:
        LogPrintfA(2, "ChCliExploreApply: message %u is not an explored-area message, dropped", r.Id());
        return;
    }
    if (!r.Ok()) LogPrintfA(2, "ChCliExploreApply: message %u breaks its definition, dropped", r.Id());
}

const TArray<uint32_t>* ChCliGetExploredCells(const ChCliExploreState& s) { return &s.cells; }
const ChCliExploredSize* ChCliGetExploredSize(const ChCliExploreState& s) { return &s.size; }

bool ChCliIsCellExplored(const ChCliExploreState& s, uint32_t x, uint32_t y) {
    // Also covers the time before the first transfer, when the size is 0 x 0 and cells has no
    // words.
    if (x >= s.size.width || y >= s.size.height) return false;
    // In a set 64 wide, cell (3, 2) is bit 131, which is word 4, bit 3.
    const uint64_t k = uint64_t{y} * s.size.width + x;
    return (s.cells[uint32_t(k / 32)] >> (k % 32)) & 1;
}

uint32_t ChCliGetMapCompletion(const ChCliExploreState& s, uint32_t map) {
    return 2 * Bit(s.maps[0], map) + Bit(s.maps[1], map);
}

uint32_t ChCliGetMapCompletion2(const ChCliExploreState& s, uint32_t map) {
    return 2 * Bit(s.maps[2], map) + Bit(s.maps[3], map);
}

const TArray<uint32_t>* ChCliGetMapSet(const ChCliExploreState& s, uint32_t number) {
    ED_ASSERT(number >= 1 && number <= ChCliMapSetCount);
    return &s.maps[number - 1];
}

void ChCliExploreReset(ChCliExploreState& s) {
    FreeTransfer(s);
    s.announced = {0, 0};
    s.cells.SetCapacity(0, 0);
    // Must be zeroed along with the cells, or ChCliIsCellExplored would index words that are gone.
    s.size = {0, 0};
    for (TArray<uint32_t>& set : s.maps) set.SetCapacity(0, 0);
}

void ChCliExploreInstall() {
    // Must list the same ids as the cases of ChCliExploreApply; an id routed here without a case
    // is only logged.
    static constexpr uint32_t kIds[] = {138, 139, 140, 149, 150, 154};
    ChCliTopicInstall<ChCliExploreState, ChCliTopicExplored, &ChCliExploreApply, &ChCliExploreReset>(
        kIds, uint32_t(std::size(kIds)));
}

ChCliExploreState& ChCliExploreTopic() { return ChCliTopicOf<ChCliExploreState, ChCliTopicExplored>(); }

const TArray<uint32_t>* ChCliGetExploredCells() { return ChCliGetExploredCells(ChCliExploreTopic()); }
const ChCliExploredSize* ChCliGetExploredSize() { return ChCliGetExploredSize(ChCliExploreTopic()); }
uint32_t ChCliGetMapCompletion(uint32_t map) { return ChCliGetMapCompletion(ChCliExploreTopic(), map); }
uint32_t ChCliGetMapCompletion2(uint32_t map) { return ChCliGetMapCompletion2(ChCliExploreTopic(), map); }
const TArray<uint32_t>* ChCliGetMapCompletionSet() { return ChCliGetMapSet(ChCliExploreTopic(), 1); }
const TArray<uint32_t>* ChCliGetMapCompletionBits() { return ChCliGetMapSet(ChCliExploreTopic(), 2); }
const TArray<uint32_t>* ChCliGetMapCompletionSet2() { return ChCliGetMapSet(ChCliExploreTopic(), 3); }
const TArray<uint32_t>* ChCliGetMapCompletionBits2() { return ChCliGetMapSet(ChCliExploreTopic(), 4); }
const TArray<uint32_t>* ChCliGetMapBitSet5() { return ChCliGetMapSet(ChCliExploreTopic(), 5); }
