/*
 * Turns the text of an ads file into an inventory and keeps one inventory per engine. Loading
 * reads the file and hands its text to the parser, which builds a fresh inventory from the JSON
 * and stops at the first wrong value by throwing that value's JSON pointer and the complaint. The
 * parser catches this and turns it into an error string, so callers see no exception for bad
 * content. The engine's inventory is replaced in one step, by the complete result or by the
 * default.
 */
#include "packages/adsdk/ad_inventory.hpp"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

namespace kerb {

namespace {

using Json = nlohmann::json;

// Indexed by the AdKind value, so the order must match the enum. The names double as JSON keys,
// and read_kind passes them on as C strings, which works because each is a whole literal ending in
// a null character.
constexpr std::string_view kKindNames[] = {"banner", "rectangle", "interstitial", "rewarded"};

// Thrown for the first wrong value and caught in parse_ad_inventory. An empty pointer means the
// root.
struct Bad {
    std::string pointer, what;
};

// Never returns, so the code after each check may rely on the check having held.
[[noreturn]] void bad(std::string pointer, std::string what) { throw Bad{std::move(pointer), std::move(what)}; }

// Every key is checked: a misspelt one would otherwise leave its field at a default unseen.
void only(const Json& object, const std::string& at, std::initializer_list<std::string_view> keys) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        // With "fill_rat" in the banner's object the pointer becomes "/banner/fill_rat".
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) bad(at + "/" + it.key(), "is not a known key");
    }
}

// The result refers into the parsed document, so it must not outlive the root.
const Json& member(const Json& object, const std::string& at, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) bad(at + "/" + name, "is missing");
    return *it;
}

const Json& object_at(const Json& object, const std::string& at, const char* name) {
    const Json& j = member(object, at, name);
    if (!j.is_object()) bad(at + "/" + name, "must be an object");
    return j;
}

int whole(const Json& object, const std::string& at, const char* name, int min, int max) {
    const Json& j = member(object, at, name);
    // A number written as 20.0 is refused, since it parses as floating point. The range is tested
    // in 64 bits before narrowing to int: 3000000000 is reported as out of range instead of
    // wrapping. Both bounds are allowed values.
    if (!j.is_number_integer() || j.get<std::int64_t>() < min || j.get<std::int64_t>() > max)
        bad(at + "/" + name, fmt::format("must be a whole number from {} to {}", min, max));
    return j.get<int>();
}

double number(const Json& object, const std::string& at, const char* name, double min, double max) {
    const Json& j = member(object, at, name);
    // Whole numbers pass too, so a fill rate may be written as 1.
    if (!j.is_number() || j.get<double>() < min || j.get<double>() > max)
        bad(at + "/" + name, fmt::format("must be a number from {} to {}", min, max));
    return j.get<double>();
}

std::string text(const Json& object, const std::string& at, const char* name) {
    const Json& j = member(object, at, name);
    if (!j.is_string()) bad(at + "/" + name, "must be a string");
    return j.get<std::string>();
}

constexpr int kMaxFrames = 60 * 60 * 10;  // ten minutes of frames: more is a typo

AdKindInventory read_kind(const Json& root, AdKind kind) {
    const char* name = kKindNames[static_cast<int>(kind)].data();
    const std::string at = std::string("/") + name;
    const Json& k = object_at(root, "", name);
    // Starts from the defaults, and fields that belong to another kind keep them: a banner's
    // close_button_frames stays 90.
    AdKindInventory out;
    // The permitted keys depend on the kind, so "video_frames" under "interstitial" is an error
    // and not silently ignored.
    if (kind == AdKind::interstitial)
        only(k, at, {"fill_rate", "load_frames", "no_fill_code", "failures", "close_button_frames", "auto_close_frames"});
    else if (kind == AdKind::rewarded)
        only(k, at, {"fill_rate", "load_frames", "no_fill_code", "failures", "video_frames", "auto_close_frames", "reward"});
    else
        only(k, at, {"fill_rate", "load_frames", "no_fill_code", "failures"});
    out.fill_rate = static_cast<float>(number(k, at, "fill_rate", 0, 1));
    out.load_frames = whole(k, at, "load_frames", 1, kMaxFrames);
    // Drops the default entry for code 3. If it stayed, a no_fill_code of 3 would pass the check
    // below even when the file has no message for it.
    out.failures.clear();
    const Json& failures = object_at(k, at, "failures");
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        const std::string& key = it.key();
        int code = 0;
        auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), code);
        // The number must take up the whole key: "3" and "-1" pass, while "3x", " 3" and a value
        // too large for int are refused.
        if (ec != std::errc() || p != key.data() + key.size() || key.empty())
            bad(at + "/failures/" + key, "must be keyed by a whole-number failure code");
        if (!it->is_string()) bad(at + "/failures/" + key, "must be the failure's message (a string)");
        out.failures[code] = it->get<std::string>();
    }
    // Any int will do as a code, but it has to be read after the failures, because it must be one
    // of their keys. An empty "failures" object therefore fails here.
    out.no_fill_code = whole(k, at, "no_fill_code", INT32_MIN, INT32_MAX);
    if (!out.failures.count(out.no_fill_code)) bad(at + "/no_fill_code", "must be one of the codes in \"failures\"");
    if (kind == AdKind::interstitial) {
        // Zero is allowed here and shows the close button at once; the automatic close needs at
        // least one frame.
        out.close_button_frames = whole(k, at, "close_button_frames", 0, kMaxFrames);
        out.auto_close_frames = whole(k, at, "auto_close_frames", 1, kMaxFrames);
    }
    if (kind == AdKind::rewarded) {
        out.video_frames = whole(k, at, "video_frames", 1, kMaxFrames);
        out.auto_close_frames = whole(k, at, "auto_close_frames", 1, kMaxFrames);
        const Json& reward = object_at(k, at, "reward");
        only(reward, at + "/reward", {"amount", "type"});
        out.reward_amount = number(reward, at + "/reward", "amount", 0, 1e9);
        out.reward_type = text(reward, at + "/reward", "type");
    }
    return out;
}

AdInventory read_inventory(const Json& root) {
    if (!root.is_object()) bad("", "must be an object");
    only(root, "", {"adapters", "creatives", "toast_frames", "banner", "rectangle", "interstitial", "rewarded"});
    AdInventory out;
    const Json& adapters = member(root, "", "adapters");
    if (!adapters.is_array()) bad("/adapters", "must be an array");
    // An empty adapter list is accepted, unlike an empty list of creatives.
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const std::string at = fmt::format("/adapters/{}", i);
        if (!adapters[i].is_object()) bad(at, "must be an object");
        only(adapters[i], at, {"name", "state"});
        AdapterInfo a;
        a.name = text(adapters[i], at, "name");
        const std::string state = text(adapters[i], at, "state");
        if (state == "ready")
            a.state = AdapterState::ready;
        else if (state == "not_ready")
            a.state = AdapterState::not_ready;
        else if (state == "initializing")
            a.state = AdapterState::initializing;
        else
            bad(at + "/state", "must be \"ready\", \"not_ready\" or \"initializing\"");
        out.adapters.push_back(std::move(a));
    }
    const Json& creatives = member(root, "", "creatives");
    if (!creatives.is_array() || creatives.empty()) bad("/creatives", "must be an array of at least one ad");
    for (std::size_t i = 0; i < creatives.size(); ++i) {
        const std::string at = fmt::format("/creatives/{}", i);
        if (!creatives[i].is_object()) bad(at, "must be an object");
        only(creatives[i], at, {"title", "text", "color"});
        AdCreative c;
        c.title = text(creatives[i], at, "title");
        c.text = text(creatives[i], at, "text");
        const Json& color = member(creatives[i], at, "color");
        if (!color.is_array() || color.size() != 3) bad(at + "/color", "must be [r, g, b] with each from 0 to 1");
        float rgb[3];
        for (std::size_t k = 0; k < 3; ++k) {
            // Tested as double before the value is narrowed to float.
            if (!color[k].is_number() || color[k].get<double>() < 0 || color[k].get<double>() > 1)
                bad(at + "/color", "must be [r, g, b] with each from 0 to 1");
            rgb[k] = color[k].get<float>();
        }
        // The file gives no alpha; a creative's colour is opaque.
        c.color = Color{rgb[0], rgb[1], rgb[2], 1};
        out.creatives.push_back(std::move(c));
    }
    out.toast_frames = whole(root, "", "toast_frames", 1, kMaxFrames);
    // Each kind's object is required, and its result goes into the slot that of() finds by enum
    // value.
    for (AdKind k : kAdKinds) out.of(k) = read_kind(root, k);
    return out;
}

}  // namespace

std::string_view ad_kind_name(AdKind kind) { return kKindNames[static_cast<int>(kind)]; }

bool ad_kind_from_name(std::string_view name, AdKind& kind) {
    // The match is exact, including case. When no name matches, `kind` keeps the value it had.
    for (AdKind k : kAdKinds)
        if (ad_kind_name(k) == name) return kind = k, true;
    return false;
}

std::string AdKindInventory::failure_message(int code) const {
    // A code that is not listed, such as 7, gives "Error code 7."
    auto it = failures.find(code);
    return it != failures.end() ? it->second : fmt::format("Error code {}.", code);
}

bool parse_ad_inventory(std::string_view text, const std::string& file, AdInventory& out, std::string& error) {
    Json root;
    try {
        // Exceptions are left on, so malformed text lands in the handler below. Comments in the
        // JSON are skipped.
        root = Json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& e) {
        error = fmt::format("{}: not valid JSON (at byte {})", file, e.byte);
        return false;
    }
    try {
        // The assignment happens only once read_inventory has returned, so a throw halfway leaves
        // `out` untouched.
        out = read_inventory(root);
    } catch (const Bad& b) {
        // Gives, for example, "content/ads.json: /banner/load_frames: must be a whole number from
        // 1 to 36000".
        error = fmt::format("{}: {}: {}", file, b.pointer.empty() ? "/" : b.pointer, b.what);
        return false;
    }
    return true;
}

namespace {
// A type of its own for the engine's statics to hold the inventory under.
struct InventorySlot {
    AdInventory inventory;
};
}  // namespace

AdInventory& ad_inventory(Engine& engine) { return engine.statics<InventorySlot>().inventory; }

bool load_ad_inventory(Engine& engine, const std::filesystem::path& file, std::string& error) {
    AdInventory& slot = ad_inventory(engine);
    // With an error code passed in, the file checks report trouble through it instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        // A content folder without an inventory (a test's) serves no ads, and says nothing.
        slot = AdInventory{};
        error = fmt::format("{}: no such file; ads will not fill", file.string());
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    // On some platforms a directory opens as a stream without an error, so it is ruled out
    // separately.
    if (!in || std::filesystem::is_directory(file, ec)) {
        error = fmt::format("{}: cannot be read; ads will not fill", file.string());
    } else {
        std::ostringstream ss;
        ss << in.rdbuf();
        // Parsed into a local and moved into the engine's slot only on success.
        AdInventory read;
        if (parse_ad_inventory(ss.str(), file.string(), read, error)) {
            slot = std::move(read);
            return true;
        }
        error += "; ads will not fill";
    }
    // Reached by an unreadable file and by a failed parse. Resetting here keeps an inventory from
    // an earlier load from being served after the error.
    slot = AdInventory{};
    engine.log().write(error);
    return false;
}

}  // namespace kerb
