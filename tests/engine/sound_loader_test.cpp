// Sound clips from WAV files.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "engine/sound_loader.hpp"
#include "../support/temp_dir.hpp"

using namespace kerb;
using namespace kerb::test;

namespace {
// Builds WAV files in memory, byte by byte, and checks what decode_wav and load_sounds make of
// them. Little-endian integers are appended first, then chunk headers and sample bytes are put
// together from them, so a test can choose any format, layout or false data size. The decoding
// tests pass such a string straight to decode_wav and read either the clip or the error text. The
// last test writes the strings into a temporary folder and follows them through load_sounds into
// an AudioSystem and a Log.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xffff));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}
// A WAV file; `data_size` may claim more than `data` holds (a file cut short).
std::string wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const std::string& data,
                std::uint32_t data_size) {
    std::string s = "RIFF";
    // The RIFF size covers what follows it: 4 for "WAVE", 8 + 16 for the format chunk, 8 for the
    // data header, then the payload. It counts the real payload, even when data_size claims more.
    put32(s, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + data.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, format);
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * channels * bits / 8);
    put16(s, static_cast<std::uint16_t>(channels * bits / 8));
    put16(s, bits);
    s += "data";
    put32(s, data_size);
    return s + data;
}
std::string samples16(std::initializer_list<std::int16_t> values) {
    std::string s;
    for (auto v : values) put16(s, static_cast<std::uint16_t>(v));
    return s;
}
}  // namespace

TEST(Wav, DecodesPcmAndFloatMixingChannelsDownToMono) {
    std::string error;
    // Eight bytes make two stereo frames. 16384 / 32768 = 0.5 averaged with 0 gives 0.25, and two
    // full negative samples stay at -1.
    auto stereo = decode_wav(wav(1, 2, 22050, 16, samples16({16384, 0, -32768, -32768}), 8), "horn", error);
    ASSERT_TRUE(stereo) << error;
    EXPECT_EQ(stereo->name, "horn");
    EXPECT_EQ(stereo->sample_rate, 22050);
    ASSERT_EQ(stereo->samples.size(), 2u);
    EXPECT_FLOAT_EQ(stereo->samples[0], 0.25f);
    EXPECT_FLOAT_EQ(stereo->samples[1], -1.0f);

    // 8-bit samples are unsigned around 128, so 0xff gives 127 / 128, hence the tolerance. The
    // explicit length 3 keeps the final zero byte, which a plain C string would drop.
    auto bytes8 = decode_wav(wav(1, 1, 8000, 8, std::string("\x80\xff\x00", 3), 3), "b", error);
    ASSERT_TRUE(bytes8) << error;
    EXPECT_FLOAT_EQ(bytes8->samples[0], 0.0f);
    EXPECT_NEAR(bytes8->samples[1], 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(bytes8->samples[2], -1.0f);

    float f = 0.5f;
    auto floats = decode_wav(wav(3, 1, 48000, 32, std::string(reinterpret_cast<const char*>(&f), 4), 4), "f", error);
    ASSERT_TRUE(floats) << error;
    EXPECT_FLOAT_EQ(floats->samples[0], 0.5f);
    EXPECT_NEAR(floats->length(), 1.0 / 48000, 1e-9);
}

TEST(Wav, FloatSamplesThatAreNotNumbersBecomeSilence) {
    const float inf = std::numeric_limits<float>::infinity();
    // Stereo, so a bad sample also meets a good one in the down-mix.
    const std::vector<float> in = {std::numeric_limits<float>::quiet_NaN(), 0.5f,
                                   inf, 0.5f,
                                   -inf, -inf,
                                   std::numeric_limits<float>::signaling_NaN(), 3.0f};
    // Each sample is repaired before the mix: NaN and infinity count as 0, so (0 + 0.5) / 2 =
    // 0.25. In the last frame 3.0 is clamped to 1 first, giving 0.5; clamping after the mix would
    // give 1.
    const std::vector<float> expected = {0.25f, 0.25f, 0.0f, 0.5f};
    std::string data(reinterpret_cast<const char*>(in.data()), in.size() * sizeof(float));
    std::string error;
    auto clip = decode_wav(wav(3, 2, 8000, 32, data, static_cast<std::uint32_t>(data.size())), "f", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->samples, expected);
}

TEST(Wav, KeepsWhatACutShortFileHoldsAndRejectsWhatIsNotAWav) {
    std::string error;
    auto cut = decode_wav(wav(1, 1, 8000, 16, samples16({100, 200, 300}), 1000), "cut", error);
    ASSERT_TRUE(cut) << error;
    EXPECT_EQ(cut->samples.size(), 3u);

    // Cutting at 20 bytes ends the file right after the format chunk's size field, so 16 bytes are
    // promised and none follow. Unlike a short data chunk, that is refused.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"hello", "not a RIFF WAVE file"},
        {wav(2, 1, 8000, 4, "\x01\x02", 2), "unsupported sample format 2 with 4 bits (PCM 8/16/24/32 or float 32 only)"},
        {wav(1, 0, 8000, 16, samples16({1}), 2), "unsupported layout: 0 channels at 8000 Hz"},
        {wav(1, 1, 8000, 16, "", 0).substr(0, 20), "a chunk runs past the end of the file"},
        {std::string("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20), "no format chunk"},
    };
    for (auto& [bytes, message] : bad) {
        SCOPED_TRACE(message);
        EXPECT_FALSE(decode_wav(bytes, "x", error));
        EXPECT_EQ(error, message);
    }
    std::string no_data = wav(1, 1, 8000, 16, "", 0);
    // Removes the 8-byte header of the empty data chunk, so the file ends after a complete format
    // chunk.
    no_data.resize(no_data.size() - 8);
    EXPECT_FALSE(decode_wav(no_data, "x", error));
    EXPECT_EQ(error, "no data chunk");
}

TEST(Wav, LoadsAFolderByFileNameAndLogsTheFilesItCannotRead) {
    TempDir dir;
    dir.write("click.wav", wav(1, 1, 8000, 16, samples16({1, 2}), 4));
    const auto broken = dir.write("broken.wav", "RIFF");
    dir.write("notes.txt", "not a sound");
    AudioSystem audio;
    Log log;
    // Only click.wav counts: broken.wav is refused and logged with its full path, and notes.txt is
    // not loaded as a sound.
    EXPECT_EQ(load_sounds(audio, dir.path(), log), 1u);
    ASSERT_TRUE(audio.clip("click"));
    EXPECT_EQ(audio.clip("click")->samples.size(), 2u);
    EXPECT_FALSE(audio.clip("broken"));
    EXPECT_TRUE(log.contains("Sound " + broken.string() + " could not be loaded: not a RIFF WAVE file"));
    EXPECT_EQ(load_sounds(audio, dir.path() / "missing", log), 0u);
}
