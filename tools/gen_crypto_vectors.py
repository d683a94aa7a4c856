#!/usr/bin/env python3
"""Prints the reference answers that tests/base/crypto/crypt_test.cpp and bignum_test.cpp hold as
constants: SHA-1 from hashlib, modular powers from pow(), quotients from divmod(), and
independent Python models of the key derivation and the seeded number generator."""
import hashlib
import random
import struct
import sys

rng = random.Random(20240607)


def le_hex(n, words=None):
    size = max(1, (n.bit_length() + 31) // 32) if words is None else words
    return n.to_bytes(4 * size, "little").hex() if n else ""


def sha_words(data):
    return struct.unpack(">5I", hashlib.sha1(data).digest())


def pattern(n):
    return bytes((i * 7 + 1) & 0xFF for i in range(n))


def derive(key):
    k = [key[i % len(key)] for i in range(20)]
    for i in range(20, len(key)):
        k[i % 20] ^= key[i]
    w = struct.unpack("<5I", bytes(k))
    rotl = lambda x, r: ((x << r) | (x >> (32 - r))) & 0xFFFFFFFF
    a, b, c, d, e = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0
    for t in range(5):
        f = (b & c) | (~b & d)
        a, b, c, d, e = (rotl(a, 5) + f + e + 0x5A827999 + w[t]) & 0xFFFFFFFF, a, rotl(b, 30), c, d
    return struct.pack("<5I", *[(x + y) & 0xFFFFFFFF for x, y in zip((a, b, c, d, e), w)])


MASK = 0x9E3779B9


def step(x):
    return ((48271 * x) % 2**32 + x // 44488) % 2**31


def big_random(bits, seed):
    count = (bits + 31) // 32
    out, i = [], 0
    for w in range(count):
        x = seed[i] ^ (MASK if i == w else 0)
        first = step(x)
        second = step(first)
        out.append((first & 0xFFFF) | ((second & 0xFFFF) << 16))
        seed[i] = second
        i = (i + 1) % len(seed)
    if bits % 32:
        out[-1] &= (1 << (bits % 32)) - 1
    seed[:] = seed[i:] + seed[:i]
    return sum(v << (32 * k) for k, v in enumerate(out))


def main():
    print("// SHA-1 of pattern(n), byte i = i * 7 + 1")
    for n in (0, 3, 55, 56, 63, 64, 65, 119, 1000):
        print("    {%d, {%s}}," % (n, ", ".join("0x%08X" % x for x in sha_words(pattern(n)))))
    print("// derived keys")
    for key in (b"\x01", bytes(range(1, 9)), bytes(range(1, 26))):
        print('    {"%s", "%s"},' % (key.hex(), derive(key).hex()))
    print("// modexp base, exponent, modulus, result (little-endian hex)")
    for k in range(8):
        m = rng.getrandbits(512) | (1 << 511)
        if k == 1:
            m |= 0xFFFFFFFF << 480  # top word 0xFFFFFFFF
        if k == 2:
            m = rng.getrandbits(500) | 1  # top word not full
        if k == 3:
            m &= ~1  # even
        b = rng.getrandbits(512 if k != 4 else 1024)
        e = rng.getrandbits(512)
        print('    {"%s",\n     "%s",\n     "%s",\n     "%s"},' % (le_hex(b), le_hex(e), le_hex(m), le_hex(pow(b, e, m))))
    print("// divmod a, m, q, r")
    for k in range(6):
        a = rng.getrandbits(rng.choice((64, 300, 1024)))
        m = rng.getrandbits(rng.choice((32, 96, 256)))
        if k == 0:
            a = rng.getrandbits(1024)
            m = 0xFFFFFFFF << 64 | rng.getrandbits(64)
        if k == 1:
            m = 0xFFFFFFFF
        q, r = divmod(a, m)
        print('    {"%s", "%s", "%s", "%s"},' % (le_hex(a), le_hex(m), le_hex(q), le_hex(r)))
    print("// random: seed words in, bits, result, seed words out")
    for seed, bits in (([1, 2, 3], 512), ([0x7FFFFFFF], 20), ([5, 6, 7, 8, 9], 96), ([0], 33)):
        before = list(seed)
        r = big_random(bits, seed)
        print("    {{%s}, %d, \"%s\", {%s}}," % (", ".join("0x%08X" % x for x in before), bits, le_hex(r),
                                                ", ".join("0x%08X" % x for x in seed)))


def random_pool_model():
    """CryptRandomBytes with fixed sources: clock 0x7FFF1234 + 7 per call, file time
    0x01D9000089ABCDEF + 10000 per call, statistics 0, system bytes 0x5A."""
    pool = [0] * 5
    calls = [0]
    rotl = lambda x, r: ((x << r) | (x >> (32 - r))) & 0xFFFFFFFF

    def call(buf):
        n = len(buf)
        steps = max(n, 20)
        pb = bytearray(struct.pack("<5I", *pool))
        for k in range(steps):
            pb[k % 20] ^= buf[k % n]
        p = list(struct.unpack("<5I", pb))
        ms = (0x7FFF1234 + 7 * calls[0]) & 0xFFFFFFFF
        ft = (0x01D9000089ABCDEF + 10000 * calls[0]) & 0xFFFFFFFF
        calls[0] += 1
        p[0] ^= ms
        p[1] ^= rotl(p[0], 1)
        p[2] ^= ft
        p[3] ^= rotl(p[0], 1)
        p[0] ^= 0
        p[1] ^= rotl(p[0], 1)
        p[2] ^= 0
        p[3] ^= rotl(p[0], 1)
        p = [x ^ 0x5A5A5A5A for x in p]
        d = sha_words(struct.pack("<5I", *p))
        db = struct.pack("<5I", *d)
        out = bytearray(buf)
        for k in range(steps):
            out[k % n] ^= db[k % 20]
        pool[:] = [x ^ y for x, y in zip(p, d)]
        return bytes(out)

    print("// random pool: buffer in, buffer out, in call order")
    for buf in (bytes(4), pattern(25), bytes(20)):
        print('    {"%s", "%s"},' % (buf.hex(), call(buf).hex()))


def password_digests():
    print("// password digests: name, password, words")
    for name, password in (("Alice", "Secret!1"), ("x" * 70, "p" * 120), ("Ab", "")):
        data = password[:100].encode("utf-16-le") + name[:63].lower().encode("utf-16-le")
        print('    {u"%s", u"%s", {%s}},' % (name, password, ", ".join("0x%08X" % x for x in sha_words(data))))
    c = bytes(range(20))
    print("// challenge 0x01020304, 0xA0B0C0D0, bytes 0..19: {%s}" % ", ".join(
        "0x%08X" % x for x in sha_words(struct.pack("<II", 0x01020304, 0xA0B0C0D0) + c)))


if __name__ == "__main__":
    main()
    random_pool_model()
    password_digests()
