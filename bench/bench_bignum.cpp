// Modular exponentiation at 512, 1024 and 2048 bits and in the key exchange's shape
// (2 to a 512-bit power modulo the protocol's prime), ours beside OpenSSL's BN_mod_exp
// on the same operands.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/crypto/bignum.h"

namespace {

// The operands are kept as little-endian bytes so that both libraries start from the same numbers.
// OperandsFor picks random operands or the key exchange's from the benchmark argument; BigNum
// takes the bytes as they are, while ToOpenSsl reverses them first. Conversion stays outside the
// timed loops, which hold just the exponentiation. After its loop the OpenSSL benchmark repeats
// the calculation with BigNumModExp and compares the two results.
struct Operands {
    std::vector<uint8_t> base, exponent, modulus;  // little-endian
};

// Seeding with the bit count gives both benchmarks identical operands at each size. bits has to be
// a positive multiple of 8: 512 gives 64 bytes per number.
Operands MakeOperands(uint32_t bits, bool oddModulus) {
    std::mt19937 rng(bits);
    Operands o;
    for (auto* v : {&o.base, &o.exponent, &o.modulus}) {
        v->resize(bits / 8);
        for (uint8_t& b : *v) b = uint8_t(rng());
    }
    // Setting the top bit of the last byte, the most significant one, gives the modulus its full
    // bit length and keeps it from being zero.
    o.modulus.back() |= 0x80;
    if (oddModulus) o.modulus.front() |= 1;
    return o;
}

// The key exchange: g = 2 and the protocol's default 512-bit prime (little-endian hex).
Operands KeyExchangeOperands() {
    static const char kPrime[] =
        "cf9e729ea29540408516e84eee364b3579f3e630a9f22059c550adbab2d6e241"
        "c5b7eea0d3f6d2dadd4f01fee5b19d583d6a61dab31bda3771babbf7927872dc";
    // Only the random 512-bit exponent survives from this call; base and modulus are replaced
    // below.
    Operands o = MakeOperands(512, true);
    o.base.assign(1, 2);
    o.modulus.clear();
    // sizeof counts the terminating zero: with 128 digits it is 129, so the last pair starts at
    // 126 and the loop ends at 128.
    for (size_t i = 0; i + 1 < sizeof kPrime; i += 2)
        o.modulus.push_back(uint8_t(std::stoul(std::string(kPrime + i, 2), nullptr, 16)));
    return o;
}

Operands OperandsFor(benchmark::State& state) {
    return state.range(0) ? MakeOperands(uint32_t(state.range(0)), true) : KeyExchangeOperands();
}

BIGNUM* ToOpenSsl(const std::vector<uint8_t>& le) {
    // BN_bin2bn reads the most significant byte first. The caller owns the returned number and
    // frees it.
    std::vector<uint8_t> be(le.rbegin(), le.rend());
    return BN_bin2bn(be.data(), int(be.size()), nullptr);
}

void BM_BigNumModExp(benchmark::State& state) {
    const Operands o = OperandsFor(state);
    BigNum b(uint32_t(o.base.size()), o.base.data());
    BigNum e(uint32_t(o.exponent.size()), o.exponent.data());
    BigNum m(uint32_t(o.modulus.size()), o.modulus.data());
    BigNum r;
    for (auto _ : state) {
        BigNumModExp(&r, &b, &e, &m);
        benchmark::DoNotOptimize(r.words.Data());
    }
}

void BM_OpenSslModExp(benchmark::State& state) {
    const Operands o = OperandsFor(state);
    BIGNUM* b = ToOpenSsl(o.base);
    BIGNUM* e = ToOpenSsl(o.exponent);
    BIGNUM* m = ToOpenSsl(o.modulus);
    BIGNUM* r = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mod_exp(r, b, e, m, ctx);
        benchmark::DoNotOptimize(r);
    }
    // Both sides computed the same number.
    BigNum ob(uint32_t(o.base.size()), o.base.data());
    BigNum oe(uint32_t(o.exponent.size()), o.exponent.data());
    BigNum om(uint32_t(o.modulus.size()), o.modulus.data());
    BigNum ours;
    BigNumModExp(&ours, &ob, &oe, &om);
    // BN_num_bytes leaves out leading zero bytes, so ours are trimmed at the high end before the
    // comparison: 05 00 becomes 05, and a zero result is empty on both sides.
    std::vector<uint8_t> theirs(size_t(BN_num_bytes(r)));
    BN_bn2bin(r, theirs.data());
    std::reverse(theirs.begin(), theirs.end());
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(BigNumGetBytes(&ours, &size));
    std::vector<uint8_t> mine(bytes, bytes + size);
    while (!mine.empty() && !mine.back()) mine.pop_back();
    // A mismatch marks the run as failed instead of letting its time stand as a valid comparison.
    if (mine != theirs) state.SkipWithError("results differ");
    BN_CTX_free(ctx);
    BN_free(r);
    BN_free(m);
    BN_free(e);
    BN_free(b);
}

}  // namespace

// Argument 0 is the key exchange's shape.
BENCHMARK(BM_BigNumModExp)->Arg(512)->Arg(1024)->Arg(2048)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSslModExp)->Arg(512)->Arg(1024)->Arg(2048)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
