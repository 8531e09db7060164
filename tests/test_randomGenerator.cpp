/*
 * Checks CRandomMersenne and CRandomMother against fixed output words, and checks CRandomMersenne
 * against std::mt19937 with its first 37 outputs skipped. They also cover seeding from an array,
 * re-seeding, integer draws in ranges that are empty, single-valued or full, rejection of the
 * biased top in IRandomX, and floats made from words. Each test draws from a generator and replays
 * the same seed in a twin or reference engine, so both streams stay in step.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <set>

#include "randomGenerator/mersenne.h"
#include "randomGenerator/mother.h"

// Expected sequences were computed independently from the published algorithms.

TEST(Mersenne, FirstOutputIsThe38thOfTheStandardSequence) {
    // MT19937 for 5489 starts 3499211612; the seeding draws and drops 37 outputs.
    CRandomMersenne mt(5489);
    EXPECT_EQ(mt.BRandom(), 3772830893u);
    EXPECT_EQ(mt.BRandom(), 4120988587u);
    EXPECT_EQ(mt.BRandom(), 2163214728u);

    struct Case {
        int seed;
        uint32_t first[3];
    } cases[] = {
        {0, {602801999u, 3736673711u, 3736996288u}},
        {1, {4033523166u, 850839392u, 3343156310u}},
        {-1, {2664757849u, 4240026027u, 3363953884u}},
        {42, {99052376u, 1250819632u, 2253890010u}},
    };
    for (const Case& c : cases) {
        CRandomMersenne g(c.seed);
        for (uint32_t want : c.first) EXPECT_EQ(g.BRandom(), want) << "seed " << c.seed;
    }
}

TEST(Mersenne, MatchesTheStandardLibraryEngineOverSeveralBlocks) {
    for (int seed : {5489, 0, -7, INT_MAX, INT_MIN}) {
        // Casting the int seed to uint32_t gives the reference the same bits, so INT_MIN seeds it
        // with 0x80000000.
        std::mt19937 ref(static_cast<uint32_t>(seed));
        ref.discard(37);
        CRandomMersenne mt(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(mt.BRandom(), ref()) << "seed " << seed << " draw " << i;
        // Seeding with 1 first shows that RandomInit replaces all earlier state rather than mixing
        // into it.
        CRandomMersenne again(1);
        again.RandomInit(seed);  // re-seeding restarts the same sequence
        ref.seed(static_cast<uint32_t>(seed));
        ref.discard(37);
        EXPECT_EQ(again.BRandom(), ref());
    }
}

TEST(Mersenne, InitByArrayContinuesAfterTheStandardFirstOutput) {
    // The standard init_by_array sequence for key {k}; the first word is dropped with the seeding words.
    struct Case {
        std::vector<int> key;
        uint32_t next[3];
    } cases[] = {
        {{1}, {2444712010u, 3639700191u, 3445702192u}},
        {{5489}, {956215839u, 417760592u, 166104981u}},
        {{0x123, 0x234, 0x345, 0x456}, {955945823u, 477289528u, 4107218783u}},
        {{-7, INT_MAX}, {2491258638u, 1452736965u, 11377779u}},
    };
    for (const Case& c : cases) {
        // Seed 99 is overwritten by RandomInitByArray, so none of its state may leak into the
        // expected words.
        CRandomMersenne mt(99);
        mt.RandomInitByArray(c.key.data(), static_cast<int>(c.key.size()));
        for (uint32_t want : c.next) EXPECT_EQ(mt.BRandom(), want) << "key of " << c.key.size();
    }
    // No seeds: the plain seeding by 19650218 with nothing drawn.
    CRandomMersenne none(3);
    none.RandomInitByArray(nullptr, 0);
    std::mt19937 ref(19650218u);
    // With an empty key, nothing is dropped after the base seeding, unlike the 37 words dropped
    // for a plain seed.
    EXPECT_EQ(none.BRandom(), ref());
}

TEST(Mersenne, IntegerDrawsAndEmptyRanges) {
    CRandomMersenne a(42), b(42);
    const int plain[5] = {0, 2, 5, 6, 3};
    // For seed 42 and interval 10, IRandom and IRandomX yield the same five values.
    for (int want : plain) EXPECT_EQ(a.IRandom(0, 9), want);
    for (int want : plain) EXPECT_EQ(b.IRandomX(0, 9), want);
    // The integer part truncates towards zero, so a negative min is almost never drawn.
    CRandomMersenne n(42);
    for (int want : {-4, -3, -2, -1, -3, -4}) EXPECT_EQ(n.IRandom(-5, -1), want);

    CRandomMersenne g(7);
    EXPECT_EQ(g.IRandom(7, 7), 7);
    EXPECT_EQ(g.IRandomX(7, 7), 7);
    // A reversed range gives INT_MIN in both methods instead of a draw.
    EXPECT_EQ(g.IRandom(8, 7), INT_MIN);
    EXPECT_EQ(g.IRandomX(8, 7), INT_MIN);
    EXPECT_EQ(g.IRandom(INT_MIN, INT_MAX), INT_MIN);  // 2^32 values wrap to an interval of 0

    // Full range in IRandomX: every word is taken as it comes, with no division by zero.
    CRandomMersenne x(11), twin(11);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<uint32_t>(x.IRandomX(INT_MIN, INT_MAX)), twin.BRandom() + 0x80000000u);
}

TEST(Mersenne, IRandomXRejectsTheBiasedTopAndChangesLimitWithTheInterval) {
    CRandomMersenne g(2024), twin(2024);
    std::set<int> seen;
    for (int i = 0; i < 3000; ++i) {
        // Alternate intervals so the cached limit is recomputed each time.
        const int max = i % 2 ? 9 : 2;
        const uint32_t interval = static_cast<uint32_t>(max) + 1u;
        // The limit is the largest multiple of interval in 2^32, minus one: for interval 10,
        // 429496729*10-1 = 4294967289, so the low words 4294967290..4294967295 are redrawn; for
        // interval 3 only 4294967295 is.
        const uint32_t limit = static_cast<uint32_t>((UINT64_C(1) << 32) / interval) * interval - 1u;
        uint64_t product;
        // The twin loops over rejected words just as IRandomX must, so both generators use the
        // same number of words.
        do product = static_cast<uint64_t>(twin.BRandom()) * interval;
        while (static_cast<uint32_t>(product) > limit);
        const int got = g.IRandomX(0, max);
        // The accepted value is the high 32 bits of word*interval, plus min, which is 0 here.
        ASSERT_EQ(got, static_cast<int>(product >> 32));
        if (max == 9) seen.insert(got);
    }
    // Over 1500 draws from 0..9, every value must appear at least once.
    EXPECT_EQ(seen.size(), 10u);

    // An interval that rejects often: just over half the range.
    CRandomMersenne h(5), htwin(5);
    const uint32_t interval = 0x80000001u;
    // Here 2^32/0x80000001 is 1, so the limit is 0x80000000 and nearly half of all low words are
    // rejected.
    const uint32_t limit = static_cast<uint32_t>((UINT64_C(1) << 32) / interval) * interval - 1u;
    for (int i = 0; i < 50; ++i) {
        uint64_t product;
        do product = static_cast<uint64_t>(htwin.BRandom()) * interval;
        while (static_cast<uint32_t>(product) > limit);
        // The interval from -1 to INT_MAX is 2^31+1 values, and min -1 is added by subtracting one
        // from the high word.
        ASSERT_EQ(h.IRandomX(-1, INT_MAX), static_cast<int>(static_cast<uint32_t>(product >> 32) - 1u));
    }
}

TEST(Mersenne, FloatsAreWordsOver2To32) {
    CRandomMersenne g(3), twin(3);
    for (int i = 0; i < 100; ++i) {
        double r = g.Random();
        // Dividing by 2^32 rather than 2^32-1 keeps the largest word 0xFFFFFFFF below 1.0.
        EXPECT_EQ(r, twin.BRandom() / 4294967296.0);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
}

TEST(Mother, PublishedMultiplyWithCarrySequence) {
    struct Case {
        int seed;
        uint32_t first[3];
    } cases[] = {
        {0, {1445749771u, 2509506533u, 1448685498u}},
        {1, {3672204162u, 2131177473u, 2518281962u}},
        {-1, {2980139045u, 2504015225u, 2945574169u}},
        {5489, {3039701429u, 3954032362u, 2814105944u}},
    };
    for (const Case& c : cases) {
        CRandomMother g(c.seed);
        for (uint32_t want : c.first) EXPECT_EQ(g.BRandom(), want) << "seed " << c.seed;
        // RandomInit with the same seed must restart the sequence at its first word.
        g.RandomInit(c.seed);
        EXPECT_EQ(g.BRandom(), c.first[0]);
    }
}

TEST(Mother, IntegerAndFloatDraws) {
    CRandomMother g(42);
    for (int want : {3, 0, 2, -1, 1}) EXPECT_EQ(g.IRandom(-5, 4), want);
    EXPECT_EQ(g.IRandom(7, 7), 7);
    // Like the Mersenne generator, an empty range yields INT_MIN.
    EXPECT_EQ(g.IRandom(8, 7), INT_MIN);
    CRandomMother f(9), twin(9);
    for (int i = 0; i < 100; ++i) {
        double r = f.Random();
        EXPECT_EQ(r, twin.BRandom() / 4294967296.0);
        EXPECT_LT(r, 1.0);
    }
}
