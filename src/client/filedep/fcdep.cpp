// The dependency table and its expansion. Loading checks the whole list before it
// adds a record, so the expansion only ever walks a table in which every dependency
// is known and no base id reaches itself; the walk is also guarded on its own.
#include "client/filedep/fcdep.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/diag/log.h"

namespace {

// One record of the list. Dependencies live in the shared array, [first, first + count).
struct LookupFileDepend {
    uint32_t baseId;
    uint32_t fileId;
    uint32_t count;
    uint32_t first;
};

struct Table {
    std::vector<LookupFileDepend> records;             // in list order
    std::unordered_map<uint32_t, uint32_t> byBase;     // base id -> record index
    TArray<uint32_t> depends{64};                       // every record's dependencies, in list order
};

std::mutex g_lock;
Table g_table;

uint32_t Word(const uint8_t* data, uint32_t index) {
    uint32_t v;
    std::memcpy(&v, data + 4 * index, 4);
    return v;
}

// A parsed record before it reaches the table: positions are word indexes.
struct Parsed {
    uint32_t fileId;
    uint32_t baseId;
    uint32_t firstWord;
    uint32_t count;
};

// The format's five checks. Every record found is appended to `out`.
uint32_t ParseList(const void* data, uint32_t size, std::vector<Parsed>* out) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size < 4 || !data) return FcDepShort;
    if (Word(bytes, 0) != 0) return FcDepBadLead;
    const uint32_t words = size / 4;
    uint32_t at = 1;
    // Bytes past the last whole word end a record as "runs past the end".
    while (at < words || (at == words && size % 4)) {
        if (at + 2 > words) return FcDepShort;
        const uint32_t fileId = Word(bytes, at), baseId = Word(bytes, at + 1);
        if (fileId == 0) return FcDepZeroFileId;
        if (baseId == 0) return FcDepZeroBaseId;
        uint32_t end = at + 2;
        while (end < words && Word(bytes, end) != 0) ++end;
        if (end >= words) return FcDepUnterminated;
        out->push_back({fileId, baseId, at + 2, end - (at + 2)});
        at = end + 1;
    }
    return FcDepOk;
}

// Duplicates, missing dependencies and cycles among the new records; the table's own
// records were checked when they came and only ever point at each other.
uint32_t CheckLocked(const uint8_t* bytes, const std::vector<Parsed>& parsed) {
    std::unordered_map<uint32_t, uint32_t> fresh;  // base id -> index in parsed
    fresh.reserve(parsed.size());
    for (uint32_t i = 0; i < parsed.size(); ++i) {
        const uint32_t base = parsed[i].baseId;
        if (g_table.byBase.count(base) || !fresh.emplace(base, i).second) {
            LogPrintfA(2, "FcDepLoad: base id %#x listed twice; list refused", base);
            return FcDepDuplicate;
        }
    }
    for (const Parsed& p : parsed) {
        for (uint32_t k = 0; k < p.count; ++k) {
            const uint32_t dep = Word(bytes, p.firstWord + k);
            if (!fresh.count(dep) && !g_table.byBase.count(dep)) {
                LogPrintfA(2, "FcDep (%#x, %#x:%#x); list refused", dep, p.fileId, p.baseId);
                return FcDepMissing;
            }
        }
    }
    // Depth-first over the new records with an explicit stack: 1 on the path, 2 done.
    std::vector<uint8_t> state(parsed.size(), 0);
    std::vector<std::pair<uint32_t, uint32_t>> stack;  // record, next dependency
    for (uint32_t root = 0; root < parsed.size(); ++root) {
        if (state[root]) continue;
        state[root] = 1;
        stack.push_back({root, 0});
        while (!stack.empty()) {
            auto& [index, next] = stack.back();
            const Parsed& p = parsed[index];
            if (next == p.count) {
                state[index] = 2;
                stack.pop_back();
                continue;
            }
            const auto it = fresh.find(Word(bytes, p.firstWord + next++));
            if (it == fresh.end()) continue;  // a table record: it cannot lead back here
            if (state[it->second] == 1) {
                LogPrintfA(2, "FcDepLoad: base id %#x (file %#x) depends on itself; list refused",
                           parsed[it->second].baseId, parsed[it->second].fileId);
                return FcDepCycle;
            }
            if (state[it->second] == 0) {
                state[it->second] = 1;
                stack.push_back({it->second, 0});
            }
        }
    }
    return FcDepOk;
}

const LookupFileDepend* FindLocked(uint32_t baseId) {
    const auto it = g_table.byBase.find(baseId);
    return it == g_table.byBase.end() ? nullptr : &g_table.records[it->second];
}

}  // namespace

// The expansion's output set and work stack, kept between calls to save allocations.
struct FcDepScratch {
    struct Entry {
        const LookupFileDepend* record;
        bool expanded;
    };
    std::vector<Entry> stack;
    std::unordered_map<uint32_t, uint8_t> state;  // base id -> 1 being expanded, 2 output
};

uint32_t FcDepLoad(const void* data, uint32_t size) {
    std::vector<Parsed> parsed;
    const uint32_t error = ParseList(data, size, &parsed);
    if (error) return error;
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::lock_guard hold(g_lock);
    if (const uint32_t refused = CheckLocked(bytes, parsed)) return refused;
    g_table.depends.Resize(g_table.depends.Count() + (size - 4) / 4, g_table.depends.Count());
    g_table.records.reserve(g_table.records.size() + parsed.size());
    for (const Parsed& p : parsed) {
        g_table.byBase.emplace(p.baseId, uint32_t(g_table.records.size()));
        g_table.records.push_back({p.baseId, p.fileId, p.count, g_table.depends.Count()});
        uint32_t* out = g_table.depends.AddSpace(p.count);
        for (uint32_t k = 0; k < p.count; ++k) out[k] = Word(bytes, p.firstWord + k);
    }
    g_table.depends.SetCapacity(g_table.depends.Count(), g_table.depends.Count());
    return FcDepOk;
}

void FcDepScratchFree(FcDepScratch* scratch) { delete scratch; }

void FcDepResolve(TArray<FcDepPair>* pairs, FcDepScratch** scratch, bool noExpansion) {
    if (!*scratch) *scratch = new FcDepScratch;
    FcDepScratch& s = **scratch;
    s.stack.clear();
    s.state.clear();
    TArray<FcDepPair> out(64);
    std::lock_guard hold(g_lock);
    for (uint32_t i = pairs->Count(); i-- > 0;)
        if (const LookupFileDepend* record = FindLocked((*pairs)[i].baseId)) s.stack.push_back({record, noExpansion});
    while (!s.stack.empty()) {
        const FcDepScratch::Entry entry = s.stack.back();
        s.stack.pop_back();
        uint8_t& state = s.state[entry.record->baseId];
        // Output already: its closure is out too, so walking it again adds nothing.
        if (state == 2) continue;
        if (!entry.expanded && entry.record->count) {
            if (state == 1) {
                // Loading refuses cycles; a walk must still end if one got in.
                LogPrintfA(2, "FcDepResolve: base id %#x depends on itself; skipped", entry.record->baseId);
                continue;
            }
            state = 1;
            s.stack.push_back({entry.record, true});
            for (uint32_t k = 0; k < entry.record->count; ++k) {
                const uint32_t dep = g_table.depends[entry.record->first + k];
                const LookupFileDepend* record = FindLocked(dep);
                if (!record) {
                    LogPrintfA(2, "FcDep (%#x, %#x:%#x)", dep, entry.record->fileId, entry.record->baseId);
                    continue;
                }
                s.stack.push_back({record, false});
            }
            continue;
        }
        state = 2;
        out.Add({entry.record->fileId, entry.record->baseId});
    }
    pairs->Swap(out);
}

void FcDepAllPairs(TArray<FcDepPair>* pairs) {
    std::lock_guard hold(g_lock);
    for (const LookupFileDepend& record : g_table.records) pairs->Add({record.fileId, record.baseId});
}

uint32_t FcDep2(const void* data, uint32_t size, TArray<FcDepPair>* pairs) {
    std::vector<Parsed> parsed;
    const uint32_t error = ParseList(data, size, &parsed);
    if (error) {
        LogPrintfA(2, "FcDep2: dependency list corrupt (%u)", error);
        return error;
    }
    for (const Parsed& p : parsed) pairs->Add({p.fileId, p.baseId});
    return FcDepOk;
}

void FcDepClear() {
    std::lock_guard hold(g_lock);
    g_table = Table{};
}

uint32_t FcDepCount() {
    std::lock_guard hold(g_lock);
    return uint32_t(g_table.records.size());
}
