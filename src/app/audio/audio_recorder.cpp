/*
 * Turns engine frames into a stereo recording in memory and saves it as a WAV file. Each capture
 * syncs the mixer with the engine, then appends as many whole sample frames as the elapsed time
 * has earned. The interleaved buffer that builds up feeds both the mono average and the file
 * writer, which leaves it unchanged.
 */
#include "app/audio/audio_recorder.hpp"

#include <cmath>
#include <cstdint>
#include <fstream>

namespace kerb {

namespace {

// Low byte first, as WAV needs whatever the machine's byte order: 0x1234 is stored as 34 12.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

AudioRecorder::AudioRecorder(int sample_rate) : mixer_(sample_rate, 2) {}

void AudioRecorder::capture(const AudioSystem& audio, double real_dt) {
    mixer_.sync(audio);
    // The voices are synced even for a frame rejected here; written this way, the test also turns
    // away NaN.
    if (!(real_dt > 0) || !std::isfinite(real_dt)) return;
    owed_ += real_dt * mixer_.sample_rate();
    const auto frames = static_cast<std::size_t>(owed_);
    // At 44100 Hz a frame of 1/64 s earns 689.0625: 689 are mixed and 0.0625 stays owed, so the
    // sixteenth such frame mixes 690.
    owed_ -= static_cast<double>(frames);
    if (frames == 0) return;
    const std::size_t at = samples_.size();
    samples_.resize(at + frames * 2);
    mixer_.mix(samples_.data() + at, static_cast<int>(frames));
}

std::vector<float> AudioRecorder::mono() const {
    std::vector<float> out(samples_.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = 0.5f * (samples_[2 * i] + samples_[2 * i + 1]);
    return out;
}

bool AudioRecorder::write_wav(const std::filesystem::path& file, std::string& error) const {
    const std::size_t data_bytes = samples_.size() * 2;
    // The RIFF size field counts the data plus the 36 header bytes after it, and must fit 32 bits.
    if (data_bytes > 0xffffffffu - 36) {
        error = "the recording is too long for a WAV file";
        return false;
    }
    std::string bytes;
    bytes.reserve(44 + data_bytes);
    const auto rate = static_cast<std::uint32_t>(mixer_.sample_rate());
    bytes += "RIFF";
    put32(bytes, static_cast<std::uint32_t>(36 + data_bytes));
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, 1);  // PCM
    put16(bytes, 2);  // channels
    put32(bytes, rate);
    put32(bytes, rate * 4);  // bytes a second
    put16(bytes, 4);         // bytes a frame
    put16(bytes, 16);        // bits
    bytes += "data";
    put32(bytes, static_cast<std::uint32_t>(data_bytes));
    for (float s : samples_) {
        const float c = std::isfinite(s) ? (s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s)) : 0.0f;
        // Full scale maps to 32767 and -32767, and 0.5 to 16384; the unsigned cast keeps the two's
        // complement bits.
        put16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    }
    // A run stopped half way leaves the old file, or none, never half a recording.
    std::filesystem::path temp = file;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + temp.string();
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            error = "cannot write " + temp.string();
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    // The stream's scope has ended, so the file is closed before it is renamed.
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        error = "cannot write " + file.string() + ": " + ec.message();
        // The message is built first, because this call overwrites ec.
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace kerb
