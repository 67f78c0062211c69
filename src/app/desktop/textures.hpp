#pragma once
// Textures by name for materials and UI images: built-in patterns and shapes drawn at start-up,
// or PNG files under content/textures/.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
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

/// The pixels of texture `name`: content_dir/textures/NAME.png first, then the built-in
/// patterns. False with the reason ("" for a name that is neither) otherwise. No OpenGL.
bool texture_pixels(const std::filesystem::path& content_dir, const std::string& name, Pixels& out, std::string& error);

/// Paints textures on a thread of its own, ahead of the frame that needs them: the names come
/// from `names`, called on that thread first. No OpenGL. A browser page has no threads: there
/// nothing is painted ahead (`take` has nothing).
class TexturePainter {
public:
    TexturePainter(std::filesystem::path content_dir, std::function<std::vector<std::string>()> names);
    /// Stops after the texture being painted, and waits for it.
    ~TexturePainter();
    TexturePainter(const TexturePainter&) = delete;
    TexturePainter& operator=(const TexturePainter&) = delete;

    /// Returns once `names` has returned.
    void wait_for_names();
    /// A texture painted ahead, as `texture_pixels` gives it: waits until it is painted.
    /// False when `name` was not among the names (or was taken already).
    bool take(const std::string& name, bool& ok, Pixels& pixels, std::string& error);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

/// The GPU side: a texture per name, made on first use and kept.
class TextureLibrary {
public:
    explicit TextureLibrary(std::filesystem::path content_dir);
    ~TextureLibrary();
    TextureLibrary(const TextureLibrary&) = delete;
    TextureLibrary& operator=(const TextureLibrary&) = delete;

    /// Paints the textures `names` returns on a thread (see TexturePainter), so that `get`
    /// only uploads them: started before the OpenGL context, the painting overlaps the
    /// driver's start-up. Call once, before any `get`.
    void paint_ahead(std::function<std::vector<std::string>()> names);
    /// Returns once the names given to `paint_ahead` are known (at once without them).
    void wait_for_names();

    /// The texture of a name: content/textures/NAME.png first, then the built-in patterns.
    /// 0 for an unknown name (said once on standard error). A texture being painted ahead is
    /// waited for.
    GLuint get(const std::string& name);
    /// A 1 x 1 white texture.
    GLuint white();

private:
    std::filesystem::path content_dir_;
    std::unordered_map<std::string, gl::Texture> textures_;
    gl::Texture white_;
    std::unique_ptr<TexturePainter> painter_;
};

}  // namespace kerb
