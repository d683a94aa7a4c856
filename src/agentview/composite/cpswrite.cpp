/*
 * Builds composite tables in memory, call by call or from text, and turns them into little-endian
 * bytes. CpsDataNew must come first, as it sizes the list index; lists then append their ids to
 * one shared pool, and records go into an array indexed by id. The text reader checks its numbers'
 * ranges and then makes the same calls.
 */
#include "agentview/composite/cpswrite.h"

#include <sstream>

namespace {

constexpr uint32_t kLists = CpsProfessions * CpsListKinds;

// Low byte first, with bytes past the given width dropped: 0x1234 in 2 bytes goes out as 34 12.
void CpsPut(std::vector<uint8_t>* out, uint32_t v, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

bool CpsNumber(const std::string& word, uint32_t* out) {
    try {
        size_t used = 0;
        const unsigned long v = std::stoul(word, &used, 0);
        // A word must be used up whole, so "12x" fails with 2 of its 3 characters read; the upper
        // bound matters where unsigned long has 64 bits.
        if (used != word.size() || v > 0xFFFFFFFFul) return false;
        *out = static_cast<uint32_t>(v);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

CpsDataTables CpsDataNew(uint32_t groups) {
    CpsDataTables t;
    t.groups = groups;
    t.counts.assign(groups * kLists, 0);
    t.offsets.assign(groups * kLists, 0);
    t.records.resize(1, CompositeRecord{});
    return t;
}

void CpsDataSetList(CpsDataTables* t, uint32_t group, uint32_t profession, uint32_t kind,
                    const std::vector<uint16_t>& ids) {
    // Lists are ordered by group, then profession, then kind; CpsDataWrite walks this same order,
    // so it fixes each list's place in the file.
    const uint32_t list = group * kLists + profession * CpsListKinds + kind;
    t->counts[list] = static_cast<uint32_t>(ids.size());
    t->offsets[list] = static_cast<uint32_t>(t->pool.size());
    t->pool.insert(t->pool.end(), ids.begin(), ids.end());
}

uint32_t CpsRecordHeader(uint32_t compositeClass, uint32_t profession, uint32_t flags) {
    // Class from bit 22, profession from bit 18, flags from bit 11; the low 11 bits stay clear for
    // the field bits. Class 3, profession 2, flags 0x1000 give 0xC81000.
    return compositeClass << 22 | profession << 18 | (flags & ~0xFFC007FFu) | (flags & 0x800);
}

void CpsDataSetRecord(CpsDataTables* t, uint32_t id, uint32_t header, const uint32_t fields[CpsRecordFields]) {
    if (t->records.size() <= id) t->records.resize(id + 1, CompositeRecord{});
    CompositeRecord& r = t->records[id];
    // The caller's field bits are discarded and rebuilt, since the writer uses them to choose
    // which fields to emit: only fields 0 and 3 non-zero gives 0x009.
    r.header = header & ~0x7FFu;
    for (uint32_t f = 0; f < CpsRecordFields; ++f) {
        r.fields[f] = fields[f];
        if (fields[f]) r.header |= 1u << f;
    }
}

std::vector<uint8_t> CpsDataWrite(const CpsDataTables& t) {
    std::vector<uint8_t> out;
    CpsPut(&out, t.groups, 1);
    for (uint32_t list = 0; list < t.groups * kLists; ++list) {
        CpsPut(&out, t.counts[list], 2);
        for (uint32_t k = 0; k < t.counts[list]; ++k) CpsPut(&out, t.pool[t.offsets[list] + k], 2);
    }
    // Records have no count or ids in front: a record's position is its id, so empty ones are
    // written too. Low bits 0x005 mean the header is followed by fields 0 and 2, 12 bytes in all.
    for (const CompositeRecord& r : t.records) {
        CpsPut(&out, r.header, 4);
        for (uint32_t f = 0; f < CpsRecordFields; ++f)
            if (r.header >> f & 1) CpsPut(&out, r.fields[f], 4);
    }
    return out;
}

bool CpsDataFromText(const std::string& text, CpsDataTables* out, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    uint32_t number = 0;
    bool haveGroups = false;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string verb, word;
        if (!(words >> verb)) continue;
        std::vector<uint32_t> v;
        while (words >> word) {
            uint32_t n = 0;
            if (!CpsNumber(word, &n)) return fail("\"" + word + "\" is not a number");
            v.push_back(n);
        }
        if (verb == "groups") {
            // A second groups line would replace the tables and lose what was read before it.
            if (v.size() != 1 || v[0] > 255 || haveGroups) return fail("groups takes one count 0..255, once");
            *out = CpsDataNew(v[0]);
            haveGroups = true;
        } else if (verb == "list") {
            if (!haveGroups) return fail("list before groups");
            if (v.size() < 3 || v[0] >= out->groups || v[1] >= CpsProfessions || v[2] >= CpsListKinds)
                return fail("list takes a group, a profession 0..10, a kind 0..19 and ids");
            // The file stores a list's count in two bytes.
            if (v.size() - 3 > 0xFFFF) return fail("too many ids");
            std::vector<uint16_t> ids;
            for (size_t k = 3; k < v.size(); ++k) {
                if (v[k] > 0xFFFF) return fail("composite ids are 16-bit");
                ids.push_back(static_cast<uint16_t>(v[k]));
            }
            CpsDataSetList(out, v[0], v[1], v[2], ids);
        } else if (verb == "record") {
            if (!haveGroups) return fail("record before groups");
            // The class and profession limits are what their 10 and 4 header bits can hold.
            if (v.size() != 4 + CpsRecordFields || !v[0] || v[0] > 0xFFFF || v[1] > 1023 || v[2] > 15)
                return fail("record takes an id 1..65535, a class, a profession, flags and 11 fields");
            CpsDataSetRecord(out, v[0], CpsRecordHeader(v[1], v[2], v[3]), &v[4]);
        } else {
            return fail("unknown \"" + verb + "\"");
        }
    }
    if (!haveGroups) return fail("no groups line");
    return true;
}
