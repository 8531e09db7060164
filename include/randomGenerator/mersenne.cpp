/*
 * CRandomMersenne keeps a block of kN words in mt, and mti indexes the next one to hand out.
 * BRandom regenerates the whole block once mti reaches kN, then tempers one word. RandomInit and
 * RandomInitByArray fill the block through Init0 and discard warm-up words. Random, IRandom and
 * IRandomX all draw from BRandom; IRandomX caches its rejection limit in LastInterval and RLimit,
 * so repeated calls on one range skip the division.
 */
#include "randomGenerator/mersenne.h"

namespace {

const int32_t kEmptyRange = INT32_MIN;  // 0x80000000

// Wrapping int arithmetic without signed overflow.
inline int32_t wrapInt(uint32_t u) { return static_cast<int32_t>(u); }

}  // namespace

// RandomInit leaves LastInterval alone. Kept at 0, it never matches a real interval, because
// interval 0 returns before the cache test, so the first IRandomX computes RLimit.
CRandomMersenne::CRandomMersenne(int seed) : mti(kN), LastInterval(0), RLimit(0) {
    RandomInit(seed);
    LastInterval = 0;
}

void CRandomMersenne::Init0(int seed) {
    mt[0] = static_cast<uint32_t>(seed);
    for (int i = 1; i < kN; ++i)
        mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // kN makes the next BRandom regenerate the block before it hands out any word.
    mti = kN;
}

void CRandomMersenne::RandomInit(int seed) {
    Init0(seed);
    for (int i = 0; i < 37; ++i) BRandom();
}

void CRandomMersenne::RandomInitByArray(int const seeds[], int NumSeeds) {
    Init0(19650218);
    if (NumSeeds <= 0) return;

    int i = 1, j = 0;
    // Runs max(kN, NumSeeds) times, so every state word and every seed is mixed in at least once;
    // j wraps to reuse the seeds.
    for (int k = kN > NumSeeds ? kN : NumSeeds; k > 0; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + static_cast<uint32_t>(seeds[j]) +
                static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= kN) {
            // When i wraps, mt[0] takes the newest word, so mixing mt[1] next builds on it.
            mt[0] = mt[kN - 1];
            i = 1;
        }
        if (j >= NumSeeds) j = 0;
    }
    for (int k = kN - 1; k > 0; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
        if (++i >= kN) {
            mt[0] = mt[kN - 1];
            i = 1;
        }
    }
    mt[0] = 0x80000000u;
    // Starting at 0 hands out the seeding words first; they are discarded along with the first
    // word of the next block.
    mti = 0;
    for (int n = 0; n <= kN; ++n) BRandom();
}

uint32_t CRandomMersenne::BRandom() {
    if (mti >= kN) {
        static const uint32_t mag01[2] = {0u, 0x9908b0dfu};
        const uint32_t upper = 0x80000000u, lower = 0x7fffffffu;
        int kk = 0;
        uint32_t y;
        // The first kN - kM words pair with mt[kk + kM]. The loop below wraps that index to kk +
        // kM - kN, and the last word pairs with mt[0].
        for (; kk < kN - kM; ++kk) {
            y = (mt[kk] & upper) | (mt[kk + 1] & lower);
            mt[kk] = mt[kk + kM] ^ (y >> 1) ^ mag01[y & 1u];
        }
        for (; kk < kN - 1; ++kk) {
            y = (mt[kk] & upper) | (mt[kk + 1] & lower);
            mt[kk] = mt[kk + (kM - kN)] ^ (y >> 1) ^ mag01[y & 1u];
        }
        y = (mt[kN - 1] & upper) | (mt[0] & lower);
        mt[kN - 1] = mt[kM - 1] ^ (y >> 1) ^ mag01[y & 1u];
        mti = 0;
    }
    uint32_t y = mt[mti++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

double CRandomMersenne::Random() { return static_cast<double>(BRandom()) * (1.0 / 4294967296.0); }

int CRandomMersenne::IRandom(int min, int max) {
    if (max <= min) return max == min ? min : kEmptyRange;
    // Unsigned arithmetic, so a span such as INT_MIN..INT_MAX wraps instead of overflowing an int.
    const uint32_t interval = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    const double d = static_cast<double>(interval) * Random() + min;
    // Rounding can reach max + 1; cap before converting, as max + 1 may not fit an int.
    if (d >= static_cast<double>(max)) return max;
    return static_cast<int>(d);
}

int CRandomMersenne::IRandomX(int min, int max) {
    if (max <= min) return max == min ? min : kEmptyRange;
    const uint32_t interval = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    // All 2^32 values: every word is already uniform (the rejection limit would divide by zero).
    if (interval == 0) return wrapInt(static_cast<uint32_t>(min) + BRandom());
    if (interval != LastInterval) {
        // The largest multiple of interval within 2^32, minus 1. For interval 6: 715827882 * 6 - 1
        // = 4294967291, and products whose low word exceeds that are drawn again.
        RLimit = static_cast<uint32_t>((UINT64_C(1) << 32) / interval) * interval - 1u;
        LastInterval = interval;
    }
    uint32_t iran, remainder;
    do {
        const uint64_t longran = static_cast<uint64_t>(BRandom()) * interval;
        iran = static_cast<uint32_t>(longran >> 32);
        remainder = static_cast<uint32_t>(longran);
    } while (remainder > RLimit);
    return wrapInt(static_cast<uint32_t>(min) + iran);
}
