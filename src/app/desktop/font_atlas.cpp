/*
 * Bakes a regular and a bold font into one single-channel texture with stb_truetype, answers
 * lookups of glyph boxes, kerning and line metrics, and splits UTF-8 text into codepoints. Loading
 * reads the font files, hashes them with the bake settings, and takes glyphs and pixels from a
 * packed file if its stamp agrees; otherwise it rasterises them. The font files are needed either
 * way, because metrics and kerning come from them. Both routes fill the same members, from which
 * save_packed writes the file a later load can read.
 */
#include "app/desktop/font_atlas.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>
#include <fstream>
#include <iterator>
#include <memory>

#include <stb_truetype.h>

namespace kerb {

namespace {
// Characters the game's labels can hold: ASCII, Latin-1 and the typographic marks and
// symbols a translator or a designer reaches for.
constexpr char32_t kExtraCodepoints[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x20B9,
                                         0x2605, 0x2606, 0x2665, 0x26A0, 0x2713, 0x2714, 0x2715, 0x2716, 0x2717, 0x2718};
// Arrows and geometric shapes: the glyphs of on-screen controls (◀ ▶ ▲ ▼ ● ■).
constexpr std::pair<char32_t, char32_t> kExtraRanges[] = {{0x2190, 0x21FF}, {0x25A0, 0x25FF}};

// Gives 419 characters without duplicates: 95 of ASCII, 96 of Latin-1 (the control codes 0x7F to
// 0x9F are left out), 20 extras and 112 + 96 from the two ranges. The list is hashed into the
// stamp, so changing it or its order makes existing packed files stale.
std::vector<char32_t> wanted_codepoints() {
    std::vector<char32_t> cps;
    for (char32_t c = 0x20; c < 0x7F; ++c) cps.push_back(c);
    for (char32_t c = 0xA0; c <= 0xFF; ++c) cps.push_back(c);
    cps.insert(cps.end(), std::begin(kExtraCodepoints), std::end(kExtraCodepoints));
    for (auto [lo, hi] : kExtraRanges)
        for (char32_t c = lo; c <= hi; ++c) cps.push_back(c);
    return cps;
}

// The packed atlas file: the magic, the stamp of what it was packed from, the atlas's size,
// each face's glyphs (count, then codepoint and the nine floats of each), then the pixels as
// runs: a count of empty (zero) pixels and a count of the pixels written out after it, each a
// 32-bit count, until the atlas is full (most of an atlas is the space between glyphs: the
// file is a third of the pixels' size, and the page downloads and unpacks that much less).
// Written and read by the same build, so in the machine's own byte order.
constexpr char kPackedMagic[8] = {'K', 'E', 'R', 'B', 'F', 'N', 'T', '2'};
// Bounds the glyph count read from a packed file, so a damaged count is refused before the loop
// over it starts.
constexpr std::size_t kMaxPackedGlyphs = 1 << 16;

// FNV-1a over the font files, the characters and the settings that shape the atlas.
class Stamp {
public:
    void add(const void* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ static_cast<const unsigned char*>(data)[i]) * 0x100000001b3ull;
    }
    // Hashes the value's bytes as they lie in memory, so it suits plain numbers: padding or
    // pointers inside a type would make the stamp vary between runs.
    template <class T>
    void add(const T& value) { add(&value, sizeof value); }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

// Walks a byte buffer from front to back, refusing any read that goes past its end. It keeps a
// reference, so the buffer must outlive it.
class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    template <class T>
    bool get(T& out) { return take(&out, sizeof out); }
    bool take(void* out, std::size_t n) {
        // Compares with what is left rather than adding n to at_, which could overflow. As at_
        // never passes the size, the subtraction cannot wrap; a refused read moves nothing.
        if (n > bytes_.size() - at_) return false;
        std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return true;
    }
    bool at_end() const { return at_ == bytes_.size(); }

private:
    const std::vector<unsigned char>& bytes_;
    std::size_t at_ = 0;
};

// The whole file in one read into `out` (a C stream: a C++ one copies it through a small
// buffer of its own, a cost the browser's start felt with fonts of 700 KB and a packed atlas of 4 MB).
bool read_whole(const std::filesystem::path& file, std::vector<unsigned char>& out) {
    // Closes the file on every return; unique_ptr does not call fclose when the open failed and
    // the pointer is null.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    out.resize(static_cast<std::size_t>(size));
    // An empty file counts as read (0 bytes wanted, 0 got), so callers test for emptiness
    // themselves. After a short read `out` holds partial data and must not be used.
    return std::fread(out.data(), 1, out.size(), f.get()) == out.size();
}
}  // namespace

// One font, regular or bold. `info` points into the bytes of `data`, so `data` must not be changed
// or freed once stbtt_InitFont has run; handing the Face on by unique_ptr keeps both in place.
struct FontAtlas::Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float scale = 1;  // font units to pixels at the bake size
    float ascent = 0, descent = 0, line_gap = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
};

FontAtlas::FontAtlas() = default;
FontAtlas::~FontAtlas() = default;

// Candidates in order of preference, the game's own copy first; `load` takes the first that can be
// read and is not empty.
std::vector<std::filesystem::path> FontAtlas::default_paths(const std::filesystem::path& content_dir, bool bold) {
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    return {content_dir / "fonts" / file, std::filesystem::path("/usr/share/fonts/truetype/dejavu") / file,
            std::filesystem::path("/usr/share/fonts/dejavu") / file, std::filesystem::path("/usr/local/share/fonts") / file};
}

// Works on local faces and moves them into the members only on success, so a failed load leaves
// the glyphs and pixels loaded before as they were. A missing bold font is no error, a missing
// regular one is.
bool FontAtlas::load(const std::vector<std::filesystem::path>& regular, const std::vector<std::filesystem::path>& bold, std::string& error,
                     const std::filesystem::path& packed) {
    auto read_first = [](const std::vector<std::filesystem::path>& paths, std::vector<unsigned char>& out) {
        for (const auto& p : paths)
            if (read_whole(p, out) && !out.empty()) return true;
        return false;
    };
    auto faces = std::array<std::unique_ptr<Face>, 2>{std::make_unique<Face>(), std::make_unique<Face>()};
    if (!read_first(regular, faces[0]->data)) {
        error = "no font file found (looked for " + (regular.empty() ? std::string("nothing") : regular.front().string()) + " and in the system's DejaVu folder)";
        return false;
    }
    // Without a bold file the bold face gets its own copy of the regular bytes, so everything
    // below can treat the two faces alike.
    if (!read_first(bold, faces[1]->data)) faces[1]->data = faces[0]->data;
    for (auto& f : faces) {
        if (!stbtt_InitFont(&f->info, f->data.data(), stbtt_GetFontOffsetForIndex(f->data.data(), 0))) {
            error = "the font file is not a TrueType font";
            return false;
        }
        // Maps the em square to kBakeSize pixels, the same measure STBTT_POINT_SIZE asks of the
        // packer below. The two must agree, or metrics and kerning would not fit the baked glyphs.
        f->scale = stbtt_ScaleForMappingEmToPixels(&f->info, kBakeSize);
        int asc = 0, desc = 0, gap = 0;
        stbtt_GetFontVMetrics(&f->info, &asc, &desc, &gap);
        f->ascent = asc * f->scale;
        f->descent = desc * f->scale;
        f->line_gap = gap * f->scale;
    }

    const std::vector<char32_t> wanted = wanted_codepoints();
    // The stamp must cover whatever shapes the atlas: a new setting that is not added here would
    // let a packed file made with the old one still match.
    Stamp stamp;
    for (const auto& f : faces) {
        stamp.add(f->data.size());
        stamp.add(f->data.data(), f->data.size());
    }
    stamp.add(wanted.data(), wanted.size() * sizeof(char32_t));
    stamp.add(kBakeSize);
    stamp.add(kPadding);
    stamp.add(kGlyphMargin);
    // A packed file that is absent, stale or damaged is not an error: read_packed leaves `faces`
    // untouched on failure, and the atlas is baked below instead.
    from_packed_ = !packed.empty() && read_packed(packed, faces, stamp.value());
    if (from_packed_) return true;
    // Tries heights 1024, 2048 and 4096 and keeps the first that holds both faces. Each try starts
    // over with a blank image and a new packing context, since a failed one leaves glyphs half
    // placed.
    for (int height = 1024; height <= 4096; height *= 2) {
        const int width = 2048;
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
        stbtt_pack_context pc;
        if (!stbtt_PackBegin(&pc, pixels.data(), width, height, 0, kPadding, nullptr)) {
            error = "cannot start packing the font";
            return false;
        }
        // Hides the path parameter of the same name from here to the end of the loop body.
        bool packed = true;
        std::array<std::vector<int>, 2> present;
        std::array<std::vector<stbtt_packedchar>, 2> chars;
        // Both faces go through the same packing context, so their glyphs share one texture
        // without overlapping.
        for (int b = 0; b < 2 && packed; ++b) {
            for (char32_t c : wanted)
                if (stbtt_FindGlyphIndex(&faces[b]->info, static_cast<int>(c)) != 0 || c == ' ') present[b].push_back(static_cast<int>(c));
            chars[b].resize(present[b].size());
            stbtt_pack_range range{};
            range.font_size = STBTT_POINT_SIZE(kBakeSize);
            range.array_of_unicode_codepoints = present[b].data();
            range.num_chars = static_cast<int>(present[b].size());
            range.chardata_for_range = chars[b].data();
            // Returns 0 when some glyph found no room, which sends the loop on to the next height.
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
                // Clips the margin at the atlas's edge. With a margin of 2, a glyph packed at x0 =
                // 1 grows left by only 1, so u0 becomes 0 and not negative; the box moves by the
                // same amount, which keeps it in step with the texture.
                const float left = std::min<float>(m, pcd.x0), top = std::min<float>(m, pcd.y0);
                g.x0 = pcd.xoff - left;
                g.x1 = pcd.xoff2 + m;
                // The packer's y runs down from the baseline, the glyph's runs up, hence the signs
                // and the swap. With yoff = -30, yoff2 = 0 and a full margin of 2, y0 is -2 and y1
                // is 32; v0 belongs to y1, the top edge.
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
        // Kept for save_packed, which writes it so that a later load can tell whether the file
        // still fits.
        stamp_ = stamp.value();
        return true;
    }
    error = "the font does not fit a 2048 x 4096 atlas";
    return false;
}

std::filesystem::path FontAtlas::packed_path(const std::filesystem::path& content_dir) { return content_dir / "fonts" / "atlas.packed"; }

// Writes the loaded atlas in the layout read_packed expects, field for field: a change to one
// needs the same change in the other. The whole file is built in memory first.
bool FontAtlas::save_packed(const std::filesystem::path& file, std::string& error) const {
    if (!faces_[0] || !faces_[1]) return error = "no font is loaded", false;
    std::vector<char> out;
    const auto put = [&out](const auto& value) {
        const auto* p = reinterpret_cast<const char*>(&value);
        out.insert(out.end(), p, p + sizeof value);
    };
    out.insert(out.end(), std::begin(kPackedMagic), std::end(kPackedMagic));
    put(stamp_);
    put(static_cast<std::int32_t>(width_));
    put(static_cast<std::int32_t>(height_));
    for (const auto& f : faces_) {
        // In codepoint order, so the same atlas always makes the same file.
        std::vector<std::pair<char32_t, Glyph>> glyphs(f->glyphs.begin(), f->glyphs.end());
        std::sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        put(static_cast<std::uint32_t>(glyphs.size()));
        for (const auto& [c, g] : glyphs) {
            put(static_cast<std::uint32_t>(c));
            // Goes out as raw memory. The stamp does not cover Glyph's layout, so a change to its
            // fields calls for a new magic.
            put(g);
        }
    }
    // Each pass writes one pair of counts and its pixels. For 0 0 0 5 7 0 9 followed by ten zeros,
    // the pairs are (3, 4), with 5 7 0 9 written out, and (10, 0).
    for (std::size_t at = 0; at < pixels_.size();) {
        std::size_t zeros = at;
        while (zeros < pixels_.size() && pixels_[zeros] == 0) ++zeros;
        // Inked pixels up to the next run of empty ones worth a run of its own.
        std::size_t end = zeros;
        // A gap ends the run only if at least 8 zeros follow, because a new pair of counts itself
        // costs 8 bytes. Shorter gaps, and fewer than 8 zeros at the atlas's end, are written out
        // as pixels.
        while (end < pixels_.size() && !(pixels_[end] == 0 && end + 8 <= pixels_.size() && std::all_of(&pixels_[end], &pixels_[end] + 8, [](unsigned char v) { return v == 0; })))
            ++end;
        put(static_cast<std::uint32_t>(zeros - at));
        put(static_cast<std::uint32_t>(end - zeros));
        out.insert(out.end(), pixels_.begin() + static_cast<std::ptrdiff_t>(zeros), pixels_.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    std::ofstream o(file, std::ios::binary | std::ios::trunc);
    // The flush makes a full disk show up here rather than after success was reported. A file cut
    // short by it is refused by read_packed.
    if (!o.write(out.data(), static_cast<std::streamsize>(out.size())) || !o.flush()) return error = "cannot write " + file.string(), false;
    return true;
}

// Parses everything into locals and touches `faces` and the members only after the last check, so
// the caller can go on baking with the same faces when this returns false.
bool FontAtlas::read_packed(const std::filesystem::path& file, std::array<std::unique_ptr<Face>, 2>& faces, std::uint64_t stamp) {
    std::vector<unsigned char> bytes;
    if (!read_whole(file, bytes)) return false;
    Reader in(bytes);
    char magic[sizeof kPackedMagic];
    std::uint64_t packed_stamp = 0;
    std::int32_t width = 0, height = 0;
    // The size limits are checked before the pixels are allocated, which holds that buffer to 16
    // MB at most.
    if (!in.get(magic) || !std::equal(std::begin(magic), std::end(magic), std::begin(kPackedMagic)) || !in.get(packed_stamp) || packed_stamp != stamp ||
        !in.get(width) || !in.get(height) || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return false;
    std::array<std::unordered_map<char32_t, Glyph>, 2> glyphs;
    for (auto& table : glyphs) {
        std::uint32_t count = 0;
        if (!in.get(count) || count > kMaxPackedGlyphs) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t c = 0;
            Glyph g;
            if (!in.get(c) || !in.get(g)) return false;
            table[static_cast<char32_t>(c)] = g;
        }
    }
    // Starts out all zero, so a run of empty pixels is merely skipped over.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t at = 0; at < pixels.size();) {
        std::uint32_t zeros = 0, inked = 0;
        // The second limit subtracts `zeros` only after the first has shown that it fits, so
        // neither subtraction wraps. A pair of two zeros does not advance `at`, but it uses up 8
        // bytes of input, so the loop still ends.
        if (!in.get(zeros) || !in.get(inked) || zeros > pixels.size() - at || inked > pixels.size() - at - zeros) return false;
        at += zeros;
        if (!in.take(pixels.data() + at, inked)) return false;
        at += inked;
    }
    // Bytes left over mean the file does not match this layout, so it is refused as a whole.
    if (!in.at_end()) return false;
    for (int b = 0; b < 2; ++b) faces[b]->glyphs = std::move(glyphs[b]);
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    faces_[0] = std::move(faces[0]);
    faces_[1] = std::move(faces[1]);
    stamp_ = stamp;
    return true;
}

// Falls back to '?' for a character that was not baked; null when no font is loaded or '?' is
// absent too. The pointer leads into the face's table, so it must not be kept across another load.
const Glyph* FontAtlas::glyph(char32_t codepoint, bool bold) const {
    const Face* f = faces_[bold ? 1 : 0].get();
    if (!f) return nullptr;
    auto it = f->glyphs.find(codepoint);
    if (it == f->glyphs.end()) it = f->glyphs.find(U'?');
    return it == f->glyphs.end() ? nullptr : &it->second;
}

// Extra space between the two characters in pixels at the bake size, usually negative to draw them
// closer; 0 before a font is loaded. Text drawn at another size must scale it.
float FontAtlas::kerning(char32_t left, char32_t right, bool bold) const {
    const Face* f = faces_[bold ? 1 : 0].get();
    if (!f) return 0;
    return static_cast<float>(stbtt_GetCodepointKernAdvance(&f->info, static_cast<int>(left), static_cast<int>(right))) * f->scale;
}

// These three are in pixels at the bake size and give 0 before a font is loaded.
float FontAtlas::ascent(bool bold) const { return faces_[bold ? 1 : 0] ? faces_[bold ? 1 : 0]->ascent : 0; }
float FontAtlas::descent(bool bold) const { return faces_[bold ? 1 : 0] ? faces_[bold ? 1 : 0]->descent : 0; }
float FontAtlas::line_gap(bool bold) const { return faces_[bold ? 1 : 0] ? faces_[bold ? 1 : 0]->line_gap : 0; }

// Decodes the character at `i` and moves `i` past it; `i` must be less than s.size(). Bad input
// gives U+FFFD and still advances at least one byte, so a loop over any string ends. The bytes E2
// 82 AC give 2, then 0x82, then 0x20AC, the euro sign.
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
        // A continuation byte with no lead, or a byte from 0xF8 up, is skipped alone.
        ++i;
        return 0xFFFD;
    }
    // The lead byte promises more bytes than the string has left: the rest is consumed as one
    // U+FFFD.
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        i = s.size();
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = byte(i + static_cast<std::size_t>(k));
        if ((cc & 0xC0) != 0x80) {
            // Stops at the byte that broke the sequence so that it is decoded next in its own
            // right: E2 41 42 gives U+FFFD, then 'A', then 'B'.
            i += static_cast<std::size_t>(k);
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    // Smallest value each length may encode, indexed by `extra`. It refuses overlong forms: C0 80
    // decodes to 0, below 0x80. Surrogates and values above 0x10FFFF are refused too, with `i`
    // already past the whole sequence.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

}  // namespace kerb
