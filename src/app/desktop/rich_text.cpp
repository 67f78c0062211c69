/*
 * Turns marked-up label text into runs of one style each, and reads the colour and size values
 * inside the tags. parse_rich_text() scans once from left to right and keeps the open tags as
 * state: depth counters for bold and italic, stacks for colours and sizes. A recognised tag first
 * sends out the text before it in the style still in force, then changes that state. The helpers
 * pass views into the caller's text; the runs own their copies.
 */
#include "app/desktop/rich_text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace kerb {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct NamedColor {
    std::string_view name;
    Color color;
};
constexpr NamedColor kNamedColors[] = {
    {"white", {1, 1, 1, 1}},         {"black", {0, 0, 0, 1}},          {"red", {1, 0, 0, 1}},
    {"green", {0, 0.5f, 0, 1}},      {"lime", {0, 1, 0, 1}},           {"blue", {0, 0, 1, 1}},
    {"yellow", {1, 1, 0, 1}},        {"cyan", {0, 1, 1, 1}},           {"magenta", {1, 0, 1, 1}},
    {"orange", {1, 0.65f, 0, 1}},    {"grey", {0.5f, 0.5f, 0.5f, 1}},  {"gray", {0.5f, 0.5f, 0.5f, 1}},
    {"brown", {0.65f, 0.16f, 0.16f, 1}}, {"purple", {0.5f, 0, 0.5f, 1}}, {"lightblue", {0.68f, 0.85f, 0.9f, 1}},
};

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// A percentage is taken of `base`: "150%" of 28 gives 42. The whole value has to be a number, so
// "12px" fails, and `out` is untouched on failure.
bool parse_size(std::string_view v, float base, float& out) {
    v = unquote(v);
    bool percent = false;
    if (!v.empty() && v.back() == '%') {
        percent = true;
        v.remove_suffix(1);
    }
    float f = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
    // Written as !(f > 0) so that NaN is refused along with zero and negatives. The upper limit
    // applies to the number as written, before any percentage.
    if (ec != std::errc() || end != v.data() + v.size() || !(f > 0) || f > 10000) return false;
    out = percent ? base * f / 100.0f : f;
    return true;
}

enum class Tag { none, bold, italic, color, size };

Tag tag_of(std::string_view name) {
    if (name == "b") return Tag::bold;
    if (name == "i") return Tag::italic;
    if (name == "color") return Tag::color;
    if (name == "size") return Tag::size;
    return Tag::none;
}

}  // namespace

bool parse_color(std::string_view text, Color& out) {
    text = unquote(text);
    if (!text.empty() && text.front() == '#') {
        const std::string_view hex = text.substr(1);
        int d[8];
        // Stops at eight digits to stay inside the array; a longer value is then refused by its
        // length below.
        for (std::size_t i = 0; i < hex.size() && i < 8; ++i)
            if ((d[i] = hex_digit(hex[i])) < 0) return false;
        auto byte = [&](int i) { return static_cast<float>(d[2 * i] * 16 + d[2 * i + 1]) / 255.0f; };
        switch (hex.size()) {
            // One digit per channel spans 0 to 15, so "#f80" gives (1, 0.533, 0), the same as
            // "#ff8800".
            case 3: out = {d[0] / 15.0f, d[1] / 15.0f, d[2] / 15.0f, 1.0f}; return true;
            case 6: out = {byte(0), byte(1), byte(2), 1.0f}; return true;
            case 8: out = {byte(0), byte(1), byte(2), byte(3)}; return true;
            default: return false;
        }
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& n : kNamedColors)
        if (n.name == lower) return out = n.color, true;
    return false;
}

std::vector<TextRun> parse_rich_text(std::string_view text, const TextStyle& base) {
    std::vector<TextRun> runs;
    int bold = 0, italic = 0;
    std::vector<Color> colors;
    std::vector<float> sizes;
    auto current = [&] {
        TextStyle s = base;
        s.bold = base.bold || bold > 0;
        s.italic = base.italic || italic > 0;
        if (!colors.empty()) s.color = colors.back();
        if (!sizes.empty()) s.size = sizes.back();
        return s;
    };
    auto emit = [&](std::string_view piece) {
        if (piece.empty()) return;
        const TextStyle s = current();
        // Joining equal styles keeps a tag pair around nothing from splitting the text:
        // "a<b></b>b" comes out as the single run "ab".
        if (!runs.empty() && runs.back().style == s)
            runs.back().text += piece;
        else
            runs.push_back({std::string(piece), s});
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') continue;
        const auto close = text.find('>', i);
        // With no '>' left, no later '<' can form a tag either, so the rest is plain text.
        if (close == std::string_view::npos) break;
        std::string_view inner = text.substr(i + 1, close - i - 1);
        const bool closing = !inner.empty() && inner.front() == '/';
        if (closing) inner.remove_prefix(1);
        const auto eq = inner.find('=');
        const Tag tag = tag_of(inner.substr(0, eq));
        // The scan moves on by one character, not past the '>', so a real tag inside is still
        // found: "<x<b>" keeps "<x" as text and then turns bold.
        if (tag == Tag::none) continue;
        emit(text.substr(start, i - start));
        start = close + 1;
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : inner.substr(eq + 1);
        switch (tag) {
            case Tag::bold:
                // Counting depth lets tags nest: in "<b><b>x</b>y</b>" the y is still bold. A
                // surplus closing tag stays at 0.
                bold = closing ? std::max(0, bold - 1) : bold + 1;
                break;
            case Tag::italic:
                italic = closing ? std::max(0, italic - 1) : italic + 1;
                break;
            case Tag::color:
                if (closing) {
                    if (!colors.empty()) colors.pop_back();
                } else if (Color c; parse_color(value, c)) {
                    colors.push_back(c);
                } else {
                    // An unreadable colour still opens a tag, so its closing tag pairs with it.
                    colors.push_back(current().color);
                }
                break;
            case Tag::size:
                if (closing) {
                    if (!sizes.empty()) sizes.pop_back();
                } else if (float f; parse_size(value, current().size, f)) {
                    // Percentages build on the size in force, so 50% inside 50% of 28 gives 7.
                    sizes.push_back(f);
                } else {
                    // As with colours, the current size is pushed again so that the closing tag
                    // removes this entry and not an outer one.
                    sizes.push_back(current().size);
                }
                break;
            case Tag::none: break;
        }
        i = close;
    }
    // Sends out what follows the last recognised tag, or the whole text if there was none; tags
    // left open simply end here.
    emit(text.substr(start));
    return runs;
}

}  // namespace kerb
