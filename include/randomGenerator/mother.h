// Five-word multiply-with-carry generator ("Mother-of-All").
#ifndef QUORVANEL_RANDOMGENERATOR_MOTHER_H
#define QUORVANEL_RANDOMGENERATOR_MOTHER_H

#include <cstdint>

class CRandomMother {
public:
    explicit CRandomMother(int seed);
    void RandomInit(int seed);
    // Integer in [min, max]; min when equal, 0x80000000 when max < min.
    int IRandom(int min, int max);
    double Random();  // [0, 1)
    uint32_t BRandom();

protected:
    uint32_t x[5];  // x[0] newest output, x[1..3] the ones before, x[4] the carry
};

#endif
