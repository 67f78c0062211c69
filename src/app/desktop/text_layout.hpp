#pragma once
// Places the glyphs of styled text in a box: lines broken at spaces to fit the box's width
// and at newlines, each line aligned, the block aligned in the box. Units are those of the
// runs' sizes (canvas units for the UI, world units for 3-D text); y is up.

#include <vector>

#include "app/desktop/font_atlas.hpp"
#include "app/desktop/rich_text.hpp"
#include "engine/ui.hpp"

namespace kerb {

struct GlyphQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  ///< bottom-left and top-right corners
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  ///< atlas coordinates of the top-left and bottom-right corners
    Color color;
    /// Horizontal shift of the top edge (slanted italics), in the same units.
    float slant = 0;
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    int lines = 0;
    float width = 0;   ///< widest line
    float height = 0;  ///< all lines
};

/// Lays out runs in `box`. `wrap` breaks lines that would pass the box's width (a single
/// word wider than the box keeps its own line). Text may run out of the box; nothing is cut.
TextLayout layout_text(const FontAtlas& font, const std::vector<TextRun>& runs, const Rect& box, TextAlign align, bool wrap = true);

}  // namespace kerb
