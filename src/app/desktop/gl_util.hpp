#pragma once
// Small owners of OpenGL objects. Every one must be created and destroyed with the context
// current.

#include "app/desktop/gl.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kerb::gl {

/// A linked shader program.
class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// Compiles `header` + each body and links them. Returns false with the driver's log.
    bool build(const char* header, std::string_view vertex, std::string_view fragment, std::string& error);
    /// Compiles and links as `build` does without waiting for the driver to say how it went:
    /// a driver that builds on a thread or process of its own (a browser's GPU process) works
    /// while the caller goes on. `finish` waits for it. A build started again replaces the one
    /// pending.
    void start(const char* header, std::string_view vertex, std::string_view fragment);
    /// True between `start` and `finish`.
    bool pending() const { return pending_ != 0; }
    /// Waits for the build `start` began and takes its program; false with the driver's log
    /// (or when nothing was started).
    bool finish(std::string& error);
    GLuint id() const { return id_; }
    void use() const { glUseProgram(id_); }
    /// Location of a uniform (-1 when the shader has none by that name; setting -1 is a no-op).
    GLint uniform(const char* name);

private:
    void drop_pending();

    GLuint id_ = 0;
    GLuint pending_ = 0, vertex_ = 0, fragment_ = 0;  // the program being built and its shaders
    std::unordered_map<std::string, GLint> uniforms_;
};

/// One shader program in variants, each the same sources with lines of its own (`#define`s)
/// after the header, each built the first time it is asked for: what a scene never draws
/// with is never compiled.
class ProgramVariants {
public:
    ProgramVariants() = default;
    /// `defines[i]` is what variant i adds after `header`. Builds nothing yet.
    ProgramVariants(std::string header, std::string_view vertex, std::string_view fragment, std::vector<std::string> defines);
    /// Variant `i`, built now if it was not; null when it does not build or there is no
    /// such variant (the driver's log is said once on standard error, and kept: `error`).
    Program* get(std::size_t i);
    /// Why variant `i` did not build ("" when it did, or was not tried).
    const std::string& error(std::size_t i) const;
    std::size_t size() const { return variants_.size(); }
    /// Builds the first variant neither tried nor started yet, ahead of the frame that first
    /// draws with it (a driver that compiles when linking then stalls no frame). False when
    /// every variant was tried or started already.
    bool build_next();
    /// Variants not tried yet.
    std::size_t untried() const;
    /// Starts building every variant not tried or started yet, waiting for none of them
    /// (`Program::start`): `get` then waits only for the one it takes, and `build_next` passes
    /// them over.
    void start_all();

private:
    struct Variant {
        std::unique_ptr<Program> program;
        bool tried = false;
        std::string error;
    };
    std::string head(std::size_t i) const { return header_ + defines_[i]; }
    std::string header_;
    std::string_view vertex_, fragment_;
    std::vector<std::string> defines_;
    std::vector<Variant> variants_;
};

/// Owner of one GL name of a kind (buffer, vertex array, texture, framebuffer, query).
template <void (*Delete)(GLuint)>
class Name {
public:
    Name() = default;
    explicit Name(GLuint id) : id_(id) {}
    ~Name() {
        if (id_) Delete(id_);
    }
    Name(Name&& o) noexcept : id_(o.id_) { o.id_ = 0; }
    Name& operator=(Name&& o) noexcept {
        if (this != &o) {
            if (id_) Delete(id_);
            id_ = o.id_;
            o.id_ = 0;
        }
        return *this;
    }
    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

private:
    GLuint id_ = 0;
};

void delete_buffer(GLuint id);
void delete_vertex_array(GLuint id);
void delete_texture(GLuint id);
void delete_framebuffer(GLuint id);
void delete_renderbuffer(GLuint id);
void delete_query(GLuint id);

using Buffer = Name<delete_buffer>;
using VertexArray = Name<delete_vertex_array>;
using Texture = Name<delete_texture>;
using Framebuffer = Name<delete_framebuffer>;
using Renderbuffer = Name<delete_renderbuffer>;
using Query = Name<delete_query>;

Buffer make_buffer();
VertexArray make_vertex_array();
Texture make_texture();
Framebuffer make_framebuffer();
Renderbuffer make_renderbuffer();
Query make_query();

/// An RGBA8 texture from pixels (rows bottom first), with mipmaps, repeating.
Texture make_rgba_texture(int width, int height, const unsigned char* pixels, bool repeat = true);

/// The next mipmap level of `pixels` (`width` x `height` texels of `channels` bytes): half the
/// size in each direction (at least 1), each texel the rounded mean of the 2 x 2 texels above
/// it (an odd last row or column is repeated). `width` and `height` become the new size.
std::vector<unsigned char> half_level(const unsigned char* pixels, int& width, int& height, int channels);
inline std::vector<unsigned char> half_level(const std::vector<unsigned char>& pixels, int& width, int& height, int channels) {
    return half_level(pixels.data(), width, height, channels);
}

/// Uploads `pixels` into the bound 2-D texture as level 0 and the levels below it down to
/// `max_level` or 1 x 1, made on the processor with `half_level`. Software OpenGL makes
/// glGenerateMipmap's levels by drawing, and compiling the shaders for that costs it a
/// tenth of a second per format at start-up. `format` is GL_RGBA (4 bytes a texel) or GL_RED
/// (1 byte).
void upload_mipmapped(GLenum internal_format, GLenum format, int width, int height, const unsigned char* pixels, int max_level = 1000);

}  // namespace kerb::gl
