/*
 * Stands in for the program around the preference store. A table of plain functions forwards the
 * store's calls to the one live FakePrefHost, which records what is sent and answers queries from
 * its fields. Timers are only due times in a map; Advance moves the clock and calls back into the
 * store when one is reached. The fixture reloads the store for each test, after its host has
 * registered itself.
 */
#include "client/pref/preftest.h"

#include "base/core/str.h"

FakePrefHost* FakePrefHost::current = nullptr;
namespace {

// Valid only while a FakePrefHost exists; there is no null check.
FakePrefHost& H() { return *FakePrefHost::current; }

void Notify(uint32_t code, const void* payload) {
    // The code decides the payload's type: a window notice struct, otherwise two uint32_t, index
    // and value.
    if (code == PrefNotifyWindow) {
        const auto* n = static_cast<const PrefWindowNotice*>(payload);
        H().notices.push_back({code, n->index, n->record->flags});
    } else {
        const auto* n = static_cast<const uint32_t*>(payload);
        H().notices.push_back({code, n[0], n[1]});
    }
}
void SetKeyMap(uint32_t count, const uint32_t*) {
    EXPECT_EQ(count, PrefKeyMapCount);
    ++H().keyMapSets;
}
void StoreAccount(uint32_t size, const void* bytes) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Copied, so the record does not depend on the store's buffer after the call.
    H().accountBlocks.emplace_back(p, p + size);
    H().accountTimes.push_back(H().now);
}
void SendCharacter(uint32_t size, const void* bytes) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    H().characterBlocks.emplace_back(p, p + size);
}
const void* StoredAccount(uint32_t* size) {
    *size = static_cast<uint32_t>(H().storedAccount.size());
    return H().storedAccount.data();
}
uint32_t Territory() { return H().territory; }
void QueryAdapter(uint32_t* flags, uint32_t* memory) {
    *flags = H().adapterFlags;
    *memory = H().adapterMemory;
}
// A cap the test has not set reads as 0, because the map lookup inserts a zero.
uint32_t DeviceCap(uint32_t value) { return H().caps[value]; }
uint32_t DistrictFilter(int32_t region, uint32_t language) { return region == 1 && language == 4 ? 0 : language; }
int32_t UserLanguage() { return H().userLanguage; }
uint32_t Now() { return H().now; }
bool Playback() { return H().playback; }
void TimerAdd(uint32_t group, uint32_t delayMs) {
    EXPECT_EQ(H().timers.count(group), 0u) << "a group's timer is removed before it is added again";
    H().timers[group] = H().now + delayMs;
}
void TimerRemove(uint32_t group) { H().timers.erase(group); }

// Filled by position, so the order must follow PrefHost's fields.
constexpr PrefHost kHost = {&Notify,      &SetKeyMap,      &StoreAccount, &SendCharacter, &StoredAccount,
                            &Territory,   &QueryAdapter,   &DeviceCap,    &DistrictFilter, &UserLanguage,
                            &Now,         &Playback,       &TimerAdd,     &TimerRemove};

}  // namespace

FakePrefHost::FakePrefHost() {
    current = this;
    PrefSetHost(&kHost);
}

FakePrefHost::~FakePrefHost() {
    PrefSetHost(nullptr);
    current = nullptr;
}

void FakePrefHost::Advance(uint32_t ms) {
    const uint32_t target = now + ms;
    for (;;) {
        auto next = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            // Picks the earliest due time; on a tie the strict comparison keeps the lowest group.
            if (it->second <= target && (next == timers.end() || it->second < next->second)) next = it;
        }
        if (next == timers.end()) break;
        now = next->second;
        const uint32_t group = next->first;
        // Erased before the callback, so a save that schedules its group again passes TimerAdd's
        // check and its new timer is kept.
        timers.erase(next);
        PrefOnSaveTimer(group);
    }
    now = target;
}

void PrefTest::SetUp() {
    PrefUnload();
    PrefLoad();
    // Drops what loading itself reported, so tests count only their own effects.
    host.notices.clear();
    host.keyMapSets = 0;
}

void PrefTest::TearDown() { PrefUnload(); }

Bytes BuildBlock(uint32_t group) {
    TArray<uint8_t> out;
    PrefFileBuild(group, &out);
    return Bytes(out.begin(), out.end());
}

void ReadBlock(uint32_t group, const Bytes& bytes) {
    PrefFileRead(group, static_cast<uint32_t>(bytes.size()), bytes.data());
}

std::u16string PrefArchiveName() { return std::u16string{char16_t(258), char16_t(256)}; }
