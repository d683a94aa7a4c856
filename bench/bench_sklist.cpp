// The skill list filled with 1,000 skills of the skill table and regrouped through
// the eight grouping keys, beside std::stable_sort of the same skills by the same
// group keys (goal: at most 20x); and one key change over all 3,409 skills in two
// views, beside std::stable_sort of all of them by the new key. Both pay for computing every skill's group under
// every key; the list also makes, orders and lays out its group and entry frames.
// Without string files each entry's name fails to decode (with its log line); the
// Named run has string files holding every skill's name, loaded as a client's are
// once it has shown them, so names decode as the entries are made.
#include <cstdio>
#include <cstdlib>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/pref/pref.h"
#include "client/pref/pref_internal.h"
#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "text/skill/constskill.h"
#include "text/strings/textcache.h"
#include "text/strings/textdecode.h"
#include "text/strings/textlist.h"
#include "text/strlist/consttext.h"
#include "text/text/text.h"
#include "ui/skill/gmsklist.h"
#include "ui/skill/gmsklistkeys.h"

namespace {

constexpr uint32_t kBslSkills = 1000;

void BslSetKey(uint32_t key) {
    PrefSetValueInternal(GmSkPrefSortMethod, key, false);
    PrefValueNotice notice{GmSkPrefSortMethod, key};
    FrNotify(PrefNotifyValue, &notice, nullptr);
}

// String files of a language of their own holding a made-up name for every skill of
// the run (names in another order than the skills), written once to a temporary folder.
struct BslStrings {
    TextLanguage language = 0;
    std::filesystem::path folder;
    std::vector<std::u16string> names;
    std::vector<const char16_t*> pointers;

    BslStrings() {
        for (TextLanguage slot = 1; slot < ConstStringFileSlots && !language; ++slot)
            if (ConstStringFileSlotFilled(slot)) language = slot;
        char pattern[] = "/tmp/bench_sklist_XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("bench_sklist: mkdtemp");
            std::abort();
        }
        folder = pattern;
        TextList list;
        uint32_t seed = 12345;
        for (uint32_t skill = 1; skill <= kBslSkills; ++skill) {
            std::u16string name;
            for (uint32_t i = 0; i < 8; ++i) {
                seed = seed * 1103515245u + 12345u;
                name += char16_t((i ? u'a' : u'A') + (seed >> 16) % 26);
            }
            list[ConstGetSkill(skill)->name] = name;
        }
        for (uint32_t block = 0; block < ConstStringFilesPerSlot; ++block) {
            const std::string file = (folder / ("strings_" + std::to_string(block))).string();
            std::u16string wide;
            for (const char c : file) wide += c == '/' ? u'\\' : char16_t(c);
            names.push_back(wide);
            // Every file is there, as in an archive: the other texts the list shows
            // (titles, menus) are empty strings.
            TArray<uint8_t> bytes;
            TextListWriteBlock(list, block * ConstStringsPerFile, ConstStringsPerFile, &bytes);
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
        }
        for (const std::u16string& n : names) pointers.push_back(n.c_str());
        if (!TextGetLanguageFileCount(0)) TextSetStringFileHandler([](uint32_t) {}, ConstStringsPerFile);
        TextSetLanguageFiles(language, ConstStringFilesPerSlot, pointers.data());
        // Loaded, as for a client that has shown them: every name is asked for once
        // and the files are read until the last answer.
        const TextLanguage was = TextGetLanguage();
        TextSetLanguage(language);
        uint32_t answers = 0;
        for (const auto& [id, text] : list)
            TextDecodeRequest(TextEncodeString(id), [](void* n, const char16_t*) { ++*static_cast<uint32_t*>(n); }, &answers);
        while (answers < list.size()) {
            TextUpdate(0);
            std::this_thread::yield();
        }
        TextSetLanguage(was);
    }
    ~BslStrings() {
        TextCloseStringFiles();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void BslFillAndRegroup(benchmark::State& state) {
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

// The first of the language slots has no string files here.
void BM_SkillListFillAndRegroup(benchmark::State& state) {
    TextSetLanguage(0);
    BslFillAndRegroup(state);
}
BENCHMARK(BM_SkillListFillAndRegroup)->Unit(benchmark::kMillisecond);

void BM_SkillListFillAndRegroupNamed(benchmark::State& state) {
    static BslStrings strings;
    TextSetLanguage(strings.language);
    BslFillAndRegroup(state);
    TextSetLanguage(0);
}
BENCHMARK(BM_SkillListFillAndRegroupNamed)->Unit(benchmark::kMillisecond);

// One change of the grouping key over every skill of the table, with the next frame's
// layout, in the large-icon view (0) and the detailed view (2): the regroup hands each
// group its entries in order, so the cost grows with the skills, beside the reference
// below that orders the same skills by the new key.
void BM_SkillListKeyChangeAllSkills(benchmark::State& state) {
    TextSetLanguage(0);
    PrefLoad();
    PrefSetValueInternal(GmSkPrefViewMode, uint32_t(state.range(0)), false);
    BslSetKey(0);
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    const FrameId list = FrameCreate(0, GmSkListStyleNoCard, 1, &GmCtlSkListProc, nullptr, nullptr);
    FrameSetRect(list, 0, 0, 600, 700);
    for (uint32_t skill = 1; skill < ConstSkillCount; ++skill) {
        SkListItem item{skill, 0};
        FrameSendMsg(list, GmSkListMsgAdd, &item, nullptr);
    }
    FrNotifyDispatch(FrNotifyFrameBegin, nullptr, nullptr);
    FrProcessPositionQueue();
    uint32_t key = 0;
    for (auto _ : state) {
        key = key == 3 ? 0 : 3;  // the flag groups and back to attributes
        BslSetKey(key);
        FrNotifyDispatch(FrNotifyFrameBegin, nullptr, nullptr);
        FrProcessPositionQueue();
    }
    FrameDestroy(list);
    FrRecycleIds();
    FrRootDestroy();
    PrefUnload();
    state.SetItemsProcessed(int64_t(state.iterations()) * (ConstSkillCount - 1));
}
BENCHMARK(BM_SkillListKeyChangeAllSkills)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// Its reference: every skill's group under the new key, ordered by std::stable_sort.
void BM_StableSortAllSkillsOneKey(benchmark::State& state) {
    struct Keyed {
        int32_t sortKey;
        uint32_t group, skill;
    };
    std::vector<Keyed> keyed(ConstSkillCount - 1);
    uint32_t key = 0;
    for (auto _ : state) {
        key = key == 3 ? 0 : 3;
        for (uint32_t i = 0; i < keyed.size(); ++i) {
            const GmSkListGroupInfo g = GmSkListGroupOf(key, i + 1, 0);
            keyed[i] = {g.sortKey, g.id, i + 1};
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.group < b.group;
        });
        benchmark::DoNotOptimize(keyed.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (ConstSkillCount - 1));
}
BENCHMARK(BM_StableSortAllSkillsOneKey)->Unit(benchmark::kMillisecond);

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
