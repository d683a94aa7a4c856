/*
 * Keeps the members of a mission both in an array by index and in a hash by key. The array owns
 * each member and the hash only links to it, so adding enters both and clearing must unlink before
 * freeing. Player and guild details hang off a member and are allocated when first set, provided
 * the member's flags allow them. Two separate functions at the end derive content masks and the
 * connection rule from their arguments alone.
 */
#include "text/msnteam/msnteam.h"

#include "base/core/edassert.h"
#include "base/core/str.h"

namespace {

constexpr uint32_t kHashInitialBuckets = 8;
constexpr uint32_t kHashMaxBuckets = 1024;

// N comes from the destination array, so the limit always matches the field; a field of 20 keeps
// 19 characters and the terminator.
template <size_t N>
void CopyName(char16_t (&dst)[N], const char16_t* src) {
    StrCopy(dst, src ? src : u"", N);
}

MsnTeamMember* MemberAt(const MsnTeam* team, uint32_t index) {
    MsnTeamMember* m = MsnTeamGetMember(team, index);
    ED_ASSERT(m != nullptr);
    return m;
}

}  // namespace

MsnTeam::MsnTeam() { MsnTeamInit(this); }

MsnTeam::~MsnTeam() { MsnTeamClear(this); }

void MsnTeamInit(MsnTeam* team) {
    ED_ASSERT(team != nullptr);
    MsnTeamClear(team);
    // A second Init finds the buckets already there and only empties the table.
    if (team->byKey.TableSize() != 0) return;  // set up once; cleared above
    team->byKey.HashSetup(&MsnTeamMember::hashLink, kHashInitialBuckets);
    team->byKey.SetMaxTableSize(kHashMaxBuckets);
}

void MsnTeamClear(MsnTeam* team) {
    ED_ASSERT(team != nullptr);
    // The hash links live inside the members, so they must be undone while the members still
    // exist.
    team->byKey.UnlinkAll();
    team->members.clear();
    team->count = 0;
}

void MsnTeamDestroy(MsnTeam* team) { MsnTeamClear(team); }

MsnTeamMember* MsnTeamAdd(MsnTeam* team, uint32_t index, uint32_t key, uint32_t flags, uint32_t value2,
                          uint32_t value3, const char16_t* name) {
    ED_ASSERT(team != nullptr);
    // Growing the array moves only the owning pointers. The members stay where they are, so hash
    // links and pointers handed out earlier remain good. Adding index 5 to an empty table makes
    // six slots but a count of 1.
    if (index >= team->members.size()) team->members.resize(size_t{index} + 1);
    ED_ASSERT(team->members[index] == nullptr);
    auto member = std::make_unique<MsnTeamMember>();
    member->key = key;
    member->index = index;
    member->flags = flags;
    member->value2 = value2;
    member->value3 = value3;
    CopyName(member->name, name);
    // The key is hashed as it stands now; changing it while the member is linked would leave the
    // member in the wrong bucket for Find.
    team->byKey.Add(member.get(), HashUInt32(&member->key));
    ++team->count;
    team->members[index] = std::move(member);
    return team->members[index].get();
}

void MsnTeamSetPlayer(MsnTeam* team, uint32_t index, uint32_t value, uint32_t value2, const char16_t* name) {
    MsnTeamMember* m = MemberAt(team, index);
    ED_ASSERT(m->flags & MsnMemberHasPlayer);
    // A later call overwrites the same block, so a pointer to the details stays valid until the
    // member is freed.
    if (!m->player) m->player = std::make_unique<MsnTeamPlayer>();
    m->player->value = value;
    m->player->value2 = value2;
    CopyName(m->player->name, name);
}

void MsnTeamSetGuild(MsnTeam* team, uint32_t index, uint32_t value, uint32_t value2, const uint32_t block[7],
                     const char16_t* name, const char16_t* tag) {
    MsnTeamMember* m = MemberAt(team, index);
    ED_ASSERT(m->flags & MsnMemberHasGuild);
    ED_ASSERT(block != nullptr);
    if (!m->guild) m->guild = std::make_unique<MsnTeamGuild>();
    m->guild->value = value;
    m->guild->value2 = value2;
    for (uint32_t i = 0; i < 7; ++i) m->guild->block[i] = block[i];
    CopyName(m->guild->name, name);
    CopyName(m->guild->tag, tag);
}

MsnTeamMember* MsnTeamGetMember(const MsnTeam* team, uint32_t index) {
    ED_ASSERT(team != nullptr);
    return index < team->members.size() ? team->members[index].get() : nullptr;
}

MsnTeamMember* MsnTeamFind(const MsnTeam* team, uint32_t key, uint32_t n) {
    ED_ASSERT(team != nullptr);
    MsnTeamMember* m = team->byKey.Find(key, HashUInt32(&key));
    // n counts down over the matches: 0 returns the first, 2 steps twice, and running out of
    // matches ends with null.
    for (; m && n; --n) m = team->byKey.FindNext(m, key);
    return m;
}

MsnTeamMember* MsnTeamNext(const MsnTeam* team, const MsnTeamMember* member) {
    ED_ASSERT(team != nullptr);
    return member ? team->byKey.Next(member) : team->byKey.First();
}

MsnContentMasks MsnTeamMasks(uint64_t content0, uint64_t content1) {
    // Only these bits matter: 0..5, 20..22 and 40..42 of content0, and 17, 18, 32 and 33 of
    // content1.
    const uint32_t l = static_cast<uint32_t>(content0) & 0x70003F;
    const uint32_t h = static_cast<uint32_t>(content0 >> 32) & 0x700;
    const uint32_t m = static_cast<uint32_t>(content1) & 0x60000;
    const uint32_t n = static_cast<uint32_t>(content1 >> 32) & 3;
    // The five conditions become bits 1..5. If the first and third hold, the result is 0x2 + 0x8 +
    // 0x1 = 11; if none holds it is 0, without bit 0.
    auto mask = [](bool b1, bool b2, bool b3, bool b4, bool b5) {
        const uint32_t bits = (b1 ? 0x2u : 0) | (b2 ? 0x4u : 0) | (b3 ? 0x8u : 0) | (b4 ? 0x10u : 0) | (b5 ? 0x20u : 0);
        return bits ? bits | 1u : 0u;
    };
    MsnContentMasks out;
    out.a = mask(l & 0x1, l & 0x2, l & 0x4, m & 0x20000, n & 0x2);
    // Accepts everything a does plus content0 bits 3..5 and content1 bit 32, so b always contains
    // a. A content0 of 0x8 alone gives a = 0 and b = 3.
    out.b = mask(l & 0x9, l & 0x12, l & 0x24, (m & 0x20000) || (n & 0x1), n & 0x2);
    out.c = mask(l & 0x100000, l & 0x200000, l & 0x400000, m & 0x40000, false);
    // c and d share content1 bit 18 as their fourth condition, and neither ever sets bit 5.
    out.d = mask(h & 0x100, h & 0x200, h & 0x400, m & 0x40000, false);
    return out;
}

bool MsnTeamRule(int32_t region, uint32_t state, uint32_t mapKind, uint32_t mapFlags) {
    // These two cases hold whatever the state is; the flag and map kind 6 count only in state 1.
    if (mapKind == 4 || region == -2) return true;
    return state == 1 && ((mapFlags & 0x40000) || mapKind == 6);
}
