#pragma once
// Sound clips from WAV files (content/sounds/NAME.wav is the clip NAME).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio.hpp"
#include "engine/log.hpp"

namespace kerb {

/// Decodes a RIFF WAVE file held in memory: PCM of 8, 16, 24 or 32 bits or 32-bit float, any
/// number of channels (mixed down to mono). nullptr with the reason in `error` when the data
/// is not such a file or is cut short.
std::shared_ptr<AudioClip> decode_wav(std::string_view bytes, std::string name, std::string& error);

/// Reads and decodes a WAV file; the clip is named `name`.
std::shared_ptr<AudioClip> read_wav(const std::filesystem::path& file, std::string name, std::string& error);

/// Adds every `*.wav` of `dir` to `audio`, named by the file's stem, in name order. A file that
/// cannot be read is logged ("Sound FILE could not be loaded: REASON") and skipped; a missing
/// directory loads nothing. Returns the number of clips added.
std::size_t load_sounds(AudioSystem& audio, const std::filesystem::path& dir, Log& log);

}  // namespace kerb
