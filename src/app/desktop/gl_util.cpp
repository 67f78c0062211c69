#include "app/desktop/gl_util.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kerb::gl {

namespace {
GLuint start_compile(GLenum kind, const char* header, std::string_view body) {
    const GLuint s = glCreateShader(kind);
    const char* parts[] = {header, body.data()};
    const GLint lengths[] = {-1, static_cast<GLint>(body.size())};
    glShaderSource(s, 2, parts, lengths);
    glCompileShader(s);
    return s;
}

// The compile's verdict: asking for it waits for the driver.
bool compiled(GLuint s, GLenum kind, std::string& error) {
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return true;
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<std::size_t>(len > 0 ? len : 1), '\0');
    glGetShaderInfoLog(s, len, nullptr, log.data());
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log.c_str();
    return false;
}
}  // namespace

Program::~Program() {
    drop_pending();
    if (id_) glDeleteProgram(id_);
}

void Program::drop_pending() {
    if (pending_) glDeleteProgram(pending_);
    if (vertex_) glDeleteShader(vertex_);
    if (fragment_) glDeleteShader(fragment_);
    pending_ = vertex_ = fragment_ = 0;
}

bool Program::build(const char* header, std::string_view vertex, std::string_view fragment, std::string& error) {
    start(header, vertex, fragment);
    return finish(error);
}

void Program::start(const char* header, std::string_view vertex, std::string_view fragment) {
    drop_pending();
    vertex_ = start_compile(GL_VERTEX_SHADER, header, vertex);
    fragment_ = start_compile(GL_FRAGMENT_SHADER, header, fragment);
    // Linked before the compiles are known to have worked: a failed one fails the link, and
    // `finish` then says the compile's log, not the link's.
    pending_ = glCreateProgram();
    glAttachShader(pending_, vertex_);
    glAttachShader(pending_, fragment_);
    glLinkProgram(pending_);
}

bool Program::finish(std::string& error) {
    if (!pending_) return error = "no shader program was started", false;
    const bool ok = compiled(vertex_, GL_VERTEX_SHADER, error) && compiled(fragment_, GL_FRAGMENT_SHADER, error);
    GLint linked = 0;
    if (ok) glGetProgramiv(pending_, GL_LINK_STATUS, &linked);
    if (ok && !linked) {
        GLint len = 0;
        glGetProgramiv(pending_, GL_INFO_LOG_LENGTH, &len);
        std::string log(static_cast<std::size_t>(len > 0 ? len : 1), '\0');
        glGetProgramInfoLog(pending_, len, nullptr, log.data());
        error = std::string("link: ") + log.c_str();
    }
    if (!ok || !linked) {
        drop_pending();
        return false;
    }
    const GLuint p = pending_;
    pending_ = 0;
    drop_pending();  // the shaders: the linked program keeps what it needs of them
    if (id_) glDeleteProgram(id_);
    id_ = p;
    uniforms_.clear();
    return true;
}

GLint Program::uniform(const char* name) {
    auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    const GLint loc = glGetUniformLocation(id_, name);
    uniforms_.emplace(name, loc);
    return loc;
}

ProgramVariants::ProgramVariants(std::string header, std::string_view vertex, std::string_view fragment, std::vector<std::string> defines)
    : header_(std::move(header)), vertex_(vertex), fragment_(fragment), defines_(std::move(defines)), variants_(defines_.size()) {}

Program* ProgramVariants::get(std::size_t i) {
    if (i >= variants_.size()) return nullptr;
    Variant& v = variants_[i];
    if (!v.tried) {
        v.tried = true;
        if (!v.program) v.program = std::make_unique<Program>();
        if (!v.program->pending()) v.program->start(head(i).c_str(), vertex_, fragment_);
        if (!v.program->finish(v.error)) {
            v.program.reset();
            std::fprintf(stderr, "kerbside: a shader does not build (%s): %s\n", defines_[i].c_str(), v.error.c_str());
        }
    }
    return v.program.get();
}

void ProgramVariants::start_all() {
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        Variant& v = variants_[i];
        if (v.tried || v.program) continue;
        v.program = std::make_unique<Program>();
        v.program->start(head(i).c_str(), vertex_, fragment_);
    }
}

bool ProgramVariants::build_next() {
    // A started variant is being built by the driver already: waiting for it here would
    // only hold this frame up.
    for (std::size_t i = 0; i < variants_.size(); ++i)
        if (!variants_[i].tried && !variants_[i].program) return get(i), true;
    return false;
}

std::size_t ProgramVariants::untried() const {
    std::size_t n = 0;
    for (const Variant& v : variants_) n += v.tried ? 0 : 1;
    return n;
}

const std::string& ProgramVariants::error(std::size_t i) const {
    static const std::string none;
    return i < variants_.size() ? variants_[i].error : none;
}

void delete_buffer(GLuint id) { glDeleteBuffers(1, &id); }
void delete_vertex_array(GLuint id) { glDeleteVertexArrays(1, &id); }
void delete_texture(GLuint id) { glDeleteTextures(1, &id); }
void delete_framebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
void delete_renderbuffer(GLuint id) { glDeleteRenderbuffers(1, &id); }
void delete_query(GLuint id) { glDeleteQueries(1, &id); }

Buffer make_buffer() {
    GLuint id = 0;
    glGenBuffers(1, &id);
    return Buffer(id);
}
VertexArray make_vertex_array() {
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    return VertexArray(id);
}
Texture make_texture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return Texture(id);
}
Framebuffer make_framebuffer() {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    return Framebuffer(id);
}

Renderbuffer make_renderbuffer() {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    return Renderbuffer(id);
}

Query make_query() {
    GLuint id = 0;
    glGenQueries(1, &id);
    return Query(id);
}

Texture make_rgba_texture(int width, int height, const unsigned char* pixels, bool repeat) {
    Texture t = make_texture();
    glBindTexture(GL_TEXTURE_2D, t.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload_mipmapped(GL_RGBA8, GL_RGBA, width, height, pixels);
    // One mip level a lookup: trilinear filtering costs a software rasteriser twice as much
    // for a difference hard to see on these patterns.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return t;
}

namespace {

// One row of the next level from the two rows above it. Only a texture one texel wide has a
// column to repeat: every other level takes the texels 2x and 2x + 1 (an odd last column
// joins no pair). `C` is the channels, known at compile time so the loop unrolls (the font
// atlas is 4 MB whose levels are made while the player waits), or 0 for `channels`.
template <int C>
void half_row(const unsigned char* top, const unsigned char* bottom, unsigned char* dst, int w, int width, int channels) {
    const int n = C ? C : channels;
    if (width == 1) {
        for (int k = 0; k < n; ++k) dst[k] = static_cast<unsigned char>((2u * top[k] + 2u * bottom[k] + 2) / 4);
        return;
    }
    for (int x = 0; x < w; ++x) {
        const unsigned char* t = top + static_cast<std::size_t>(2 * x) * n;
        const unsigned char* b = bottom + static_cast<std::size_t>(2 * x) * n;
        unsigned char* d = dst + static_cast<std::size_t>(x) * n;
        for (int k = 0; k < n; ++k) d[k] = static_cast<unsigned char>((t[k] + t[n + k] + b[k] + b[n + k] + 2u) / 4);
    }
}

}  // namespace

std::vector<unsigned char> half_level(const unsigned char* pixels, int& width, int& height, int channels) {
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    const auto row_bytes = static_cast<std::size_t>(width) * channels;
    std::vector<unsigned char> out(static_cast<std::size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y) {
        // A lone row is its own neighbour.
        const unsigned char* top = pixels + static_cast<std::size_t>(std::min(2 * y, height - 1)) * row_bytes;
        const unsigned char* bottom = pixels + static_cast<std::size_t>(std::min(2 * y + 1, height - 1)) * row_bytes;
        unsigned char* dst = out.data() + static_cast<std::size_t>(y) * w * channels;
        switch (channels) {
            case 1: half_row<1>(top, bottom, dst, w, width, channels); break;
            case 4: half_row<4>(top, bottom, dst, w, width, channels); break;
            default: half_row<0>(top, bottom, dst, w, width, channels); break;
        }
    }
    width = w;
    height = h;
    return out;
}

void upload_mipmapped(GLenum internal_format, GLenum format, int width, int height, const unsigned char* pixels, int max_level) {
    const int channels = format == GL_RED ? 1 : 4;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // Each level is halved from the one above it where that lies: level 0 from the caller's
    // pixels, not from a copy (the font atlas is 4 MB).
    std::vector<unsigned char> level;
    int last = 0;
    for (int i = 1; i <= max_level && (width > 1 || height > 1); ++i) {
        level = half_level(i == 1 ? pixels : level.data(), width, height, channels);
        glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(internal_format), width, height, 0, format, GL_UNSIGNED_BYTE, level.data());
        last = i;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, last);
}

}  // namespace kerb::gl
