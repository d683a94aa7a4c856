// Requests of the local character: the local checks, then one record built in the
// field order of the message's definition (four bytes per number, a text at its full
// capacity, a counted list at its full capacity after its count).
#include "game/char/chrequest.h"

#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chmove.h"
#include "game/char/chpeers.h"
#include "game/char/chquery.h"
#include "game/host/mapops.h"
#include "game/host/viewops.h"
#include "text/sealeddeck/sealeddeck.h"
#include "text/skill/constskill.h"

namespace {

// One outgoing record; the largest (message 81) stays far below the buffer.
class Record {
public:
    // The message id is the first word of the record, so it is in place before a field can be
    // added.
    explicit Record(uint32_t id) { U32(id); }
    // Each adder returns the record itself, so a whole message can be chained on one temporary,
    // which lives until the statement that built it ends.
    Record& U32(uint32_t v) { return Put(&v, 4); }
    // The float's four bytes go out unchanged, with no conversion to an integer.
    Record& F32(float v) { return Put(&v, 4); }
    // Copies at most units - 1 characters and the terminator; null counts as empty.
    Record& Str(const char16_t* text, uint32_t units) {
        // Counting stops one short of the capacity: with 32 units, a text of 40 characters gives n
        // = 31.
        uint32_t n = 0;
        if (text)
            while (n + 1 < units && text[n]) ++n;
        Put(text, 2 * n);
        // At least one unit is left here, so the zero fill also supplies the terminator. "abc" in
        // 6 units takes 6 bytes of text and 6 of zeros.
        return Zero(2 * (units - n));
    }
    // A count and its list, the list taking its full capacity.
    Record& List(uint32_t count, uint32_t capacity, const void* data, uint32_t elementBytes) {
        // A larger count would wrap the unsigned capacity - count below and ask for a huge fill.
        ED_ASSERT_MSG(count <= capacity, "request list beyond its maximum");
        U32(count);
        Put(data, count * elementBytes);
        return Zero((capacity - count) * elementBytes);
    }
    void Send() const { ChCliSend(size_, bytes_); }

private:
    // Appends at size_ and moves it on. Zero does the same with a fill, so call order alone
    // decides the field order.
    Record& Put(const void* data, uint32_t n) {
        ED_ASSERT(size_ + n <= sizeof bytes_);
        // A null text or null quantity list arrives here with n = 0, and memcpy must not be given
        // a null pointer.
        if (n) std::memcpy(bytes_ + size_, data, n);
        size_ += n;
        return *this;
    }
    Record& Zero(uint32_t n) {
        ED_ASSERT(size_ + n <= sizeof bytes_);
        std::memset(bytes_ + size_, 0, n);
        size_ += n;
        return *this;
    }
    // Not cleared at the start: Put and Zero write each byte up to size_, and Send passes on only
    // those. Message 73 takes 264 bytes: id, count and 256 list bytes.
    uint8_t bytes_[512];
    uint32_t size_ = 0;
};

ChCliBase* Controlled() { return ChCliGetContext()->controlled; }

// 0 when the controlled character exists and, if asked, is alive; the refusal otherwise.
uint32_t Check(bool alive, ChCliBase** out) {
    // The caller's pointer is set before the tests, so it is null after ChCliNoCharacter but valid
    // when the character is merely dead.
    ChCliBase* o = Controlled();
    *out = o;
    if (!o) return ChCliNoCharacter;
    // With flags 0x10 the answer is 0xFFFFFFEF. Callers that pass alive = false let a dead
    // character through.
    if (alive && o->Dead()) return ~o->flags;
    return 0;
}

// The record arrives fully built and by value; a refusal simply drops it, with nothing sent.
uint32_t Alive(Record r) {
    ChCliBase* o = nullptr;
    if (const uint32_t refused = Check(true, &o)) return refused;
    r.Send();
    return 0;
}

// Alive, and the character stops before the message goes.
uint32_t AliveStop(Record r) {
    ChCliBase* o = nullptr;
    if (const uint32_t refused = Check(true, &o)) return refused;
    // Stopping comes after the check, so a refused request leaves the character's movement alone.
    ChCliBaseStop(o);
    r.Send();
    return 0;
}

// The refusal is the current instance type itself, which tells the caller where the request was
// made. The controlled character is not looked at.
uint32_t InInstance(uint32_t type, const Record& r) {
    const uint32_t current = ChCliPeers().instanceType();
    if (current != type) return current;
    r.Send();
    return 0;
}

void Items(Record& r, const ChCliItemList& list, bool withQuantities) {
    // The ids take 4 + 16 * 4 = 68 bytes whatever the count, and the quantities, when included, 4
    // + 16 = 20 more.
    r.List(list.count, 16, list.items, 4);
    // A null quantity list is written as count 0 and 16 zero bytes, which keeps the fields after
    // it at their fixed place.
    if (withQuantities) r.List(list.quantities ? list.count : 0, 16, list.quantities, 1);
}

}  // namespace

// ---- without local precondition ----

void ChCliSendMsg23(AgentId agent, uint32_t n) {
    ED_ASSERT(n <= 2);
    Record(23).U32(agent).U32(n).Send();
}
void ChCliSendMsg24(AgentId agent, AgentId agent2) { Record(24).U32(agent).U32(agent2).Send(); }
void ChCliSendMsg25(AgentId agent) { Record(25).U32(agent).Send(); }
void ChCliSendMsg28(AgentId agent, uint32_t n) {
    ED_ASSERT(n <= 7);
    Record(28).U32(agent).U32(n).Send();
}
void ChCliSendMsg36(uint32_t value) { Record(36).U32(value).Send(); }
void ChCliSendMsg37(AgentId agent, uint32_t value) { Record(37).U32(agent).U32(value).Send(); }
void ChCliSendMsg38(AgentId agent, uint32_t value) { Record(38).U32(agent).U32(value).Send(); }
void ChCliSendAgentAction(uint32_t code, AgentId agent) { Record(39).U32(code).U32(agent).Send(); }
void ChCliSendMsg40(AgentId agent, uint32_t value) { Record(40).U32(agent).U32(value).Send(); }
void ChCliSendMsg41(AgentId agent, uint32_t value, uint32_t value2) {
    Record(41).U32(agent).U32(value).U32(value2).Send();
}
void ChCliSendMsg47(uint32_t value, uint32_t count, const uint32_t* words) {
    // The record is 76 bytes for any count up to 16, as unused words are sent as zeros.
    Record(47).U32(value).List(count, 16, words, 4).Send();
}
void ChCliSendMsg51(uint32_t value) { Record(51).U32(value).Send(); }
void ChCliSendMsg54(uint32_t value) { Record(54).U32(value).Send(); }
void ChCliSendMsg69(AgentId agent, uint32_t value) { Record(69).U32(agent).U32(value).Send(); }
void ChCliSendMsg70(AgentId agent) { Record(70).U32(agent).Send(); }
void ChCliSendMsg71(uint32_t value) { Record(71).U32(value).Send(); }
void ChCliSendMsg83(uint32_t a, uint32_t b, uint32_t c) { Record(83).U32(a).U32(b).U32(c).Send(); }
void ChCliSendMsg84(AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    Record(84).U32(agent).U32(a).U32(b).U32(c).Send();
}
void ChCliSendMsg88(uint32_t value) { Record(88).U32(value).Send(); }
void ChCliSendMsg90(uint32_t value, uint32_t value2) { Record(90).U32(value).U32(value2).Send(); }
void ChCliSendMsg91(uint32_t value) { Record(91).U32(value).Send(); }
void ChCliSendMsg92() { Record(92).Send(); }
void ChCliSendMsg93() { Record(93).Send(); }
void ChCliSendMsg94(uint32_t value) { Record(94).U32(value).Send(); }
void ChCliSendMsg99(uint32_t value, uint32_t value2) { Record(99).U32(value).U32(value2).Send(); }
void ChCliSendMsg101(const char16_t* name, uint32_t n) {
    ED_ASSERT(n <= 5);
    Record(101).Str(name, 32).U32(n).Send();
}

// ---- by instance type ----

uint32_t ChCliSendMsg30(AgentId agent, float x, float y, uint32_t plane) {
    return InInstance(ChCliInstanceExplorable, Record(30).U32(agent).F32(x).F32(y).U32(plane));
}
uint32_t ChCliSendMsg31(float x, float y, uint32_t plane) {
    return InInstance(ChCliInstanceExplorable, Record(31).F32(x).F32(y).U32(plane));
}
uint32_t ChCliSendMsg48(uint32_t value, uint32_t value2) {
    return InInstance(ChCliInstanceExplorable, Record(48).U32(value).U32(value2));
}
uint32_t ChCliRequestHeroAdd(uint32_t hero) {
    ED_ASSERT(hero >= 1 && hero <= 37);
    return InInstance(ChCliInstanceOutpost, Record(34).U32(hero));
}
uint32_t ChCliRequestHeroKick(uint32_t hero) {
    // The range is one wider than for adding: 38 can be kicked but not added.
    ED_ASSERT(hero >= 1 && hero <= 38);
    return InInstance(ChCliInstanceOutpost, Record(35).U32(hero));
}

// ---- of the controlled character ----

uint32_t ChCliSendMsg42(AgentId agent, uint32_t value) {
    ChCliBase* o = nullptr;
    // A dead character passes here. Character and instance type are both tested before the stop,
    // so neither refusal interrupts movement.
    if (const uint32_t refused = Check(false, &o)) return refused;
    const uint32_t type = ChCliPeers().instanceType();
    if (type != ChCliInstanceExplorable) return type;
    ChCliBaseStop(o);
    Record(42).U32(agent).U32(value).Send();
    return 0;
}
uint32_t ChCliSendMsg44() { return Alive(Record(44)); }
uint32_t ChCliSendMsg45(uint32_t value) {
    ChCliBase* o = nullptr;
    if (const uint32_t refused = Check(false, &o)) return refused;
    Record(45).U32(value).Send();
    return 0;
}
uint32_t ChCliSendMsg50() {
    ChCliBase* o = nullptr;
    if (const uint32_t refused = Check(false, &o)) return refused;
    // ChCliNoCharacter also answers for a character whose weapon value is 0, so callers cannot
    // tell the two cases apart.
    if (!ChCliGetAgentWeapon(o->agent)) return ChCliNoCharacter;
    Record(50).Send();
    return 0;
}
uint32_t ChCliSendMsg55(AgentId agent) { return AliveStop(Record(55).U32(agent)); }
uint32_t ChCliSendMsg56(uint32_t value, uint32_t n, uint32_t count, const uint32_t* words) {
    return Alive(Record(56).U32(value).U32(n).List(count, 4, words, 4));
}
uint32_t ChCliSendMsg57(uint32_t value, uint32_t n, uint32_t value2) {
    return Alive(Record(57).U32(value).U32(n).U32(value2));
}
uint32_t ChCliSendMsg58(uint32_t value, const char16_t* name, const char16_t* shortText) {
    return Alive(Record(58).U32(value).Str(name, 32).Str(shortText, 6));
}
uint32_t ChCliSendMsg60(uint32_t value, const uint32_t record[7]) {
    Record r(60);
    r.U32(value);
    // Each value is widened to four bytes whatever its declared range, giving 4 + 4 + 28 = 36
    // bytes.
    for (uint32_t i = 0; i < 7; ++i) r.U32(record[i]);
    return Alive(r);
}
uint32_t ChCliSendMsg61(AgentId agent, uint32_t value) { return AliveStop(Record(61).U32(agent).U32(value)); }
uint32_t ChCliSendCodedRequest(uint32_t code) { return Alive(Record(63).U32(code)); }
uint32_t ChCliSendMsg64(uint32_t value) { return Alive(Record(64).U32(value)); }
uint32_t ChCliSendMsg67(AgentId agent, uint32_t value) { return AliveStop(Record(67).U32(agent).U32(value)); }
uint32_t ChCliSendMsg73(uint32_t count, const uint8_t* bytes) {
    ChCliBase* o = nullptr;
    if (const uint32_t refused = Check(false, &o)) return refused;
    Record(73).List(count, 256, bytes, 1).Send();
    return 0;
}
uint32_t ChCliSendMsg76(float x, float y, uint32_t plane) {
    ChCliBase* o = nullptr;
    if (const uint32_t refused = Check(true, &o)) return refused;
    // A point outside the map's bounds gets the same answer as a missing character.
    if (!MapRectContains(GameMap().bounds(), x, y)) return ChCliNoCharacter;
    Record(76).F32(x).F32(y).U32(plane).Send();
    return 0;
}
uint32_t ChCliSendMsg77(AgentId agent) { return AliveStop(Record(77).U32(agent)); }
uint32_t ChCliSendMsg79(uint32_t value) { return Alive(Record(79).U32(value)); }
uint32_t ChCliSendMsg80(uint32_t value, uint32_t flag, uint32_t value2, const ChCliItemList& items,
                        uint32_t value3, const ChCliItemList& items2) {
    Record r(80);
    r.U32(value).U32(flag).U32(value2);
    // Quantities are left out of both lists here, even if the caller filled them in.
    Items(r, items, false);
    r.U32(value3);
    Items(r, items2, false);
    return Alive(r);
}
uint32_t ChCliSendMsg81(uint32_t value, uint32_t value2, const ChCliItemList& items, uint32_t value3,
                        const ChCliItemList& items2) {
    // A copy of the list header, so that dropping the quantities below does not change the
    // caller's list.
    ChCliItemList first = items;
    // Quantities the items already have say nothing the server does not know.
    if (first.quantities) {
        // One differing entry keeps the whole quantity list: offering 2 of a stack of 3 keeps it,
        // offering all 3 drops it. An empty list counts as the same.
        bool same = true;
        for (uint32_t i = 0; i < first.count && same; ++i)
            same = ChCliPeers().itemQuantity(first.items[i]) == first.quantities[i];
        if (same) first.quantities = nullptr;
    }
    // Only the first list is compared with the known quantities; for the second, a non-null
    // pointer is enough to choose message 81.
    const bool bytes = first.quantities != nullptr || items2.quantities != nullptr;
    // Message 78 has the same fields without the two quantity lists: 152 bytes against 192. In
    // message 81 a list lacking quantities still gets its empty block.
    Record r(bytes ? 81 : 78);
    r.U32(value).U32(value2);
    Items(r, first, bytes);
    r.U32(value3);
    Items(r, items2, bytes);
    return Alive(r);
}
uint32_t ChCliSendMsg82(uint32_t value, const char16_t* text) { return Alive(Record(82).U32(value).Str(text, 122)); }
uint32_t ChCliSendMsg85(AgentId agent, uint32_t value) { return AliveStop(Record(85).U32(agent).U32(value)); }
uint32_t ChCliSendMsg86(AgentId agent, uint32_t value) { return AliveStop(Record(86).U32(agent).U32(value)); }
uint32_t ChCliSendMsg87(uint32_t value) { return Alive(Record(87).U32(value)); }

void ChCliUseSkill(AgentId agent, uint32_t slot, AgentId target, uint32_t extra) {
    ED_ASSERT(slot <= 7);
    ChCliBase* o = nullptr;
    // Refusals are silent, unlike in the other checked requests. After this line o is a living
    // controlled character.
    if (ChCliPeers().instanceType() != ChCliInstanceExplorable || Check(true, &o)) return;
    uint32_t skill = 0, copy = 0;
    // An empty slot (skill 0) or a number past the table ends here, before the number is used to
    // look up the row.
    if (!ChCliPeers().skillSlot(agent, slot, &skill, &copy) || skill == 0 || skill >= ConstSkillCount) return;
    const SkillRow* row = ConstGetSkill(skill);
    const uint32_t map = ChCliPeers().mapId();
    // Maps 721 to 725 and the sealed deck maps skip the chapter test.
    if (!(map >= 721 && map <= 725) && !ConstIsSealedDeckMap(map)) {
        const uint32_t mask = ChCliPeers().chapterMask(ChCliGetPlayerAppearanceBit11() != 0);
        // One mask bit per chapter: chapter 2 tests bit value 4. The remainder keeps the shift
        // below 32, the width of the mask.
        if (!(mask & (1u << (row->chapter % 32)))) return;
    }
    if (row->type == 0 || row->type == 17) return;
    // These four types go out without stopping the character; for other types the row's
    // SkillFlagCharClient has the same effect.
    const bool keepsMoving = row->type == 3 || row->type == 15 || row->type == 16 || row->type == 20;
    if (!keepsMoving && !(row->flags & SkillFlagCharClient)) ChCliBaseStop(o);
    // The slot is reported as in use before the message goes, and only once every test has passed.
    ChCliPeers().skillUsing(agent, slot);
    // Type 14 differs only in its message number; the four fields are the same.
    if (row->type == 14)
        Record(43).U32(skill).U32(copy).U32(target).U32(extra).Send();
    else
        Record(74).U32(skill).U32(copy).U32(target).U32(extra).Send();
}

// ---- heroes ----

void ChCliHeroRelease(uint32_t hero) {
    ChCliPeers().heroDisable(hero);
    ChCliPeers().heroSetAppearance(hero, 0);
    // The answer is ignored: outside an outpost the kick is not sent, yet message 89 still
    // follows.
    ChCliRequestHeroKick(hero);
    Record(89).U32(hero).U32(0).Send();
}

void ChCliHeroSetLook(uint32_t hero, uint32_t n) {
    // Zeroed first, so the words hold defined values before the view is asked to fill them.
    CpsAppearance look{};
    GameViews().compositeAppearance(nullptr, &look);
    ChCliPeers().heroSetAppearance(hero, look.words[0]);
    ChCliRequestHeroKick(hero);
    // Sent as n + 1 because 0 in this field is what ChCliHeroRelease sends; look 0 goes out as 1.
    Record(89).U32(hero).U32(n + 1).Send();
}
