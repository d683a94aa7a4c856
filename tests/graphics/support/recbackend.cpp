/*
 * Stands in for the back ends of both APIs: it records each command block and returns the answer a
 * test has chosen. Blocks arrive through a small function for each API, which adds the API number
 * and passes them to the one live RecBackEnd. Process stores the block, picks the answer, acts on
 * the few commands that need a reply and then runs the test's hook. The helpers at the end split
 * blocks into commands and build the expected bytes.
 */
#include "graphics/support/recbackend.h"

#include <cstring>

#include "base/core/edassert.h"
#include "graphics/cmd/ddibackend.h"

namespace {

// The installed functions get no context argument, so they find the recorder here; the constructor
// therefore asserts that no other is alive.
RecBackEnd* g_current = nullptr;

uint32_t Process8(uint32_t device, uint32_t n, const void* block) {
    return g_current->Process(device, n, block, DdiApi8);
}
uint32_t Process9(uint32_t device, uint32_t n, const void* block) {
    return g_current->Process(device, n, block, DdiApi9);
}

const DdiBackEndOps kOps8 = {&Process8};
const DdiBackEndOps kOps9 = {&Process9};

uint32_t Word(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

RecBackEnd::RecBackEnd() {
    ED_ASSERT(g_current == nullptr);
    g_current = this;
    DdiInstallBackEnd(DdiApi8, &kOps8);
    DdiInstallBackEnd(DdiApi9, &kOps9);
}

RecBackEnd::~RecBackEnd() {
    // The operations are removed before the pointer is cleared, because they dereference it
    // without a check.
    DdiInstallBackEnd(DdiApi8, nullptr);
    DdiInstallBackEnd(DdiApi9, nullptr);
    g_current = nullptr;
}

uint32_t RecBackEnd::Process(uint32_t deviceIndex, uint32_t byteCount, const void* block, uint32_t api) {
    RecBackEnd& self = *g_current;
    const auto* bytes = static_cast<const uint8_t*>(block);
    ++self.blockCount;
    self.byteCount += byteCount;
    // With recording off only the counters move: queued answers, answers by API and the hook are
    // all skipped.
    if (!self.record) return self.result;
    self.blocks.push_back({api, deviceIndex, std::vector<uint8_t>(bytes, bytes + byteCount)});
    // The default gives way to the answer for this API, and both give way to the front of the
    // queue. Each recorded block uses up one queued answer.
    uint32_t answer = self.result;
    if (auto it = self.resultByApi.find(api); it != self.resultByApi.end()) answer = it->second;
    if (!self.results.empty()) {
        answer = self.results.front();
        self.results.pop_front();
    }
    for (const std::vector<uint8_t>& cmd : RecCommands(self.blocks.back().bytes)) {
        const uint32_t code = Word(&cmd[4]);
        if (code == DdiCmdCreateDevice) {
            DdiCreateDeviceCmd create;
            memcpy(&create, cmd.data(), sizeof create);
            // Keeps the engine's callback table so that tests can call it as a back end would.
            memcpy(&self.callbacks, DdiPtrGet(create.callbacks), sizeof self.callbacks);
        } else if (code == DdiCmdEnumAdapter && answer == DdiOk) {
            DdiEnumAdapterCmd enumCmd;
            memcpy(&enumCmd, cmd.data(), sizeof enumCmd);
            if (auto* caps = DdiPtrGet<uint32_t>(enumCmd.caps)) *caps = self.capsByApi[api];
        }
    }
    if (self.onBlock) {
        // The hook gets a copy, since it may cause blocks to be added or taken, which would leave
        // a reference into the list dangling.
        const RecBlock copy = self.blocks.back();
        self.onBlock(copy);
    }
    // The back ends count a lost device and a driver error as success.
    return answer == DdiDeviceLost || answer == DdiDriverError ? DdiOk : answer;
}

std::vector<RecBlock> RecBackEnd::For(uint32_t device) const {
    std::vector<RecBlock> out;
    for (const RecBlock& b : blocks)
        if (b.device == device) out.push_back(b);
    return out;
}

// Commands lie end to end, each starting with its size and code. DdiCmdDrawBatch is the exception:
// its byte size is read from offset 12.
std::vector<std::vector<uint8_t>> RecCommands(const std::vector<uint8_t>& block) {
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    while (at + 8 <= block.size()) {
        uint32_t size = Word(&block[at]);
        if (Word(&block[at + 4]) == DdiCmdDrawBatch && at + 16 <= block.size()) size = Word(&block[at + 12]);
        // A size below 8 could stop the loop from advancing, and one past the end would copy
        // beyond the block.
        ED_ASSERT(size >= 8 && size % 4 == 0 && at + size <= block.size());
        out.emplace_back(block.begin() + at, block.begin() + at + size);
        at += size;
    }
    ED_ASSERT(at == block.size());
    return out;
}

std::vector<uint32_t> RecCodes(const std::vector<uint8_t>& block) {
    std::vector<uint32_t> out;
    for (const std::vector<uint8_t>& cmd : RecCommands(block)) out.push_back(Word(&cmd[4]));
    return out;
}

std::vector<std::vector<uint32_t>> RecCodeLists(const std::vector<RecBlock>& blocks) {
    std::vector<std::vector<uint32_t>> out;
    for (const RecBlock& b : blocks) out.push_back(RecCodes(b.bytes));
    return out;
}

// Characters that aren't hex digits are skipped, so spaces are free. In "1C" the 1 is held as the
// high half and C completes the byte 0x1C; an odd number of digits asserts.
std::vector<uint8_t> RecHex(const std::string& text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    ED_ASSERT(high < 0);
    return out;
}

std::vector<uint8_t> RecLe(uint32_t word) {
    std::vector<uint8_t> out(4);
    memcpy(out.data(), &word, 4);
    return out;
}

std::vector<uint8_t> RecPtr(const void* pointer) {
    // Widened to 64 bits first, so the result is 8 bytes whatever the pointer size.
    const uint64_t v = reinterpret_cast<uintptr_t>(pointer);
    std::vector<uint8_t> out(8);
    memcpy(out.data(), &v, 8);
    return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
