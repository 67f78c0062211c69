/*
 * Turns WAV files into mono clips of float samples and hands them to the audio system. load_sounds
 * collects the paths in a directory and passes each to read_wav, which checks the size, reads the
 * bytes whole and gives them to decode_wav. That walks the chunks, validates what it found and
 * only then converts samples through sample_at. Failures travel back as a null clip plus a reason
 * in the error string, so one bad file costs a log line and not the rest.
 */
#include "engine/sound_loader.hpp"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>

namespace kerb {

namespace {

// Larger files are not sound effects; refusing them keeps a stray file from eating memory.
constexpr std::size_t kMaxWavBytes = 64u << 20;

// Each byte is widened to unsigned before its shift, so a top byte of 128 or more cannot reach a
// sign bit. The bytes 44 AC 00 00 (hex) give 44100.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Reads bits / 8 bytes at p without checking, and relies on decode_wav having admitted the format
// and counted only whole frames.
float sample_at(const unsigned char* p, int format, int bits) {
    if (format == 3) {
        float f;
        std::memcpy(&f, p, 4);
        // std::clamp lets NaN through, and one NaN in a mix silences every other sound.
        return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
        // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
        // about 0.992.
        case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        case 16: return static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
        case 24: {
            // The three bytes go into the top of the word so that their sign bit becomes the
            // word's; the shift down by 8 then extends it. FF FF FF becomes -256, then -1.
            std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                                       static_cast<std::uint32_t>(p[2]) << 24);
            return static_cast<float>(v >> 8) / 8388608.0f;
        }
        default: return static_cast<float>(static_cast<std::int32_t>(le32(p))) / 2147483648.0f;
    }
}

}  // namespace

std::shared_ptr<AudioClip> decode_wav(std::string_view bytes, std::string name, std::string& error) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // The length test must come first, as both comparisons read within the first 12 bytes. The
    // size stored in the RIFF header is not consulted.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return nullptr;
    }
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* samples = nullptr;
    std::size_t sample_bytes = 0;
    std::size_t pos = 12;
    // Fewer than 8 bytes left cannot hold a chunk header and are ignored. The condition also keeps
    // size - body below from wrapping.
    while (pos + 8 <= size) {
        const unsigned char* chunk = data + pos;
        const std::size_t len = le32(chunk + 4);
        const std::size_t body = pos + 8;
        if (len > size - body) {
            // A data chunk cut short still holds what it holds; anything else is damage.
            if (std::memcmp(chunk, "data", 4) != 0) {
                error = "a chunk runs past the end of the file";
                return nullptr;
            }
        }
        const std::size_t avail = std::min(len, size - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The last field read from here, the bit depth, ends at byte 16.
            if (avail < 16) {
                error = "the format chunk is too short";
                return nullptr;
            }
            format = le16(data + body);
            channels = le16(data + body + 2);
            rate = le32(data + body + 4);
            bits = le16(data + body + 14);
            // The tag ends at byte 26, hence the length test. A shorter chunk keeps 0xFFFE and is
            // turned down as unsupported below.
            if (format == 0xFFFE && avail >= 26) format = le16(data + body + 24);  // extensible: the sub-format's tag
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = data + body;
            sample_bytes = avail;
        }
        // Chunks are padded to an even length: a body of 5 bytes advances by 6.
        pos = body + avail + (avail & 1);
    }
    if (!format) {
        error = "no format chunk";
        return nullptr;
    }
    if (!samples) {
        error = "no data chunk";
        return nullptr;
    }
    // These depths are all whole bytes, so bits / 8 is exact and never zero in the frame size.
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == 3 && bits == 32;
    if (!pcm && !flt) {
        error = fmt::format("unsupported sample format {} with {} bits (PCM 8/16/24/32 or float 32 only)", format, bits);
        return nullptr;
    }
    // At least one channel keeps the division by the frame size valid, and the rate limit lets the
    // rate fit an int.
    if (channels < 1 || rate < 1 || rate > 768000) {
        error = fmt::format("unsupported layout: {} channels at {} Hz", channels, rate);
        return nullptr;
    }
    // A trailing partial frame is dropped: 10 bytes of 16-bit stereo are 2 frames of 4 bytes, with
    // 2 left over.
    const std::size_t frame = static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
    const std::size_t frames = sample_bytes / frame;
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sample_rate = static_cast<int>(rate);
    clip->samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += sample_at(samples + i * frame + static_cast<std::size_t>(c) * (bits / 8), format, bits);
        // The average, unlike a plain sum, stays within -1..1: channels of 0.5 and -0.25 give
        // 0.125.
        clip->samples[i] = sum / static_cast<float>(channels);
    }
    return clip;
}

std::shared_ptr<AudioClip> read_wav(const std::filesystem::path& file, std::string name, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "file cannot be read";
        return nullptr;
    }
    if (size > kMaxWavBytes) {
        error = fmt::format("file larger than {} MB", kMaxWavBytes >> 20);
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "file cannot be read";
        return nullptr;
    }
    std::ostringstream ss;
    // An empty file leaves the string empty, which decode_wav rejects by its length.
    ss << in.rdbuf();
    const std::string bytes = std::move(ss).str();
    return decode_wav(bytes, std::move(name), error);
}

std::size_t load_sounds(AudioSystem& audio, const std::filesystem::path& dir, Log& log) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return 0;
    std::vector<std::filesystem::path> files;
    // An error while listing ends the loop but keeps the paths found so far. The extension must
    // match exactly, so NAME.WAV is passed over where paths keep their case.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".wav") files.push_back(it->path());
    // Directory iteration has no specified order; sorting makes the order of adding repeatable.
    std::sort(files.begin(), files.end());
    std::size_t added = 0;
    for (auto& f : files) {
        std::string error;
        if (auto clip = read_wav(f, f.stem().string(), error)) {
            audio.add_clip(std::move(clip));
            ++added;
        } else {
            log.write(fmt::format("Sound {} could not be loaded: {}", f.string(), error));
        }
    }
    return added;
}

}  // namespace kerb
