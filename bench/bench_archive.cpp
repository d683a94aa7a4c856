// The data archive writing and reading back 2,000 files of mixed sizes (1 KiB to
// 1 MiB, log-uniform) through the executive's file requests, beside a plain
// sequential copy of the same bytes into one file in the same folder, same run.
// VL_BENCH_DIR picks the folder (default: the system's temporary folder).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/archive/archivedirect.h"

namespace {

constexpr int kFiles = 2000;

struct Corpus {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, uint32_t>> files;  // offset, size
    Corpus() {
        std::mt19937 rng(10);
        std::uniform_real_distribution<double> exponent(10.0, 20.0);  // 1 KiB .. 1 MiB
        size_t total = 0;
        for (int i = 0; i < kFiles; ++i) {
            const auto size = static_cast<uint32_t>(std::pow(2.0, exponent(rng)));
            files.push_back({total, size});
            total += size;
        }
        bytes.resize(total);
        for (size_t i = 0; i < total; i += 4) {
            const uint32_t word = rng();
            for (size_t k = 0; k < 4 && i + k < total; ++k) bytes[i + k] = uint8_t(word >> (8 * k));
        }
    }
};

const Corpus& Data() {
    static const Corpus corpus;
    return corpus;
}

std::string Folder() {
    const char* dir = std::getenv("VL_BENCH_DIR");
    return std::filesystem::absolute(dir ? dir : std::filesystem::temp_directory_path()).lexically_normal().string();
}

// One round into a new file: write every file, make it durable, read every file back.
// Arg 0: one flush at the end (as bulk copies run); 1: every file flushed on its own.
bool ArchiveRound(const Corpus& corpus, const std::string& native, bool flushEach, TArray<uint8_t>* back) {
    std::u16string path;  // the program's full form: '\' between the steps
    for (char c : native) path += c == '/' ? u'\\' : char16_t(c);
    uint32_t error;
    ArchiveDirect* archive = ArchiveDirectOpen(path.c_str(), true, &error, nullptr);
    if (!archive) return false;
    if (!flushEach) ArchiveDirectSetAutoFlush(archive, false);
    for (int i = 0; i < kFiles; ++i) {
        const auto& [offset, size] = corpus.files[size_t(i)];
        ArchiveDirectWrite(archive, uint32_t(i + 1), 0, &corpus.bytes[offset], size);
    }
    ArchiveDirectSetAutoFlush(archive, true);
    ArchiveDirectWait(archive);
    bool ok = true;
    for (int i = 0; i < kFiles; ++i)
        ok &= ArchiveDirectRead(archive, uint32_t(i + 1), 0, back) && back->Count() == corpus.files[size_t(i)].second;
    ArchiveDirectClose(archive);
    return ok;
}

// The reference: the same bytes written to one file file by file, made durable once,
// then read back file by file.
bool PlainRound(const Corpus& corpus, const std::string& native, std::vector<uint8_t>* back) {
    const int fd = open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (const auto& [offset, size] : corpus.files) ok &= write(fd, &corpus.bytes[offset], size) == ssize_t(size);
    fsync(fd);
    for (const auto& [offset, size] : corpus.files)
        ok &= pread(fd, back->data(), size, off_t(offset)) == ssize_t(size);
    close(fd);
    return ok;
}

void SyncFolder() {
    const int dir = open(Folder().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        syncfs(dir);
        close(dir);
    }
}

// The files of one run of a side: the warm-up's and one per timed round, each new, all
// removed together at the end. Removing a file starts the discard of its blocks on the
// device, which goes on after the file system's write-out returns: a file removed
// right before a round had its discards overlap the round's writes, which made single
// rounds up to 1.5 times as long. Removed after the last round, they overlap the next
// run's warm-up instead.
class RoundFiles {
public:
    explicit RoundFiles(const char* name) : base_(Folder() + "/" + name) {}
    ~RoundFiles() {
        for (const std::string& path : made_) std::filesystem::remove(path);
    }
    std::string Next() {
        made_.push_back(base_ + "." + std::to_string(made_.size()));
        std::filesystem::remove(made_.back());  // left by a run that did not finish
        return made_.back();
    }

private:
    std::string base_;
    std::vector<std::string> made_;
};

// Untimed right before every timed round: touches and lets go of more memory than the
// round's page cache takes, in huge pages where the system offers them. A virtual
// machine's host may reclaim memory that has been free for a few seconds (the old
// file's cache while the file system's writes went out); building the new file's cache
// in such memory cost each page a fault on the host, up to four times the round's usual
// processor time. The blocks let go here are the allocator's first choice for that cache.
void PrimeMemory(size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    madvise(block, bytes, MADV_HUGEPAGE);
    for (size_t i = 0; i < bytes; i += 4096) static_cast<volatile uint8_t*>(block)[i] = 1;
    munmap(block, bytes);
}

// Untimed before every round of either side: the file system's dirty pages are written
// out, so that the round's flush waits only for its own writes. Left to the round,
// freeing old files' blocks and other programs' pending writes joined its flush's
// journal commit, which made single rounds take up to twice as long.
void Prepare(const Corpus& corpus) {
    SyncFolder();
    PrimeMemory(corpus.bytes.size() + (64u << 20));
}

constexpr int kRounds = 3;

// Each side first runs one round untimed, so that both start with the page cache
// and the allocator in the state their own work leaves them in: a first round
// alone also pays for finding the memory, which swamps what is measured. Each
// repetition then times kRounds rounds and reports the middle one: now and then a
// single round takes up to twice as long (the host's disk or memory busy elsewhere,
// another program given the benchmark's processor while it waited for the disk),
// and alone in a repetition it set the repetitions' range.
template <typename Round>
void MiddleRound(benchmark::State& state, const Corpus& corpus, RoundFiles& files, Round round) {
    SyncFolder();
    if (!round(files.Next())) return state.SkipWithError("warm-up failed");
    for (auto _ : state) {
        double seconds[kRounds];
        for (double& each : seconds) {
            const std::string native = files.Next();
            Prepare(corpus);
            const auto start = std::chrono::steady_clock::now();
            if (!round(native)) return state.SkipWithError("round failed");
            each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        std::sort(seconds, seconds + kRounds);
        state.SetIterationTime(seconds[kRounds / 2]);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(corpus.bytes.size()) * 2);
}

void BM_ArchiveWriteReadBack(benchmark::State& state) {
    const Corpus& corpus = Data();
    RoundFiles files("bench_archive.vla");
    TArray<uint8_t> back;
    MiddleRound(state, corpus, files, [&](const std::string& native) {
        return ArchiveRound(corpus, native, state.range(0) != 0, &back);
    });
}

void BM_PlainFileWriteReadBack(benchmark::State& state) {
    const Corpus& corpus = Data();
    RoundFiles files("bench_plain.bin");
    std::vector<uint8_t> back(1 << 20);
    MiddleRound(state, corpus, files, [&](const std::string& native) { return PlainRound(corpus, native, &back); });
}

}  // namespace

// tools/bench reports the median of several repetitions.
BENCHMARK(BM_ArchiveWriteReadBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PlainFileWriteReadBack)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_MAIN();
