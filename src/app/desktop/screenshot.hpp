#pragma once
// Saving what the window shows as a PNG.

#include <filesystem>
#include <string>

#include "app/desktop/textures.hpp"

namespace kerb {

/// Reads the framebuffer being drawn (the back buffer, before the swap), rows bottom first.
Pixels read_framebuffer(int width, int height);
/// Writes RGBA pixels (rows bottom first, as read from OpenGL) as a PNG: opaque (a frame's
/// alpha is whatever blending left there), or with the pixels' own alpha (an icon).
enum class PngAlpha { opaque, keep };
bool write_png(const std::filesystem::path& file, const Pixels& pixels, std::string& error, PngAlpha alpha = PngAlpha::opaque);

}  // namespace kerb
