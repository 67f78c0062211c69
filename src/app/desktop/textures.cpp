#include "app/desktop/textures.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include <stb_image.h>

#include "engine/math.hpp"

namespace kerb {

namespace {

struct Rgba {
    float r, g, b, a;
};

Rgba mix(Rgba x, Rgba y, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

std::uint32_t hash(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float rand01(int x, int y, std::uint32_t seed) { return static_cast<float>(hash(x, y, seed) & 0xFFFFFF) / 16777215.0f; }

// The random values at the corners of a value noise's cells, `period` x `period` of them (it
// tiles), worked out once rather than eight times a pixel: a texture's fractal noise is most of
// what it costs to paint, and textures are painted while the player waits for a frame.
struct Lattice {
    int period = 0;
    std::vector<float> values;

    void make(int p, std::uint32_t s) {
        period = p;
        values.resize(static_cast<std::size_t>(p) * static_cast<std::size_t>(p));
        for (int y = 0; y < p; ++y)
            for (int x = 0; x < p; ++x) values[static_cast<std::size_t>(y) * p + x] = rand01(x, y, s);
    }
    // Within the first tile (every pixel's corners but the last column's) without dividing.
    int wrap(int i) const {
        if (i >= 0 && i < period) return i;
        if (i == period) return 0;
        return ((i % period) + period) % period;
    }
    float at(int wx, int wy) const { return values[static_cast<std::size_t>(wy) * period + wx]; }
};

// Tiling fractal noise over a texture of `size` pixels, 0..1, worked out for every pixel at
// once: each octave's cell corners, weights and wrapped lattice indices depend on the column
// or on the row alone, so they are found once per column and once per row rather than once
// per pixel. Every value is the same float arithmetic, in the same order, as noise sampled
// pixel by pixel, so the textures keep their exact bytes.
class Fbm {
public:
    Fbm(int size, int cells, std::uint32_t seed) : size_(size), values_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0.0f) {
        constexpr int kOctaves = 4;
        struct Axis {
            int a, b;  // the lattice indices either side
            float s;   // the smoothed weight of b
        };
        std::vector<Axis> axis(static_cast<std::size_t>(size));
        Lattice l;
        float amp = 0.5f, total = 0;
        for (int o = 0; o < kOctaves; ++o) {
            const int c = cells << o;
            l.make(c, seed + static_cast<std::uint32_t>(o));
            for (int p = 0; p < size; ++p) {
                // Truncation is the floor of the texture's own (non-negative) coordinates.
                const float v = static_cast<float>(p) * c / size;
                const int v0 = static_cast<int>(v);
                const float f = v - v0;
                axis[static_cast<std::size_t>(p)] = {l.wrap(v0), l.wrap(v0 + 1), f * f * (3 - 2 * f)};
            }
            for (int y = 0; y < size; ++y) {
                const Axis& ay = axis[static_cast<std::size_t>(y)];
                float* row = &values_[static_cast<std::size_t>(y) * size];
                for (int x = 0; x < size; ++x) {
                    const Axis& ax = axis[static_cast<std::size_t>(x)];
                    const float a = l.at(ax.a, ay.a) + (l.at(ax.b, ay.a) - l.at(ax.a, ay.a)) * ax.s;
                    const float b = l.at(ax.a, ay.b) + (l.at(ax.b, ay.b) - l.at(ax.a, ay.b)) * ax.s;
                    row[x] += amp * (a + (b - a) * ay.s);
                }
            }
            total += amp;
            amp *= 0.5f;
        }
        for (float& v : values_) v /= total;
    }
    /// The noise at pixel (x, y), 0 <= x, y < size.
    float operator()(int x, int y) const { return values_[static_cast<std::size_t>(y) * size_ + x]; }

private:
    int size_;
    std::vector<float> values_;
};

// Coverage of a band |d| < half_width with a one-pixel soft edge (d in pixels).
float band(float d, float half_width) { return std::clamp(half_width - std::abs(d) + 0.5f, 0.0f, 1.0f); }

template <class F>
void paint(Pixels& out, int size, F&& f) {
    out.width = out.height = size;
    out.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Rgba c = f(x, y);
            unsigned char* p = &out.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = static_cast<unsigned char>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[1] = static_cast<unsigned char>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[2] = static_cast<unsigned char>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[3] = static_cast<unsigned char>(std::clamp(c.a, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
}

}  // namespace

bool builtin_texture(std::string_view name, Pixels& out) {
    constexpr int n = 256;
    const float c = n * 0.5f;
    if (name == "asphalt") {
        const Fbm noise(n, 8, 1);
        paint(out, n, [&](int x, int y) {
            const float v = 0.3f + 0.12f * (noise(x, y) - 0.5f) + 0.05f * (rand01(x, y, 7) - 0.5f);
            return Rgba{v, v, v * 1.03f, 1};
        });
    } else if (name == "road") {
        // Asphalt with edge lines and a dashed centre line running along v.
        const Fbm noise(n, 8, 2);
        paint(out, n, [&](int x, int y) {
            const float v = 0.3f + 0.1f * (noise(x, y) - 0.5f) + 0.04f * (rand01(x, y, 9) - 0.5f);
            Rgba col{v, v, v * 1.03f, 1};
            const float line = std::max(band(x - 10.0f, 3.0f), band(x - (n - 11.0f), 3.0f));
            const float dash = (y % 128) < 64 ? band(x - c + 0.5f, 3.0f) : 0.0f;
            return mix(col, Rgba{0.95f, 0.95f, 0.9f, 1}, std::max(line, dash));
        });
    } else if (name == "grass") {
        const Fbm noise(n, 8, 3);
        paint(out, n, [&](int x, int y) {
            const float v = noise(x, y);
            const float blade = rand01(x, y, 11);
            return Rgba{0.22f + 0.12f * v, 0.45f + 0.15f * v + 0.06f * blade, 0.14f + 0.08f * v, 1};
        });
    } else if (name == "concrete" || name == "pavement") {
        const int tile = name == "pavement" ? 64 : 128;
        const Fbm noise(n, 16, 4);
        paint(out, n, [&](int x, int y) {
            const float v = 0.68f + 0.16f * (noise(x, y) - 0.5f);
            const float joint = std::max(band(static_cast<float>(x % tile), 1.0f), band(static_cast<float>(y % tile), 1.0f));
            return mix(Rgba{v, v, v * 0.98f, 1}, Rgba{0.45f, 0.45f, 0.45f, 1}, joint);
        });
    } else if (name == "checker") {
        paint(out, n, [&](int x, int y) {
            const bool odd = ((x / 32) + (y / 32)) % 2;
            const float v = odd ? 0.55f : 1.0f;
            return Rgba{v, v, v, 1};
        });
    } else if (name == "brick") {
        const Fbm noise(n, 16, 6);
        paint(out, n, [&](int x, int y) {
            const int row = y / 32;
            const int bx = (x + (row % 2) * 32) % 64;
            const float mortar = std::max(band(static_cast<float>(y % 32), 1.5f), band(static_cast<float>(bx), 1.5f));
            const float v = 0.85f + 0.3f * rand01((x + (row % 2) * 32) / 64, row, 5) + 0.1f * (noise(x, y) - 0.5f);
            return mix(Rgba{0.62f * v, 0.3f * v, 0.22f * v, 1}, Rgba{0.75f, 0.74f, 0.7f, 1}, mortar);
        });
    } else if (name == "stripes") {
        paint(out, n, [&](int x, int y) {
            const bool yellow = ((x + y) / 32) % 2 == 0;
            return yellow ? Rgba{1, 0.82f, 0.1f, 1} : Rgba{0.1f, 0.1f, 0.1f, 1};
        });
    } else if (name == "sand" || name == "dirt") {
        const Rgba base = name == "sand" ? Rgba{0.86f, 0.78f, 0.6f, 1} : Rgba{0.5f, 0.4f, 0.3f, 1};
        const Fbm noise(n, 8, 12);
        paint(out, n, [&](int x, int y) {
            const float v = 0.8f + 0.25f * noise(x, y) + 0.08f * rand01(x, y, 13);
            return Rgba{base.r * v, base.g * v, base.b * v, 1};
        });
    } else if (name == "water") {
        const Fbm noise(n, 4, 14);
        paint(out, n, [&](int x, int y) {
            const float v = noise(x, y);
            return Rgba{0.12f + 0.1f * v, 0.32f + 0.12f * v, 0.5f + 0.15f * v, 1};
        });
    } else if (name == "wood") {
        const Fbm noise(n, 4, 15);
        paint(out, n, [&](int x, int y) {
            const float grain = 0.5f + 0.5f * std::sin((x + 12.0f * noise(x, y)) * 0.35f);
            const float v = 0.8f + 0.25f * grain;
            return Rgba{0.75f * v, 0.52f * v, 0.32f * v, 1};
        });
    } else if (name == "metal") {
        const Fbm noise(n, 8, 17);
        paint(out, n, [&](int x, int y) {
            const float v = 0.62f + 0.1f * rand01(x, y / 8, 16) + 0.08f * noise(x, y);
            return Rgba{v, v, v * 1.03f, 1};
        });
    } else if (name == "glow") {
        // Soft radial falloff for lens flares: a bright core and a wide halo.
        paint(out, n, [&](int x, int y) {
            const float d = std::hypot(x + 0.5f - c, y + 0.5f - c) / c;
            const float core = std::exp(-d * d * 18.0f);
            const float halo = std::max(0.0f, 1.0f - d) * std::max(0.0f, 1.0f - d) * 0.35f;
            const float a = std::min(1.0f, core + halo);
            return Rgba{1, 1, 1, a};
        });
    } else if (name == "ring") {
        paint(out, n, [&](int x, int y) {
            const float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
            return Rgba{1, 1, 1, band(d - c * 0.8f, c * 0.12f)};
        });
    } else if (name == "wheel") {
        // A steering wheel seen from the driver's seat: rim, hub and three spokes, with a mark
        // at the top so its turning shows.
        paint(out, n, [&](int x, int y) {
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            const float d = std::hypot(dx, dy);
            const float rim = band(d - c * 0.82f, c * 0.13f);
            const float hub = std::clamp(c * 0.22f - d + 0.5f, 0.0f, 1.0f);
            float spokes = 0;
            for (float angle : {0.0f, 2.0944f, 4.18879f}) {
                // Spokes point left, right and down from the hub.
                const float a = angle + 3.14159f;
                const Vec2 dir{std::cos(a), std::sin(a) * -1.0f};
                const float along = dx * dir.x + dy * dir.y;
                const float across = -dx * dir.y + dy * dir.x;
                if (along > 0 && along < c * 0.8f) spokes = std::max(spokes, band(across, c * 0.07f));
            }
            const float mark = (dy > c * 0.68f && dy < c * 0.96f) ? band(dx, c * 0.05f) : 0.0f;
            const float a = std::max({rim, hub, spokes});
            const Rgba body = mix(Rgba{0.16f, 0.16f, 0.18f, a}, Rgba{0.3f, 0.3f, 0.34f, a}, hub);
            return mix(body, Rgba{0.95f, 0.3f, 0.15f, 1}, mark * rim);
        });
    } else if (name == "arrow") {
        // A triangle pointing right.
        paint(out, n, [&](int x, int y) {
            const float px = x + 0.5f, py = y + 0.5f - c;
            const float left = px - n * 0.25f;                 // distance past the back edge
            const float slope = (n * 0.75f - px) * 0.6f;       // half height at px
            const float inside = std::min(left, slope - std::abs(py));
            return Rgba{1, 1, 1, std::clamp(inside + 0.5f, 0.0f, 1.0f)};
        });
    } else if (name.size() == 6 && name.substr(0, 5) == "flame" && name[5] >= '1' && name[5] <= '4') {
        // Four frames of a flickering flame, tip up: each sways and reaches to its own height,
        // so shown in turn they flicker. White-yellow at the root, orange, red at the edges.
        const float k = static_cast<float>(name[5] - '1');
        const float top = 0.82f + 0.06f * std::fmod(k * 1.7f, 3.0f);
        const float phase = k * 1.9f;
        paint(out, n, [&](int x, int y) {
            const float u = (x + 0.5f) / c - 1.0f;  // -1..1 across
            const float v = (y + 0.5f) / n / top;   // 0 at the root, 1 at the tip
            if (v >= 1.0f) return Rgba{1, 0.5f, 0.1f, 0};
            const float sway = 0.14f * v * std::sin(v * 6.0f + phase);
            const float width = 0.62f * std::sqrt(std::max(0.0f, 1.0f - v)) * std::min(1.0f, v * 5.0f + 0.35f) *
                                (1.0f + 0.12f * std::sin(v * 11.0f + phase * 1.3f));
            const float across = std::abs(u - sway) / std::max(width, 1e-3f);  // 0 centre, 1 edge
            const float a = std::clamp((1.0f - across) * c * width * 0.5f, 0.0f, 1.0f);
            const float heat = std::clamp(1.0f - across * 0.9f - v * 0.7f, 0.0f, 1.0f);
            const Rgba hot = mix(Rgba{0.85f, 0.12f, 0.02f, a}, Rgba{1.0f, 0.6f, 0.08f, a}, heat * 1.6f);
            return mix(hot, Rgba{1.0f, 0.97f, 0.75f, a}, (heat - 0.55f) * 2.5f);
        });
    } else if (name == "pedal") {
        paint(out, n, [&](int x, int y) {
            const float px = x + 0.5f - c, py = y + 0.5f - c;
            const float edge = std::min(c * 0.7f - std::abs(px), c * 0.92f - std::abs(py));
            const float groove = (std::abs(px) < c * 0.55f && static_cast<int>(py + c) % 40 < 8) ? 0.35f : 0.0f;
            const float a = std::clamp(edge + 0.5f, 0.0f, 1.0f);
            const float v = 0.85f - groove;
            return Rgba{v, v, v, a};
        });
    } else {
        return false;
    }
    return true;
}

namespace {

// Signed distances in icon units (a 256-unit square, y down), negative inside.
float rounded_box(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    const float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
    const float qx = std::abs(x - (x0 + hx)) - hx + radius, qy = std::abs(y - (y0 + hy)) - hy + radius;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}
float disc(float x, float y, float cx, float cy, float radius) { return std::hypot(x - cx, y - cy) - radius; }

Rgba hex(std::uint32_t rgb) {
    return {static_cast<float>(rgb >> 16 & 0xFF) / 255.0f, static_cast<float>(rgb >> 8 & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f};
}

}  // namespace

Pixels paint_game_icon(int size) {
    Pixels out;
    if (size <= 0) return out;
    const float unit = 256.0f / static_cast<float>(size);
    paint(out, size, [&](int px, int row) {
        const float x = (static_cast<float>(px) + 0.5f) * unit;
        const float y = (static_cast<float>(size - 1 - row) + 0.5f) * unit;
        // Coverage of a shape from its distance, with a soft edge one output pixel wide.
        auto cover = [&](float d) { return std::clamp(0.5f - d / unit, 0.0f, 1.0f); };
        Rgba c{0, 0, 0, 0};
        auto over = [&](Rgba colour, float coverage) {
            const float a = colour.a * coverage;
            c = {colour.r * a + c.r * (1 - a), colour.g * a + c.g * (1 - a), colour.b * a + c.b * (1 - a), a + c.a * (1 - a)};
        };
        // The tile: sky fading to the kerb's grey-blue, and a road under the bus.
        over(mix(hex(0x5fb4ea), hex(0x2c6ea8), y / 256.0f), cover(rounded_box(x, y, 4, 4, 252, 252, 52)));
        over(hex(0x3a3f47), cover(rounded_box(x, y, 14, 196, 242, 226, 15)));
        for (float dash = 30; dash < 230; dash += 52) over(hex(0xf2f2f2), cover(rounded_box(x, y, dash, 209, dash + 26, 213, 2)));
        // The bus, facing right: body, roof, windows, door, windscreen, stripe, lamps.
        over(hex(0xf6b62a), cover(rounded_box(x, y, 22, 62, 234, 186, 20)));
        over(hex(0xe39a12), cover(rounded_box(x, y, 36, 54, 200, 68, 6)));
        for (float wx : {36.0f, 82.0f, 128.0f}) over(hex(0xcdeeff), cover(rounded_box(x, y, wx, 80, wx + 38, 124, 7)));
        over(hex(0x2a4d6e), cover(rounded_box(x, y, 174, 80, 202, 172, 5)));
        over(hex(0x9fd8f7), cover(rounded_box(x, y, 178, 84, 198, 124, 3)));
        over(hex(0xcdeeff), cover(rounded_box(x, y, 208, 80, 228, 134, 7)));
        over(hex(0xd8432f), cover(std::max(rounded_box(x, y, 22, 138, 170, 150, 0), rounded_box(x, y, 22, 62, 234, 186, 20))));
        over(hex(0xfff3b0), cover(disc(x, y, 222, 160, 7)));
        over(hex(0xb8321f), cover(rounded_box(x, y, 26, 154, 34, 170, 3)));
        for (float wx : {70.0f, 190.0f}) {
            over(hex(0x20242a), cover(disc(x, y, wx, 186, 25)));
            over(hex(0xc9ced6), cover(disc(x, y, wx, 186, 10)));
        }
        // Straight alpha, as PNG keeps it.
        return c.a > 0 ? Rgba{c.r / c.a, c.g / c.a, c.b / c.a, c.a} : Rgba{0, 0, 0, 0};
    });
    return out;
}

bool load_image_file(const std::filesystem::path& file, Pixels& out, std::string& error) {
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &channels, 4);
    if (!data) {
        error = file.string() + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "cannot be read");
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y) std::copy_n(data + static_cast<std::size_t>(h - 1 - y) * row, row, out.rgba.data() + static_cast<std::size_t>(y) * row);
    stbi_image_free(data);
    return true;
}

bool texture_pixels(const std::filesystem::path& content_dir, const std::string& name, Pixels& out, std::string& error) {
    const std::filesystem::path file = content_dir / "textures" / (name + ".png");
    std::error_code ec;
    if (name.find('/') == std::string::npos && name.find("..") == std::string::npos && std::filesystem::exists(file, ec) &&
        load_image_file(file, out, error))
        return true;
    return builtin_texture(name, out);
}

// What the painting thread shares with its owner: the textures it paints, each filled in
// under the lock as it is done.
struct TexturePainter::Shared {
    struct Painted {
        bool done = false, ok = false;
        Pixels pixels;
        std::string error;
    };
    std::mutex mutex;
    std::condition_variable changed;
    bool named = false;  // the names are in
    std::unordered_map<std::string, Painted> textures;
    std::atomic<bool> stop{false};
};

TexturePainter::TexturePainter(std::filesystem::path content_dir, std::function<std::vector<std::string>()> names)
    : shared_(std::make_shared<Shared>()) {
#ifdef __EMSCRIPTEN__
    (void)content_dir;
    (void)names;
    shared_->named = true;
#else
    thread_ = std::thread([shared = shared_, names = std::move(names), dir = std::move(content_dir)] {
        std::vector<std::string> list;
        for (std::string& n : names())
            if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(std::move(n));
        {
            const std::lock_guard lock(shared->mutex);
            for (const std::string& n : list) shared->textures.try_emplace(n);
            shared->named = true;
        }
        shared->changed.notify_all();
        for (const std::string& n : list) {
            if (shared->stop) break;
            Shared::Painted p;
            p.ok = texture_pixels(dir, n, p.pixels, p.error);
            p.done = true;
            {
                const std::lock_guard lock(shared->mutex);
                shared->textures[n] = std::move(p);
            }
            shared->changed.notify_all();
        }
    });
#endif
}

TexturePainter::~TexturePainter() {
    shared_->stop = true;
    if (thread_.joinable()) thread_.join();
}

void TexturePainter::wait_for_names() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return shared_->named; });
}

bool TexturePainter::take(const std::string& name, bool& ok, Pixels& pixels, std::string& error) {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return shared_->named; });
    auto it = shared_->textures.find(name);
    if (it == shared_->textures.end()) return false;
    shared_->changed.wait(lock, [&] { return it->second.done; });
    ok = it->second.ok;
    pixels = std::move(it->second.pixels);
    error = std::move(it->second.error);
    shared_->textures.erase(it);
    return true;
}

TextureLibrary::TextureLibrary(std::filesystem::path content_dir) : content_dir_(std::move(content_dir)) {}

TextureLibrary::~TextureLibrary() = default;

void TextureLibrary::paint_ahead(std::function<std::vector<std::string>()> names) {
    if (!painter_) painter_ = std::make_unique<TexturePainter>(content_dir_, std::move(names));
}

void TextureLibrary::wait_for_names() {
    if (painter_) painter_->wait_for_names();
}

GLuint TextureLibrary::get(const std::string& name) {
    if (name.empty()) return 0;
    if (auto it = textures_.find(name); it != textures_.end()) return it->second.id();
    Pixels px;
    std::string error;
    bool ok = false;
    if (!painter_ || !painter_->take(name, ok, px, error)) ok = texture_pixels(content_dir_, name, px, error);
    gl::Texture tex;
    if (ok) {
        // UI shapes are drawn once across an image; patterns repeat.
        const bool shape = name == "wheel" || name == "ring" || name == "arrow" || name == "pedal" || name == "glow" || name.rfind("flame", 0) == 0;
        tex = gl::make_rgba_texture(px.width, px.height, px.rgba.data(), !shape);
    } else {
        std::fprintf(stderr, "kerbside: no texture '%s'%s%s\n", name.c_str(), error.empty() ? "" : ": ", error.c_str());
    }
    const GLuint id = tex.id();
    textures_.emplace(name, std::move(tex));
    return id;
}

GLuint TextureLibrary::white() {
    if (!white_) {
        const unsigned char px[4] = {255, 255, 255, 255};
        white_ = gl::make_rgba_texture(1, 1, px, true);
    }
    return white_.id();
}

}  // namespace kerb
