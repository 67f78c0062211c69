#pragma once
// The seeded random source.

#include <cstdint>
#include <random>

namespace kerb {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }
    /// Whole number in [min, max); min when the range is empty.
    int range(int min, int max) {
        if (max <= min) return min;
        return std::uniform_int_distribution<int>(min, max - 1)(gen_);
    }
    /// Number in [min, max].
    float range(float min, float max) {
        if (max <= min) return min;
        return std::uniform_real_distribution<float>(min, max)(gen_);
    }
    /// Number in [0, 1].
    float value() { return range(0.0f, 1.0f); }

private:
    std::mt19937_64 gen_;
};

}  // namespace kerb
