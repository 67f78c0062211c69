#include "app/desktop/font_atlas.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

namespace kerb {

namespace {
// Characters the game's labels can hold: ASCII, Latin-1 and the typographic marks and
// symbols a translator or a designer reaches for.
constexpr char32_t kExtraCodepoints[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x20B9,
                                         0x2605, 0x2606, 0x2665, 0x26A0, 0x2713, 0x2714, 0x2715, 0x2716, 0x2717, 0x2718};
// Arrows and geometric shapes: the glyphs of on-screen controls (◀ ▶ ▲ ▼ ● ■).
constexpr std::pair<char32_t, char32_t> kExtraRanges[] = {{0x2190, 0x21FF}, {0x25A0, 0x25FF}};

std::vector<char32_t> wanted_codepoints() {
    std::vector<char32_t> cps;
    for (char32_t c = 0x20; c < 0x7F; ++c) cps.push_back(c);
    for (char32_t c = 0xA0; c <= 0xFF; ++c) cps.push_back(c);
    cps.insert(cps.end(), std::begin(kExtraCodepoints), std::end(kExtraCodepoints));
    for (auto [lo, hi] : kExtraRanges)
        for (char32_t c = lo; c <= hi; ++c) cps.push_back(c);
    return cps;
}
}  // namespace

struct FontAtlas::Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float scale = 1;  // font units to pixels at the bake size
    float ascent = 0, descent = 0, line_gap = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
};

FontAtlas::FontAtlas() = default;
FontAtlas::~FontAtlas() = default;

std::vector<std::filesystem::path> FontAtlas::default_paths(const std::filesystem::path& content_dir, bool bold) {
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    return {content_dir / "fonts" / file, std::filesystem::path("/usr/share/fonts/truetype/dejavu") / file,
            std::filesystem::path("/usr/share/fonts/dejavu") / file, std::filesystem::path("/usr/local/share/fonts") / file};
}

bool FontAtlas::load(const std::vector<std::filesystem::path>& regular, const std::vector<std::filesystem::path>& bold, std::string& error) {
    auto read_first = [](const std::vector<std::filesystem::path>& paths, std::vector<unsigned char>& out) {
        for (const auto& p : paths) {
            std::ifstream in(p, std::ios::binary);
            if (!in) continue;
            // Whole blocks: an iterator over the stream takes the file a character at a time,
            // which was a tenth of the browser's start for two fonts of 700 KB.
            out.clear();
            std::vector<char> block(std::size_t{1} << 16);
            while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
                out.insert(out.end(), block.data(), block.data() + in.gcount());
            if (!out.empty()) return true;
        }
        return false;
    };
    auto faces = std::array<std::unique_ptr<Face>, 2>{std::make_unique<Face>(), std::make_unique<Face>()};
    if (!read_first(regular, faces[0]->data)) {
        error = "no font file found (looked for " + (regular.empty() ? std::string("nothing") : regular.front().string()) + " and in the system's DejaVu folder)";
        return false;
    }
    if (!read_first(bold, faces[1]->data)) faces[1]->data = faces[0]->data;
    for (auto& f : faces) {
        if (!stbtt_InitFont(&f->info, f->data.data(), stbtt_GetFontOffsetForIndex(f->data.data(), 0))) {
            error = "the font file is not a TrueType font";
            return false;
        }
        f->scale = stbtt_ScaleForMappingEmToPixels(&f->info, kBakeSize);
        int asc = 0, desc = 0, gap = 0;
        stbtt_GetFontVMetrics(&f->info, &asc, &desc, &gap);
        f->ascent = asc * f->scale;
        f->descent = desc * f->scale;
        f->line_gap = gap * f->scale;
    }

    const std::vector<char32_t> wanted = wanted_codepoints();
    for (int height = 1024; height <= 4096; height *= 2) {
        const int width = 2048;
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
        stbtt_pack_context pc;
        if (!stbtt_PackBegin(&pc, pixels.data(), width, height, 0, kPadding, nullptr)) {
            error = "cannot start packing the font";
            return false;
        }
        bool packed = true;
        std::array<std::vector<int>, 2> present;
        std::array<std::vector<stbtt_packedchar>, 2> chars;
        for (int b = 0; b < 2 && packed; ++b) {
            for (char32_t c : wanted)
                if (stbtt_FindGlyphIndex(&faces[b]->info, static_cast<int>(c)) != 0 || c == ' ') present[b].push_back(static_cast<int>(c));
            chars[b].resize(present[b].size());
            stbtt_pack_range range{};
            range.font_size = STBTT_POINT_SIZE(kBakeSize);
            range.array_of_unicode_codepoints = present[b].data();
            range.num_chars = static_cast<int>(present[b].size());
            range.chardata_for_range = chars[b].data();
            packed = stbtt_PackFontRanges(&pc, faces[b]->data.data(), 0, &range, 1) != 0;
        }
        stbtt_PackEnd(&pc);
        if (!packed) continue;
        for (int b = 0; b < 2; ++b) {
            for (std::size_t i = 0; i < present[b].size(); ++i) {
                const stbtt_packedchar& pcd = chars[b][i];
                Glyph g;
                g.advance = pcd.xadvance;
                // The margin lies in the padding the packer leaves after each glyph; before
                // the first glyph of a row or column there is only the atlas's edge. Empty
                // glyphs (a space) keep their empty box.
                const bool ink = pcd.x1 > pcd.x0 && pcd.y1 > pcd.y0;
                const float m = ink ? kGlyphMargin : 0.0f;
                const float left = std::min<float>(m, pcd.x0), top = std::min<float>(m, pcd.y0);
                g.x0 = pcd.xoff - left;
                g.x1 = pcd.xoff2 + m;
                g.y0 = -pcd.yoff2 - m;
                g.y1 = -pcd.yoff + top;
                g.u0 = (pcd.x0 - left) / static_cast<float>(width);
                g.u1 = (pcd.x1 + m) / static_cast<float>(width);
                g.v0 = (pcd.y0 - top) / static_cast<float>(height);
                g.v1 = (pcd.y1 + m) / static_cast<float>(height);
                faces[b]->glyphs[static_cast<char32_t>(present[b][i])] = g;
            }
        }
        width_ = width;
        height_ = height;
        pixels_ = std::move(pixels);
        faces_[0] = std::move(faces[0]);
        faces_[1] = std::move(faces[1]);
        return true;
    }
    error = "the font does not fit a 2048 x 4096 atlas";
    return false;
}

const Glyph* FontAtlas::glyph(char32_t codepoint, bool bold) const {
    const Face* f = faces_[bold ? 1 : 0].get();
    if (!f) return nullptr;
    auto it = f->glyphs.find(codepoint);
    if (it == f->glyphs.end()) it = f->glyphs.find(U'?');
    return it == f->glyphs.end() ? nullptr : &it->second;
}

float FontAtlas::kerning(char32_t left, char32_t right, bool bold) const {
    const Face* f = faces_[bold ? 1 : 0].get();
    if (!f) return 0;
    return static_cast<float>(stbtt_GetCodepointKernAdvance(&f->info, static_cast<int>(left), static_cast<int>(right))) * f->scale;
}

float FontAtlas::ascent(bool bold) const { return faces_[bold ? 1 : 0] ? faces_[bold ? 1 : 0]->ascent : 0; }
float FontAtlas::descent(bool bold) const { return faces_[bold ? 1 : 0] ? faces_[bold ? 1 : 0]->descent : 0; }
float FontAtlas::line_gap(bool bold) const { return faces_[bold ? 1 : 0] ? faces_[bold ? 1 : 0]->line_gap : 0; }

char32_t next_codepoint(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
    else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        i = s.size();
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = byte(i + static_cast<std::size_t>(k));
        if ((cc & 0xC0) != 0x80) {
            i += static_cast<std::size_t>(k);
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

}  // namespace kerb
