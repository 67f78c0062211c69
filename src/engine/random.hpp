#pragma once
// The seeded random source. One seed gives the same draws on every compiler and standard
// library, so a scenario replays the same everywhere: the generator is std::mt19937_64, whose
// output the standard fixes to the bit, and the ranges are drawn from its bits here rather
// than by std::uniform_int_distribution and std::uniform_real_distribution, whose algorithms
// each library chooses for itself (libstdc++ and libc++ give different numbers).

#include <cstdint>
#include <random>

namespace kerb {

class Random {
public:
    /// A source seeded with `seed` (default 1).
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }

    /// Whole number in [min, max), every value equally likely; min when the range is empty.
    /// Lemire's multiply-and-reject on the generator's whole 64-bit output: one output, rarely
    /// more. (libstdc++ happens to draw the same way; libc++ does not.)
    int range(int min, int max) {
        if (max <= min) return min;
        const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
        Product p = multiply(gen_(), span);
        if (p.low < span) {
            // Products whose low half falls below 2^64 mod span are the surplus that would
            // favour some values; draw again instead.
            const std::uint64_t threshold = (std::uint64_t{0} - span) % span;
            while (p.low < threshold) p = multiply(gen_(), span);
        }
        return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(p.high));
    }

    /// Number in [min, max], both ends included: 2^24 evenly spaced steps (as many as a
    /// float's mantissa holds across [0, 1]) from one generator output; min when the range is
    /// empty.
    float range(float min, float max) {
        if (max <= min) return min;
        const double unit = static_cast<double>(gen_() >> 40) / static_cast<double>(kSteps);
        // Separate statements keep a compiler from fusing the multiply and add on one machine
        // and not on another.
        const double scaled = (static_cast<double>(max) - static_cast<double>(min)) * unit;
        const float out = static_cast<float>(static_cast<double>(min) + scaled);
        return out > max ? max : out;
    }
    /// Number in [0, 1].
    float value() { return range(0.0f, 1.0f); }

private:
    static constexpr std::uint64_t kSteps = (std::uint64_t{1} << 24) - 1;

    /// The 128-bit product of x and a span below 2^32, as two halves, in plain 64-bit
    /// arithmetic (no compiler's 128-bit extension needed).
    struct Product {
        std::uint64_t high, low;
    };
    static Product multiply(std::uint64_t x, std::uint64_t span) {
        constexpr std::uint64_t kLow32 = 0xffffffffu;
        const std::uint64_t upper = (x >> 32) * span;  // both below 2^64, as span < 2^32
        const std::uint64_t lower = (x & kLow32) * span;
        const std::uint64_t middle = (upper & kLow32) + (lower >> 32);
        return {(upper >> 32) + (middle >> 32), (middle << 32) | (lower & kLow32)};
    }

    std::mt19937_64 gen_;
};

}  // namespace kerb
