/*
 * Turns a JSON description of controls into an `InputBindings`, refusing the whole document at the
 * first entry it does not accept. `load_input_bindings` reads a file and hands its text to
 * `parse_input_bindings`, which parses the JSON and passes the root to `parse`. The helpers below
 * `parse` check one value each and throw `BadBindings` with the path of the offending entry;
 * `parse_input_bindings` catches it, so callers see a bool and an error text.
 * `fallback_input_bindings` needs no JSON and builds a small keyboard set in code.
 */
#include "app/desktop/input_bindings.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kerb {

namespace {

using nlohmann::json;

// Carries a finished message from any depth of `parse` out to `parse_input_bindings`, the one
// place that catches it.
struct BadBindings {
    std::string message;
};

// `path` is slash-separated from the root, which is itself the empty path. A bad second name gives
// "/axes/Walk/negative/1: expected a name", as list positions count from 0.
[[noreturn]] void fail(const std::string& path, const std::string& what) { throw BadBindings{path + ": " + what}; }

// Lets a lone string stand for a list of one, so "a" and ["a"] give the same result. An empty list
// is accepted and gives no names.
std::vector<std::string> names(const json& j, const std::string& path) {
    std::vector<std::string> out;
    if (j.is_string()) {
        out.push_back(j.get<std::string>());
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_string() || j[i].get<std::string>().empty()) fail(fmt::format("{}/{}", path, i), "expected a name");
            out.push_back(j[i].get<std::string>());
        }
    } else {
        fail(path, "expected a name or a list of names");
    }
    return out;
}

std::string name(const json& j, const std::string& path) {
    if (!j.is_string() || j.get<std::string>().empty()) fail(path, "expected a name");
    return j.get<std::string>();
}

// Both bounds are included. The test is written as a negated "in range" so that a NaN, which fails
// every comparison, would be refused too.
float number(const json& j, const std::string& path, float lo, float hi) {
    if (!j.is_number()) fail(path, "expected a number");
    const float f = j.get<float>();
    if (!(f >= lo && f <= hi)) fail(path, fmt::format("expected a number from {} to {}", lo, hi));
    return f;
}

// Makes a misspelt key an error instead of a setting silently ignored. It also proves `j` is an
// object, which the key lookups after each call rely on.
void only_keys(const json& j, const std::string& path, std::initializer_list<std::string_view> allowed) {
    if (!j.is_object()) fail(path, "expected an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (auto a : allowed) ok |= it.key() == a;
        if (!ok) fail(path + "/" + it.key(), "unknown entry");
    }
}

// Each section is optional: one left out keeps what a default-constructed `InputBindings` holds.
// `contains` must come before each lookup, because `[]` on a const json may not be given a missing
// key.
InputBindings parse(const json& root) {
    InputBindings b;
    only_keys(root, "", {"axes", "buttons", "aliases", "widgets", "controller", "tilt"});
    if (root.contains("axes")) {
        const json& axes = root["axes"];
        if (!axes.is_object()) fail("/axes", "expected an object of axis names");
        // nlohmann's json keeps object keys sorted, so axes are appended in alphabetical order,
        // not in the order of the file.
        for (auto it = axes.begin(); it != axes.end(); ++it) {
            const std::string path = "/axes/" + it.key();
            only_keys(*it, path, {"negative", "positive"});
            InputBindings::KeyAxis a{it.key(), {}, {}};
            if (it->contains("negative")) a.negative = names((*it)["negative"], path + "/negative");
            if (it->contains("positive")) a.positive = names((*it)["positive"], path + "/positive");
            b.axes.push_back(std::move(a));
        }
    }
    if (root.contains("buttons")) {
        const json& bt = root["buttons"];
        if (!bt.is_object()) fail("/buttons", "expected an object of button names");
        for (auto it = bt.begin(); it != bt.end(); ++it) b.buttons[it.key()] = names(*it, "/buttons/" + it.key());
    }
    if (root.contains("aliases")) {
        const json& al = root["aliases"];
        if (!al.is_object()) fail("/aliases", "expected an object of key names");
        for (auto it = al.begin(); it != al.end(); ++it) b.aliases[it.key()] = names(*it, "/aliases/" + it.key());
    }
    if (root.contains("widgets")) {
        const json& w = root["widgets"];
        if (!w.is_array()) fail("/widgets", "expected a list");
        for (std::size_t i = 0; i < w.size(); ++i) {
            const std::string path = fmt::format("/widgets/{}", i);
            only_keys(w[i], path, {"keys", "press"});
            // Neither half has a default, unlike the two sides of an axis, which may be left out.
            if (!w[i].contains("keys") || !w[i].contains("press")) fail(path, "needs \"keys\" and \"press\"");
            b.widgets.push_back({names(w[i]["keys"], path + "/keys"), names(w[i]["press"], path + "/press")});
        }
    }
    if (root.contains("controller")) {
        const json& c = root["controller"];
        only_keys(c, "/controller", {"dead_zone", "axes"});
        if (c.contains("dead_zone")) b.pad_dead_zone = number(c["dead_zone"], "/controller/dead_zone", 0.0f, 0.95f);
        if (c.contains("axes")) {
            const json& axes = c["axes"];
            if (!axes.is_object()) fail("/controller/axes", "expected an object of axis names");
            for (auto it = axes.begin(); it != axes.end(); ++it) {
                const std::string path = "/controller/axes/" + it.key();
                only_keys(*it, path, {"negative", "positive"});
                // A controller axis takes a single name a side, where a key axis takes a list; a
                // side left out stays empty.
                InputBindings::PadAxis a{it.key(), {}, {}};
                if (it->contains("positive")) a.positive = name((*it)["positive"], path + "/positive");
                if (it->contains("negative")) a.negative = name((*it)["negative"], path + "/negative");
                b.pad_axes.push_back(std::move(a));
            }
        }
    }
    if (root.contains("tilt")) {
        const json& t = root["tilt"];
        only_keys(t, "/tilt", {"left", "right", "degrees", "speed"});
        if (t.contains("left")) b.tilt_left = names(t["left"], "/tilt/left");
        if (t.contains("right")) b.tilt_right = names(t["right"], "/tilt/right");
        if (t.contains("degrees")) b.tilt_degrees = number(t["degrees"], "/tilt/degrees", 0.0f, 90.0f);
        if (t.contains("speed")) b.tilt_speed = number(t["speed"], "/tilt/speed", 1.0f, 100000.0f);
    }
    return b;
}

}  // namespace

bool parse_input_bindings(std::string_view text, InputBindings& out, std::string& error) {
    // The last two arguments turn exceptions off, so bad syntax comes back as a discarded value,
    // and let the text contain comments.
    const json root = json::parse(text, nullptr, false, true);
    if (root.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    try {
        // Assigned only once `parse` has returned, so a refused document leaves `out` as it was.
        out = parse(root);
    } catch (const BadBindings& e) {
        // A message starts with ':' only when the root itself was refused, its path being empty;
        // it then reads "/: expected an object".
        error = e.message.front() == ':' ? "/" + e.message : e.message;
        return false;
    }
    return true;
}

bool load_input_bindings(const std::filesystem::path& file, InputBindings& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file gets this far and fails here as invalid JSON.
    if (!parse_input_bindings(text.str(), out, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    return true;
}

// "Vertical" and "Walk" are separate axes on the same keys, so a change to one does not carry over
// to the other.
InputBindings fallback_input_bindings() {
    InputBindings b;
    b.axes.push_back({"Horizontal", {"left", "a"}, {"right", "d"}});
    b.axes.push_back({"Vertical", {"down", "s"}, {"up", "w"}});
    b.axes.push_back({"Walk", {"down", "s"}, {"up", "w"}});
    b.aliases["backspace"] = {"escape"};
    return b;
}

}  // namespace kerb
