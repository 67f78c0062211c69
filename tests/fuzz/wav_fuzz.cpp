// WAV decoder: any bytes decode to a clip or an error; a clip's samples are numbers in -1..1.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/sound_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto clip = kerb::decode_wav(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", error);
    if (!clip) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (clip->sample_rate <= 0) std::abort();
    for (float s : clip->samples)
        if (!std::isfinite(s) || s < -1.0f || s > 1.0f) std::abort();
    return 0;
}
