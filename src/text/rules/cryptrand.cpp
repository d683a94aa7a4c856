#include "text/rules/cryptrand.h"

#include <bit>
#include <cstring>
#include <mutex>

#include "base/crypto/crypt.h"
#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "platform/os/osrandom.h"
#include "text/rules/cryptrand_internal.h"

namespace {

// The executive's statistics words 4 and 5 are never written, so they read as 0; the
// executive's counters take this place once it keeps them.
uint32_t NoStatistics(uint32_t) { return 0; }

constexpr CryptRandomSources kSystemSources = {ExeTimeGetMs, ExeTimeGetFileTime, NoStatistics, OsRandomBytes};

struct Pool {
    std::mutex lock;
    uint32_t words[5] = {};
    CryptRandomSources sources = kSystemSources;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

CryptRandomSources CryptRandomSetSources(const CryptRandomSources* sources) {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    const CryptRandomSources old = pool.sources;
    pool.sources = sources ? *sources : kSystemSources;
    std::memset(pool.words, 0, sizeof pool.words);
    return old;
}

void CryptRandomBytes(uint32_t n, void* buffer) {
    ED_ASSERT(n >= 1 && buffer);
    auto* out = static_cast<uint8_t*>(buffer);
    const uint32_t steps = n > 20 ? n : 20;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    uint32_t* p = pool.words;
    auto* poolBytes = reinterpret_cast<uint8_t*>(p);

    for (uint32_t k = 0; k < steps; ++k) poolBytes[k % 20] ^= out[k % n];

    const CryptRandomSources& s = pool.sources;
    p[0] ^= s.msClock();
    p[1] ^= std::rotl(p[0], 1);
    p[2] ^= uint32_t(s.fileTime());
    p[3] ^= std::rotl(p[0], 1);
    p[0] ^= s.statWord(5);
    p[1] ^= std::rotl(p[0], 1);
    p[2] ^= s.statWord(4);
    p[3] ^= std::rotl(p[0], 1);
    // The clocks and counters above are guessable to within a few bits; the system's
    // generator is what makes the key exchange's secrets unpredictable.
    uint32_t system[5];
    s.osRandom(system, sizeof system);
    for (int k = 0; k < 5; ++k) p[k] ^= system[k];

    uint32_t digest[5];
    CptHashBuffer(CptAlgSha1, digest, 20, p);
    const auto* digestBytes = reinterpret_cast<const uint8_t*>(digest);
    for (uint32_t k = 0; k < steps; ++k) out[k % n] ^= digestBytes[k % 20];
    for (int k = 0; k < 5; ++k) p[k] ^= digest[k];
}

void CryptRandomU32(void* buffer) { CryptRandomBytes(4, buffer); }
