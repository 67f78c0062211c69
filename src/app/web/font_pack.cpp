// Packs the UI font's atlas when the browser build is built, with the very code the game runs
// (this tool is compiled by the same emscripten and run under node), so that the page takes
// the atlas from kerbside.data instead of rasterising both fonts at every start:
//
//   font_pack REGULAR.ttf BOLD.ttf OUT
//
// The file is read back before the tool reports success: a build never ships an atlas that
// the game would pass over.
#include <cstdio>
#include <string>

#include "app/desktop/font_atlas.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: font_pack REGULAR.ttf BOLD.ttf OUT\n");
        return 2;
    }
    kerb::FontAtlas atlas;
    std::string error;
    if (!atlas.load({argv[1]}, {argv[2]}, error) || !atlas.save_packed(argv[3], error)) {
        std::fprintf(stderr, "font_pack: %s\n", error.c_str());
        return 1;
    }
    kerb::FontAtlas back;
    if (!back.load({argv[1]}, {argv[2]}, error, argv[3]) || !back.from_packed() || back.pixels() != atlas.pixels() || back.width() != atlas.width()) {
        std::fprintf(stderr, "font_pack: %s does not read back as the atlas it holds\n", argv[3]);
        return 1;
    }
    return 0;
}
