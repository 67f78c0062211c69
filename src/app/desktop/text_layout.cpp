/*
 * Turns styled runs into glyph quads in two stages. Code points are first gathered into lines of
 * items, each with its kerning and advance, broken at newlines and after spaces. Once all lines
 * are known, their heights are summed to place the block, and a walk from its top downwards aligns
 * each line by its own width and emits the quads. Items point at the styles inside the caller's
 * runs, while the returned quads carry their own colour.
 */
#include "app/desktop/text_layout.hpp"

#include <algorithm>

namespace kerb {

namespace {

// Stands in for an empty line so that it keeps its height.
constexpr char32_t kEmptyLine = U'\u200B';

struct Item {
    char32_t cp;
    const TextStyle* style;
    float kern;     // against the previous item on the line
    float advance;  // the glyph's own
};

struct Line {
    std::vector<Item> items;
    float ascent = 0, descent = 0, gap = 0;
};

float scale_of(const TextStyle& s) { return s.size / FontAtlas::kBakeSize; }

float advance_of(const FontAtlas& font, char32_t cp, const TextStyle& s) {
    const Glyph* g = font.glyph(cp, s.bold);
    return g && cp != kEmptyLine ? g->advance * scale_of(s) : 0.0f;
}

// Pairs are kerned only within one weight and size, since the scaled value fits no mixed pair.
float kern_between(const FontAtlas& font, const Line& line, char32_t cp, const TextStyle& s) {
    if (line.items.empty()) return 0;
    const Item& prev = line.items.back();
    if (prev.style->bold != s.bold || prev.style->size != s.size) return 0;
    return font.kerning(prev.cp, cp, s.bold) * scale_of(s);
}

// Wrapping counts trailing spaces, as a word would follow them; alignment drops them, so "ab " is
// centred as "ab".
float width_of(const std::vector<Item>& items, bool trailing_spaces) {
    std::size_t n = items.size();
    if (!trailing_spaces)
        while (n > 0 && items[n - 1].cp == U' ') --n;
    float w = 0;
    for (std::size_t i = 0; i < n; ++i) w += items[i].kern + items[i].advance;
    return w;
}

}  // namespace

TextLayout layout_text(const FontAtlas& font, const std::vector<TextRun>& runs, const Rect& box, TextAlign align, bool wrap) {
    TextLayout out;
    std::vector<Line> lines(1);
    const bool can_wrap = wrap && box.width > 0;
    std::size_t break_at = 0;  // items up to the last space on the current line; 0 = none
    const TextStyle* last_style = nullptr;
    for (const TextRun& run : runs) {
        last_style = &run.style;
        for (std::size_t i = 0; i < run.text.size();) {
            char32_t c = next_codepoint(run.text, i);
            if (c == U'\r') continue;
            if (c == U'\n') {
                if (lines.back().items.empty()) lines.back().items.push_back({kEmptyLine, &run.style, 0, 0});
                lines.emplace_back();
                break_at = 0;
                continue;
            }
            if (c == U'\t') c = U' ';
            const float adv = advance_of(font, c, run.style);
            Item item{c, &run.style, kern_between(font, lines.back(), c, run.style), adv};
            // With glyphs 10 wide, no kerning and a box of 45, "ab cd" breaks at d (40 + 10 > 45):
            // "ab " stays and "c" moves down, then d joins it. A space never triggers a break, so
            // it may hang past the edge.
            if (can_wrap && c != U' ' && break_at > 0 && width_of(lines.back().items, true) + item.kern + adv > box.width) {
                // The word after the last space moves to a new line.
                Line next;
                next.items.assign(lines.back().items.begin() + static_cast<std::ptrdiff_t>(break_at), lines.back().items.end());
                lines.back().items.resize(break_at);
                // Its kerning was against the space left behind on the old line.
                if (!next.items.empty()) next.items.front().kern = 0;
                lines.push_back(std::move(next));
                break_at = 0;
                item.kern = kern_between(font, lines.back(), c, run.style);
            }
            lines.back().items.push_back(item);
            if (c == U' ') break_at = lines.back().items.size();
        }
    }
    if (lines.size() == 1 && lines[0].items.empty()) return out;

    // A line is as tall as the largest text on it; an empty last line takes the style in
    // force where it stands.
    float total = 0;
    for (Line& line : lines) {
        for (const Item& it : line.items) {
            const float s = scale_of(*it.style);
            line.ascent = std::max(line.ascent, font.ascent(it.style->bold) * s);
            line.descent = std::min(line.descent, font.descent(it.style->bold) * s);
            line.gap = std::max(line.gap, font.line_gap(it.style->bold) * s);
        }
        // Only a line opened by a final newline is still empty here. It is measured with the
        // regular weight, even if the style is bold.
        if (line.items.empty() && last_style) {
            const float s = scale_of(*last_style);
            line.ascent = font.ascent(false) * s;
            line.descent = font.descent(false) * s;
            line.gap = font.line_gap(false) * s;
        }
        total += line.ascent - line.descent + line.gap;
    }
    total -= lines.back().gap;  // the gap below the last line is not part of the text

    // Relies on the enum running row by row from upper left: value 5 gives row 1, column 2, middle
    // right.
    const int row = static_cast<int>(align) / 3;  // 0 upper, 1 middle, 2 lower
    const int col = static_cast<int>(align) % 3;  // 0 left, 1 centre, 2 right
    // The block's top edge. In the middle of a box at 0 and 100 high, a total of 40 starts at 70
    // and ends at 30.
    float y = row == 0 ? box.y + box.height : row == 1 ? box.y + (box.height + total) * 0.5f : box.y + total;
    for (const Line& line : lines) {
        const float baseline = y - line.ascent;
        const float w = width_of(line.items, false);
        out.width = std::max(out.width, w);
        float x = col == 0 ? box.x : col == 1 ? box.x + (box.width - w) * 0.5f : box.x + box.width - w;
        for (const Item& it : line.items) {
            x += it.kern;
            const Glyph* g = font.glyph(it.cp, it.style->bold);
            // Blank glyphs get no quad but still move x on below.
            if (g && it.cp != U' ' && it.cp != kEmptyLine && g->x1 > g->x0) {
                const float s = scale_of(*it.style);
                GlyphQuad q;
                q.x0 = x + g->x0 * s;
                q.x1 = x + g->x1 * s;
                q.y0 = baseline + g->y0 * s;
                q.y1 = baseline + g->y1 * s;
                q.u0 = g->u0;
                q.v0 = g->v0;
                q.u1 = g->u1;
                q.v1 = g->v1;
                q.color = it.style->color;
                if (it.style->italic) {
                    // Slanted about the baseline: what is below it leans left, the rest right.
                    constexpr float kSlope = 0.2f;
                    const float below = baseline - q.y0;
                    q.x0 -= below * kSlope;
                    q.x1 -= below * kSlope;
                    // A glyph from 2 below the baseline to 8 above has its bottom edge moved 0.4
                    // left and a slant of 2, so its top ends 1.6 to the right.
                    q.slant = (q.y1 - q.y0) * kSlope;
                }
                out.quads.push_back(q);
            }
            x += it.advance;
        }
        y -= line.ascent - line.descent + line.gap;
        ++out.lines;
    }
    out.height = total;
    return out;
}

}  // namespace kerb
