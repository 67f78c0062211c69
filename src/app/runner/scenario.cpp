/*
 * Reads a script into steps and runs them against a live engine. Every line is tokenized and
 * parsed through one table of verbs before the first step runs, so a line of the wrong shape costs
 * no game time; objects and types it names are looked up when its step runs. A verb pairs a
 * reader, which returns an argument struct, with a runner that takes it and a context. Errors are
 * thrown and become a message and an exit code in the run loop. The log position, frame count and
 * one-time notes last across steps.
 */
#include "app/runner/scenario.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/runner/object_path.hpp"
#include "app/runner/state_dump.hpp"
#include "engine/engine.hpp"
#include "engine/text_3d.hpp"
#include "engine/ui.hpp"
#include "packages/adsdk/mobile_ads.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

namespace {

// Floats and vectors read back from the game compare within this (relative above 1).
constexpr double kTolerance = 1e-4;
// The most one frames or seconds command may ask for: at 60 frames a second about 19 days of game
// time. It also keeps the conversion from seconds well inside 64 bits. The limit on a whole run is
// a separate one, in step_frames.
constexpr std::uint64_t kMaxFrames = 100'000'000;

// Thrown to end the script from any depth of a reader or runner. It is not a std::exception, so a
// handler for that type does not see it; Scenario::run catches it by its own type.
struct Stop {
    int code;
    std::string message;
};

// Both throwers take only the reason, since run() puts the script's name and the line in front.
// This one is for a script that cannot be carried out as written, failed() for a game that did not
// do what the script expected. Being noreturn, they let the lookups below use their results
// without a fallback branch.
[[noreturn]] void malformed(std::string message) { throw Stop{Scenario::kMalformed, std::move(message)}; }
[[noreturn]] void failed(std::string message) { throw Stop{Scenario::kFailed, std::move(message)}; }

struct Token {
    std::string text;
    // Kept because quotes change the meaning of a word: a bare null is no object while "null" is a
    // path, and a bare 5 is a number while "5" is a string.
    bool quoted = false;
};

// Appends the words of one line to out. On a problem it returns false with the reason, and out may
// then hold the words before it. The line: click "/Main Menu" # start gives two words, the second
// one quoted and with its space kept.
bool tokenize(std::string_view line, std::vector<Token>& out, std::string& problem) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // '\r' counts as a blank, so a script with Windows line ends reads the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A '#' starts a comment only where a word could begin; a#b stays one word, and a '#'
        // inside quotes is text.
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
                    // A backslash at the very end of the line leaves closed false, so it is
                    // reported as a missing closing quote.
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
            // Without this test "a"b would become two words with no blank between them.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                return problem = "text runs on after a closing quote", false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (line[i] == '"') return problem = "a quote in the middle of a word", false;
                t.text += line[i++];
            }
        }
        // An empty pair of quotes gets here as well and counts as a word with empty text, which is
        // how a script writes an empty string.
        out.push_back(std::move(t));
    }
    return true;
}

// The whole word must be a finite number: 1.5 and 1e3 pass, while 1.5m, +2, inf, nan and an empty
// word give nothing.
std::optional<double> number_of(const std::string& s) {
    double v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Whole numbers only: -3 passes, 3.0 does not, because reading stops at the dot. A value beyond 64
// bits gives nothing, and callers with a smaller range test it themselves.
std::optional<std::int64_t> integer_of(const std::string& s) {
    std::int64_t v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end) return std::nullopt;
    return v;
}

// Takes these two spellings only; True, yes and 1 give nothing, and the caller decides how to
// complain.
std::optional<bool> bool_of(const std::string& s) {
    if (s == "true") return true;
    if (s == "false") return false;
    return std::nullopt;
}

// An int (whole, within 32 bits) or a float for a field or argument of that kind; a quoted word
// is a string, never a number.
std::optional<Value> number_value(const Token& t, ValueKind kind) {
    if (t.quoted) return std::nullopt;
    if (kind == ValueKind::integer) {
        auto i = integer_of(t.text);
        // Read as 64 bits first, so that 2147483648 is seen to be out of range and does not wrap
        // to a negative int.
        if (!i || *i < INT32_MIN || *i > INT32_MAX) return std::nullopt;
        return Value(static_cast<std::int32_t>(*i));
    }
    auto d = number_of(t.text);
    if (!d) return std::nullopt;
    return Value(static_cast<float>(*d));
}

bool is_compare_op(const std::string& s) { return s == "==" || s == "!=" || s == "<" || s == "<=" || s == ">" || s == ">="; }

// Writes text the way a script would, so that a value in a message can be pasted back: tokenize()
// reads the result as the same text. A line break becomes \n, which also keeps each message on one
// line; a tab stays as it is, since the tokenizer takes one inside quotes.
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

// The slack is fixed below 1 and grows with b above it: 0.0001 against 0.5, but 0.02 against 200.
// b is the wanted value, so callers must keep the order of the arguments.
bool approx(double a, double b) { return std::abs(a - b) <= kTolerance * std::max(1.0, std::abs(b)); }

// Any op other than the five tested here counts as >=, so op has to have passed is_compare_op()
// before. Strings compare by their character codes, which puts "Z" before "a".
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

// A single character must be a lower-case letter or a digit, so A is refused while a is taken. The
// error message in parse_key lists the same names and has to follow a change here.
bool valid_key(const std::string& k) {
    static constexpr std::string_view named[] = {"escape", "left_shift", "space", "up", "down", "left", "right"};
    if (std::find(std::begin(named), std::end(named), k) != std::end(named)) return true;
    return k.size() == 1 && ((k[0] >= 'a' && k[0] <= 'z') || (k[0] >= '0' && k[0] <= '9'));
}

// A teleport stops the body: a bus put at a bay should stand there, not carry its old speed in.
void teleport(GameObject& o, const Vec3& position, const Quat& rotation) {
    // An object with a body is moved through the body, which is also where its speed is held;
    // without one there is no speed to clear and the transform is set directly.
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
    // Exactly one dot with text on both sides: "Panel.count" splits, while "Panel", ".count",
    // "Panel." and "A.b.c" do not. type and member are left alone on failure.
    if (dot == std::string::npos || dot == 0 || dot + 1 == s.size() || s.find('.', dot + 1) != std::string::npos) return false;
    type = s.substr(0, dot);
    member = s.substr(dot + 1);
    return true;
}

// The words are put back with single spaces, whatever blanks stood between them in the script, and
// without their quotes.
std::string join(const std::vector<Token>& tokens, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i < tokens.size(); ++i) s += (i > from ? " " : "") + tokens[i].text;
    return s;
}

// "Panel.count" once read.
struct Member {
    std::string type, name;
    std::string text() const { return fmt::format("{}.{}", type, name); }
};

// The component of `type` on an object and the member of it, or the class-wide member when the
// object has no instance one.
struct FieldRef {
    Component* component = nullptr;
    // Set together with component. When it is null static_field is set instead, as field_ref
    // returns in no other state, so callers need to test only this one.
    const FieldInfo* field = nullptr;
    const StaticFieldInfo* static_field = nullptr;
    const TypeInfo* type = nullptr;
};

}  // namespace

// What a runner works with. It is built for each step with that step's line, so notes name the
// right place. The lookups throw when a name leads nowhere, which is why runners use the
// references they return without a test.
struct Scenario::Context {
    Scenario& scenario;
    int line;

    Engine& engine() const { return scenario.engine_; }
    std::ostream& out() const { return scenario.out_; }
    // Where the next `expect log` starts searching.
    std::size_t& log_mark() const { return scenario.log_mark_; }
    // Goes through the scenario's own counter and not straight to the engine, so the quit test and
    // the frame limit hold for load as well as for frames and seconds.
    void frames(std::uint64_t n) const { scenario.step_frames(n, line); }
    void note(std::string_view text) const { scenario.err_ << fmt::format("{}:{}: note: {}\n", scenario.name_, line, text); }

    // A path that leads nowhere ends the script as malformed and not as a failed expectation, also
    // when an expect command asked for it. The path is resolved anew at each call, so a step finds
    // the object as the hierarchy stands at that moment.
    GameObject& object(const std::string& path) const {
        std::string problem;
        GameObject* o = resolve_object_path(engine(), path, problem);
        if (!o) malformed(fmt::format("no object at {}: {}", path, problem));
        return *o;
    }
    const TypeInfo& type_named(const std::string& name) const {
        const TypeInfo* t = engine().registry().find(name);
        if (!t) malformed(fmt::format("unknown type '{}'", name));
        return *t;
    }
    Component& component(GameObject& o, const TypeInfo& type, const std::string& path) const {
        Component* comp = o.get_component(type);
        if (!comp) malformed(fmt::format("{} has no {}", path, type.name));
        return *comp;
    }
    // Instance field first; a class-wide one when the object lacks it (or `path` is "-").
    FieldRef field_ref(const std::string& path, const Member& m) const {
        FieldRef r;
        r.type = &type_named(m.type);
        Component* comp = nullptr;
        if (path != "-") comp = object(path).get_component(*r.type);
        if (comp) {
            // Fields are looked up on the component's own type where it gives one; the type the
            // script named is the fallback.
            const TypeInfo* actual = comp->type_info() ? comp->type_info() : r.type;
            if ((r.field = actual->field(m.name))) {
                r.component = comp;
                return r;
            }
        }
        // Reached when the object has no such component, when the component's type lacks the
        // field, or for "-". The class-wide lookup uses the type the script named, not the
        // component's own.
        r.static_field = r.type->static_field(m.name);
        if (r.static_field) return r;
        // The order of these messages picks the most useful reason: when the object has no such
        // component, a field the type does not have either is reported first, and only for a known
        // field is the missing component the problem.
        if (!comp && path != "-" && !r.type->field(m.name)) malformed(fmt::format("{} has no field '{}'", m.type, m.name));
        if (!comp && path != "-") malformed(fmt::format("{} has no {}", path, m.type));
        malformed(fmt::format("{} has no {}field '{}'", m.type, path == "-" ? "class-wide " : "", m.name));
    }
};

namespace {

using Context = Scenario::Context;

// One line's words as its command reads them; a line of the wrong shape gets the command's usage.
struct Line {
    // A reference to the caller's words, so a Line is good only during the reader's call. Readers
    // copy what they keep, because their arguments are used after the words are gone.
    const std::vector<Token>& tokens;
    std::string_view usage;

    std::size_t size() const { return tokens.size(); }
    const Token& operator[](std::size_t i) const { return tokens[i]; }
    [[noreturn]] void bad_usage() const { malformed(fmt::format("usage: {}", usage)); }
    // lo and hi count the verb's own words too: move calls need(5, 6) for move, PATH, X, Y, Z and
    // an optional YAW. It has to come before the words are indexed, since operator[] does not
    // check the index.
    void need(std::size_t lo, std::size_t hi) const {
        if (size() < lo || size() > hi) bad_usage();
    }
    // A quoted number is refused like any other string. what names the argument in the message, as
    // in "YAW must be a number".
    double number(std::size_t i, std::string_view what) const {
        auto v = number_of(tokens[i].text);
        if (!v || tokens[i].quoted) malformed(fmt::format("{} must be a number, not '{}'", what, tokens[i].text));
        return *v;
    }
    bool flag(std::size_t i) const {
        auto b = bool_of(tokens[i].text);
        if (!b) bad_usage();
        return *b;
    }
    Member member(std::size_t i, std::string_view what) const {
        Member m;
        if (!split_member(tokens[i].text, m.type, m.name)) malformed(fmt::format("'{}' is not {}", tokens[i].text, what));
        return m;
    }
    std::string compare_op(std::size_t i) const {
        if (!is_compare_op(tokens[i].text)) malformed(fmt::format("'{}' is not one of == != < <= > >=", tokens[i].text));
        return tokens[i].text;
    }
};

// An indent of -1 keeps the dump on one line and false leaves characters outside ASCII as they
// are. The replace handler puts a replacement character where the text is not valid UTF-8, where
// the default handler would throw.
void dump_line(const Context& cx, const DumpJson& j) { cx.out() << j.dump(-1, ' ', false, DumpJson::error_handler_t::replace) << '\n'; }

// ---- The commands: each reads its line into its own arguments, then runs them.

// The argument of a command that takes one word: a path, a key, a log line, a scene.
struct Word {
    std::string text;
};

// Reads the one word after a command's `I` words.
template <std::size_t I>
Word parse_word(const Line& l) {
    l.need(I + 1, I + 1);
    return {l[I].text};
}

// The arguments of a command that takes `PATH true|false`.
struct PathFlag {
    std::string path;
    bool flag = false;
};

// Reads PATH and true|false after a command's `I` words.
template <std::size_t I>
PathFlag parse_path_flag(const Line& l) {
    l.need(I + 2, I + 2);
    return {l[I].text, l.flag(I + 1)};
}

struct Load {
    std::string name;
    std::optional<std::uint64_t> index;  // a bare whole number names a build position
};

// Only the sign of a position is tested here; whether the build has that many scenes is known when
// the step runs.
Load parse_load(const Line& l) {
    l.need(2, 2);
    Load a{l[1].text, std::nullopt};
    // A bare 3 asks for build position 3, while "3" in quotes asks for a scene of that name.
    if (auto i = integer_of(a.name); i && !l[1].quoted) {
        if (*i < 0) malformed(fmt::format("a build position cannot be negative ({})", *i));
        a.index = static_cast<std::uint64_t>(*i);
    }
    return a;
}

// Asks for the load, runs the one frame that makes it, then looks at two signs: a failure line in
// the log, which carries the reason, and the name of the scene that is active afterwards.
void run_load(const Context& cx, const Load& a) {
    Engine& engine = cx.engine();
    const auto& scenes = engine.build_scenes();
    int index = 0;
    if (a.index) {
        if (*a.index >= scenes.size()) malformed(fmt::format("no scene at build position {} (the build has {})", *a.index, scenes.size()));
        index = static_cast<int>(*a.index);
    } else {
        index = engine.build_index_of(a.name);
        if (index < 0) malformed(fmt::format("no scene '{}' in the build's scene list", a.name));
    }
    // A copy, so the name stays good whatever the frame below does to the list.
    const std::string target = scenes[static_cast<std::size_t>(index)];
    // Only lines written from here on are searched, so an earlier failure of the same scene is not
    // taken for this one.
    const std::size_t log_from = engine.log().size();
    engine.load_scene(index);
    cx.frames(1);
    // Has to match the wording of the engine's log line. What follows this prefix is the reason,
    // and the message below repeats it.
    const std::string failure = fmt::format("Scene '{}' could not be loaded: ", target);
    for (auto& l : engine.log().lines(log_from))
        if (l.starts_with(failure)) failed(fmt::format("expected scene '{}' to load, found: {}", target, l.substr(failure.size())));
    Scene* now = engine.active_scene();
    // Also fails when no failure line was written but another scene is still active, for instance
    // because the game had asked to quit and the frame did not run.
    if (!now || now->name() != target) failed(fmt::format("expected scene '{}' to load, found scene '{}'", target, now ? now->name() : ""));
}

struct Frames {
    std::uint64_t count = 0;
};

Frames parse_frames(const Line& l) {
    l.need(2, 2);
    auto n = integer_of(l[1].text);
    // The sign is tested before the cast, which would turn -1 into a huge count.
    if (!n || *n < 0 || static_cast<std::uint64_t>(*n) > kMaxFrames)
        malformed(fmt::format("frames takes a whole number from 0 to {}, not '{}'", kMaxFrames, l[1].text));
    return {static_cast<std::uint64_t>(*n)};
}

// Gives the same argument struct as frames, so one runner serves both. Half a second is 30 frames;
// 0.01 s is 0.6 of a frame and rounds to 1, while 0.005 s rounds to 0 and runs nothing.
Frames parse_seconds(const Line& l) {
    l.need(2, 2);
    const double s = l.number(1, "the time");
    // Tested as a double before rounding, so that llround gets a value it can hold.
    if (s < 0 || s * 60.0 > static_cast<double>(kMaxFrames)) malformed(fmt::format("seconds takes a time from 0 up, not '{}'", l[1].text));
    return {static_cast<std::uint64_t>(std::llround(s * 60.0))};
}

void run_frames(const Context& cx, const Frames& a) { cx.frames(a.count); }

struct Call {
    std::string path;
    Member op;
    // Kept as the word itself, because the kind it must have is declared by the operation, and
    // that is found only when the step runs.
    std::optional<Token> argument;
};

Call parse_call(const Line& l) {
    l.need(3, 4);
    Call a{l[1].text, l.member(2, "TYPE.OPERATION"), std::nullopt};
    if (l.size() == 4) a.argument = l[3];
    return a;
}

// Finds the object, the type, the component and the operation in that order, so the first one
// missing is the one reported. The argument is then converted to the kind the operation declares,
// and a missing or surplus one ends the script.
void run_call(const Context& cx, const Call& a) {
    GameObject& o = cx.object(a.path);
    const TypeInfo& type = cx.type_named(a.op.type);
    Component& comp = cx.component(o, type, a.path);
    const TypeInfo* actual = comp.type_info() ? comp.type_info() : &type;
    const OpInfo* op = actual->op(a.op.name);
    if (!op) malformed(fmt::format("{} has no operation '{}'", a.op.type, a.op.name));
    Value arg;
    const std::string what = a.op.text();
    if (op->argument == ValueKind::none) {
        if (a.argument) malformed(fmt::format("{} takes no argument", what));
    } else {
        if (!a.argument) malformed(fmt::format("{} needs an argument ({})", what, kind_name(op->argument)));
        const Token& t = *a.argument;
        switch (op->argument) {
            case ValueKind::integer:
            case ValueKind::number: {
                auto v = number_value(t, op->argument);
                if (!v) malformed(fmt::format("{} takes {}, not '{}'", what, op->argument == ValueKind::integer ? "an int" : "a number", t.text));
                arg = *v;
                break;
            }
            // Any word will do for a string, quoted or not, so a bare 5 arrives as the text 5.
            case ValueKind::string: arg = t.text; break;
            // A bare null passes an empty reference; anything else, a quoted "null" included, is
            // resolved as a path and must name an object.
            case ValueKind::object: arg = (t.text == "null" && !t.quoted) ? Value(Ref<GameObject>()) : Value(ref(&cx.object(t.text))); break;
            default: malformed(fmt::format("{} takes an argument a script cannot give", what));
        }
    }
    // The engine is given the name again; op was needed here only to check and convert the
    // argument.
    cx.engine().call(comp, a.op.name, arg);
}

// Goes straight to the component with no pointer position involved, and takes a Button before an
// EventTrigger when an object has both. A control that cannot react only leaves a note and the
// script goes on, but an object with neither component ends it.
void run_click(const Context& cx, const Word& path) {
    GameObject& o = cx.object(path.text);
    if (auto* b = o.get_component<Button>()) {
        // click() tells only that nothing ran; interactable then separates the two reasons for the
        // note.
        if (!b->click()) cx.note(fmt::format("the button on {} is {}; nothing ran", path.text, b->interactable ? "not active" : "not interactable"));
    } else if (auto* t = o.get_component<EventTrigger>()) {
        if (t->is_active_and_enabled()) {
            // Copies: a handler may change the lists it is run from.
            const ActionList down = t->pointer_down, up = t->pointer_up, click = t->pointer_click;
            // Press, release, click: the order in which a real tap would bring them.
            cx.engine().run_actions(down);
            cx.engine().run_actions(up);
            cx.engine().run_actions(click);
        } else {
            cx.note(fmt::format("the event trigger on {} is not active; nothing ran", path.text));
        }
    } else {
        malformed(fmt::format("{} has no Button or EventTrigger", path.text));
    }
}

struct Key {
    std::string name;
    bool down = false;
};

Key parse_key(const Line& l) {
    l.need(3, 3);
    if (l[1].text != "down" && l[1].text != "up") l.bad_usage();
    Key a{l[2].text, l[1].text == "down"};
    // Tested while the script is read, so a misspelt key is reported before any step has run.
    if (!valid_key(a.name)) malformed(fmt::format("unknown key '{}' (escape, left_shift, space, up, down, left, right, a-z, 0-9)", a.name));
    return a;
}

void run_key(const Context& cx, const Key& a) { cx.engine().input().set_key(a.name, a.down); }

struct Axis {
    std::string name;
    double value = 0;
};

Axis parse_axis(const Line& l) {
    l.need(3, 3);
    const double v = l.number(2, "the axis value");
    if (v < -1 || v > 1) malformed(fmt::format("an axis holds -1 to 1, not {}", l[2].text));
    return {l[1].text, v};
}

void run_axis(const Context& cx, const Axis& a) { cx.engine().input().set_axis(a.name, static_cast<float>(a.value)); }

struct Accel {
    Vec3 g;
};

Accel parse_accel(const Line& l) {
    l.need(4, 4);
    const double x = l.number(1, "X"), y = l.number(2, "Y"), z = l.number(3, "Z");
    return {Vec3(x, y, z)};
}

void run_accel(const Context& cx, const Accel& a) { cx.engine().input().set_acceleration(a.g); }

struct Pointer {
    enum class Phase { down, move, up } phase;
    Vec2 at;
};

Pointer parse_pointer(const Line& l) {
    l.need(4, 4);
    const std::string& w = l[1].text;
    if (w != "down" && w != "move" && w != "up") l.bad_usage();
    const double x = l.number(2, "X"), y = l.number(3, "Y");
    return {w == "down" ? Pointer::Phase::down : w == "move" ? Pointer::Phase::move : Pointer::Phase::up, Vec2(x, y)};
}

// Each phase uses pointer 0, so a down, some moves and an up on separate lines make one gesture.
// No frame runs here; a drag that should take time needs frames commands between its lines.
void run_pointer(const Context& cx, const Pointer& a) {
    UiSystem& ui = cx.engine().ui();
    switch (a.phase) {
        case Pointer::Phase::down: ui.pointer_down(0, a.at); break;
        case Pointer::Phase::move: ui.pointer_move(0, a.at); break;
        case Pointer::Phase::up: ui.pointer_up(0, a.at); break;
    }
}

struct Move {
    std::string path;
    Vec3 position;
    std::optional<double> yaw;  // degrees
};

Move parse_move(const Line& l) {
    l.need(5, 6);
    const double x = l.number(2, "a coordinate"), y = l.number(3, "a coordinate"), z = l.number(4, "a coordinate");
    Move a{l[1].text, Vec3(x, y, z), std::nullopt};
    if (l.size() == 6) a.yaw = l.number(5, "YAW");
    return a;
}

void run_move(const Context& cx, const Move& a) {
    GameObject& o = cx.object(a.path);
    // Without YAW the current rotation is passed back in, so only the position changes. With it
    // pitch and roll become zero: an object turned by (10, 90, 0) and moved with YAW 45 ends at
    // (0, 45, 0).
    const Quat r = a.yaw ? quat_from_euler(Vec3(0, static_cast<float>(*a.yaw), 0)) : o.transform().rotation();
    teleport(o, a.position, r);
}

struct Place {
    std::string path, at;
};

Place parse_place(const Line& l) {
    l.need(4, 4);
    if (l[2].text != "at" || l[2].quoted) l.bad_usage();
    return {l[1].text, l[3].text};
}

void run_place(const Context& cx, const Place& a) {
    GameObject& o = cx.object(a.path);
    GameObject& at = cx.object(a.at);
    const Vec3 target = at.transform().position();
    // The object keeps its own height: one at (1, 0.5, 2) placed at a marker at (8, 0, 3) ends at
    // (8, 0.5, 3), with the marker's rotation.
    teleport(o, Vec3(target.x, o.transform().position().y, target.z), at.transform().rotation());
}

void run_set_active(const Context& cx, const PathFlag& a) { cx.object(a.path).set_active(a.flag); }

struct Set {
    std::string path;
    Member field;
    // Converted only when the step runs, since the field's kind is not known while the script is
    // read.
    Token value;
};

Set parse_set(const Line& l) {
    l.need(4, 4);
    return {l[1].text, l.member(2, "TYPE.FIELD"), l[3]};
}

// Finds the field, converts the word to the field's kind and stores it. A word that does not fit
// the kind ends the script as malformed before anything is written.
void run_set(const Context& cx, const Set& a) {
    const FieldRef r = cx.field_ref(a.path, a.field);
    // An instance field declares its kind. For a class-wide one the kind is taken from the value
    // it holds at the moment.
    const ValueKind kind = r.field ? r.field->type.kind : r.static_field->get(cx.engine()).kind();
    const Token& t = a.value;
    const std::string what = a.field.text();
    Value val;
    switch (kind) {
        case ValueKind::boolean: {
            auto b = bool_of(t.text);
            if (!b || t.quoted) malformed(fmt::format("{} is a bool: write true or false, not '{}'", what, t.text));
            val = *b;
            break;
        }
        case ValueKind::integer:
        case ValueKind::number: {
            auto v = number_value(t, kind);
            if (!v) malformed(fmt::format("{} is {}, not '{}'", what, kind == ValueKind::integer ? "an int" : "a float", t.text));
            val = *v;
            break;
        }
        case ValueKind::string: val = t.text; break;
        default: malformed(fmt::format("{} is {}; set handles numbers, strings and booleans", what, a_kind(kind)));
    }
    bool ok = false;
    if (r.field) {
        ok = r.field->set(*r.component, val);
    } else {
        // A class-wide member may come without a setter, and calling an empty std::function would
        // throw an exception that run() does not catch.
        if (!r.static_field->set) malformed(fmt::format("{} is read-only", what));
        ok = r.static_field->set(cx.engine(), val);
    }
    // The setter has the last word and may turn down a value even when it is of the right kind.
    if (!ok) malformed(fmt::format("{} did not take '{}'", what, t.text));
}

struct PrefSet {
    std::string key;
    // The alternative it holds decides which typed setter runs, so the value is stored under the
    // type the script wrote.
    std::variant<std::int32_t, float, std::string> value;
};

PrefSet parse_pref_set(const Line& l) {
    l.need(5, 5);
    const std::string& type = l[2].text;
    // Starts out as the string; int and float replace it below, so the string type needs no
    // conversion of its own.
    PrefSet a{l[3].text, l[4].text};
    if (type == "int") {
        auto i = integer_of(l[4].text);
        if (!i || *i < INT32_MIN || *i > INT32_MAX) malformed(fmt::format("'{}' is not a 32-bit int", l[4].text));
        a.value = static_cast<std::int32_t>(*i);
    } else if (type == "float") {
        a.value = static_cast<float>(l.number(4, "a float pref"));
    } else if (type != "string") {
        l.bad_usage();
    }
    return a;
}

void run_pref_set(const Context& cx, const PrefSet& a) {
    Prefs& prefs = cx.engine().prefs();
    if (auto* i = std::get_if<std::int32_t>(&a.value))
        prefs.set_int(a.key, *i);
    else if (auto* f = std::get_if<float>(&a.value))
        prefs.set_float(a.key, *f);
    else
        prefs.set_string(a.key, std::get<std::string>(a.value));
}

void run_pref_delete(const Context& cx, const Word& key) { cx.engine().prefs().delete_key(key.text); }

struct ExpectPref {
    std::string key, op;
    std::optional<Token> value;  // none: == means absent, != present
};

ExpectPref parse_expect_pref(const Line& l) {
    l.need(4, 5);
    ExpectPref a{l[2].text, l.compare_op(3), std::nullopt};
    if (l.size() == 5)
        a.value = l[4];
    else if (a.op != "==" && a.op != "!=")
        malformed(fmt::format("with no VALUE, expect pref takes == (absent) or != (present), not {}", a.op));
    return a;
}

// Reads the stored type first and lets it decide both how the value is printed and how it is
// compared. A number in the script can match an int or a float, a string only a string.
void run_expect_pref(const Context& cx, const ExpectPref& a) {
    const Prefs& prefs = cx.engine().prefs();
    const Prefs::Type type = prefs.type_of(a.key);
    std::string found = "no value";
    // Each getter is called only for the type the key really has, so a getter's default is not
    // mistaken for a stored value.
    if (type == Prefs::Type::int_value) found = fmt::format("int {}", prefs.get_int(a.key));
    if (type == Prefs::Type::float_value) found = fmt::format("float {}", prefs.get_float(a.key));
    if (type == Prefs::Type::string_value) found = fmt::format("string {}", in_quotes(prefs.get_string(a.key)));
    bool ok = false;
    std::string wanted;
    if (!a.value) {
        // Both sides are tests for absence. With == the key must have no type; with != both sides
        // are false for a key that exists, which makes them equal and the expectation hold.
        ok = (a.op == "==") == (type == Prefs::Type::none);
        wanted = a.op == "==" ? "to be absent" : "to exist";
    } else {
        const Token& t = *a.value;
        // A quoted value stays a string even when it looks like a number: "5" can match the stored
        // string 5 but not the int 5. A bare word that is no number is taken as a string too.
        const auto n = t.quoted ? std::nullopt : number_of(t.text);
        wanted = fmt::format("{} {}", a.op, n ? t.text : in_quotes(t.text));
        // The int is compared as a double and exactly, so a bound such as 2.5 works against an int
        // as well; a float gets the tolerance.
        if (n && type == Prefs::Type::int_value)
            ok = compare_numbers(prefs.get_int(a.key), a.op, *n, true);
        else if (n && type == Prefs::Type::float_value)
            ok = compare_numbers(prefs.get_float(a.key), a.op, *n, false);
        else if (!n && type == Prefs::Type::string_value)
            ok = compare(prefs.get_string(a.key), a.op, t.text);
        else
            ok = a.op == "!=";  // a value of another type, or none, is never equal
    }
    if (!ok) failed(fmt::format("expected pref \"{}\" {}, found {}", a.key, wanted, found));
}

void run_expect_active(const Context& cx, const PathFlag& a) {
    GameObject& o = cx.object(a.path);
    if (o.active_in_hierarchy() != a.flag)
        failed(fmt::format("expected {} {} in the hierarchy, found it {}{}", a.path, a.flag ? "active" : "inactive",
                           o.active_in_hierarchy() ? "active" : "inactive",
                           !o.active_in_hierarchy() && o.active_self() ? " (its own flag is on: a parent is inactive or its scene is not live)" : ""));
}

struct ExpectText {
    std::string path, op, text;  // op: == or contains
};

ExpectText parse_expect_text(const Line& l) {
    l.need(5, 5);
    if (l[3].text != "==" && l[3].text != "contains") l.bad_usage();
    return {l[2].text, l[3].text, l[4].text};
}

void run_expect_text(const Context& cx, const ExpectText& a) {
    GameObject& o = cx.object(a.path);
    const std::string* text = nullptr;
    if (auto* t = o.get_component<Text>())
        text = &t->text;
    else if (auto* t3 = o.get_component<Text3D>())
        text = &t3->text;
    else
        malformed(fmt::format("{} has no Text or TextMesh", a.path));
    // The reader let only two operators through, so anything but == means contains. An empty text
    // is contained in every text.
    const bool ok = a.op == "==" ? *text == a.text : text->find(a.text) != std::string::npos;
    if (!ok) failed(fmt::format("expected text of {} {} {}, found {}", a.path, a.op, in_quotes(a.text), in_quotes(*text)));
}

struct ExpectCount {
    std::string path;
    std::optional<Member> field;  // none: the object's children
    std::string op;
    std::int64_t count = 0;
};

ExpectCount parse_expect_count(const Line& l) {
    l.need(6, 6);
    ExpectCount a{l[2].text, std::nullopt, l.compare_op(4), 0};
    if (l[3].text != "children") a.field = l.member(3, "TYPE.FIELD or children");
    const auto n = integer_of(l[5].text);
    if (!n || l[5].quoted || *n < 0) malformed(fmt::format("the count must be a whole number of 0 or more, not '{}'", l[5].text));
    a.count = *n;
    return a;
}

// Counts children or the entries of an array field, and builds the wording for the message along
// the way, as the two read differently.
void run_expect_count(const Context& cx, const ExpectCount& a) {
    std::size_t have = 0;
    std::string what;
    if (!a.field) {
        have = cx.object(a.path).child_count();
        what = fmt::format("{} has {} children", a.path, have);
    } else {
        const FieldRef r = cx.field_ref(a.path, *a.field);
        const Value v = r.field ? r.field->get(*r.component) : r.static_field->get(cx.engine());
        // Points into v, which is why the value is held in a local of its own until the size has
        // been read.
        const auto* list = v.get_if<Value::Array>();
        if (!list) malformed(fmt::format("{} is {}, not an array", a.field->text(), a_kind(v.kind())));
        have = list->size();
        what = fmt::format("{} has {} entries", a.field->text(), have);
    }
    // A double holds whole numbers exactly up to 2^53, so the exact comparison loses nothing for
    // counts like these.
    if (!compare_numbers(static_cast<double>(have), a.op, static_cast<double>(a.count), true))
        failed(fmt::format("expected a count {} {}: {}", a.op, a.count, what));
}

struct ExpectPosition {
    std::string path;
    Vec3 want{0, 0, 0};
    double within = 0.05;
};

ExpectPosition parse_expect_position(const Line& l) {
    l.need(6, 7);
    ExpectPosition a{l[2].text, Vec3(static_cast<float>(l.number(3, "X")), static_cast<float>(l.number(4, "Y")), static_cast<float>(l.number(5, "Z"))), 0.05};
    if (l.size() == 7) {
        a.within = l.number(6, "WITHIN");
        if (a.within < 0) malformed("WITHIN must be 0 or more");
    }
    return a;
}

void run_expect_position(const Context& cx, const ExpectPosition& a) {
    const Vec3 have = cx.object(a.path).transform().position();
    // The straight-line distance, not a test for each axis: an object off by 3, 0 and 4 is 5 m
    // away and fails a WITHIN of 4.5, although no axis is off by more than 4.
    const double off = glm::length(have - a.want);
    if (off > a.within)
        failed(fmt::format("expected {} within {} m of ({}, {}, {}), found ({:.3f}, {:.3f}, {:.3f}), {:.3f} m off", a.path, a.within,
                           a.want.x, a.want.y, a.want.z, have.x, have.y, have.z, off));
}

struct ExpectField {
    std::string path;
    Member field;
    std::string op;
    Token value;  // the rest of the line: a vector may be written in several words
};

ExpectField parse_expect_field(const Line& l) {
    // No upper bound, since what follows the operator may be a vector in several words.
    if (l.size() < 6) l.bad_usage();
    ExpectField a{l[2].text, l.member(3, "TYPE.FIELD"), l.compare_op(4), {}};
    // A single word keeps its quotes flag. Several are joined and count as unquoted: == 1 2 3
    // becomes the one text 1 2 3, which the vector case takes apart again.
    a.value = l.size() == 6 ? l[5] : Token{join(l.tokens, 5), false};
    return a;
}

// The kind of the value just read, and not a declared one, picks the comparison. Only numbers and
// strings have an order; the other kinds take == and != alone. A word that does not suit the kind
// is a malformed script, while a value that differs is a failed expectation.
void run_expect_field(const Context& cx, const ExpectField& a) {
    const FieldRef r = cx.field_ref(a.path, a.field);
    const Value actual = r.field ? r.field->get(*r.component) : r.static_field->get(cx.engine());
    const std::string what = a.field.text();
    const std::string& op = a.op;
    const Token& t = a.value;
    const bool eq_only = op == "==" || op == "!=";
    bool ok = false;
    std::string found = actual.to_string();
    switch (actual.kind()) {
        case ValueKind::boolean: {
            auto b = bool_of(t.text);
            if (!b || t.quoted) malformed(fmt::format("{} is a bool: compare with true or false, not '{}'", what, t.text));
            if (!eq_only) malformed(fmt::format("{} is a bool: compare with == or !=", what));
            ok = compare(*actual.get_if<bool>(), op, *b);
            break;
        }
        case ValueKind::integer:
        case ValueKind::number: {
            auto d = number_of(t.text);
            if (!d || t.quoted) malformed(fmt::format("{} is a number: compare with a number, not '{}'", what, t.text));
            float f = 0;
            actual.to_float(f);
            // An int is taken at its full 32 bits, which a double holds exactly. Through the float
            // it could lose digits: 16777217 would read as 16777216.
            const double v = actual.kind() == ValueKind::integer ? static_cast<double>(*actual.get_if<std::int32_t>()) : f;
            ok = compare_numbers(v, op, *d, actual.kind() == ValueKind::integer);
            break;
        }
        case ValueKind::string:
            // Any word is good for a string, and the quotes are not part of it. found is written
            // again in quotes so that blanks at either end show in the message.
            ok = compare(*actual.get_if<std::string>(), op, t.text);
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
            // Brackets and commas become blanks, so (1, 2, 3), [1,2,3] and 1 2 3 all read as the
            // same three numbers.
            std::replace_if(s.begin(), s.end(), [](char ch) { return ch == '(' || ch == ')' || ch == ',' || ch == '[' || ch == ']'; }, ' ');
            std::vector<double> want;
            std::size_t i = 0;
            while (i < s.size()) {
                while (i < s.size() && s[i] == ' ') ++i;
                std::size_t j = i;
                while (j < s.size() && s[j] != ' ') ++j;
                // False only after blanks at the end of the text, where no further word begins.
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
            // Runs to the length of want, which leaves the fourth component of a colour out when
            // three numbers were given.
            for (std::size_t k = 0; k < want.size(); ++k) same = same && approx(have[k], want[k]);
            // == needs all the components to be close; != holds as soon as one of them is not.
            ok = (op == "==") == same;
            break;
        }
        case ValueKind::none:
        case ValueKind::object:
        case ValueKind::component: {
            if (!eq_only) malformed(fmt::format("{} is a reference: compare with == or !=", what));
            const GameObject* have = nullptr;
            if (auto* p = actual.get_if<Ref<GameObject>>()) have = p->get();
            // A component reference is compared through the object that carries it, so the script
            // names just an object and two components on the same object count as equal.
            if (auto* p = actual.get_if<Ref<Component>>(); p && p->get()) have = &p->get()->object();
            // A bare null asks for an empty reference. Any other word must resolve to an object,
            // so a path that names nothing ends the script even with !=.
            const GameObject* want = (t.text == "null" && !t.quoted) ? nullptr : &cx.object(t.text);
            ok = (op == "==") == (have == want);
            found = have ? path_of(*have) : "null";
            break;
        }
        default:
            malformed(fmt::format("{} is {}; expect field compares bools, numbers, strings, vectors, colours and references", what,
                                  a_kind(actual.kind())));
    }
    if (!ok) failed(fmt::format("expected {} of {} {} {}, found {}", what, a.path, op, t.quoted ? in_quotes(t.text) : t.text, found));
}

// Searches the lines after the mark for one that equals the text in full, then moves the mark just
// past it. Lines passed over on the way are not searched again, so two texts must be expected in
// the order in which they were logged.
void run_expect_log(const Context& cx, const Word& a) {
    Log& log = cx.engine().log();
    std::size_t& mark = cx.log_mark();
    const std::size_t total = log.size();
    const auto lines = log.lines(mark);
    // The log keeps a bounded tail: lines may start after the mark.
    const std::size_t base = total > mark + lines.size() ? total - lines.size() : mark;
    auto it = std::find(lines.begin(), lines.end(), a.text);
    if (it == lines.end()) {
        std::string recent;
        // The message quotes up to three of the newest lines, so it stays short however much was
        // logged.
        const std::size_t shown = std::min<std::size_t>(lines.size(), 3);
        for (std::size_t k = lines.size() - shown; k < lines.size(); ++k) recent += (recent.empty() ? "" : ", ") + in_quotes(lines[k]);
        failed(fmt::format("expected a log line {}, found {}", in_quotes(a.text),
                           lines.empty() ? std::string("no new lines") : fmt::format("{} new lines, the last: {}", lines.size(), recent)));
    }
    // base turns a position in lines into one in the whole log. With 1000 lines logged, a mark of
    // 100 and 500 lines handed back, base is 500, and a match at position 20 sets the mark to 521.
    // With nothing dropped base is the mark itself.
    mark = base + static_cast<std::size_t>(it - lines.begin()) + 1;
}

void run_expect_scene(const Context& cx, const Word& a) {
    Scene* s = cx.engine().active_scene();
    const std::string now = s ? s->name() : "";
    if (now != a.text) failed(fmt::format("expected scene {}, found {}", in_quotes(a.text), in_quotes(now)));
}

struct ExpectTimescale {
    double value = 0;
    std::string text;  // as written, for the message
};

ExpectTimescale parse_expect_timescale(const Line& l) {
    l.need(3, 3);
    return {l.number(2, "the time scale"), l[2].text};
}

void run_expect_timescale(const Context& cx, const ExpectTimescale& a) {
    const double now = cx.engine().clock().time_scale();
    if (!approx(now, a.value)) failed(fmt::format("expected time scale {}, found {}", a.text, now));
}

struct ExpectRotation {
    std::string path;
    Vec3 degrees;
    std::string text;  // as written, for the message
};

ExpectRotation parse_expect_rotation(const Line& l) {
    l.need(6, 6);
    const double x = l.number(3, "an angle"), y = l.number(4, "an angle"), z = l.number(5, "an angle");
    return {l[2].text, Vec3(x, y, z), fmt::format("{} {} {}", l[3].text, l[4].text, l[5].text)};
}

void run_expect_rotation(const Context& cx, const ExpectRotation& a) {
    // Compared as rotations, so that any Euler angles of the same turn match.
    const Quat now = glm::normalize(cx.object(a.path).transform().local_rotation());
    // A quaternion and its negative are the same turn, hence the absolute value. The bound of 1
    // matters because rounding can push the product slightly above it, and acos would then give
    // NaN, which compares false below and would pass.
    const float dot = std::min(1.0f, std::abs(glm::dot(now, glm::normalize(quat_from_euler(a.degrees)))));
    // The product is the cosine of half the angle between the rotations: 1 gives 0 degrees, about
    // 0.7071 gives 90.
    const float apart = glm::degrees(2.0f * std::acos(dot));
    if (apart > 0.01f) {
        // Angles that print as zero print without a sign.
        auto shown = [](float v) { return std::abs(v) < 5e-4f ? 0.0f : v; };
        // Used for the message only, so the angles shown may be another way to write the turn than
        // the one in the script.
        const Vec3 e = euler_from_quat(now);
        failed(fmt::format("expected local rotation of {} {}, found {:.3f} {:.3f} {:.3f} ({:.3f} degrees apart)", a.path, a.text, shown(e.x),
                           shown(e.y), shown(e.z), apart));
    }
}

struct Dump {
    enum class What { prefs, log, scene, object } what;
    std::string path;
};

Dump parse_dump(const Line& l) {
    // The two forms differ in length, so the counts are tested by hand, and each complaint can
    // name the one form that was meant.
    if (l.size() < 2) l.bad_usage();
    const std::string& what = l[1].text;
    if (what == "object") {
        if (l.size() != 3) malformed("usage: dump object PATH");
        return {Dump::What::object, l[2].text};
    }
    if (what != "prefs" && what != "log" && what != "scene") l.bad_usage();
    if (l.size() != 2) malformed(fmt::format("usage: dump {}", what));
    return {what == "prefs" ? Dump::What::prefs : what == "log" ? Dump::What::log : Dump::What::scene, {}};
}

void run_dump(const Context& cx, const Dump& a) {
    switch (a.what) {
        case Dump::What::prefs: dump_line(cx, prefs_json(cx.engine().prefs())); break;
        case Dump::What::log: dump_line(cx, log_json(cx.engine().log())); break;
        case Dump::What::scene: dump_line(cx, scene_json(cx.engine())); break;
        case Dump::What::object: dump_line(cx, DumpJson{{"object", object_json(cx.object(a.path))}}); break;
    }
}

// ---- The ads network: driving it and reading what it received.

AdKind ad_kind_of(const Token& t) {
    AdKind k{};
    if (!ad_kind_from_name(t.text, k)) malformed(fmt::format("'{}' is not an ad kind (banner, rectangle, interstitial, rewarded)", t.text));
    return k;
}

// The same 32-bit range as other ints, negative codes included; what a code means is not checked
// here.
int failure_code_of(const Token& t) {
    auto i = integer_of(t.text);
    if (!i || t.quoted || *i < INT32_MIN || *i > INT32_MAX) malformed(fmt::format("'{}' is not a failure code (a whole number)", t.text));
    return static_cast<int>(*i);
}

struct AdsFill {
    MobileAds::Fill fill;
};

AdsFill parse_ads_fill(const Line& l) {
    l.need(3, 3);
    if (l[2].text == "on") return {MobileAds::Fill::always};
    if (l[2].text == "off") return {MobileAds::Fill::never};
    if (l[2].text == "inventory") return {MobileAds::Fill::inventory};
    // bad_usage() throws, so no value has to be returned for another word.
    l.bad_usage();
}

void run_ads_fill(const Context& cx, const AdsFill& a) { MobileAds::of(cx.engine()).set_fill(a.fill); }

struct AdsFail {
    AdKind kind;
    int code;
};

AdsFail parse_ads_fail(const Line& l) {
    l.need(4, 4);
    return {ad_kind_of(l[2]), failure_code_of(l[3])};
}

void run_ads_fail(const Context& cx, const AdsFail& a) { MobileAds::of(cx.engine()).fail_next_load(a.kind, a.code); }

struct AdsCode {
    int code;
};

AdsCode parse_ads_fail_show(const Line& l) {
    l.need(3, 3);
    return {failure_code_of(l[2])};
}

void run_ads_fail_show(const Context& cx, const AdsCode& a) { MobileAds::of(cx.engine()).fail_next_show(a.code); }

struct AdsOnOff {
    bool on;
};

AdsOnOff parse_ads_hold(const Line& l) {
    l.need(3, 3);
    if (l[2].text != "on" && l[2].text != "off") l.bad_usage();
    return {l[2].text == "on"};
}

void run_ads_hold(const Context& cx, const AdsOnOff& a) { MobileAds::of(cx.engine()).set_hold(a.on); }

struct AdsKind {
    AdKind kind;
};

// Serves close, finish and click, so it takes any kind the network knows. Whether such an ad is up
// is found out when the step runs.
AdsKind parse_ads_kind(const Line& l) {
    l.need(3, 3);
    return {ad_kind_of(l[2])};
}

// Uses find(), which gives null for a network that has not started. That is a failed expectation
// and not a malformed script, because the command is right and the game has not come that far.
MobileAds& ads_network(const Context& cx) {
    MobileAds* ads = MobileAds::find(cx.engine());
    if (!ads) failed("the ads network has not started");
    return *ads;
}

// The shown full-screen ad, which must be of `kind`.
MobileAds& showing(const Context& cx, AdKind kind) {
    MobileAds& ads = ads_network(cx);
    if (!ads.shown() || ads.shown()->kind() != kind)
        failed(fmt::format("expected a shown {}, found {}", ad_kind_name(kind), ads.shown() ? ad_kind_name(ads.shown()->kind()) : "none"));
    return ads;
}

void run_ads_close(const Context& cx, const AdsKind& a) { showing(cx, a.kind).close_shown(); }

void run_ads_finish(const Context& cx, const AdsKind& a) { showing(cx, a.kind).finish_shown(); }

// Does not go through showing(), because a banner view can be tapped too and is not a full-screen
// ad.
void run_ads_click(const Context& cx, const AdsKind& a) {
    if (!ads_network(cx).click(a.kind)) failed(fmt::format("no {} is on screen", ad_kind_name(a.kind)));
}

struct ExpectAdShown {
    std::optional<AdKind> kind;  // none: nothing full-screen, and the banner views as they are
    std::string text;
};

ExpectAdShown parse_expect_ad_shown(const Line& l) {
    l.need(3, 3);
    if (l[2].text == "none") return {std::nullopt, "none"};
    return {ad_kind_of(l[2]), l[2].text};
}

// Banner views and full-screen ads are asked for in different ways, so each kind is tested by its
// own call. Several can be up at once, such as a banner together with an interstitial, and the
// result then lists them all.
std::string shown_ads(MobileAds& ads) {
    std::string s;
    for (AdKind k : kAdKinds) {
        const bool up = (k == AdKind::banner || k == AdKind::rectangle) ? ads.on_screen(k) != nullptr : (ads.shown() && ads.shown()->kind() == k);
        if (up) s += (s.empty() ? "" : ", ") + std::string(ad_kind_name(k));
    }
    return s.empty() ? "none" : s;
}

void run_expect_ad_shown(const Context& cx, const ExpectAdShown& a) {
    MobileAds* ads = MobileAds::find(cx.engine());
    // A network that has not started counts as showing nothing. Expecting none therefore holds
    // before it starts, while expecting a kind fails with this text.
    const std::string found = ads ? shown_ads(*ads) : "none (the ads network has not started)";
    bool ok = false;
    if (!a.kind)
        ok = !ads || !ads->shown();
    else if (ads && (*a.kind == AdKind::banner || *a.kind == AdKind::rectangle))
        ok = ads->on_screen(*a.kind) != nullptr;
    else if (ads)
        ok = ads->shown() && ads->shown()->kind() == *a.kind;
    if (!ok) failed(fmt::format("expected {} on screen, found {}", a.kind ? a.text : "no full-screen ad", found));
}

struct ExpectAdRequests {
    std::optional<AdKind> kind;  // none: every kind
    std::string op;
    double count;
};

ExpectAdRequests parse_expect_ad_requests(const Line& l) {
    l.need(5, 5);
    ExpectAdRequests a{std::nullopt, l.compare_op(3), l.number(4, "the count")};
    if (l[2].text != "any") a.kind = ad_kind_of(l[2]);
    return a;
}

void run_expect_ad_requests(const Context& cx, const ExpectAdRequests& a) {
    // Stays 0 when the network has not started, so == 0 holds then as well.
    std::size_t n = 0;
    if (MobileAds* ads = MobileAds::find(cx.engine()))
        for (const RequestRecord& r : ads->requests()) n += !a.kind || r.kind == *a.kind;
    if (!compare_numbers(static_cast<double>(n), a.op, a.count, true))
        failed(fmt::format("expected {} {} requests {} {}, found {}", a.kind ? ad_kind_name(*a.kind) : "any", "ad", a.op, a.count, n));
}

struct ExpectAdRequest {
    std::optional<AdKind> kind;
    std::string field, op, value;
};

// Used both to check a script and to list the choices in its message. request_field() treats a
// name it does not test for as position, so a name added here needs a branch there.
constexpr std::string_view kRequestFields[] = {"npa", "child", "test-device", "unit", "position"};

ExpectAdRequest parse_expect_ad_request(const Line& l) {
    l.need(6, 6);
    ExpectAdRequest a{std::nullopt, l[3].text, l[4].text, l[5].text};
    if (l[2].text != "any") a.kind = ad_kind_of(l[2]);
    if (std::find(std::begin(kRequestFields), std::end(kRequestFields), a.field) == std::end(kRequestFields))
        malformed(fmt::format("'{}' is not a request field ({})", a.field, fmt::join(kRequestFields, ", ")));
    if (a.op != "==" && a.op != "!=") malformed(fmt::format("a request field compares with == or !=, not {}", a.op));
    return a;
}

// Turns each field into text, so one comparison serves them all. Test devices are joined with a
// comma and no blank: a and b read as a,b, and a script has to write them in the same order.
std::string request_field(const RequestRecord& r, const std::string& field) {
    if (field == "npa") return r.extras.count("npa") ? r.extras.at("npa") : "(none)";
    if (field == "child")
        return r.child_directed == ChildDirectedTag::yes ? "true" : r.child_directed == ChildDirectedTag::no ? "false" : "unspecified";
    if (field == "test-device") return r.test_devices.empty() ? "(none)" : fmt::format("{}", fmt::join(r.test_devices, ","));
    if (field == "unit") return r.unit_id;
    return std::to_string(r.position);
}

void run_expect_ad_request(const Context& cx, const ExpectAdRequest& a) {
    // The loop has no break: each later match replaces the one before, which leaves the last in
    // the list.
    const RequestRecord* last = nullptr;
    if (MobileAds* ads = MobileAds::find(cx.engine()))
        for (const RequestRecord& r : ads->requests())
            if (!a.kind || r.kind == *a.kind) last = &r;
    const std::string kind = a.kind ? std::string(ad_kind_name(*a.kind)) : "ad";
    // Fails with != too, because without a request there is no field that could differ.
    if (!last) failed(fmt::format("expected a {} request, found none", kind));
    const std::string have = request_field(*last, a.field);
    if ((have == a.value) != (a.op == "=="))
        failed(fmt::format("expected the last {} request's {} {} {}, found {}", kind, a.field, a.op, in_quotes(a.value), in_quotes(have)));
}

struct ExpectAdConsent {
    std::string network, value;  // true, false or unset
};

ExpectAdConsent parse_expect_ad_consent(const Line& l) {
    l.need(4, 4);
    if (l[3].text != "true" && l[3].text != "false" && l[3].text != "unset") l.bad_usage();
    return {l[2].text, l[3].text};
}

void run_expect_ad_consent(const Context& cx, const ExpectAdConsent& a) {
    // Stands both for a network that has not started and for an adapter whose flag has not been
    // set; the expectation cannot tell them apart.
    std::string have = "unset";
    if (MobileAds* ads = MobileAds::find(cx.engine())) {
        const std::optional<bool> c = ads->mediation_adapter(a.network).has_user_consent;
        if (c) have = *c ? "true" : "false";
    }
    if (have != a.value) failed(fmt::format("expected {}'s consent flag {}, found {}", a.network, a.value, have));
}

// Looks through the whole list with no mark like that of expect log, so the same toast satisfies
// the command again and the order is not checked.
void run_expect_toast(const Context& cx, const Word& a) {
    MobileAds* ads = MobileAds::find(cx.engine());
    const std::vector<std::string> none;
    const auto& toasts = ads ? ads->toasts() : none;
    if (std::find(toasts.begin(), toasts.end(), a.text) == toasts.end())
        failed(fmt::format("expected a toast {}, found {}", in_quotes(a.text), toasts.empty() ? "none" : in_quotes(toasts.back())));
}

// ---- The table.

// A line read and ready to run.
using Step = std::function<void(const Context&)>;

struct Verb {
    std::string_view words;  // one word, or two for a family ("expect field")
    std::string_view usage;  // also the message of a line of the wrong shape
    std::string_view summary;
    // A plain function pointer and not a std::function, which lets the table be constexpr. The
    // Step it returns owns its arguments.
    Step (*parse)(const Line&);

    // find() gives npos for a one-word verb, and substr then takes all of it.
    std::string_view first() const { return words.substr(0, words.find(' ')); }
    std::string_view second() const { return words.find(' ') == std::string_view::npos ? std::string_view() : words.substr(words.find(' ') + 1); }
};

// Binds a command's reader to its runner through the argument struct the reader returns.
template <auto Parse, auto Run>
constexpr Verb verb(std::string_view words, std::string_view usage, std::string_view summary) {
    // Parse runs once, while the script is read, so its errors come before any step. The inner
    // lambda holds the arguments by value and outlives the line's words. The outer one captures
    // nothing, which is what lets it become a plain function pointer; Parse and Run are template
    // arguments for that reason.
    return {words, usage, summary, [](const Line& line) -> Step { return [args = Parse(line)](const Context& cx) { Run(cx, args); }; }};
}

// In the order of the help. A family's verbs stay together, in the order its messages list them.
// A new command is a struct of its arguments, a reader that checks its line's shape (failing with
// `malformed`), a runner (failing with `failed` or, for names that name nothing, `malformed`), and
// a row here; then KERB_UPDATE_DOCS=1 on scenario_test writes its row into the README.
constexpr Verb kVerbs[] = {
    verb<&parse_load, &run_load>("load", "load NAME|INDEX",
                                 "asks for the load as the game does and runs the frame that makes it; fails (1) when the scene does not load"),
    verb<&parse_frames, &run_frames>("frames", "frames N", "runs N frames; stops early (with a note) once the game asked to quit"),
    verb<&parse_seconds, &run_frames>("seconds", "seconds S", "runs round(S x 60) frames, as `frames` does"),
    verb<&parse_call, &run_call>("call", "call PATH TYPE.OPERATION [ARG]",
                                 "runs an operation: ARG an int, a number, a string, or a PATH (`null` for none)"),
    verb<&parse_word<1>, &run_click>("click", "click PATH",
                                   "the Button's action list (an EventTrigger's press, release and click lists); a hidden or "
                                   "non-interactable button runs nothing, with a note"),
    verb<&parse_key, &run_key>("key", "key down|up NAME", "presses or lets go of a key: escape, left_shift, space, up, down, left, right, a-z, 0-9"),
    verb<&parse_axis, &run_axis>("axis", "axis NAME VALUE", "holds an axis at -1..1; 0 hands it back to its keys"),
    verb<&parse_accel, &run_accel>("accel", "accel X Y Z", "the accelerometer, in g"),
    verb<&parse_pointer, &run_pointer>("pointer", "pointer down|move|up X Y", "pointer 0 in canvas units (1280 x 720, origin bottom left)"),
    verb<&parse_move, &run_move>("move", "move PATH X Y Z [YAW]", "world position; YAW in degrees sets a level rotation; a Rigidbody stops"),
    verb<&parse_place, &run_place>("place", "place PATH at PATH2", "PATH2's x, z and rotation, PATH's own y; a Rigidbody stops"),
    verb<&parse_path_flag<1>, &run_set_active>("set-active", "set-active PATH true|false", "the object's own flag"),
    verb<&parse_set, &run_set>("set", "set PATH TYPE.FIELD VALUE",
                               "an int, float, bool or string field; class-wide when the object has no such instance field (PATH may be `-`)"),
    verb<&parse_pref_set, &run_pref_set>("pref set", "pref set int|float|string KEY VALUE", "writes a value into the save file's store"),
    verb<&parse_word<2>, &run_pref_delete>("pref delete", "pref delete KEY", "removes a key from the save file's store"),
    verb<&parse_ads_fill, &run_ads_fill>("ads fill", "ads fill on|off|inventory",
                                         "loads of every kind fill always, never, or by the fill rates of content/ads.json (the default)"),
    verb<&parse_ads_fail, &run_ads_fail>("ads fail", "ads fail KIND CODE",
                                         "the next load of KIND (banner, rectangle, interstitial, rewarded) fails with CODE and its message"),
    verb<&parse_ads_fail_show, &run_ads_fail_show>("ads fail-show", "ads fail-show CODE", "the next rewarded video shown fails to show with CODE"),
    verb<&parse_ads_hold, &run_ads_hold>("ads hold", "ads hold on|off",
                                         "while on, a shown interstitial or video stays up instead of closing by itself after its frames"),
    verb<&parse_ads_kind, &run_ads_close>("ads close", "ads close interstitial|rewarded",
                                          "closes the shown full-screen ad now (a video before its end pays nothing); fails (1) when no ad of "
                                          "that kind is shown"),
    verb<&parse_ads_kind, &run_ads_finish>("ads finish", "ads finish interstitial|rewarded",
                                           "plays the shown video to its reward, then closes it (an interstitial just closes); fails (1) "
                                           "when no ad of that kind is shown"),
    verb<&parse_ads_kind, &run_ads_click>("ads click", "ads click KIND",
                                           "the player taps the ad of KIND on screen: opening and leaving the application (a banner view also closed)"),
    verb<&parse_expect_pref, &run_expect_pref>("expect pref", "expect pref KEY OP [VALUE]",
                                               "OP `== != < <= > >=`; a quoted VALUE is a string, a number compares with an int or float "
                                               "value, a value of another type is never equal; with no VALUE `==` means absent and `!=` present"),
    verb<&parse_path_flag<2>, &run_expect_active>("expect active", "expect active PATH true|false", "active in the hierarchy"),
    verb<&parse_expect_text, &run_expect_text>("expect text", "expect text PATH ==|contains \"TEXT\"",
                                               "the Text or TextMesh text as set, rich-text tags included"),
    verb<&parse_expect_field, &run_expect_field>("expect field", "expect field PATH TYPE.FIELD OP VALUE",
                                                 "instance or class-wide; floats and vectors within 1e-4 (`== 1 2 3`, `== (1, 2, 3)`), "
                                                 "colours with or without alpha, references against a PATH or `null`, bools with `==`/`!=`"),
    verb<&parse_expect_position, &run_expect_position>("expect position", "expect position PATH X Y Z [WITHIN]",
                                                       "the object's world position within WITHIN metres (default 0.05)"),
    verb<&parse_expect_count, &run_expect_count>("expect count", "expect count PATH TYPE.FIELD|children OP N",
                                                 "the entries of an array field (instance or class-wide), or the object's children"),
    verb<&parse_word<2>, &run_expect_log>("expect log", "expect log \"TEXT\"",
                                             "a log line equal to TEXT after the line the previous `expect log` matched (so consecutive "
                                             "ones check order)"),
    verb<&parse_word<2>, &run_expect_scene>("expect scene", "expect scene NAME", "the active scene"),
    verb<&parse_expect_timescale, &run_expect_timescale>("expect timescale", "expect timescale VALUE", "the game clock's time scale, within 1e-4"),
    verb<&parse_expect_ad_shown, &run_expect_ad_shown>("expect ad-shown", "expect ad-shown KIND|none",
                                                       "the ad of KIND is on screen; `none`: no interstitial or video is"),
    verb<&parse_expect_ad_requests, &run_expect_ad_requests>("expect ad-requests", "expect ad-requests KIND|any OP N",
                                                             "how many requests of KIND the ads network received"),
    verb<&parse_expect_ad_request, &run_expect_ad_request>("expect ad-request", "expect ad-request KIND|any FIELD ==|!= VALUE",
                                                           "the last request of KIND: FIELD npa, child (true, false, unspecified), "
                                                           "test-device, unit or position; `(none)` for an absent extra or device"),
    verb<&parse_expect_ad_consent, &run_expect_ad_consent>("expect ad-consent", "expect ad-consent NETWORK true|false|unset",
                                                           "the consent flag of NETWORK's mediation adapter"),
    verb<&parse_word<2>, &run_expect_toast>("expect toast", "expect toast \"TEXT\"", "a toast with that text was shown"),
    verb<&parse_expect_rotation, &run_expect_rotation>("expect rotation", "expect rotation PATH X Y Z",
                                                       "the object's local rotation, Euler degrees, within 0.01 degree (any angles "
                                                       "of the same turn match)"),
    verb<&parse_dump, &run_dump>("dump", "dump prefs|log|scene|object PATH",
                                 "one JSON line on standard output: the save file's store, the log, the active scene or one object"),
};

// A family that names what its second word picks lists those words when the word is unknown;
// the others answer with their usages.
struct Family {
    std::string_view word, noun;
};
// pref also has two-word verbs but no row here, so an unknown word after it is answered with the
// usages of pref set and pref delete, while expect and ads list their words.
constexpr Family kFamilies[] = {{"expect", "expectation"}, {"ads", "ads command"}};

// Checks one line and makes it ready to run. Paths are checked when it runs.
Step read_line(const std::vector<Token>& t) {
    // run() skips lines without words, so there is at least one.
    const std::string& first = t[0].text;
    std::vector<const Verb*> family;
    for (const Verb& v : kVerbs) {
        if (v.first() != first) continue;
        // A one-word verb matches on its first word alone, and its reader checks the rest. A
        // two-word verb needs both, and the index test keeps a lone first word from reading past
        // the end.
        if (v.second().empty() || (t.size() >= 2 && t[1].text == v.second())) return v.parse(Line{t, v.usage});
        // Reached only by verbs that share the first word but not the second. They are collected
        // in table order for the messages below.
        family.push_back(&v);
    }
    if (family.empty()) malformed(fmt::format("unknown command '{}'", first));
    const auto named = std::find_if(std::begin(kFamilies), std::end(kFamilies), [&](const Family& f) { return f.word == first; });
    std::vector<std::string_view> words, usages;
    for (const Verb* v : family) {
        words.push_back(v->second());
        usages.push_back(v->usage);
    }
    if (named == std::end(kFamilies)) malformed(fmt::format("usage: {}", fmt::join(usages, " | ")));
    if (t.size() < 2) malformed(fmt::format("usage: {} {} ...", first, fmt::join(words, "|")));
    // t[1] exists here, since a line of one word has thrown just above.
    malformed(fmt::format("unknown {} '{}' ({})", named->noun, t[1].text, fmt::join(words, ", ")));
}

}  // namespace

std::vector<Scenario::CommandHelp> Scenario::commands() {
    std::vector<CommandHelp> list;
    for (const Verb& v : kVerbs) list.push_back({v.words, v.usage, v.summary});
    return list;
}

std::string Scenario::help_text() {
    constexpr std::size_t kIndent = 6, kWidth = 100;
    std::string s = "Commands of a scenario script (kerbside --headless --scenario FILE), one a line; # starts a comment:\n";
    for (const Verb& v : kVerbs) {
        s += fmt::format("  {}\n", v.usage);
        // The summary wrapped at word breaks below its usage.
        std::string line;
        std::string_view rest = v.summary;
        while (!rest.empty()) {
            const auto space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            // The indent, the line so far, a blank and the next word must fit in 100 columns,
            // which leaves 94 for the text. A word longer than that is not cut but gets a line to
            // itself.
            if (!line.empty() && kIndent + line.size() + 1 + word.size() > kWidth) {
                s += std::string(kIndent, ' ') + line + '\n';
                line.clear();
            }
            line += (line.empty() ? "" : " ") + std::string(word);
        }
        if (!line.empty()) s += std::string(kIndent, ' ') + line + '\n';
    }
    s += "Exit codes: 0 every command ran and every expectation held; 1 an expectation failed; 2 a malformed\n"
         "line, or a path, type, field or operation that names nothing. Object paths and the rest of the\n"
         "syntax: tests/scenarios/README.md.\n";
    return s;
}

std::string Scenario::help_markdown() {
    // A bar inside a table cell ends the cell, in code too, unless escaped.
    auto cell = [](std::string_view text) {
        std::string s;
        for (char c : text) s += c == '|' ? std::string("\\|") : std::string(1, c);
        return s;
    };
    std::string s = "| command | what it does |\n| --- | --- |\n";
    for (const Verb& v : kVerbs) s += fmt::format("| `{}` | {} |\n", cell(v.usage), cell(v.summary));
    return s;
}

// The engine and both streams are held by reference and must outlive the scenario. The default
// frame function holds this; set_frame_function replaces it when a caller wants more to happen in
// a frame.
Scenario::Scenario(Engine& engine, std::ostream& out, std::ostream& err)
    : engine_(engine), out_(out), err_(err), frame_([this] { engine_.frame(1.0 / 60.0); }) {}

int Scenario::run(std::string_view script, std::string_view name) {
    name_ = std::string(name);
    struct Command {
        int line;
        Step step;
    };
    std::vector<Command> commands;
    int line_no = 0;
    std::size_t start = 0;
    // start is set past the end after the last line, which ends the loop. The bound is <= so that
    // a last line without a line break is still read: in "a\nb" the second pass starts at 2 and
    // then sets start to 4.
    while (start <= script.size()) {
        const auto nl = script.find('\n', start);
        const std::string_view line = script.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? script.size() + 1 : nl + 1;
        // Counts blank lines and comments too, so the numbers match those an editor shows.
        ++line_no;
        std::vector<Token> tokens;
        std::string problem;
        if (!tokenize(line, tokens, problem)) {
            err_ << fmt::format("{}:{}: {}\n", name_, line_no, problem);
            return kMalformed;
        }
        if (tokens.empty()) continue;
        try {
            commands.push_back({line_no, read_line(tokens)});
        } catch (const Stop& s) {
            err_ << fmt::format("{}:{}: {}\n", name_, line_no, s.message);
            // The first bad line ends the reading, and no step has run by then.
            return s.code;
        }
    }
    // The second pass. It stops at the first step that fails, and what the earlier steps did to
    // the game and the save stays done.
    for (const Command& c : commands) {
        try {
            c.step(Context{*this, c.line});
        } catch (const Stop& s) {
            err_ << fmt::format("{}:{}: {}\n", name_, c.line, s.message);
            return s.code;
        }
        // Flushed after each step, so whoever reads the output has a dump before the next step
        // begins.
        out_.flush();
    }
    return kPassed;
}

// Runs up to n frames. Stopping early is not an error: a note is written, and the steps that
// follow still run on the game as it stands, so a script can check the state after a quit.
void Scenario::step_frames(std::uint64_t n, int line) {
    for (std::uint64_t i = 0; i < n; ++i) {
        // Tested before each frame and not after it, so a quit asked for in the last frame is
        // noted only when a further frame is wanted.
        if (engine_.host().quit_requested()) {
            // Written once for the whole script, although each later request for frames comes
            // through here again.
            if (!quit_noted_) err_ << fmt::format("{}:{}: note: the game asked to quit after frame {}; no more frames run\n", name_, line, frames_run_);
            quit_noted_ = true;
            return;
        }
        // Compared with the total over all steps, not with n: under a limit of 1000, two requests
        // for 600 frames run 600 and then 400.
        if (frames_run_ >= frame_limit_) {
            if (!limit_noted_) err_ << fmt::format("{}:{}: note: the limit of {} frames was reached; no more frames run\n", name_, line, frame_limit_);
            limit_noted_ = true;
            return;
        }
        frame_();
        ++frames_run_;
    }
}

}  // namespace kerb
