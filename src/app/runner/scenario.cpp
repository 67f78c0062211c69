#include "app/runner/scenario.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include <fmt/format.h>

#include "app/runner/object_path.hpp"
#include "app/runner/state_dump.hpp"
#include "engine/engine.hpp"
#include "engine/text_3d.hpp"
#include "engine/ui.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

namespace {

// Floats and vectors read back from the game compare within this (relative above 1).
constexpr double kTolerance = 1e-4;
constexpr std::uint64_t kMaxFrames = 100'000'000;

struct Stop {
    int code;
    std::string message;
};

[[noreturn]] void malformed(std::string message) { throw Stop{Scenario::kMalformed, std::move(message)}; }
[[noreturn]] void failed(std::string message) { throw Stop{Scenario::kFailed, std::move(message)}; }

struct Token {
    std::string text;
    bool quoted = false;
};

bool tokenize(std::string_view line, std::vector<Token>& out, std::string& problem) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= line.size()) break;
                    const char e = line[i++];
                    if (e == '"' || e == '\\')
                        t.text += e;
                    else if (e == 'n')
                        t.text += '\n';
                    else if (e == 't')
                        t.text += '\t';
                    else
                        return problem = fmt::format("unknown escape '\\{}' in a string", e), false;
                    continue;
                }
                t.text += d;
            }
            if (!closed) return problem = "a string has no closing quote", false;
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                return problem = "text runs on after a closing quote", false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (line[i] == '"') return problem = "a quote in the middle of a word", false;
                t.text += line[i++];
            }
        }
        out.push_back(std::move(t));
    }
    return true;
}

std::optional<double> number_of(const std::string& s) {
    double v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::int64_t> integer_of(const std::string& s) {
    std::int64_t v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end) return std::nullopt;
    return v;
}

std::optional<bool> bool_of(const std::string& s) {
    if (s == "true") return true;
    if (s == "false") return false;
    return std::nullopt;
}

bool is_compare_op(const std::string& s) { return s == "==" || s == "!=" || s == "<" || s == "<=" || s == ">" || s == ">="; }

std::string in_quotes(std::string_view s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        if (c == '\n') {
            q += "\\n";
            continue;
        }
        q += c;
    }
    return q + '"';
}

// "an int", "a vector3", "an array" ...
std::string a_kind(ValueKind kind) {
    const std::string name = kind_name(kind);
    return (std::string_view("aeiou").find(name[0]) != std::string_view::npos ? "an " : "a ") + name;
}

bool approx(double a, double b) { return std::abs(a - b) <= kTolerance * std::max(1.0, std::abs(b)); }

template <class T>
bool compare(const T& a, const std::string& op, const T& b) {
    if (op == "==") return a == b;
    if (op == "!=") return !(a == b);
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    return a >= b;
}

bool compare_numbers(double a, const std::string& op, double b, bool exact) {
    const bool eq = exact ? a == b : approx(a, b);
    if (op == "==") return eq;
    if (op == "!=") return !eq;
    return compare(a, op, b);
}

bool valid_key(const std::string& k) {
    static constexpr std::string_view named[] = {"escape", "left_shift", "space", "up", "down", "left", "right"};
    if (std::find(std::begin(named), std::end(named), k) != std::end(named)) return true;
    return k.size() == 1 && ((k[0] >= 'a' && k[0] <= 'z') || (k[0] >= '0' && k[0] <= '9'));
}

// A teleport stops the body: a bus put at a bay should stand there, not carry its old speed in.
void teleport(GameObject& o, const Vec3& position, const Quat& rotation) {
    if (auto* body = o.get_component<Rigidbody>()) {
        body->teleport(position, rotation);
        body->set_velocity(Vec3(0));
        body->set_angular_velocity(Vec3(0));
    } else {
        o.transform().set_position_and_rotation(position, rotation);
    }
}

// "TYPE.MEMBER" split at the dot.
bool split_member(const std::string& s, std::string& type, std::string& member) {
    const auto dot = s.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == s.size() || s.find('.', dot + 1) != std::string::npos) return false;
    type = s.substr(0, dot);
    member = s.substr(dot + 1);
    return true;
}

std::string join(const std::vector<Token>& tokens, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i < tokens.size(); ++i) s += (i > from ? " " : "") + tokens[i].text;
    return s;
}

}  // namespace

struct Scenario::Command {
    int line = 0;
    std::string verb;  // "frames", "expect field", "dump object", ...
    std::vector<Token> args;
    // Checked when the script is read:
    std::string path, path2, type, member, op, word;
    std::vector<double> numbers;
    std::uint64_t count = 0;
    bool flag = false;
    std::optional<Token> value;
};

namespace {

using Command = Scenario::Command;

// Reads one line's tokens into a command, checking its shape. Paths are checked later.
void parse(Command& c, std::vector<Token> t) {
    auto usage = [&](std::string_view u) { malformed(fmt::format("usage: {}", u)); };
    auto need = [&](std::size_t lo, std::size_t hi, std::string_view u) {
        if (t.size() < lo || t.size() > hi) usage(u);
    };
    auto num = [&](std::size_t i, std::string_view what) {
        auto v = number_of(t[i].text);
        if (!v || t[i].quoted) malformed(fmt::format("{} must be a number, not '{}'", what, t[i].text));
        return *v;
    };
    auto member = [&](std::size_t i, std::string_view what) {
        if (!split_member(t[i].text, c.type, c.member)) malformed(fmt::format("'{}' is not {}", t[i].text, what));
    };
    const std::string verb = t[0].text;
    c.verb = verb;
    if (verb == "load") {
        need(2, 2, "load NAME|INDEX");
        c.word = t[1].text;
        if (auto i = integer_of(c.word); i && !t[1].quoted) {
            if (*i < 0) malformed(fmt::format("a build position cannot be negative ({})", *i));
            c.flag = true;
            c.count = static_cast<std::uint64_t>(*i);
        }
    } else if (verb == "frames") {
        need(2, 2, "frames N");
        auto n = integer_of(t[1].text);
        if (!n || *n < 0 || static_cast<std::uint64_t>(*n) > kMaxFrames)
            malformed(fmt::format("frames takes a whole number from 0 to {}, not '{}'", kMaxFrames, t[1].text));
        c.count = static_cast<std::uint64_t>(*n);
    } else if (verb == "seconds") {
        need(2, 2, "seconds S");
        const double s = num(1, "the time");
        if (s < 0 || s * 60.0 > static_cast<double>(kMaxFrames)) malformed(fmt::format("seconds takes a time from 0 up, not '{}'", t[1].text));
        c.verb = "frames";
        c.count = static_cast<std::uint64_t>(std::llround(s * 60.0));
    } else if (verb == "call") {
        need(3, 4, "call PATH TYPE.OPERATION [ARG]");
        c.path = t[1].text;
        member(2, "TYPE.OPERATION");
        if (t.size() == 4) c.value = t[3];
    } else if (verb == "click") {
        need(2, 2, "click PATH");
        c.path = t[1].text;
    } else if (verb == "key") {
        need(3, 3, "key down|up NAME");
        if (t[1].text != "down" && t[1].text != "up") usage("key down|up NAME");
        c.flag = t[1].text == "down";
        c.word = t[2].text;
        if (!valid_key(c.word))
            malformed(fmt::format("unknown key '{}' (escape, left_shift, space, up, down, left, right, a-z, 0-9)", c.word));
    } else if (verb == "axis") {
        need(3, 3, "axis NAME VALUE");
        c.word = t[1].text;
        const double v = num(2, "the axis value");
        if (v < -1 || v > 1) malformed(fmt::format("an axis holds -1 to 1, not {}", t[2].text));
        c.numbers = {v};
    } else if (verb == "accel") {
        need(4, 4, "accel X Y Z");
        c.numbers = {num(1, "X"), num(2, "Y"), num(3, "Z")};
    } else if (verb == "pointer") {
        need(4, 4, "pointer down|move|up X Y");
        c.word = t[1].text;
        if (c.word != "down" && c.word != "move" && c.word != "up") usage("pointer down|move|up X Y");
        c.numbers = {num(2, "X"), num(3, "Y")};
    } else if (verb == "move") {
        need(5, 6, "move PATH X Y Z [YAW]");
        c.path = t[1].text;
        for (std::size_t i = 2; i < t.size(); ++i) c.numbers.push_back(num(i, i == 5 ? "YAW" : "a coordinate"));
    } else if (verb == "place") {
        need(4, 4, "place PATH at PATH2");
        if (t[2].text != "at" || t[2].quoted) usage("place PATH at PATH2");
        c.path = t[1].text;
        c.path2 = t[3].text;
    } else if (verb == "set-active") {
        need(3, 3, "set-active PATH true|false");
        c.path = t[1].text;
        auto b = bool_of(t[2].text);
        if (!b) usage("set-active PATH true|false");
        c.flag = *b;
    } else if (verb == "set") {
        need(4, 4, "set PATH TYPE.FIELD VALUE");
        c.path = t[1].text;
        member(2, "TYPE.FIELD");
        c.value = t[3];
    } else if (verb == "pref") {
        if (t.size() >= 2 && t[1].text == "delete") {
            need(3, 3, "pref delete KEY");
            c.verb = "pref delete";
            c.word = t[2].text;
        } else if (t.size() >= 2 && t[1].text == "set") {
            need(5, 5, "pref set int|float|string KEY VALUE");
            c.verb = "pref set";
            c.type = t[2].text;
            c.word = t[3].text;
            c.value = t[4];
            if (c.type == "int") {
                auto i = integer_of(t[4].text);
                if (!i || *i < INT32_MIN || *i > INT32_MAX) malformed(fmt::format("'{}' is not a 32-bit int", t[4].text));
            } else if (c.type == "float") {
                num(4, "a float pref");
            } else if (c.type != "string") {
                usage("pref set int|float|string KEY VALUE");
            }
        } else {
            usage("pref set int|float|string KEY VALUE | pref delete KEY");
        }
    } else if (verb == "expect") {
        if (t.size() < 2) usage("expect pref|active|text|field|log|scene|timescale ...");
        const std::string what = t[1].text;
        c.verb = "expect " + what;
        if (what == "pref") {
            need(4, 5, "expect pref KEY OP [VALUE]");
            c.word = t[2].text;
            c.op = t[3].text;
            if (!is_compare_op(c.op)) malformed(fmt::format("'{}' is not one of == != < <= > >=", c.op));
            if (t.size() == 5)
                c.value = t[4];
            else if (c.op != "==" && c.op != "!=")
                malformed(fmt::format("with no VALUE, expect pref takes == (absent) or != (present), not {}", c.op));
        } else if (what == "active") {
            need(4, 4, "expect active PATH true|false");
            c.path = t[2].text;
            auto b = bool_of(t[3].text);
            if (!b) usage("expect active PATH true|false");
            c.flag = *b;
        } else if (what == "text") {
            need(5, 5, "expect text PATH ==|contains \"TEXT\"");
            c.path = t[2].text;
            c.op = t[3].text;
            if (c.op != "==" && c.op != "contains") usage("expect text PATH ==|contains \"TEXT\"");
            c.value = t[4];
        } else if (what == "field") {
            if (t.size() < 6) usage("expect field PATH TYPE.FIELD OP VALUE");
            c.path = t[2].text;
            member(3, "TYPE.FIELD");
            c.op = t[4].text;
            if (!is_compare_op(c.op)) malformed(fmt::format("'{}' is not one of == != < <= > >=", c.op));
            c.value = t.size() == 6 ? t[5] : Token{join(t, 5), false};
        } else if (what == "log") {
            need(3, 3, "expect log \"TEXT\"");
            c.word = t[2].text;
        } else if (what == "scene") {
            need(3, 3, "expect scene NAME");
            c.word = t[2].text;
        } else if (what == "timescale") {
            need(3, 3, "expect timescale VALUE");
            c.numbers = {num(2, "the time scale")};
        } else {
            malformed(fmt::format("unknown expectation '{}' (pref, active, text, field, log, scene, timescale)", what));
        }
    } else if (verb == "dump") {
        if (t.size() < 2) usage("dump prefs|log|scene|object PATH");
        const std::string what = t[1].text;
        c.verb = "dump " + what;
        if (what == "object") {
            need(3, 3, "dump object PATH");
            c.path = t[2].text;
        } else if (what == "prefs" || what == "log" || what == "scene") {
            need(2, 2, "dump " + what);
        } else {
            usage("dump prefs|log|scene|object PATH");
        }
    } else {
        malformed(fmt::format("unknown command '{}'", verb));
    }
    c.args = std::move(t);
}

// The component of `type` on `object` and the member named `member` of it, or the class-wide
// member when the object has no instance one.
struct FieldRef {
    Component* component = nullptr;
    const FieldInfo* field = nullptr;
    const StaticFieldInfo* static_field = nullptr;
    const TypeInfo* type = nullptr;
};

}  // namespace

Scenario::Scenario(Engine& engine, std::ostream& out, std::ostream& err)
    : engine_(engine), out_(out), err_(err), frame_([this] { engine_.frame(1.0 / 60.0); }) {}

int Scenario::run(std::string_view script, std::string_view name) {
    name_ = std::string(name);
    std::vector<Command> commands;
    int line_no = 0;
    std::size_t start = 0;
    while (start <= script.size()) {
        const auto nl = script.find('\n', start);
        const std::string_view line = script.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? script.size() + 1 : nl + 1;
        ++line_no;
        std::vector<Token> tokens;
        std::string problem;
        if (!tokenize(line, tokens, problem)) {
            err_ << fmt::format("{}:{}: {}\n", name_, line_no, problem);
            return kMalformed;
        }
        if (tokens.empty()) continue;
        Command c;
        c.line = line_no;
        try {
            parse(c, std::move(tokens));
        } catch (const Stop& s) {
            err_ << fmt::format("{}:{}: {}\n", name_, line_no, s.message);
            return s.code;
        }
        commands.push_back(std::move(c));
    }
    for (const Command& c : commands) {
        try {
            execute(c);
        } catch (const Stop& s) {
            err_ << fmt::format("{}:{}: {}\n", name_, c.line, s.message);
            return s.code;
        }
    }
    return kPassed;
}

void Scenario::step_frames(std::uint64_t n, int line) {
    for (std::uint64_t i = 0; i < n; ++i) {
        if (engine_.host().quit_requested()) {
            if (!quit_noted_) err_ << fmt::format("{}:{}: note: the game asked to quit after frame {}; no more frames run\n", name_, line, frames_run_);
            quit_noted_ = true;
            return;
        }
        frame_();
        ++frames_run_;
    }
}

void Scenario::execute(const Command& c) {
    auto object = [&](const std::string& path) -> GameObject& {
        std::string problem;
        GameObject* o = resolve_object_path(engine_, path, problem);
        if (!o) malformed(fmt::format("no object at {}: {}", path, problem));
        return *o;
    };
    auto type_named = [&](const std::string& name) -> const TypeInfo& {
        const TypeInfo* t = engine_.registry().find(name);
        if (!t) malformed(fmt::format("unknown type '{}'", name));
        return *t;
    };
    auto component = [&](GameObject& o, const TypeInfo& type, const std::string& path) -> Component& {
        Component* comp = o.get_component(type);
        if (!comp) malformed(fmt::format("{} has no {}", path, type.name));
        return *comp;
    };
    // Instance field first; a class-wide one when the object lacks it (or PATH is "-").
    auto field_ref = [&]() {
        FieldRef r;
        r.type = &type_named(c.type);
        Component* comp = nullptr;
        if (c.path != "-") comp = object(c.path).get_component(*r.type);
        if (comp) {
            const TypeInfo* actual = comp->type_info() ? comp->type_info() : r.type;
            if ((r.field = actual->field(c.member))) {
                r.component = comp;
                return r;
            }
        }
        r.static_field = r.type->static_field(c.member);
        if (r.static_field) return r;
        if (!comp && c.path != "-" && !r.type->field(c.member)) malformed(fmt::format("{} has no field '{}'", c.type, c.member));
        if (!comp && c.path != "-") malformed(fmt::format("{} has no {}", c.path, c.type));
        malformed(fmt::format("{} has no {}field '{}'", c.type, c.path == "-" ? "class-wide " : "", c.member));
    };

    const std::string& v = c.verb;
    if (v == "load") {
        const auto& scenes = engine_.build_scenes();
        int index = 0;
        if (c.flag) {
            if (c.count >= scenes.size()) malformed(fmt::format("no scene at build position {} (the build has {})", c.count, scenes.size()));
            index = static_cast<int>(c.count);
        } else {
            index = engine_.build_index_of(c.word);
            if (index < 0) malformed(fmt::format("no scene '{}' in the build's scene list", c.word));
        }
        const std::string target = scenes[static_cast<std::size_t>(index)];
        const std::size_t log_from = engine_.log().size();
        engine_.load_scene(index);
        step_frames(1, c.line);
        const std::string failure = fmt::format("Scene '{}' could not be loaded: ", target);
        for (auto& l : engine_.log().lines(log_from))
            if (l.starts_with(failure)) failed(fmt::format("expected scene '{}' to load, found: {}", target, l.substr(failure.size())));
        Scene* now = engine_.active_scene();
        if (!now || now->name() != target) failed(fmt::format("expected scene '{}' to load, found scene '{}'", target, now ? now->name() : ""));
    } else if (v == "frames") {
        step_frames(c.count, c.line);
    } else if (v == "call") {
        GameObject& o = object(c.path);
        const TypeInfo& type = type_named(c.type);
        Component& comp = component(o, type, c.path);
        const TypeInfo* actual = comp.type_info() ? comp.type_info() : &type;
        const OpInfo* op = actual->op(c.member);
        if (!op) malformed(fmt::format("{} has no operation '{}'", c.type, c.member));
        Value arg;
        const std::string what = fmt::format("{}.{}", c.type, c.member);
        if (op->argument == ValueKind::none) {
            if (c.value) malformed(fmt::format("{} takes no argument", what));
        } else {
            if (!c.value) malformed(fmt::format("{} needs an argument ({})", what, kind_name(op->argument)));
            const Token& a = *c.value;
            switch (op->argument) {
                case ValueKind::integer: {
                    auto i = integer_of(a.text);
                    if (!i || a.quoted || *i < INT32_MIN || *i > INT32_MAX) malformed(fmt::format("{} takes an int, not '{}'", what, a.text));
                    arg = static_cast<std::int32_t>(*i);
                    break;
                }
                case ValueKind::number: {
                    auto d = number_of(a.text);
                    if (!d || a.quoted) malformed(fmt::format("{} takes a number, not '{}'", what, a.text));
                    arg = static_cast<float>(*d);
                    break;
                }
                case ValueKind::string: arg = a.text; break;
                case ValueKind::object:
                    arg = (a.text == "null" && !a.quoted) ? Value(Ref<GameObject>()) : Value(ref(&object(a.text)));
                    break;
                default: malformed(fmt::format("{} takes an argument a script cannot give", what));
            }
        }
        engine_.call(comp, c.member, arg);
    } else if (v == "click") {
        GameObject& o = object(c.path);
        if (auto* b = o.get_component<Button>()) {
            if (!b->click())
                err_ << fmt::format("{}:{}: note: the button on {} is {}; nothing ran\n", name_, c.line, c.path,
                                    b->interactable ? "not active" : "not interactable");
        } else if (auto* t = o.get_component<EventTrigger>()) {
            if (t->is_active_and_enabled()) {
                const ActionList down = t->pointer_down, up = t->pointer_up, click = t->pointer_click;
                engine_.run_actions(down);
                engine_.run_actions(up);
                engine_.run_actions(click);
            } else {
                err_ << fmt::format("{}:{}: note: the event trigger on {} is not active; nothing ran\n", name_, c.line, c.path);
            }
        } else {
            malformed(fmt::format("{} has no Button or EventTrigger", c.path));
        }
    } else if (v == "key") {
        engine_.input().set_key(c.word, c.flag);
    } else if (v == "axis") {
        engine_.input().set_axis(c.word, static_cast<float>(c.numbers[0]));
    } else if (v == "accel") {
        engine_.input().set_acceleration(Vec3(c.numbers[0], c.numbers[1], c.numbers[2]));
    } else if (v == "pointer") {
        const Vec2 p(c.numbers[0], c.numbers[1]);
        if (c.word == "down")
            engine_.ui().pointer_down(0, p);
        else if (c.word == "move")
            engine_.ui().pointer_move(0, p);
        else
            engine_.ui().pointer_up(0, p);
    } else if (v == "move") {
        GameObject& o = object(c.path);
        const Vec3 p(c.numbers[0], c.numbers[1], c.numbers[2]);
        const Quat r = c.numbers.size() == 4 ? quat_from_euler(Vec3(0, static_cast<float>(c.numbers[3]), 0)) : o.transform().rotation();
        teleport(o, p, r);
    } else if (v == "place") {
        GameObject& o = object(c.path);
        GameObject& at = object(c.path2);
        const Vec3 target = at.transform().position();
        teleport(o, Vec3(target.x, o.transform().position().y, target.z), at.transform().rotation());
    } else if (v == "set-active") {
        object(c.path).set_active(c.flag);
    } else if (v == "set") {
        const FieldRef r = field_ref();
        const ValueKind kind = r.field ? r.field->type.kind : r.static_field->get(engine_).kind();
        const Token& t = *c.value;
        const std::string what = fmt::format("{}.{}", c.type, c.member);
        Value val;
        switch (kind) {
            case ValueKind::boolean: {
                auto b = bool_of(t.text);
                if (!b || t.quoted) malformed(fmt::format("{} is a bool: write true or false, not '{}'", what, t.text));
                val = *b;
                break;
            }
            case ValueKind::integer: {
                auto i = integer_of(t.text);
                if (!i || t.quoted || *i < INT32_MIN || *i > INT32_MAX) malformed(fmt::format("{} is an int, not '{}'", what, t.text));
                val = static_cast<std::int32_t>(*i);
                break;
            }
            case ValueKind::number: {
                auto d = number_of(t.text);
                if (!d || t.quoted) malformed(fmt::format("{} is a float, not '{}'", what, t.text));
                val = static_cast<float>(*d);
                break;
            }
            case ValueKind::string: val = t.text; break;
            default: malformed(fmt::format("{} is {}; set handles numbers, strings and booleans", what, a_kind(kind)));
        }
        bool ok = false;
        if (r.field) {
            ok = r.field->set(*r.component, val);
        } else {
            if (!r.static_field->set) malformed(fmt::format("{} is read-only", what));
            ok = r.static_field->set(engine_, val);
        }
        if (!ok) malformed(fmt::format("{} did not take '{}'", what, t.text));
    } else if (v == "pref set") {
        Prefs& prefs = engine_.prefs();
        const std::string& text = c.value->text;
        if (c.type == "int")
            prefs.set_int(c.word, static_cast<std::int32_t>(*integer_of(text)));
        else if (c.type == "float")
            prefs.set_float(c.word, static_cast<float>(*number_of(text)));
        else
            prefs.set_string(c.word, text);
    } else if (v == "pref delete") {
        engine_.prefs().delete_key(c.word);
    } else if (v == "expect pref") {
        const Prefs& prefs = engine_.prefs();
        const Prefs::Type type = prefs.type_of(c.word);
        std::string found = "no value";
        if (type == Prefs::Type::int_value) found = fmt::format("int {}", prefs.get_int(c.word));
        if (type == Prefs::Type::float_value) found = fmt::format("float {}", prefs.get_float(c.word));
        if (type == Prefs::Type::string_value) found = fmt::format("string {}", in_quotes(prefs.get_string(c.word)));
        bool ok = false;
        std::string wanted;
        if (!c.value) {
            ok = (c.op == "==") == (type == Prefs::Type::none);
            wanted = c.op == "==" ? "to be absent" : "to exist";
        } else {
            const Token& t = *c.value;
            const auto n = t.quoted ? std::nullopt : number_of(t.text);
            wanted = fmt::format("{} {}", c.op, n ? t.text : in_quotes(t.text));
            if (n && type == Prefs::Type::int_value)
                ok = compare_numbers(prefs.get_int(c.word), c.op, *n, true);
            else if (n && type == Prefs::Type::float_value)
                ok = compare_numbers(prefs.get_float(c.word), c.op, *n, false);
            else if (!n && type == Prefs::Type::string_value)
                ok = compare(prefs.get_string(c.word), c.op, t.text);
            else
                ok = c.op == "!=";  // a value of another type, or none, is never equal
        }
        if (!ok) failed(fmt::format("expected pref \"{}\" {}, found {}", c.word, wanted, found));
    } else if (v == "expect active") {
        GameObject& o = object(c.path);
        if (o.active_in_hierarchy() != c.flag)
            failed(fmt::format("expected {} {} in the hierarchy, found it {}{}", c.path, c.flag ? "active" : "inactive",
                               o.active_in_hierarchy() ? "active" : "inactive",
                               !o.active_in_hierarchy() && o.active_self() ? " (its own flag is on: a parent is inactive or its scene is not live)" : ""));
    } else if (v == "expect text") {
        GameObject& o = object(c.path);
        const std::string* text = nullptr;
        if (auto* t = o.get_component<Text>())
            text = &t->text;
        else if (auto* t3 = o.get_component<Text3D>())
            text = &t3->text;
        else
            malformed(fmt::format("{} has no Text or TextMesh", c.path));
        const std::string& want = c.value->text;
        const bool ok = c.op == "==" ? *text == want : text->find(want) != std::string::npos;
        if (!ok) failed(fmt::format("expected text of {} {} {}, found {}", c.path, c.op, in_quotes(want), in_quotes(*text)));
    } else if (v == "expect field") {
        const FieldRef r = field_ref();
        const Value actual = r.field ? r.field->get(*r.component) : r.static_field->get(engine_);
        const std::string what = fmt::format("{}.{}", c.type, c.member);
        const Token& t = *c.value;
        const bool eq_only = c.op == "==" || c.op == "!=";
        bool ok = false;
        std::string found = actual.to_string();
        switch (actual.kind()) {
            case ValueKind::boolean: {
                auto b = bool_of(t.text);
                if (!b || t.quoted) malformed(fmt::format("{} is a bool: compare with true or false, not '{}'", what, t.text));
                if (!eq_only) malformed(fmt::format("{} is a bool: compare with == or !=", what));
                ok = compare(*actual.get_if<bool>(), c.op, *b);
                break;
            }
            case ValueKind::integer:
            case ValueKind::number: {
                auto d = number_of(t.text);
                if (!d || t.quoted) malformed(fmt::format("{} is a number: compare with a number, not '{}'", what, t.text));
                float f = 0;
                actual.to_float(f);
                const double a = actual.kind() == ValueKind::integer ? static_cast<double>(*actual.get_if<std::int32_t>()) : f;
                ok = compare_numbers(a, c.op, *d, actual.kind() == ValueKind::integer);
                break;
            }
            case ValueKind::string:
                ok = compare(*actual.get_if<std::string>(), c.op, t.text);
                found = in_quotes(*actual.get_if<std::string>());
                break;
            case ValueKind::vec2:
            case ValueKind::vec3:
            case ValueKind::color: {
                if (!eq_only) malformed(fmt::format("{} is {}: compare with == or !=", what, a_kind(actual.kind())));
                std::vector<float> have;
                if (auto* p = actual.get_if<Vec2>()) have = {p->x, p->y};
                if (auto* p = actual.get_if<Vec3>()) have = {p->x, p->y, p->z};
                if (auto* p = actual.get_if<Color>()) have = {p->r, p->g, p->b, p->a};
                std::string s = t.text;
                std::replace_if(s.begin(), s.end(), [](char ch) { return ch == '(' || ch == ')' || ch == ',' || ch == '[' || ch == ']'; }, ' ');
                std::vector<double> want;
                std::size_t i = 0;
                while (i < s.size()) {
                    while (i < s.size() && s[i] == ' ') ++i;
                    std::size_t j = i;
                    while (j < s.size() && s[j] != ' ') ++j;
                    if (j > i) {
                        auto d = number_of(s.substr(i, j - i));
                        if (!d) malformed(fmt::format("'{}' is not a number in {}", s.substr(i, j - i), t.text));
                        want.push_back(*d);
                    }
                    i = j;
                }
                // A colour may be compared without its alpha.
                const bool fits = want.size() == have.size() || (actual.kind() == ValueKind::color && want.size() == 3);
                if (!fits) malformed(fmt::format("{} has {} components; '{}' has {}", what, have.size(), t.text, want.size()));
                bool same = true;
                for (std::size_t k = 0; k < want.size(); ++k) same = same && approx(have[k], want[k]);
                ok = (c.op == "==") == same;
                break;
            }
            case ValueKind::none:
            case ValueKind::object:
            case ValueKind::component: {
                if (!eq_only) malformed(fmt::format("{} is a reference: compare with == or !=", what));
                const GameObject* have = nullptr;
                if (auto* p = actual.get_if<Ref<GameObject>>()) have = p->get();
                if (auto* p = actual.get_if<Ref<Component>>(); p && p->get()) have = &p->get()->object();
                const GameObject* want = (t.text == "null" && !t.quoted) ? nullptr : &object(t.text);
                ok = (c.op == "==") == (have == want);
                found = have ? path_of(*have) : "null";
                break;
            }
            default:
                malformed(fmt::format("{} is {}; expect field compares bools, numbers, strings, vectors, colours and references",
                                      what, a_kind(actual.kind())));
        }
        if (!ok) failed(fmt::format("expected {} of {} {} {}, found {}", what, c.path, c.op, t.quoted ? in_quotes(t.text) : t.text, found));
    } else if (v == "expect log") {
        Log& log = engine_.log();
        const std::size_t total = log.size();
        const auto lines = log.lines(log_mark_);
        const std::size_t base = total > log_mark_ + lines.size() ? total - lines.size() : log_mark_;
        auto it = std::find(lines.begin(), lines.end(), c.word);
        if (it == lines.end()) {
            std::string recent;
            const std::size_t shown = std::min<std::size_t>(lines.size(), 3);
            for (std::size_t k = lines.size() - shown; k < lines.size(); ++k) recent += (recent.empty() ? "" : ", ") + in_quotes(lines[k]);
            failed(fmt::format("expected a log line {}, found {}", in_quotes(c.word),
                               lines.empty() ? std::string("no new lines") : fmt::format("{} new lines, the last: {}", lines.size(), recent)));
        }
        log_mark_ = base + static_cast<std::size_t>(it - lines.begin()) + 1;
    } else if (v == "expect scene") {
        Scene* s = engine_.active_scene();
        const std::string now = s ? s->name() : "";
        if (now != c.word) failed(fmt::format("expected scene {}, found {}", in_quotes(c.word), in_quotes(now)));
    } else if (v == "expect timescale") {
        const double now = engine_.clock().time_scale();
        if (!approx(now, c.numbers[0])) failed(fmt::format("expected time scale {}, found {}", c.args[2].text, now));
    } else if (v == "dump prefs") {
        out_ << prefs_json(engine_.prefs()).dump(-1, ' ', false, DumpJson::error_handler_t::replace) << '\n';
    } else if (v == "dump log") {
        out_ << log_json(engine_.log()).dump(-1, ' ', false, DumpJson::error_handler_t::replace) << '\n';
    } else if (v == "dump scene") {
        out_ << scene_json(engine_).dump(-1, ' ', false, DumpJson::error_handler_t::replace) << '\n';
    } else if (v == "dump object") {
        DumpJson j{{"object", object_json(object(c.path))}};
        out_ << j.dump(-1, ' ', false, DumpJson::error_handler_t::replace) << '\n';
    }
    out_.flush();
}

}  // namespace kerb
