// Crash safety: a script of writes, rewrites, links, deletes and batches runs once
// for every N with every write after the Nth lost, as if the process died there.
// Reopening must give the last flushed state or the next one, never anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/archive/archive_testutil.h"

namespace {

using Contents = std::map<uint32_t, std::map<int, std::string>>;

struct Action {
    enum Kind { Write, Delete, Link, AutoFlush } kind;
    uint32_t id;
    uint32_t arg;  // stream, existing id, or auto-flush on/off
    std::string data;
};

// How a group of actions reaches the disk.
enum class Group {
    Pumped,   // each action's flush completes before the next action
    Overlap,  // actions issued while the previous flush still runs
    Batch,    // auto-flush off around the actions: only the end is ever flushed
};

struct Step {
    Group group;
    std::vector<Action> actions;
};

std::string Bytes(char c, size_t n) {
    std::string s(n, c);
    for (size_t i = 0; i < n; i += 97) s[i] = char('A' + i % 26);
    return s;
}

const std::vector<Step>& Written() {
    static const std::vector<Step> script = {
        {Group::Pumped, {{Action::Write, 1, 0, "one"}}},
        {Group::Pumped, {{Action::Write, 2, 0, Bytes('b', 5000)}}},
        {Group::Pumped, {{Action::Write, 2, 1, "two, stream 1"}}},
        {Group::Pumped, {{Action::Write, 1, 0, "one, rewritten"}}},
        {Group::Pumped, {{Action::Link, 3, 2, ""}}},
        {Group::Pumped, {{Action::Delete, 1, 0, ""}}},
        {Group::Batch,
         {{Action::AutoFlush, 0, 0, ""},
          {Action::Write, 4, 0, Bytes('d', 700)},
          {Action::Write, 5, 0, Bytes('e', 3000)},
          {Action::Delete, 2, 0, ""},
          {Action::Write, 3, 2, "three, stream 2"},
          {Action::AutoFlush, 0, 1, ""}}},
        {Group::Pumped, {{Action::Write, 6, 0, Bytes('f', 70000)}}},
        {Group::Overlap,
         {{Action::Write, 7, 0, "seven"}, {Action::Delete, 3, 0, ""}, {Action::Write, 8, 3, Bytes('h', 1500)}}},
        {Group::Pumped, {{Action::Link, 0x80000007, 7, ""}}},
        {Group::Pumped, {{Action::Delete, 7, 0, ""}}},
        {Group::Pumped, {{Action::Write, 0x80000007, 1, Bytes('t', 20000)}}},
    };
    return script;
}

// Small files of one to three blocks, rewritten and deleted at random, so that the
// space a step frees is the best fit for the metadata of that very step's flush.
const std::vector<Step>& Shuffled() {
    static const std::vector<Step> script = [] {
        std::vector<Step> out;
        std::mt19937 rng(77);
        std::set<uint32_t> live;
        for (int i = 0; i < 24; ++i) {
            const uint32_t id = 1 + rng() % 6;
            if (live.count(id) && rng() % 3 == 0) {
                out.push_back({Group::Pumped, {{Action::Delete, id, 0, ""}}});
                live.erase(id);
            } else {
                const size_t size = 1 + rng() % 1500;
                out.push_back({Group::Pumped, {{Action::Write, id, uint32_t(rng() % 2), Bytes(char('a' + i), size)}}});
                live.insert(id);
            }
        }
        return out;
    }();
    return script;
}

const std::vector<Step>* script = nullptr;
const std::vector<Step>& Script() { return *script; }

// The model: ids naming shared files.
struct Model {
    std::map<uint32_t, std::shared_ptr<std::map<int, std::string>>> ids;
    void Apply(const Action& a) {
        switch (a.kind) {
        case Action::Write: {
            auto& file = ids[a.id];
            if (!file) file = std::make_shared<std::map<int, std::string>>();
            (*file)[int(a.arg)] = a.data;
            break;
        }
        case Action::Delete: ids.erase(a.id); break;
        case Action::Link: ids[a.id] = ids.at(a.arg); break;
        case Action::AutoFlush: break;
        }
    }
    Contents Snapshot() const {
        Contents out;
        for (const auto& [id, file] : ids) out[id] = *file;
        return out;
    }
};

void Run(MemDisk* disk, const Action& a) {
    switch (a.kind) {
    case Action::Write:
        ArchiveWriteStream(disk->archive, a.id, uint8_t(a.arg), a.data.data(), uint32_t(a.data.size()), 0);
        break;
    case Action::Delete: ArchiveDeleteId(disk->archive, a.id); break;
    case Action::Link: ArchiveLinkId(disk->archive, a.id, a.arg); break;
    case Action::AutoFlush: ArchiveSetAutoFlush(disk->archive, a.arg != 0); break;
    }
}

struct Outcome {
    int step = -1;  // the step during which the budget ran out (-1: creation)
    bool ranOut = false;
};

// Runs creation and the script; notes the step in which the write budget ran out.
Outcome RunScript(MemDisk* disk) {
    Outcome outcome;
    disk->Open(true);
    if (disk->writesSeen > disk->writeBudget) outcome.ranOut = true;
    for (size_t s = 0; s < Script().size(); ++s) {
        const Step& step = Script()[s];
        for (const Action& a : step.actions) {
            Run(disk, a);
            if (step.group == Group::Pumped) disk->Pump();
        }
        disk->Pump();
        if (!outcome.ranOut && disk->writesSeen > disk->writeBudget) {
            outcome.ranOut = true;
            outcome.step = int(s);
        }
    }
    disk->Crash();
    return outcome;
}

class ArchiveCrash : public testing::TestWithParam<const std::vector<Step>& (*)()> {};

TEST_P(ArchiveCrash, EveryCutGivesTheLastFlushedStateOrTheNext) {
    script = &GetParam()();
    // The states a reopening may show, before and after each step.
    std::vector<std::vector<Contents>> allowed(Script().size());
    std::vector<Contents> before(Script().size());
    Model model;
    for (size_t s = 0; s < Script().size(); ++s) {
        before[s] = model.Snapshot();
        allowed[s].push_back(before[s]);
        for (const Action& a : Script()[s].actions) {
            model.Apply(a);
            if (Script()[s].group == Group::Overlap) allowed[s].push_back(model.Snapshot());
        }
        allowed[s].push_back(model.Snapshot());
    }
    const Contents final = model.Snapshot();

    MemDisk full;
    RunScript(&full);
    const uint64_t totalWrites = full.writesSeen;
    ASSERT_GT(totalWrites, 40u);
    int failures = 0;

    for (uint64_t n = 0; n <= totalWrites; ++n) {
        SCOPED_TRACE("writes kept: " + std::to_string(n));
        MemDisk disk;
        disk.writeBudget = n;
        const Outcome outcome = RunScript(&disk);
        disk.writeBudget = UINT64_MAX;
        LogLines log;
        ASSERT_NE(disk.Open(true), nullptr);
        // The table the header names is whole after any cut: no repair is needed,
        // except when creation itself was cut short.
        if (outcome.step >= 0 || !outcome.ranOut) {
            EXPECT_TRUE(log.Take().empty());
        }
        const Contents seen = disk.Contents();
        if (!outcome.ranOut) {
            EXPECT_EQ(seen, final);
        } else if (outcome.step < 0) {
            EXPECT_TRUE(seen.empty());
        } else {
            const auto& ok = allowed[size_t(outcome.step)];
            EXPECT_NE(std::find(ok.begin(), ok.end(), seen), ok.end()) << "during step " << outcome.step;
        }
        // The recovered archive keeps working: its space map never hands out
        // space that still holds its data.
        ArchiveWriteStream(disk.archive, 99, 0, Bytes('z', 9000).data(), 9000, 0);
        disk.Close();
        ASSERT_NE(disk.Open(false), nullptr);
        Contents expected = seen;
        expected[99][0] = Bytes('z', 9000);
        EXPECT_EQ(disk.Contents(), expected);
        disk.Close();
        if (HasFailure() && ++failures > 3) return;  // one broken rule fails every cut after it
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ArchiveCrash, testing::Values(&Written, &Shuffled));

}  // namespace
