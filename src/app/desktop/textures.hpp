#pragma once
// Textures by name for materials and UI images: built-in patterns and shapes drawn at start-up,
// or PNG files under content/textures/.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/desktop/gl_util.hpp"

namespace kerb {

/// RGBA pixels, rows bottom first (as OpenGL reads them).
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

/// Draws a built-in texture: ground and wall patterns ("asphalt", "road", "grass",
/// "concrete", "checker", "brick", "stripes", "sand", "water", "wood", "metal", "glow") and UI
/// shapes ("wheel", "ring", "arrow", "pedal", and "flame1" to "flame4", the frames of a
/// flickering flame). False for any other name.
bool builtin_texture(std::string_view name, Pixels& out);

/// The game's icon, `size` pixels square: a yellow bus on a road, on a blue tile with round
/// corners (transparent outside it). content/icons/kerbside.png is this at 256 pixels, as
/// `kerbside-icon FILE` writes it. Empty for a size below 1.
Pixels paint_game_icon(int size);

/// Reads a PNG (or anything stb_image reads) into RGBA, bottom row first.
bool load_image_file(const std::filesystem::path& file, Pixels& out, std::string& error);

/// The GPU side: a texture per name, made on first use and kept.
class TextureLibrary {
public:
    explicit TextureLibrary(std::filesystem::path content_dir) : content_dir_(std::move(content_dir)) {}

    /// The texture of a name: content/textures/NAME.png first, then the built-in patterns.
    /// 0 for an unknown name (said once on standard error).
    GLuint get(const std::string& name);
    /// A 1 x 1 white texture.
    GLuint white();

private:
    std::filesystem::path content_dir_;
    std::unordered_map<std::string, gl::Texture> textures_;
    gl::Texture white_;
};

}  // namespace kerb
