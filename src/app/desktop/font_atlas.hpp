#pragma once
// The UI's font: DejaVu Sans and DejaVu Sans Bold rasterised once (stb_truetype) into one
// coverage atlas, with the metrics text layout needs. No OpenGL here; the renderers upload
// the pixels.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kerb {

/// One rasterised character, in pixels at the atlas's em size, y up from the baseline.
struct Glyph {
    float advance = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  ///< box around the pen position, margin included
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  ///< atlas coordinates of the box's top-left and bottom-right
};

class FontAtlas {
public:
    /// Em size the glyphs are rasterised at, pixels.
    static constexpr float kBakeSize = 64.0f;
    /// The deepest mipmap level the atlas is packed for: level 3 holds an 8-pixel em, as small
    /// as a label gets in a 427 x 240 window. Sampling beyond it would alias thin strokes away.
    static constexpr int kMipLevels = 3;
    /// Empty pixels between glyphs: two texels still at the deepest level, so neither the box
    /// filter that makes the levels nor bilinear sampling there mixes in a neighbour.
    static constexpr int kPadding = 2 << kMipLevels;
    /// Transparent border every glyph's box carries, pixels at the em size (a quarter of the
    /// padding, so it never reaches a neighbour): a stem thinner than a screen pixel (an "i" in
    /// a small window) still covers a pixel's centre and is drawn, faintly, not dropped.
    static constexpr int kGlyphMargin = kPadding / 4;

    FontAtlas();
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    /// Loads the first font file of `regular` that exists and the first of `bold` (the
    /// regular face stands in when no bold file is found) and rasterises them, or takes the
    /// atlas from `packed` (a file `save_packed` wrote) when it was packed from these very
    /// font files with these settings: the same pixels and boxes, without the rasterising.
    /// A `packed` file that is missing, damaged or stale is passed over.
    bool load(const std::vector<std::filesystem::path>& regular, const std::vector<std::filesystem::path>& bold, std::string& error,
              const std::filesystem::path& packed = {});
    /// Writes the loaded atlas (pixels, metrics, glyph boxes, and a stamp of the fonts and
    /// settings it came from) for `load` to take later.
    bool save_packed(const std::filesystem::path& file, std::string& error) const;
    /// The packed atlas file of the content folder, as the browser build ships it.
    static std::filesystem::path packed_path(const std::filesystem::path& content_dir);
    /// True when the last `load` took the atlas from a packed file.
    bool from_packed() const { return from_packed_; }
    /// The usual places of DejaVu Sans on this system, after the game's own content folder.
    static std::vector<std::filesystem::path> default_paths(const std::filesystem::path& content_dir, bool bold);

    /// The glyph of a character; '?' for characters the font lacks; nullptr before loading.
    const Glyph* glyph(char32_t codepoint, bool bold) const;
    /// Kerning between two characters, pixels at the em size.
    float kerning(char32_t left, char32_t right, bool bold) const;
    /// Ascent (positive), descent (negative) and gap between lines, pixels at the em size.
    float ascent(bool bold) const;
    float descent(bool bold) const;
    float line_gap(bool bold) const;

    int width() const { return width_; }
    int height() const { return height_; }
    /// Coverage, one byte a pixel, rows top first.
    const std::vector<unsigned char>& pixels() const { return pixels_; }

private:
    struct Face;
    bool read_packed(const std::filesystem::path& file, std::array<std::unique_ptr<Face>, 2>& faces, std::uint64_t stamp);

    std::unique_ptr<Face> faces_[2];
    std::uint64_t stamp_ = 0;  // of the font files and settings the atlas came from
    bool from_packed_ = false;
    int width_ = 0, height_ = 0;
    std::vector<unsigned char> pixels_;
};

/// Decodes one UTF-8 character at `i` and moves past it; malformed bytes give U+FFFD.
char32_t next_codepoint(std::string_view text, std::size_t& i);

}  // namespace kerb
