/*
 * CRandomMother keeps four past outputs and a carry in x. Each BRandom forms their weighted sum in
 * 64 bits, taking the low half as the new output and the high half as the new carry. Seeding fills
 * x with a multiplied sequence and discards 19 draws. IRandom scales a word into the range by the
 * high half of word * interval; for example, word 2^31 with interval 6 gives 3.
 */
#include "randomGenerator/mother.h"

CRandomMother::CRandomMother(int seed) { RandomInit(seed); }

void CRandomMother::RandomInit(int seed) {
    uint32_t s = static_cast<uint32_t>(seed);
    for (int i = 0; i < 5; ++i) {
        s = s * 29943829u - 1u;
        x[i] = s;
    }
    for (int i = 0; i < 19; ++i) BRandom();
}

uint32_t CRandomMother::BRandom() {
    const uint64_t sum = UINT64_C(2111111111) * x[3] + UINT64_C(1492) * x[2] + UINT64_C(1776) * x[1] +
                         UINT64_C(5115) * x[0] + static_cast<uint64_t>(x[4]);
    x[3] = x[2];
    x[2] = x[1];
    x[1] = x[0];
    x[4] = static_cast<uint32_t>(sum >> 32);
    x[0] = static_cast<uint32_t>(sum);
    return x[0];
}

double CRandomMother::Random() { return static_cast<double>(BRandom()) * (1.0 / 4294967296.0); }

int CRandomMother::IRandom(int min, int max) {
    if (max <= min) return max == min ? min : INT32_MIN;
    const uint32_t interval = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    const uint32_t r = static_cast<uint32_t>((static_cast<uint64_t>(BRandom()) * interval) >> 32);
    return static_cast<int32_t>(static_cast<uint32_t>(min) + r);
}
