// The seeded random source gives the same draws for a seed on every compiler and standard
// library, and its ranges are fair.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/random.hpp"

using kerb::Random;

namespace {

// Known draws, worked out from the source's own definition (std::mt19937_64's outputs; for
// whole numbers the high half of output x span, with rejection; for floats the top 24 bits
// over 2^24 - 1) by a separate model of the generator, not by running this code. A library's
// distribution slipping back in, or a change of algorithm, shows here.
struct IntDraws {
    std::uint64_t seed;
    int min, max;
    std::vector<int> draws;
};
const IntDraws kIntDraws[] = {
    {1, 300, 500, {326, 327, 390, 304, 370, 482}},  // the level reward
    {7, 300, 500, {450, 489, 323, 478, 328, 311}},
    {42, 300, 500, {451, 427, 450, 327, 480, 318}},
    {1, 0, 10, {1, 1, 4, 0, 3, 9, 4, 0}},  // the scrambled digits of a reveal
    {7, 0, 10, {7, 9, 1, 8, 1, 0, 8, 9}},
    {5, -5, 5, {1, -5, -3, 1, -5, -5}},
    {3, INT_MIN, INT_MAX, {252398002, -1306684724, 387583309, -659840511}},
};

struct FloatDraws {
    std::uint64_t seed;
    float min, max;
    std::vector<float> draws;
};
const FloatDraws kFloatDraws[] = {
    {1, 0.0f, 1.0f, {0.133876637f, 0.136407033f, 0.45121488f, 0.021024229f}},
    {7, 0.0f, 1.0f, {0.754385352f, 0.949301243f, 0.117414244f, 0.891913235f}},
    {11, -2.5f, 2.5f, {-1.67143464f, 1.36712933f, -0.60987401f, 0.993140519f}},
    {9, 100.0f, 101.0f, {100.518517f, 100.499603f, 100.874474f, 100.827881f}},
};

}  // namespace

TEST(Random, OneSeedGivesTheKnownWholeNumbers) {
    for (const auto& c : kIntDraws) {
        Random r(c.seed);
        std::vector<int> got;
        for (std::size_t i = 0; i < c.draws.size(); ++i) got.push_back(r.range(c.min, c.max));
        EXPECT_EQ(got, c.draws) << "seed " << c.seed << ", [" << c.min << ", " << c.max << ")";
    }
}

TEST(Random, OneSeedGivesTheKnownFloats) {
    for (const auto& c : kFloatDraws) {
        Random r(c.seed);
        for (std::size_t i = 0; i < c.draws.size(); ++i)
            EXPECT_EQ(r.range(c.min, c.max), c.draws[i]) << "seed " << c.seed << ", draw " << i;
    }
}

TEST(Random, WholeNumbersAndFloatsDrawnInTurnKeepToTheKnownSequence) {
    Random r(13);
    EXPECT_EQ(r.value(), 0.610285282f);
    EXPECT_EQ(r.range(300, 500), 380);
    EXPECT_EQ(r.value(), 0.0185446162f);
    EXPECT_EQ(r.range(0, 10), 3);
}

TEST(Random, EmptyAndSingleRangesGiveTheirMinimum) {
    Random r(1);
    EXPECT_EQ(r.range(4, 4), 4);
    EXPECT_EQ(r.range(9, 2), 9);
    EXPECT_EQ(r.range(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(r.range(3.0f, -1.0f), 3.0f);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r.range(-7, -6), -7);
}

TEST(Random, EveryWholeNumberOfASmallRangeIsAsLikely) {
    Random r(2024);
    int counts[10] = {};
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        const int v = r.range(0, 10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        ++counts[v];
    }
    for (int v = 0; v < 10; ++v) EXPECT_NEAR(counts[v], kDraws / 10, kDraws / 10 * 0.08) << v;
}

// A span of 3 x 2^30 is where a draw from only 32 of the generator's bits shows its shortcuts:
// taking them modulo the span makes the first third twice as likely as the rest, and scaling
// them without the rejection step makes every third value twice as likely.
TEST(Random, AWideSpanIsDrawnWithoutBias) {
    Random r(99);
    constexpr std::int64_t kSpan = 3LL << 30;
    constexpr int kDraws = 30000;
    int first_third = 0, multiples_of_three = 0;
    for (int i = 0; i < kDraws; ++i) {
        const std::int64_t off = static_cast<std::int64_t>(r.range(INT_MIN, static_cast<int>(INT_MIN + kSpan))) - INT_MIN;
        ASSERT_GE(off, 0);
        ASSERT_LT(off, kSpan);
        first_third += off < (1LL << 30);
        multiples_of_three += off % 3 == 0;
    }
    EXPECT_NEAR(first_third / double(kDraws), 1.0 / 3.0, 0.02);
    EXPECT_NEAR(multiples_of_three / double(kDraws), 1.0 / 3.0, 0.02);
}

TEST(Random, FloatsStayInsideTheirRangeAndSpreadAcrossIt) {
    const struct {
        float min, max;
    } ranges[] = {{0.0f, 1.0f}, {-2.5f, 2.5f}, {1e6f, 1e6f + 0.125f}, {-1e30f, 1e-30f}, {0.1f, 0.10000001f}};
    Random r(5);
    for (const auto& c : ranges) {
        double sum = 0;
        constexpr int kDraws = 20000;
        for (int i = 0; i < kDraws; ++i) {
            const float v = r.range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
            sum += v;
        }
        const double mid = (double(c.min) + double(c.max)) / 2, width = double(c.max) - double(c.min);
        EXPECT_NEAR(sum / kDraws, mid, width * 0.02) << "[" << c.min << ", " << c.max << "]";
    }
}
