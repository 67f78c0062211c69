#pragma once
// Rich-text markup of UI labels: <b>, <i>, <color=...> and <size=N>, each closed by its
// </tag>. Tags are recognised exactly as `Text::plain_text` strips them, so what is drawn is
// what the game and its tests read.

#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"

namespace kerb {

/// The look of a stretch of text.
struct TextStyle {
    Color color{1, 1, 1, 1};
    float size = 28.0f;  ///< canvas units (or world units for 3-D text)
    bool bold = false;
    bool italic = false;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

/// A stretch of text in one style (UTF-8).
struct TextRun {
    std::string text;
    TextStyle style;
};

/// Splits marked-up text into runs. A closing tag ends the latest open tag of its kind; a
/// closing tag with none open, or a colour or size that does not parse, is dropped without
/// changing the style. Text that only looks like a tag (an unknown name, no closing '>')
/// stays as written. Adjacent runs never share a style.
std::vector<TextRun> parse_rich_text(std::string_view text, const TextStyle& base);

/// Parses "#rgb", "#rrggbb", "#rrggbbaa" or a colour name ("red", "white", ...).
bool parse_color(std::string_view text, Color& out);

}  // namespace kerb
