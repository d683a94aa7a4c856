// The five states as topics of the character context, their routes and the API.
#include "game/chstate/chtopics.h"

#include <iterator>

#include "client/catalog/catalog.h"
#include "game/char/chcontext.h"
#include "game/chstate/chstate.h"

namespace {

// The topic table handles states as void pointers, so each of these adapters restores the type.
// The cast is unchecked: an adapter must be paired in Ops with the same State type it casts to.
void ForgetAttrib(void* s, AgentId a) { ChCliAttribRemoveAgent(static_cast<ChCliAttribState*>(s), a); }
void ForgetBuff(void* s, AgentId a) { ChCliBuffRemoveAgent(static_cast<ChCliBuffState*>(s), a); }
void ForgetPet(void* s, AgentId a) { ChCliPetRemoveAgent(static_cast<ChCliPetState*>(s), a); }
void ForgetHero(void* s, AgentId a) { ChCliHeroRemoveAgent(static_cast<ChCliHeroState*>(s), a); }
void ForgetSkill(void* s, AgentId a) { ChCliSkillRemoveAgent(static_cast<ChCliSkillState*>(s), a); }

// The bars and the library live in one state object, so a reset has to clear both halves.
void ClearSkills(ChCliSkillState* s) {
    ChCliSkillBarClear(s);
    ChCliSkillLibClear(s);
}

// Builds the part of a topic's operations that differs just by type. Deleting through the typed
// pointer is needed because a void pointer would not run the destructor. The reset operation is
// not set here; ChCliStatesRegister adds it for each topic.
template <class State>
ChCliTopicOps Ops(void (*forget)(void*, AgentId)) {
    ChCliTopicOps ops{};
    ops.create = []() -> void* { return new State(); };
    ops.destroy = [](void* s) { delete static_cast<State*>(s); };
    ops.forgetAgent = forget;
    return ops;
}

// The route handlers look up their state on every message instead of holding a pointer, so they
// work on whatever state the topic has at that moment. The second argument is not used.
uint32_t OnAttrib(const void* r, void*) { return ChCliAttribOnMessage(ChCliAttribs(), r); }
uint32_t OnBuff(const void* r, void*) { return ChCliBuffOnMessage(ChCliBuffs(), r); }
uint32_t OnPet(const void* r, void*) { return ChCliPetOnMessage(ChCliPets(), r); }
uint32_t OnHero(const void* r, void*) { return ChCliHeroOnMessage(ChCliHeroes(), r); }
uint32_t OnSkill(const void* r, void*) { return ChCliSkillOnMessage(ChCliSkills(), r); }
// 98 and 99 concern the activated hero and then the pet.
uint32_t OnHeroAndPet(const void* r, void*) {
    // Both states must see the record, hero first. The hero's result is discarded and the pet's is
    // returned for the route.
    ChCliHeroOnMessage(ChCliHeroes(), r);
    return ChCliPetOnMessage(ChCliPets(), r);
}

// Agent 0 is accepted only while the ChCliMessage91Quiet bit is set in the context's message-91
// word. This only asserts; it returns nothing, so the callers go on to their lookup either way.
void CheckBarAgent(AgentId agent) {
    ED_ASSERT_MSG(agent != 0 || (ChCliGetContext()->message91 & ChCliMessage91Quiet), "skill bar of agent 0");
}

}  // namespace

// Registers the five topics first and the message routes last, because each route handler reaches
// its state through a topic.
void ChCliStatesRegister() {
    ChCliTopicOps attribs = Ops<ChCliAttribState>(&ForgetAttrib);
    // A reset empties the existing state object in place, while create and destroy from Ops deal
    // with the object itself.
    attribs.reset = [](void* s) { ChCliAttribClear(static_cast<ChCliAttribState*>(s)); };
    ChCliTopicOps buffs = Ops<ChCliBuffState>(&ForgetBuff);
    buffs.reset = [](void* s) { ChCliBuffClear(static_cast<ChCliBuffState*>(s)); };
    ChCliTopicOps pets = Ops<ChCliPetState>(&ForgetPet);
    pets.reset = [](void* s) { ChCliPetClear(static_cast<ChCliPetState*>(s)); };
    ChCliTopicOps heroes = Ops<ChCliHeroState>(&ForgetHero);
    heroes.reset = [](void* s) { ChCliHeroClear(static_cast<ChCliHeroState*>(s)); };
    ChCliTopicOps skills = Ops<ChCliSkillState>(&ForgetSkill);
    skills.reset = [](void* s) { ClearSkills(static_cast<ChCliSkillState*>(s)); };
    ChCliTopicRegister(ChCliTopicAttributes, attribs);
    ChCliTopicRegister(ChCliTopicBuffs, buffs);
    ChCliTopicRegister(ChCliTopicPets, pets);
    ChCliTopicRegister(ChCliTopicHeroes, heroes);
    ChCliTopicRegister(ChCliTopicSkills, skills);

    // Each message id appears once, so a message that concerns two states needs a combined
    // handler, as 98 and 99 have. The library's own messages 212, 215 and 220 to 223 enter through
    // OnSkill like the bar's. Being static, the table outlives this call.
    static const CatRoute routes[] = {
        {55, &OnAttrib},      {56, &OnAttrib},  {57, &OnAttrib},  {58, &OnAttrib},  {59, &OnAttrib},
        {60, &OnAttrib},      {63, &OnBuff},    {64, &OnBuff},    {65, &OnBuff},    {66, &OnBuff},
        {67, &OnBuff},        {68, &OnBuff},    {179, &OnPet},    {180, &OnPet},    {181, &OnPet},
        {98, &OnHeroAndPet},  {99, &OnHeroAndPet}, {102, &OnHero}, {114, &OnHero},  {115, &OnHero},
        {116, &OnHero},       {117, &OnHero},   {118, &OnHero},   {119, &OnHero},   {121, &OnHero},
        {100, &OnSkill},      {101, &OnSkill},  {104, &OnSkill},  {105, &OnSkill},  {208, &OnSkill},
        {209, &OnSkill},      {210, &OnSkill},  {211, &OnSkill},  {212, &OnSkill},  {215, &OnSkill},
        {218, &OnSkill},      {219, &OnSkill},  {220, &OnSkill},  {221, &OnSkill},  {222, &OnSkill},
        {223, &OnSkill},      {227, &OnSkill},  {228, &OnSkill},  {229, &OnSkill},  {230, &OnSkill},
        {231, &OnSkill},      {232, &OnSkill},  {233, &OnSkill},
    };
    // The count is taken from the array itself, so a new route needs no other change here.
    CatGameRoutesInstall(routes, static_cast<uint32_t>(std::size(routes)));
}

// These accessors tie a topic id to its state type. Each cast must name the type that
// ChCliStatesRegister gave to Ops for the same id, as nothing checks it at run time.
ChCliAttribState* ChCliAttribs() { return static_cast<ChCliAttribState*>(ChCliTopicState(ChCliTopicAttributes)); }
ChCliBuffState* ChCliBuffs() { return static_cast<ChCliBuffState*>(ChCliTopicState(ChCliTopicBuffs)); }
ChCliPetState* ChCliPets() { return static_cast<ChCliPetState*>(ChCliTopicState(ChCliTopicPets)); }
ChCliHeroState* ChCliHeroes() { return static_cast<ChCliHeroState*>(ChCliTopicState(ChCliTopicHeroes)); }
ChCliSkillState* ChCliSkills() { return static_cast<ChCliSkillState*>(ChCliTopicState(ChCliTopicSkills)); }

// From here on, the public functions fetch the current state and pass their arguments through
// unchanged, so rules about agents, ranges and results belong to the state functions they call.
uint32_t ChCliDecreaseAttribute(AgentId agent, uint32_t attribute) {
    return ChCliAttribDecrease(ChCliAttribs(), agent, attribute);
}
int32_t ChCliIncreaseAttribute(AgentId agent, uint32_t attribute) {
    return ChCliAttribIncrease(ChCliAttribs(), agent, attribute);
}
uint32_t ChCliSendAttributes(AgentId agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks) {
    return ChCliAttribSendSet(ChCliAttribs(), agent, count, attributes, ranks);
}
const ChCliAttribEntry* ChCliEnumAttributes(AgentId agent, uint32_t* iterator) {
    return ChCliAttribEnum(ChCliAttribs(), agent, iterator);
}
const ChCliAttribEntry* ChCliGetAttribute(AgentId agent, uint32_t attribute) {
    return ChCliAttribGet(ChCliAttribs(), agent, attribute);
}
int32_t ChCliGetFreeAttributePoints(AgentId agent) { return ChCliAttribGetPoints(ChCliAttribs(), agent); }
int32_t ChCliGetAttributePoints2(AgentId agent) { return ChCliAttribGetPoints2(ChCliAttribs(), agent); }

// The enumerators keep no position of their own: it lives in the caller's iterator, so separate
// walks with separate iterators can overlap.
const ChCliBuffSource* ChCliEnumBuffSources(AgentId agent, uint32_t* iterator) {
    return ChCliBuffEnumSources(ChCliBuffs(), agent, iterator);
}
const ChCliBuffTarget* ChCliEnumBuffTargets(AgentId agent, uint32_t* iterator) {
    return ChCliBuffEnumTargets(ChCliBuffs(), agent, iterator);
}

// Pet queries take a record supplied by the caller, whereas the hero queries below hand back const
// pointers.
uint32_t ChCliEnumPets(uint32_t* iterator, ChCliPetRecord* out) { return ChCliPetEnum(ChCliPets(), iterator, out); }
uint32_t ChCliGetPetInfo(AgentId agent, ChCliPetRecord* out) { return ChCliPetGet(ChCliPets(), agent, out); }

const ChCliHeroActive* ChCliEnumActiveHeroes(uint32_t* iterator) { return ChCliHeroEnumActive(ChCliHeroes(), iterator); }
const ChCliHeroActive* ChCliFindActiveHero(AgentId agent) { return ChCliHeroFindActive(ChCliHeroes(), agent); }
uint32_t ChCliGetActiveHeroCount() { return ChCliHeroActiveCount(ChCliHeroes()); }
const ChCliHeroData* ChCliEnumHeroData(uint32_t* iterator) { return ChCliHeroEnumData(ChCliHeroes(), iterator); }
const ChCliHeroData* ChCliFindHeroData(uint32_t hero) { return ChCliHeroFindData(ChCliHeroes(), hero); }
uint32_t ChCliGetHeroDataCount() { return ChCliHeroDataCount(ChCliHeroes()); }
uint32_t ChCliIsHeroDisabled(uint32_t hero) { return ChCliHeroIsDisabled(ChCliHeroes(), hero); }

// The calls that use, set or swap slots skip CheckBarAgent; the slot queries further down make
// that check before they read.
uint32_t ChCliUseSkillSlot(AgentId agent, uint32_t slot, AgentId target) {
    return ChCliSkillUseSlot(ChCliSkills(), agent, slot, target);
}
uint32_t ChCliUseSkillSlot2(AgentId agent, uint32_t slot) { return ChCliSkillUseSlot2(ChCliSkills(), agent, slot); }
uint32_t ChCliSetSkillSlot(AgentId agent, uint32_t slot, uint32_t skill, uint32_t copy) {
    return ChCliSkillSetSlot(ChCliSkills(), agent, slot, skill, copy);
}
uint32_t ChCliSetSkillBar(AgentId agent, uint32_t count, const uint32_t* skills) {
    return ChCliSkillSetBar(ChCliSkills(), agent, count, skills);
}
uint32_t ChCliSwapSkillSlots(AgentId agent, uint32_t n, uint32_t m) {
    return ChCliSkillSwapSlots(ChCliSkills(), agent, n, m);
}
// The check runs before the state is fetched, so a query for agent 0 is reported at the API call
// and not deeper in the bar code.
uint32_t ChCliGetSkillBarSlot(AgentId agent, uint32_t slot, uint32_t* copy) {
    CheckBarAgent(agent);
    return ChCliSkillGetSlotSkill(ChCliSkills(), agent, slot, copy);
}
uint32_t ChCliGetSkillSlotCharge(AgentId agent, uint32_t slot) {
    CheckBarAgent(agent);
    return ChCliSkillGetSlotCharge(ChCliSkills(), agent, slot);
}
uint32_t ChCliIsSkillSlotDisabled(AgentId agent, uint32_t slot) {
    CheckBarAgent(agent);
    return ChCliSkillIsSlotDisabled(ChCliSkills(), agent, slot);
}
uint32_t ChCliIsSkillSlotPending(AgentId agent, uint32_t slot) {
    CheckBarAgent(agent);
    return ChCliSkillIsSlotPending(ChCliSkills(), agent, slot);
}
uint32_t ChCliIsSkillSlotActive(AgentId agent, uint32_t slot) {
    CheckBarAgent(agent);
    return ChCliSkillIsSlotActive(ChCliSkills(), agent, slot);
}
uint32_t ChCliGetSkillRecharge(AgentId agent, uint32_t slot) {
    CheckBarAgent(agent);
    return ChCliSkillGetRecharge(ChCliSkills(), agent, slot);
}
// Start with the iterator at 0 and stop when 0 is returned. With skills 5 and 70 held, the calls
// return 5 and leave the iterator at 6, then 70 and 71, then 0 with copies set to 0.
uint32_t ChCliEnumLibrarySkills(uint32_t* iterator, uint32_t* copies) {
    return ChCliSkillLibEnum(ChCliSkills(), iterator, copies);
}
// Gives 0 for a skill that isn't held and 1 for a held skill without a stored count.
uint32_t ChCliGetLibrarySkillCopies(uint32_t skill) { return ChCliSkillLibCopies(ChCliSkills(), skill); }
