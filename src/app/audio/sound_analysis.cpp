#include "app/audio/sound_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kerb {

SoundLevels measure_levels(std::span<const float> samples) {
    SoundLevels l;
    double sum = 0;
    std::size_t finite = 0;
    for (float s : samples) {
        if (!std::isfinite(s)) {
            ++l.not_finite;
            continue;
        }
        const float a = std::fabs(s);
        l.peak = std::max(l.peak, a);
        if (a >= 0.999f) ++l.clipped;
        sum += static_cast<double>(s) * s;
        ++finite;
    }
    l.rms = finite ? static_cast<float>(std::sqrt(sum / static_cast<double>(finite))) : 0.0f;
    return l;
}

float estimate_pitch(std::span<const float> samples, int sample_rate, float min_hz, float max_hz) {
    if (sample_rate <= 0 || !(min_hz > 0) || !(max_hz > min_hz)) return 0;
    // Averaging `factor` samples keeps the low notes that matter here and makes the search
    // cheaper by factor squared.
    const int factor = std::max(1, sample_rate / 11025);
    const double rate = static_cast<double>(sample_rate) / factor;
    std::vector<float> x(samples.size() / static_cast<std::size_t>(factor));
    for (std::size_t i = 0; i < x.size(); ++i) {
        float sum = 0;
        for (int k = 0; k < factor; ++k) {
            const float s = samples[i * static_cast<std::size_t>(factor) + static_cast<std::size_t>(k)];
            sum += std::isfinite(s) ? s : 0.0f;
        }
        x[i] = sum / static_cast<float>(factor);
    }
    const auto tau_min = std::max<std::size_t>(2, static_cast<std::size_t>(std::floor(rate / max_hz)));
    const auto tau_max = static_cast<std::size_t>(std::ceil(rate / min_hz));
    if (x.size() < 2 * tau_max + 2) return 0;
    const std::size_t window = x.size() - tau_max - 1;
    // d(tau) = sum (x[j] - x[j+tau])^2, normalised by its running mean so that the lag 0 dip
    // does not count and a threshold means the same at every pitch.
    std::vector<double> d(tau_max + 2, 0.0);
    for (std::size_t tau = 1; tau <= tau_max + 1; ++tau) {
        double sum = 0;
        for (std::size_t j = 0; j < window; ++j) {
            const double diff = static_cast<double>(x[j]) - x[j + tau];
            sum += diff * diff;
        }
        d[tau] = sum;
    }
    std::vector<double> cmnd(tau_max + 2, 1.0);
    double running = 0;
    for (std::size_t tau = 1; tau <= tau_max + 1; ++tau) {
        running += d[tau];
        cmnd[tau] = running > 0 ? d[tau] * static_cast<double>(tau) / running : 1.0;
    }
    constexpr double kThreshold = 0.2;
    std::size_t best = 0;
    for (std::size_t tau = tau_min; tau <= tau_max; ++tau) {
        if (cmnd[tau] < kThreshold) {
            while (tau + 1 <= tau_max && cmnd[tau + 1] < cmnd[tau]) ++tau;
            best = tau;
            break;
        }
    }
    if (best == 0) {
        // No clear dip: the deepest one still counts if the sound is mostly periodic.
        best = tau_min;
        for (std::size_t tau = tau_min; tau <= tau_max; ++tau)
            if (cmnd[tau] < cmnd[best]) best = tau;
        if (cmnd[best] > 0.45) return 0;
    }
    // A parabola through the dip and its neighbours places it between samples.
    double shift = 0;
    if (best > 1 && best + 1 <= tau_max + 1) {
        const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
        const double denom = a - 2 * b + c;
        if (denom > 1e-12) shift = std::clamp(0.5 * (a - c) / denom, -1.0, 1.0);
    }
    return static_cast<float>(rate / (static_cast<double>(best) + shift));
}

}  // namespace kerb
