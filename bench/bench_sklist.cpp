// The skill list filled with 1,000 skills of the skill table and regrouped through
// the eight grouping keys, beside std::stable_sort of the same skills by the same
// group keys (goal: at most 20x). Both pay for computing every skill's group under
// every key; the list also makes, orders and lays out its group and entry frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "client/pref/pref.h"
#include "client/pref/pref_internal.h"
#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "text/skill/constskill.h"
#include "ui/skill/gmsklist.h"
#include "ui/skill/gmsklistkeys.h"

namespace {

constexpr uint32_t kBslSkills = 1000;

void BslSetKey(uint32_t key) {
    PrefSetValueInternal(GmSkPrefSortMethod, key, false);
    PrefValueNotice notice{GmSkPrefSortMethod, key};
    FrNotify(PrefNotifyValue, &notice, nullptr);
}

void BM_SkillListFillAndRegroup(benchmark::State& state) {
    PrefLoad();
    PrefSetValueInternal(GmSkPrefViewMode, 0, false);  // large icons
    BslSetKey(0);
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    for (auto _ : state) {
        const FrameId list = FrameCreate(0, GmSkListStyleNoCard, 1, &GmCtlSkListProc, nullptr, nullptr);
        FrameSetRect(list, 0, 0, 600, 700);
        for (uint32_t skill = 1; skill <= kBslSkills; ++skill) {
            SkListItem item{skill, 0};
            FrameSendMsg(list, GmSkListMsgAdd, &item, nullptr);
        }
        for (uint32_t key = 1; key < GmSkListKeyCount; ++key) BslSetKey(key);
        BslSetKey(0);
        // The next frame: what waits for it (the groups' header texts) is paid here.
        FrNotifyDispatch(FrNotifyFrameBegin, nullptr, nullptr);
        FrProcessPositionQueue();
        FrameDestroy(list);
        FrRecycleIds();
    }
    FrRootDestroy();
    PrefUnload();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBslSkills);
}
BENCHMARK(BM_SkillListFillAndRegroup)->Unit(benchmark::kMillisecond);

// The reference: the same skills ordered by each key's group sort key and id.
void BM_StableSortSameKeys(benchmark::State& state) {
    struct Keyed {
        int32_t sortKey;
        uint32_t group, skill;
    };
    std::vector<Keyed> keyed(kBslSkills);
    for (auto _ : state) {
        for (uint32_t key = 0; key < GmSkListKeyCount; ++key) {
            for (uint32_t i = 0; i < kBslSkills; ++i) {
                const GmSkListGroupInfo g = GmSkListGroupOf(key, i + 1, 0);
                keyed[i] = {g.sortKey, g.id, i + 1};
            }
            std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
                return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.group < b.group;
            });
            benchmark::DoNotOptimize(keyed.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBslSkills);
}
BENCHMARK(BM_StableSortSameKeys)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
