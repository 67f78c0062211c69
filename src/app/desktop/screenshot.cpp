/*
 * Copies the framebuffer into RGBA pixels and encodes such pixels as a PNG, turning the rows over
 * in a second buffer so that the caller's pixels stay as they were.
 */
#include "app/desktop/screenshot.hpp"

#include <stb_image_write.h>

#include <cerrno>
#include <cstring>

#include "app/desktop/gl.hpp"

namespace kerb {

Pixels read_framebuffer(int width, int height) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    // No padding between rows, to match the width * 4 bytes a row the buffer has.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

bool write_png(const std::filesystem::path& file, const Pixels& pixels, std::string& error, PngAlpha alpha) {
    if (pixels.width <= 0 || pixels.height <= 0) {
        error = "nothing to write";
        return false;
    }
    const std::size_t row = static_cast<std::size_t>(pixels.width) * 4;
    std::vector<unsigned char> flipped(pixels.rgba.size());
    // PNG starts at the top: with height 3, output row 0 comes from source row 2.
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(flipped.data() + static_cast<std::size_t>(y) * row, pixels.rgba.data() + static_cast<std::size_t>(pixels.height - 1 - y) * row, row);
    if (alpha == PngAlpha::opaque)
        for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    // Cleared so that an earlier call's error is not reported as the cause here.
    errno = 0;
    if (!stbi_write_png(file.c_str(), pixels.width, pixels.height, 4, flipped.data(), static_cast<int>(row))) {
        error = file.string() + ": " + (errno ? std::strerror(errno) : "cannot be written");
        return false;
    }
    return true;
}

}  // namespace kerb
