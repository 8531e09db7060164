// Mersenne Twister MT19937 with integer and floating-point draws.
#ifndef QUORVANEL_RANDOMGENERATOR_MERSENNE_H
#define QUORVANEL_RANDOMGENERATOR_MERSENNE_H

#include <cstdint>

class CRandomMersenne {
public:
    explicit CRandomMersenne(int seed);
    void RandomInit(int seed);
    void RandomInitByArray(int const seeds[], int NumSeeds);
    // Integer in [min, max]; min when equal, 0x80000000 when max < min.
    int IRandom(int min, int max);
    // Exactly uniform integer in [min, max] by rejection; same empty-range results as IRandom.
    int IRandomX(int min, int max);
    double Random();  // [0, 1)
    uint32_t BRandom();

private:
    void Init0(int seed);

    enum { kN = 624, kM = 397 };
    uint32_t mt[kN];
    int32_t mti;
    uint32_t LastInterval;
    uint32_t RLimit;
};

#endif
