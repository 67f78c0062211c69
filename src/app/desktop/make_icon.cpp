// kerbside-icon FILE: writes the game's icon, as the code draws it, to a 256 x 256 PNG. The
// game ships the result as content/icons/kerbside.png; run this again after changing the
// drawing (a test checks the two agree).
#include <cstdio>

#include "app/desktop/screenshot.hpp"
#include "app/desktop/textures.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kerbside-icon FILE.png\n");
        return 2;
    }
    std::string error;
    if (!kerb::write_png(argv[1], kerb::paint_game_icon(256), error, kerb::PngAlpha::keep)) {
        std::fprintf(stderr, "kerbside-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
