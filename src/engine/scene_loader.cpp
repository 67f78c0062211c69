/*
 * Turns JSON scene and prefab files into engine objects in separate passes. Build first reads
 * documents into a tree of Node and Comp records, expanding prefabs and applying overrides on the
 * way; next it checks field values and resolves paths to records; then it creates objects and
 * components, and sets fields last. Errors travel as LoadError up to the SceneLoader functions,
 * which turn them into a message or an empty result. Copies of a loader share one ParsedFiles
 * cache, so loading unchanged text again skips the parse.
 */
#include "engine/scene_loader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kerb {

using namespace std::string_view_literals;

namespace {

// Ordered, so that fields are set in the order they are written (clamping setters depend on it).
using Json = nlohmann::ordered_json;

// Compared with the number of open prefab names before another is pushed, so 64 may be open at
// once and the next is refused. A short cycle is found by name well before this.
constexpr std::size_t kMaxPrefabDepth = 64;
// Limits far above any level, below what exhausts the stack (a deep tree is walked by
// recursion), the memory or the patience of a player waiting for a load.
constexpr int kMaxJsonDepth = 256;              // nesting of arrays and objects in one file
// Counts open calls of parse_object, so a prefab instance takes two levels: one for the instance
// and one for the root object in its file, although both end up as the same node.
constexpr std::size_t kMaxObjectDepth = 100;    // objects inside objects, across prefabs
// Counted once per parse_object call as well: an instance of a one-object prefab adds two. An
// instance of a group prefab adds nothing itself, only what its roots add.
constexpr std::size_t kMaxObjects = 50'000;     // objects in one load, prefabs expanded
// 64 << 20 is 67,108,864 bytes; read_file shifts back by 20 to print the limit as 64 MB. The type
// is the one file_size returns, so the comparison needs no conversion.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
// Beyond this a float has no room left for the fractions a game needs, and a product of two
// overflows: no position, mass or time in a level comes near.
constexpr double kMaxMagnitude = 1e9;

// Carries a finished message from any depth of the recursion to the catch in a loader function. It
// does not derive from std::exception, so a handler for that type lets it pass.
struct LoadError {
    std::string message;
};

// Appends one reference token of a JSON pointer, escaped.
void append_token(std::string& p, std::string_view key) {
    for (char c : key) {
        // Both characters have a meaning in a JSON pointer, so a key that contains them must be
        // rewritten: "a/b" becomes "a~1b" and "~1" becomes "~01". Going one character at a time
        // keeps the result of one replacement from being escaped again.
        if (c == '~')
            p += "~0";
        else if (c == '/')
            p += "~1";
        else
            p += c;
    }
}

struct Place;

// A place in a data file, for messages: the file, the JSON pointer and the chain of prefab
// instances that led there. Built on the stack as the parse walks down (each step points at
// its parent), so walking costs nothing until a message is written.
struct Where {
    const std::string* file = nullptr;
    const std::string* via = nullptr;   // ", in prefab ... from ..." chain, owned by the Build
    const Place* base = nullptr;        // where a root kept from the parse is (a field's)
    const Json* root = nullptr;         // the file's parsed top, which the steps walk down from
    const Where* parent = nullptr;
    std::string_view key;
    // npos marks a step by key; any other value makes this a step into an array, and `key` is then
    // unused.
    std::size_t index = std::string::npos;

    /// The top of a file (`via` names the instance that led there).
    static Where top(const std::string* file, const Json& root, const std::string* via = nullptr) {
        return Where{file, via, nullptr, &root, nullptr, {}, std::string::npos};
    }
    // The new step keeps a pointer to this one and a view of the key, so neither may go away
    // first. Callers hold the parent in a local or pass a temporary straight into the call that
    // uses it. The file, chain and root are copied down so that the innermost step can be used
    // alone.
    Where at(std::string_view k) const { return Where{file, via, nullptr, root, this, k, std::string::npos}; }
    Where at(std::size_t i) const { return Where{file, via, nullptr, root, this, {}, i}; }

    std::string pointer() const {
        // A Where without a parent is either a file's top, whose pointer is empty, or stands for a
        // kept Place, whose pointer is searched for first. Later steps are appended to that: the
        // top followed by "objects", 2 and "name" gives "/objects/2/name".
        if (!parent) return base ? base_pointer() : std::string();
        std::string p = parent->pointer();
        p += '/';
        if (index != std::string::npos) return p + std::to_string(index);
        append_token(p, key);
        return p;
    }
    std::string base_pointer() const;
};

// Writes into `p` the JSON pointer of `target` within `node`; false when it is not there.
bool pointer_to(const Json& node, const Json* target, std::string& p) {
    // Compares addresses, not contents: two fields that both hold 5 are different places. The
    // target must therefore be a value inside this very tree, not a copy of it.
    if (&node == target) return true;
    const std::size_t length = p.size();
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            p += '/';
            append_token(p, it.key());
            if (pointer_to(*it, target, p)) return true;
            // Cuts off the step just tried, so that a branch without the target leaves no trace in
            // the pointer. When the whole search fails, `p` is back to what the caller passed in.
            p.resize(length);
        }
    } else if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i) {
            p += '/';
            p += std::to_string(i);
            if (pointer_to(node[i], target, p)) return true;
            p.resize(length);
        }
    }
    return false;
}

// A place kept past the parse (a field's). A scene sets thousands of fields and hardly ever
// fails on one, so the pointer is written out only for a message: it is found again by
// walking the file's parsed values (kept as long as the load) to the value itself.
struct Place {
    const std::string* file = nullptr;
    const std::string* via = nullptr;
    const Json* root = nullptr;
    const Json* value = nullptr;
    // The result points back at this Place, which must outlive it. Steps can still be added: while
    // an array field is prepared, at(2) on it yields the field's own pointer followed by "/2".
    Where where() const { return Where{file, via, this, root, nullptr, {}, std::string::npos}; }
    std::string pointer() const {
        std::string p;
        if (root) pointer_to(*root, value, p);
        return p;
    }
};

// Defined down here because Where needs the complete Place, while Place itself returns a Where by
// value.
std::string Where::base_pointer() const { return base->pointer(); }

// The place of `value`, found at `w`.
Place place(const Where& w, const Json& value) { return Place{w.file, w.via, w.root, &value}; }

// Produces "file: pointer: reason", followed by the chain of prefab instances if there is one. An
// empty pointer, the top of a file, is shown as "/". `w.file` must be set; it is read without a
// check.
[[noreturn]] void fail(const Where& w, std::string_view reason) {
    const std::string ptr = w.pointer();
    throw LoadError{fmt::format("{}: {}: {}{}", *w.file, ptr.empty() ? "/" : ptr, reason, w.via ? *w.via : "")};
}
[[noreturn]] void fail(const Place& p, std::string_view reason) { fail(p.where(), reason); }

std::string found(const Json& j) {
    // Whole numbers must be tested before numbers in general, since is_number is true for both and
    // would hide the more exact wording. A string is what remains at the end.
    if (j.is_number_integer()) return "a whole number";
    if (j.is_number()) return "a number";
    if (j.is_boolean()) return "a bool";
    if (j.is_null()) return "null";
    if (j.is_array()) return "an array";
    if (j.is_object()) return "an object";
    return "a string";
}

[[noreturn]] void expected(const Where& w, std::string_view what, const Json& j) {
    fail(w, fmt::format("expected {}, found {}", what, found(j)));
}

struct Node;
struct Comp;

// An action after its checks, with its target still a Node because no object exists yet. value_of
// swaps the node for the created object. `argument_object` is used in place of `argument` when it
// is set.
struct PreparedAction {
    Node* target = nullptr;
    std::string type, op;
    Value argument;
    Node* argument_object = nullptr;
};

// A field value checked against its field's type, with references resolved to the nodes and
// components that will be created.
struct Prepared {
    // Which members count depends on the field's kind: plain values use `scalar`, references use
    // `object` or `component`, and lists use `items` or `actions`. A null reference leaves
    // everything at its default, which later becomes an empty Value.
    Value scalar;
    Node* object = nullptr;
    Comp* component = nullptr;
    bool deferred_component = false;  // a component of an unregistered class: picked when made
    std::vector<Prepared> items;
    std::vector<PreparedAction> actions;
};

// One field assignment waiting to be made. `value` points into a parsed document, so the Doc must
// live as long as this does; `prepared` stays empty until prepare_node fills it. The context is
// stored per field because an override may come from a different file than the component it
// changes, and its paths must be read from there.
struct FieldSet {
    const FieldInfo* info = nullptr;
    const Json* value = nullptr;
    Place where;
    Node* context = nullptr;  // the root relative paths start at; nullptr: the scene's roots
    Prepared prepared;
};

// A component to be created. `made` is null until create_node runs, so nothing may follow it
// during the parse or the preparation. The order of `fields` is the order in which they are set.
struct Comp {
    const TypeInfo* type = nullptr;
    std::vector<FieldSet> fields;
    Component* made = nullptr;
};

// An object to be created; the initial values are what an object gets when its keys are left out.
// Nodes and components are held by unique_ptr, so the raw pointers kept as contexts, parents and
// reference targets stay valid while the vectors around them grow or their owners are moved.
struct Node {
    std::string name = "GameObject";
    std::string tag = "Untagged";
    bool active = true;
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    Vec3 scale{1, 1, 1};
    std::vector<std::unique_ptr<Comp>> comps;
    std::vector<std::unique_ptr<Node>> children;
    Node* parent = nullptr;
    GameObject* made = nullptr;
};

}  // namespace

// Files as last parsed, with the text they were parsed from: a file read again with the very
// same bytes (a level restarted, a prefab in every level) is not parsed again. Bounded by the
// bytes of text kept; the least recently used go first.
class ParsedFiles {
public:
    std::shared_ptr<const Json> find(const std::string& file, std::string_view text) {
        const std::lock_guard lock(mutex_);
        auto it = entries_.find(file);
        // The full text is compared, so a file edited between two loads misses here and is parsed
        // again, whatever its time stamp says. The returned shared_ptr keeps the values alive even
        // if the entry is dropped while a load still uses them.
        if (it == entries_.end() || it->second.text != text) return nullptr;
        it->second.used = ++clock_;
        return it->second.json;
    }
    void keep(const std::string& file, std::string text, std::shared_ptr<const Json> json) {
        const std::lock_guard lock(mutex_);
        // Text above the limit could not fit even in an empty cache, and without this return
        // everything else would be evicted for it. An older entry for the file may stay, but find
        // will not match it to the new text.
        if (text.size() > kMaxBytes) return;
        if (auto it = entries_.find(file); it != entries_.end()) {
            // The old entry's bytes must be taken off before it goes; otherwise a file that is
            // edited again and again would be counted several times and the total would drift away
            // from what is held.
            bytes_ -= it->second.text.size();
            entries_.erase(it);
        }
        // Makes room one entry at a time. With 3 MB kept and 2 MB arriving, 5 exceeds 4, so the
        // entry with the smallest `used` goes and the sum is tested again. The linear search runs
        // under the lock, which is acceptable for the few files that fit.
        while (bytes_ + text.size() > kMaxBytes && !entries_.empty()) {
            auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            bytes_ -= oldest->second.text.size();
            entries_.erase(oldest);
        }
        // Must come before the next line, which moves the text away and would leave its size
        // unknown.
        bytes_ += text.size();
        entries_[file] = Entry{std::move(text), std::move(json), ++clock_};
    }

private:
    // Text kept at most; the parsed values take some ten times as much.
    static constexpr std::size_t kMaxBytes = 4u << 20;
    struct Entry {
        std::string text;
        std::shared_ptr<const Json> json;
        std::uint64_t used = 0;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
};

namespace {

struct Doc {
    // `json` is bound to what the member `parsed` points at, so `parsed` has to be declared, and
    // thereby initialised, before it. Since the Doc shares ownership, values that Places and
    // FieldSets point to survive eviction from the cache for as long as the Build holds the Doc.
    Doc(std::string f, std::shared_ptr<const Json> p) : file(std::move(f)), parsed(std::move(p)), json(*parsed) {}
    std::string file;
    std::shared_ptr<const Json> parsed;  // shared with the loader's parsed files
    const Json& json;
};

bool read_file(const std::filesystem::path& path, std::string& text, std::string& problem) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        problem = std::filesystem::exists(path, ec) ? "not a file" : "file not found";
        return false;
    }
    // On failure file_size returns the largest possible value and sets `ec`, so without the second
    // test an unreadable size would be reported as a huge file. Such a file goes on to the open
    // below, which reports its own problem.
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes && !ec) {
        problem = fmt::format("file larger than {} MB", kMaxFileBytes >> 20);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "file cannot be read";
        return false;
    }
    // In blocks: streaming the file's buffer into a string stream goes a character at a
    // time, which in the browser build was a tenth of the start-up.
    text.clear();
    std::string block(std::size_t{1} << 16, '\0');
    // The last block is usually short, which makes read fail although it delivered bytes; the
    // gcount test saves them. A file of 100,000 bytes gives 65,536, then 34,464 with the stream
    // failed, then 0, which ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
    // Reaching the end also leaves the stream failed, so only bad(), a real read error, counts as
    // a problem here.
    if (in.bad()) {
        problem = "file cannot be read";
        return false;
    }
    return true;
}

// Finds keys written twice in one JSON object while it is parsed: the parser would keep the
// last silently, and a value lost without a word is what the checks are for.
class DuplicateKeys {
public:
    struct Found {
        std::string message;
    };
    // Called by the parser for each event, it mirrors the nesting in `frames_`. Returning true
    // keeps the value; problems leave by throwing Found, which passes through the parser to
    // parse_json. Containers get start and end events but no value event, which is why the array
    // index advances in two places.
    bool operator()(int depth, nlohmann::detail::parse_event_t event, Json& parsed) {
        using E = nlohmann::detail::parse_event_t;
        switch (event) {
            case E::object_start:
            case E::array_start:
                // The depth of what opens here; the pointer names the value that opens it.
                if (depth >= kMaxJsonDepth) throw Found{fmt::format("{}: nested deeper than {}", pointer(), kMaxJsonDepth)};
                frames_.push_back(Frame{event == E::array_start, 0, {}, {}});
                break;
            case E::key: {
                Frame& top = frames_.back();
                const std::string& key = parsed.get_ref<const std::string&>();
                // A linear search through the keys seen in this object. Each object has its own
                // frame, so the same key in a sibling or a nested object is no duplicate.
                if (std::find(top.keys.begin(), top.keys.end(), key) != top.keys.end())
                    throw Found{fmt::format("{}: the key '{}' is written twice", pointer(key), key)};
                top.keys.push_back(key);
                top.key = key;
                break;
            }
            case E::object_end:
            case E::array_end:
                frames_.pop_back();
                // The container that just closed was an element of the array around it. Its index
                // moves on only now, so a message from inside the container still names the right
                // element.
                if (!frames_.empty() && frames_.back().is_array) ++frames_.back().index;
                break;
            case E::value:
                if (!frames_.empty() && frames_.back().is_array) ++frames_.back().index;
                break;
        }
        return true;
    }

private:
    struct Frame {
        bool is_array;
        std::size_t index;
        std::string key;
        std::vector<std::string> keys;
    };
    // The pointer of the value being read: of key `last` in the innermost object, or (none)
    // of the value that opens next.
    std::string pointer(std::optional<std::string> last = std::nullopt) const {
        std::string p;
        auto add = [&](std::string_view token) {
            p += '/';
            for (char c : token) p += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
        };
        // The innermost frame is left out when a key is given, because `last` takes the place of
        // that frame's stored key, which is still the previous one. For a repeated "name" in the
        // second object of "objects", two frames are walked and the result is "/objects/1/name".
        const std::size_t walked = last ? frames_.size() - 1 : frames_.size();
        for (std::size_t i = 0; i < walked; ++i)
            add(frames_[i].is_array ? std::to_string(frames_[i].index) : frames_[i].key);
        if (last) add(*last);
        return p.empty() ? "/" : p;
    }
    std::vector<Frame> frames_;
};

// Parses JSON (comments allowed); false with the reason (nlohmann's own words for malformed
// text, minus its exception tag).
bool parse_json(std::string_view text, Json& out, std::string& problem) {
    try {
        // The arguments after the callback allow exceptions and ignore comments. The duplicate
        // check throws a type of its own, so it gets a separate handler and its message is not
        // labelled as malformed JSON.
        out = Json::parse(text, DuplicateKeys(), true, true);
        return true;
    } catch (const DuplicateKeys::Found& d) {
        problem = d.message;
        return false;
    } catch (const Json::exception& e) {
        std::string_view what = e.what();
        // Cuts the bracketed tag and the space after it. If the text has no such part, it is used
        // whole.
        if (auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
        problem = fmt::format("malformed JSON: {}", what);
        return false;
    }
}

bool valid_prefab_name(std::string_view name) {
    // Each step between slashes must pass the test for a scene name: "props/door" is accepted,
    // while "a//b", "props/" and "../door" fail on an empty or dotted step. The leading slash is
    // refused first, since joining an absolute path would discard the content directory.
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = name.find('/', start);
        const std::string_view seg = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!valid_scene_name(seg)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// One load: the parsed documents, the tree of nodes to create, and the checks between.
class Build {
public:
    // Keeps references to the engine and the directory, so both must outlive the Build. The
    // AudioSource type is looked up once here; if it is not registered the pointer is null and
    // clip names go unchecked.
    Build(Engine& engine, const std::filesystem::path& content) : engine_(engine), content_(content) {
        audio_source_ = engine.registry().find(std::type_index(typeid(AudioSource)));
    }

    // Owns the tree. References between nodes are raw pointers into it, so it has to stay in place
    // until the fields are set.
    std::vector<std::unique_ptr<Node>> roots;

    // Parses text that may not come from a file; `file` then serves as the label in messages and
    // the key in docs_. `from` is the place that asked for the document, or null for the outermost
    // one.
    const Doc& add_doc(std::string file, std::string_view text, const Where* from) {
        auto json = std::make_shared<Json>();
        std::string problem;
        if (!parse_json(text, *json, problem)) fail_file(file, problem, from);
        return keep_doc(std::move(file), std::move(json));
    }

    const Doc& load_doc(const std::filesystem::path& path, const Where* from) {
        const std::string file = path.string();
        // A document already used in this load is returned without touching the disk. A prefab
        // placed a hundred times is read once, and its instances agree even if the file changes
        // meanwhile.
        if (auto it = docs_.find(file); it != docs_.end()) return *it->second;
        std::string text, problem;
        if (!read_file(path, text, problem)) fail_file(file, problem, from);
        // The file is read before the cache is asked, because the cache recognises an entry by its
        // text. A hit saves the parse, not the read.
        if (parsed_)
            if (std::shared_ptr<const Json> json = parsed_->find(file, text)) return keep_doc(file, std::move(json));
        const Doc& doc = add_doc(file, text, from);
        // Reached only after a successful parse, since add_doc throws otherwise, so broken text is
        // not cached. The text is moved here, after add_doc has finished reading its view of it.
        if (parsed_) parsed_->keep(file, std::move(text), doc.parsed);
        return doc;
    }

    void set_parsed_files(ParsedFiles* parsed) { parsed_ = parsed; }

    void parse_scene(const Doc& doc) {
        const Where w = Where::top(&doc.file, doc.json);
        if (!doc.json.is_object()) expected(w, "an object with \"objects\"", doc.json);
        bool has_objects = false;
        for (auto it = doc.json.begin(); it != doc.json.end(); ++it) {
            const Where kw = w.at(it.key());
            if (it.key() != "objects"sv) fail(kw, fmt::format("unknown key '{}'", it.key()));
            has_objects = true;
            if (!it->is_array()) expected(kw, "an array of objects", *it);
            parse_roots(*it, kw, roots);
        }
        // The key must be present, but its array may be empty: a scene without objects is valid.
        if (!has_objects) fail(w, "a scene needs \"objects\"");
    }

    // A list of root objects (a scene's or a group prefab's): an instance of a group prefab
    // stands for all of the group's roots, in their order, where the instance is written.
    void parse_roots(const Json& list, const Where& w, std::vector<std::unique_ptr<Node>>& out) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Json& j = list[i];
            const Where iw = w.at(i);
            if (j.is_object()) {
                // Looks ahead for a group prefab, since one entry may then add several roots and
                // parse_object can return only one. An ordinary prefab falls through and is found
                // again in docs_, so the early load costs no second read.
                const auto prefab = j.find("prefab");
                // A bad name is parse_object's to report, in the words every instance gets.
                if (prefab != j.end() && prefab->is_string() && valid_prefab_name(prefab->get_ref<const std::string&>())) {
                    const Where pw = iw.at("prefab");
                    const std::string& name = prefab->get_ref<const std::string&>();
                    const Doc& doc = load_doc(content_ / "prefabs" / (name + ".json"), &pw);
                    if (is_group(doc.json)) {
                        expand_group(j, iw, name, doc, out);
                        continue;
                    }
                }
            }
            // A null context makes relative paths written in this object start at the scene's
            // roots, which is also how they are read inside a group's file.
            out.push_back(parse_object(j, iw, nullptr, false));
        }
    }

    // Parses an object (or prefab instance). `context` is where relative paths written here
    // start; the root object of a prefab file is its own context.
    std::unique_ptr<Node> parse_object(const Json& j, const Where& w, Node* context, bool file_root) {
        if (!j.is_object()) expected(w, "an object", j);
        // Tested before anything is built for the object, so the limit stops prefabs that multiply
        // each other: three levels of a hundred instances each would already ask for a million
        // objects.
        if (++objects_ > kMaxObjects) fail(w, fmt::format("more than {} objects in one scene", kMaxObjects));
        if (object_depth_ >= kMaxObjectDepth) fail(w, fmt::format("objects nested deeper than {}", kMaxObjectDepth));
        // Restores the depth on every way out, including a LoadError from further down, so
        // siblings start from the same count.
        struct Deeper {
            std::size_t& depth;
            explicit Deeper(std::size_t& d) : depth(++d) {}
            ~Deeper() { --depth; }
        } deeper{object_depth_};
        const auto prefab_it = j.find("prefab");
        // The prefab is expanded before the other keys are read, wherever "prefab" stands in the
        // object. Those keys then change the finished copy: "name" replaces the prefab's name,
        // while "components" and "children" add to what it brought.
        std::unique_ptr<Node> node = prefab_it != j.end() ? expand_prefab(*prefab_it, w.at("prefab")) : std::make_unique<Node>();
        // Decides where relative paths written in this object start. For the root of a prefab file
        // that is the new node itself; other objects inherit the context of the file they are
        // written in, so an instance's own keys are read from outside the prefab and the prefab's
        // contents from inside.
        Node* ctx = file_root ? node.get() : context;
        const Json* overrides = nullptr;
        Where overrides_where;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string_view key = it.key();
            const Where kw = w.at(key);
            if (key == "prefab"sv) continue;
            if (key == "overrides"sv) {
                if (prefab_it == j.end()) fail(kw, "'overrides' belongs to a prefab instance (no \"prefab\" here)");
                // Only remembered here and applied after the loop. That way overrides win over the
                // instance's other keys, and their paths can reach children added by the same
                // instance, regardless of the order in which the keys are written.
                overrides = &*it;
                overrides_where = kw;
            } else if (!object_key(*node, key, *it, kw, ctx)) {
                fail(kw, fmt::format("unknown key '{}'", key));
            }
        }
        if (overrides) apply_overrides(*overrides, overrides_where, *node, ctx);
        return node;
    }

    // The string values of field `field` on components of `type` (or derived), in the order
    // written, overrides applied; from the parsed tree, before anything is prepared.
    void collect_strings(const TypeInfo& type, std::string_view field, std::vector<std::string>& out) const {
        auto walk = [&](auto& self, const Node& n) -> void {
            for (const auto& c : n.comps) {
                // A derived type matches too, so asking for a base class gathers the strings of
                // its subclasses. A value that is not a string is passed over without an error, as
                // nothing has been checked at this stage.
                if (!c->type->derives_from(type)) continue;
                for (const FieldSet& f : c->fields)
                    if (f.info->name == field && f.value->is_string()) out.push_back(f.value->get<std::string>());
            }
            for (const auto& ch : n.children) self(self, *ch);
        };
        for (const auto& r : roots) walk(walk, *r);
    }

    // The roots are all parsed by now, and the paths written in fields are resolved from
    // here on: a scene's thousand references to "/Root/..." find their root by its name at
    // once, not by comparing it with every root's (the first root of a name, as the scan).
    void prepare_all() {
        root_index_.clear();
        root_index_.reserve(roots.size());
        // try_emplace keeps the first entry, so when two roots share a name a path leads to the
        // earlier one, as a scan would. The keys are views of the nodes' names, so no root may be
        // renamed or removed after this.
        for (auto& r : roots) root_index_.try_emplace(r->name, r.get());
        for (auto& r : roots) prepare_node(*r);
    }

    // Creates the objects and components, then sets the fields (references may point forward).
    void create_all(GameObject* parent, bool defer_root_active) {
        // The whole tree must exist before any field is set: a field on the first root may refer
        // to a component on the last, whose `made` would still be null if creation and setting
        // were done root by root.
        for (auto& r : roots) create_node(*r, parent, defer_root_active);
        for (auto& r : roots) set_fields(*r);
    }

private:
    [[noreturn]] void fail_file(const std::string& file, std::string_view problem, const Where* from) {
        std::string via;
        // Adds the place that asked for the file and that place's own chain, so a missing prefab
        // can be traced to the instance that names it.
        if (from) via = fmt::format(", from {}: {}{}", *from->file, from->pointer(), from->via ? *from->via : "");
        throw LoadError{fmt::format("{}: {}{}", file, problem, via)};
    }

    // Keys shared by objects and override entries. False when `key` is none of them.
    bool object_key(Node& node, std::string_view key, const Json& v, const Where& kw, Node* ctx) {
        if (key == "name"sv) {
            node.name = string_of(v, kw);
        } else if (key == "tag"sv) {
            node.tag = string_of(v, kw);
        } else if (key == "active"sv) {
            if (!v.is_boolean()) expected(kw, "true or false", v);
            node.active = v.get<bool>();
        } else if (key == "position"sv) {
            node.position = vec3_of(v, kw);
        } else if (key == "rotation"sv) {
            node.rotation = vec3_of(v, kw);
        } else if (key == "scale"sv) {
            node.scale = vec3_of(v, kw);
        } else if (key == "components"sv) {
            // Adds to the list instead of replacing it, so on an instance or in an override entry
            // the prefab's components stay and the new ones follow. Paths inside them use the
            // context of the file that holds this key.
            if (!v.is_array()) expected(kw, "an array of components", v);
            node.comps.reserve(node.comps.size() + v.size());
            for (std::size_t i = 0; i < v.size(); ++i) node.comps.push_back(parse_component(v[i], kw.at(i), ctx));
        } else if (key == "children"sv) {
            if (!v.is_array()) expected(kw, "an array of objects", v);
            node.children.reserve(node.children.size() + v.size());
            for (std::size_t i = 0; i < v.size(); ++i) {
                node.children.push_back(parse_object(v[i], kw.at(i), ctx, false));
                node.children.back()->parent = &node;
            }
        } else {
            return false;
        }
        return true;
    }

    static std::string string_of(const Json& v, const Where& w) {
        if (!v.is_string()) expected(w, "a string", v);
        return v.get<std::string>();
    }

    static Vec3 vec3_of(const Json& v, const Where& w) {
        // The size is tested before the elements, because reading past the end of a constant JSON
        // array is undefined.
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            expected(w, "[x, y, z]", v);
        return {number_of(v[0], w.at(0)), number_of(v[1], w.at(1)), number_of(v[2], w.at(2))};
    }

    // A number a float holds with room to spare: 1e39 would be taken as infinity.
    static float number_of(const Json& v, const Where& w) {
        if (!v.is_number()) expected(w, "a number", v);
        const double d = v.get<double>();
        // Written as a negated <= so that a NaN would be refused as well. 1e9 itself passes. The
        // test has to come before the cast, since converting a double that is too large for a
        // float is undefined.
        if (!(std::abs(d) <= kMaxMagnitude)) fail(w, fmt::format("{:g} is out of range (at most {:g} either way)", d, kMaxMagnitude));
        return static_cast<float>(d);
    }

    // A group prefab's file holds "objects" (several roots) where a prefab's holds one object.
    static bool is_group(const Json& doc) { return doc.is_object() && doc.contains("objects"); }

    // Enters prefab `name` (instanced at `w`, its "prefab" key): checks for cycles and depth
    // and returns where its file starts, with the chain of instances for messages.
    Where enter_prefab(const std::string& name, const Where& w, const Doc& doc) {
        // The names on the stack are the prefabs being expanded right now. With A and B open,
        // another A is reported as "A -> B -> A"; two instances of A side by side are fine,
        // because the first was popped before the second begins.
        if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
            std::string chain;
            for (auto& s : stack_) chain += s + " -> ";
            fail(w, fmt::format("prefab cycle: {}{}", chain, name));
        }
        if (stack_.size() >= kMaxPrefabDepth) fail(w, fmt::format("prefabs nested deeper than {}", kMaxPrefabDepth));
        // The caller must pop this once the file is parsed. After an error nobody does, which is
        // harmless because the Build parses nothing more.
        stack_.push_back(name);
        // The text already contains the chain of the outer instance, so one pointer to it is
        // enough for a message. It is not removed when the prefab ends, because the Places of its
        // fields still point to it while fields are prepared and set.
        vias_.push_back(fmt::format(", in prefab '{}' from {}: {}{}", name, *w.file, w.pointer(), w.via ? *w.via : ""));
        return Where::top(&doc.file, doc.json, &vias_.back());
    }

    std::unique_ptr<Node> expand_prefab(const Json& name_json, const Where& w) {
        const std::string name = string_of(name_json, w);
        if (!valid_prefab_name(name)) fail(w, fmt::format("'{}' is not a valid prefab name", name));
        const Doc& doc = load_doc(content_ / "prefabs" / (name + ".json"), &w);
        // Inside another object, or through instantiate, exactly one node is expected back, so a
        // group has no meaning there. Group instances in a list of roots were already handled by
        // parse_roots.
        if (is_group(doc.json))
            fail(w, fmt::format("'{}' is a group prefab (several root objects): it can stand only among a scene's \"objects\"", name));
        const Where root = enter_prefab(name, w, doc);
        auto node = parse_object(doc.json, root, nullptr, true);
        // Popped before the instance's own keys are read. A child added by those keys may
        // therefore use the same prefab again without being taken for a cycle.
        stack_.pop_back();
        return node;
    }

    // An instance of a group prefab, `j` at `w`: the group's roots, with the instance's
    // overrides applied, appended to `out`. Paths in the group's file read as in a scene.
    void expand_group(const Json& j, const Where& w, const std::string& name, const Doc& doc, std::vector<std::unique_ptr<Node>>& out) {
        const Json* overrides = nullptr;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "prefab"sv) continue;
            // A group has no single object that "name" or "position" could apply to, so such keys
            // are refused instead of being ignored.
            if (it.key() != "overrides"sv)
                fail(w.at(it.key()), fmt::format("'{}' on an instance of the group prefab '{}': a group's instance takes only \"overrides\", "
                                                 "whose paths start at its roots",
                                                 it.key(), name));
            overrides = &*it;
        }
        const Where pw = w.at("prefab");
        const Where root = enter_prefab(name, pw, doc);
        // The roots hang under a stand-in while the overrides' paths are resolved from it.
        Node group;
        group.name = name;
        for (auto it = doc.json.begin(); it != doc.json.end(); ++it) {
            const Where kw = root.at(it.key());
            if (it.key() != "objects"sv) fail(kw, fmt::format("unknown key '{}' (a group prefab holds only \"objects\")", it.key()));
            if (!it->is_array()) expected(kw, "an array of objects", *it);
            // This goes back through parse_roots, so a group may contain instances of other
            // groups; their roots are spliced in at the same level.
            parse_roots(*it, kw, group.children);
        }
        stack_.pop_back();
        if (overrides) {
            const Where ow = w.at("overrides");
            if (!overrides->is_object()) expected(ow, "an object of paths to changes", *overrides);
            for (auto it = overrides->begin(); it != overrides->end(); ++it) {
                const Where ew = ow.at(it.key());
                if (it.key() == "."sv || (!it.key().empty() && it.key().front() == '/'))
                    fail(ew, "override paths in a group start at one of its roots ('Root', 'Root/Child')");
                std::string problem;
                Node* target = resolve(it.key(), &group, problem);
                if (!target) fail(ew, fmt::format("no object at '{}' in the group: {}", it.key(), problem));
                // The null context makes paths inside the changes start at the scene's roots, in
                // line with those in the group's own file.
                apply_override(*it, ew, *target, nullptr);
            }
        }
        for (auto& r : group.children) {
            r->parent = nullptr;
            out.push_back(std::move(r));
        }
    }

    std::unique_ptr<Comp> parse_component(const Json& j, const Where& w, Node* ctx) {
        if (!j.is_object()) expected(w, "a component ({\"type\": ..., \"fields\": {...}})", j);
        auto comp = std::make_unique<Comp>();
        const auto type_it = j.find("type");
        // The type is looked up ahead of the loop because field names can be checked only against
        // a known type, and "fields" may be written before "type".
        if (type_it == j.end()) fail(w, "a component needs \"type\"");
        const Where tw = w.at("type");
        const std::string type_name = string_of(*type_it, tw);
        comp->type = engine_.registry().find(type_name);
        if (!comp->type) fail(tw, fmt::format("unknown type '{}'", type_name));
        // A type without a create function can still be named in references, where it matches its
        // subclasses, but there is nothing to build from it.
        if (!comp->type->create) fail(tw, fmt::format("type '{}' cannot be attached (it is abstract)", type_name));
        for (auto it = j.begin(); it != j.end(); ++it) {
            const Where kw = w.at(it.key());
            if (it.key() == "type"sv) continue;
            if (it.key() != "fields"sv) fail(kw, fmt::format("unknown key '{}' (fields go in \"fields\")", it.key()));
            set_fields_of(*comp, *it, kw, ctx);
        }
        return comp;
    }

    // Records field values (replacing earlier ones of the same field, as an override does).
    void set_fields_of(Comp& comp, const Json& fields, const Where& w, Node* ctx) {
        if (!fields.is_object()) expected(w, "an object of fields", fields);
        if (comp.fields.empty()) comp.fields.reserve(fields.size());
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const Where fw = w.at(it.key());
            const FieldInfo* info = comp.type->field(it.key());
            if (!info) fail(fw, fmt::format("{} has no field '{}'", comp.type->name, it.key()));
            FieldSet fs{info, &*it, place(fw, *it), ctx, {}};
            // A field that is set again keeps its old position and takes the new value and
            // context. With "min" and "max" recorded and an override giving "speed" and "max", the
            // order stays min, max, speed. Arrays are replaced whole, not merged.
            auto same = std::find_if(comp.fields.begin(), comp.fields.end(), [&](const FieldSet& f) { return f.info == info; });
            if (same != comp.fields.end())
                *same = std::move(fs);
            else
                comp.fields.push_back(std::move(fs));
        }
    }

    void apply_overrides(const Json& j, const Where& w, Node& instance, Node* ctx) {
        if (!j.is_object()) expected(w, "an object of paths to changes", j);
        for (auto it = j.begin(); it != j.end(); ++it) {
            const Where ow = w.at(it.key());
            if (!it.key().empty() && it.key().front() == '/') fail(ow, "override paths are relative to the instance ('.' is its root)");
            std::string problem;
            // Entries are resolved and applied one after the other, so a later path sees earlier
            // changes: once an entry has renamed "Door" to "Gate", the following ones have to say
            // "Gate".
            Node* target = resolve(it.key(), &instance, problem);
            if (!target) fail(ow, fmt::format("no object at '{}' in the instance: {}", it.key(), problem));
            apply_override(*it, ow, *target, ctx);
        }
    }

    // One override entry (`entry` at `w`) on `target`.
    void apply_override(const Json& entry, const Where& w, Node& target, Node* ctx) {
        if (!entry.is_object()) expected(w, "an object of changes", entry);
        for (auto e = entry.begin(); e != entry.end(); ++e) {
            const Where ew = w.at(e.key());
            // The shared object keys are tried first and what remains is taken as a component
            // type. A component type named like one of those keys could not be overridden this
            // way.
            if (object_key(target, e.key(), *e, ew, ctx)) continue;
            Comp& comp = override_component(target, e.key(), ew);
            set_fields_of(comp, *e, ew, ctx);
        }
    }

    // "Type" or "Type[N]" on an override entry: the N-th component of that type on `node`.
    Comp& override_component(Node& node, const std::string& key, const Where& w) {
        std::string type_name = key;
        std::size_t index = 0;
        if (auto open = key.find('['); open != std::string::npos) {
            type_name = key.substr(0, open);
            if (!parse_index(std::string_view(key).substr(open), index))
                fail(w, fmt::format("'{}': write a component type as Type or Type[N]", key));
        }
        const TypeInfo* type = engine_.registry().find(type_name);
        if (!type) fail(w, fmt::format("unknown key or type '{}'", type_name));
        std::size_t seen = 0;
        for (auto& c : node.comps) {
            // Derived components count as well, in the order they are attached. "Collider[1]" is
            // thus the second component that is a Collider of any sort, and plain "Collider" is
            // the first.
            if (!c->type->derives_from(*type)) continue;
            if (seen++ == index) return *c;
        }
        if (index == 0) fail(w, fmt::format("'{}' has no {} to override", node.name, type_name));
        fail(w, fmt::format("'{}' has no {}[{}] to override (it has {})", node.name, type_name, index, seen));
    }

    // "[N]" exactly (digits only).
    static bool parse_index(std::string_view s, std::size_t& index) {
        // Three characters are the minimum, so "[]" fails. The loop then reads the digits in
        // between: "[12]" gives 1, then 1 * 10 + 2 = 12.
        if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
        index = 0;
        for (char c : s.substr(1, s.size() - 2)) {
            // The bound is tested before another digit is added, so the index cannot exceed
            // 10,000,009 and a long row of digits is refused long before it could overflow.
            if (c < '0' || c > '9' || index > 1'000'000) return false;
            index = index * 10 + static_cast<std::size_t>(c - '0');
        }
        return true;
    }

    static std::string describe(const Node* n) { return n ? fmt::format("'{}'", n->name) : std::string("the scene"); }

    // Resolves a PATH (see FORMAT.md) to a node; nullptr with the reason otherwise.
    Node* resolve(std::string_view path, Node* context, std::string& problem) {
        // The comma expression here and below stores the reason and then returns null.
        if (path.empty()) return problem = "the path is empty", nullptr;
        if (path == ".") {
            if (!context) problem = "'.' (the prefab root) only means something inside a prefab";
            return context;
        }
        // `cur` is the object reached so far and `list` holds its children. A null `cur` means the
        // search stands above the roots, and messages then speak of root objects. A leading "/"
        // stays there even when a context is given.
        Node* cur = nullptr;
        const std::vector<std::unique_ptr<Node>>* list = &roots;
        if (path.front() == '/') {
            path.remove_prefix(1);
        } else if (path.starts_with("./")) {
            if (!context) return problem = "'./' (the prefab root) only means something inside a prefab", nullptr;
            path.remove_prefix(2);
            cur = context;
            list = &context->children;
        } else if (context) {
            cur = context;
            list = &context->children;
        }
        if (path.empty()) return problem = "the path names no object", nullptr;
        while (!path.empty()) {
            const auto slash = path.find('/');
            std::string_view seg = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
            if (seg.empty()) return problem = "the path has an empty step", nullptr;
            // A step can hold a name, indexes or both. The name is followed first and the indexes
            // then count children, so "Arm[1]" is the second child of Arm, not the second object
            // called Arm. A bare "[2]" picks the third entry of the current list.
            const auto open = seg.find('[');
            const std::string_view name = seg.substr(0, open);
            if (!name.empty()) {
                Node* found = nullptr;
                // The index is empty until prepare_all fills it, so earlier lookups among the
                // roots fall back to the scan. The index covers the top level only; children are
                // compared one by one.
                if (list == &roots && !root_index_.empty()) {
                    if (auto at = root_index_.find(name); at != root_index_.end()) found = at->second;
                } else if (auto it = std::find_if(list->begin(), list->end(), [&](auto& n) { return n->name == name; }); it != list->end()) {
                    found = it->get();
                }
                if (!found) {
                    problem = cur ? fmt::format("{} has no child '{}'", describe(cur), name) : fmt::format("no root object '{}'", name);
                    return nullptr;
                }
                cur = found;
                list = &cur->children;
            }
            seg = open == std::string_view::npos ? std::string_view() : seg.substr(open);
            // Several indexes may follow each other: "[0][2]" takes the first entry and then its
            // third child. Leftover text after a bracket has no closing one or is not a number,
            // and ends in the error below.
            while (!seg.empty()) {
                const auto close = seg.find(']');
                std::size_t index = 0;
                if (close == std::string_view::npos || !parse_index(seg.substr(0, close + 1), index))
                    return problem = fmt::format("'{}' is not a child index [N]", seg), nullptr;
                if (index >= list->size()) {
                    problem = fmt::format("{} has {} {}, no [{}]", describe(cur), list->size(), cur ? "children" : "root objects", index);
                    return nullptr;
                }
                cur = (*list)[index].get();
                list = &cur->children;
                seg.remove_prefix(close + 1);
            }
        }
        return cur;
    }

    Node* resolve_or_fail(const Json& j, const Where& w, Node* ctx) {
        if (!j.is_string()) expected(w, "a path (string)", j);
        std::string problem;
        Node* n = resolve(j.get_ref<const std::string&>(), ctx, problem);
        if (!n) fail(w, fmt::format("no object at '{}': {}", j.get_ref<const std::string&>(), problem));
        return n;
    }

    void prepare_node(Node& n) {
        for (auto& c : n.comps) {
            for (auto& f : c->fields) {
                // Here a stored place becomes a Where again, so a problem inside the value can be
                // reported down to its element. Nodes are visited before their children, in
                // written order, which decides the error reported first.
                f.prepared = prepare(f.info->type, f.info->type.kind, *f.value, f.where.where(), f.context);
                if (audio_source_ && c->type->derives_from(*audio_source_) && f.info->name == "clip"sv) check_clip(f);
            }
        }
        for (auto& ch : n.children) prepare_node(*ch);
    }

    void check_clip(const FieldSet& f) {
        const auto* name = f.prepared.scalar.get_if<std::string>();
        // An empty name passes, since it means no clip. The scalar is known to be checked by now,
        // because prepare ran just before.
        if (name && !name->empty() && !engine_.audio().clip(*name))
            fail(f.where, fmt::format("no sound clip '{}' (content/sounds/{}.wav)", *name, *name));
    }

    static bool fits_int(const Json& j) {
        if (!j.is_number_integer()) return false;
        // Non-negative whole numbers are stored as unsigned and must be compared that way:
        // 18446744073709551615 read as a signed 64-bit value would turn into -1 and pass. A number
        // written as 3.0 is stored as a float and already failed above.
        if (j.is_number_unsigned()) return j.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        const auto v = j.get<std::int64_t>();
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    }

    static std::optional<Color> color_of(const Json& j) {
        if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
            // Alpha stays 1 unless a fourth value is given. Array values are taken as written,
            // without clamping, so a component above 1 is kept.
            float c[4] = {1, 1, 1, 1};
            for (std::size_t i = 0; i < j.size(); ++i) {
                if (!j[i].is_number() || !(std::abs(j[i].get<double>()) <= kMaxMagnitude)) return std::nullopt;
                c[i] = j[i].get<float>();
            }
            return Color{c[0], c[1], c[2], c[3]};
        }
        if (j.is_string()) {
            const std::string& s = j.get_ref<const std::string&>();
            if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return std::nullopt;
            float c[4] = {1, 1, 1, 1};
            // Each round reads the two digits at 1 + 2i. For "#ff8000" that is ff, 80 and 00, and
            // i = 3 stops because 7 is not below 7. The pair 80 becomes 8 * 16 + 0 = 128, stored
            // as 128 / 255, about 0.502.
            for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
                int v = 0;
                for (char ch : s.substr(1 + i * 2, 2)) {
                    v *= 16;
                    if (ch >= '0' && ch <= '9')
                        v += ch - '0';
                    else if (ch >= 'a' && ch <= 'f')
                        v += ch - 'a' + 10;
                    else if (ch >= 'A' && ch <= 'F')
                        v += ch - 'A' + 10;
                    else
                        return std::nullopt;
                }
                c[i] = static_cast<float>(v) / 255.0f;
            }
            return Color{c[0], c[1], c[2], c[3]};
        }
        return std::nullopt;
    }

    // The component on `n` a component reference of `type` names: the index-th of `named` (a
    // registered type; the field's own when null).
    Prepared component_ref(const FieldType& type, Node& n, const TypeInfo* named, std::size_t index, const Where& w) {
        // Null when the field's class is not registered. A type named in the data is then used
        // without this comparison, and whether it fits is left to the field's setter.
        const TypeInfo* want = engine_.registry().find(type.ref_type);
        Prepared p;
        p.object = &n;
        if (named && want && !named->derives_from(*want))
            fail(w, fmt::format("a {} does not fit this field (it takes a {})", named->name, want->name));
        const TypeInfo* pick = named ? named : want;
        if (!pick) {
            // The field's class is not registered: which component fits is known once made.
            p.deferred_component = true;
            return p;
        }
        std::size_t seen = 0;
        for (auto& c : n.comps) {
            if (!c->type->derives_from(*pick)) continue;
            // Counts the components that are of the picked type or derived from it, so index 1
            // means the second match on this object, not its second component.
            if (seen++ == index) {
                p.component = c.get();
                return p;
            }
        }
        if (index == 0) fail(w, fmt::format("'{}' has no {}", n.name, pick->name));
        fail(w, fmt::format("'{}' has no {}[{}] (it has {})", n.name, pick->name, index, seen));
    }

    Prepared prepare(const FieldType& type, ValueKind kind, const Json& j, const Where& w, Node* ctx) {
        Prepared p;
        switch (kind) {
            case ValueKind::boolean:
                // Here and in the other cases, `expected` does not return, so the line after a
                // check can rely on it.
                if (!j.is_boolean()) expected(w, "true or false", j);
                p.scalar = j.get<bool>();
                break;
            case ValueKind::integer:
                if (!fits_int(j)) expected(w, "a whole number within 32 bits", j);
                p.scalar = static_cast<std::int32_t>(j.get<std::int64_t>());
                break;
            case ValueKind::number:
                p.scalar = number_of(j, w);
                break;
            case ValueKind::string:
                if (!j.is_string()) expected(w, "a string", j);
                p.scalar = j.get<std::string>();
                break;
            case ValueKind::vec2:
                if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) expected(w, "[x, y]", j);
                p.scalar = Vec2{number_of(j[0], w.at(0)), number_of(j[1], w.at(1))};
                break;
            case ValueKind::vec3:
                p.scalar = vec3_of(j, w);
                break;
            case ValueKind::color: {
                auto c = color_of(j);
                if (!c) expected(w, "a colour: [r, g, b], [r, g, b, a] or \"#rrggbb\"", j);
                p.scalar = *c;
                break;
            }
            case ValueKind::object:
                if (!j.is_null()) p.object = resolve_or_fail(j, w, ctx);
                break;
            case ValueKind::component:
                if (j.is_null()) break;
                // A plain path is the short form: the first component on that object which fits
                // the field's own type.
                if (j.is_string()) return component_ref(type, *resolve_or_fail(j, w, ctx), nullptr, 0, w);
                if (j.is_object()) {
                    const TypeInfo* named = nullptr;
                    std::size_t index = 0;
                    Node* n = nullptr;
                    // The keys may come in any order, so they are collected first and the
                    // reference is resolved after the loop, when object, type and index are all
                    // known.
                    for (auto it = j.begin(); it != j.end(); ++it) {
                        const Where kw = w.at(it.key());
                        if (it.key() == "object"sv) {
                            n = resolve_or_fail(*it, kw, ctx);
                        } else if (it.key() == "component"sv) {
                            const std::string name = string_of(*it, kw);
                            named = engine_.registry().find(name);
                            if (!named) fail(kw, fmt::format("unknown type '{}'", name));
                        } else if (it.key() == "index"sv) {
                            if (!fits_int(*it) || it->get<std::int64_t>() < 0) expected(kw, "a whole number from 0", *it);
                            index = it->get<std::size_t>();
                        } else {
                            fail(kw, fmt::format("unknown key '{}'", it.key()));
                        }
                    }
                    if (!n) fail(w, "a component reference needs \"object\"");
                    return component_ref(type, *n, named, index, w);
                }
                expected(w, "a path, {\"object\": ..., \"component\": ...} or null", j);
            case ValueKind::array:
                if (!j.is_array()) expected(w, "an array", j);
                // Elements share the array's FieldType, which also describes the class a reference
                // takes; only the kind changes to `type.element`. Null elements of a reference
                // array are kept as empty entries, so positions do not shift.
                for (std::size_t i = 0; i < j.size(); ++i) p.items.push_back(prepare(type, type.element, j[i], w.at(i), ctx));
                break;
            case ValueKind::actions:
                if (!j.is_array()) expected(w, "an array of actions", j);
                for (std::size_t i = 0; i < j.size(); ++i) p.actions.push_back(prepare_action(j[i], w.at(i), ctx));
                break;
            case ValueKind::none:
                fail(w, "this field cannot be set from data");
        }
        return p;
    }

    PreparedAction prepare_action(const Json& j, const Where& w, Node* ctx) {
        if (!j.is_object()) expected(w, "an action ({\"target\", \"type\", \"op\", \"arg\"})", j);
        // Unknown keys are reported before missing ones, so a misspelled "tagret" is named as such
        // instead of producing a complaint that "target" is absent.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "target"sv && it.key() != "type"sv && it.key() != "op"sv && it.key() != "arg"sv)
                fail(w.at(it.key()), fmt::format("unknown key '{}'", it.key()));
        // This must come before the lookups below: operator[] on a constant JSON object has
        // undefined behaviour when the key does not exist.
        for (const char* key : {"target", "type", "op"})
            if (!j.contains(key)) fail(w, fmt::format("an action needs \"{}\"", key));
        PreparedAction a;
        a.target = resolve_or_fail(j["target"], w.at("target"), ctx);
        a.type = string_of(j["type"], w.at("type"));
        a.op = string_of(j["op"], w.at("op"));
        const TypeInfo* type = engine_.registry().find(a.type);
        if (!type) fail(w.at("type"), fmt::format("unknown type '{}'", a.type));
        const OpInfo* op = type->op(a.op);
        if (!op) fail(w.at("op"), fmt::format("{} has no operation '{}'", a.type, a.op));
        // Checked at load time so that an action aimed at an object without such a component is
        // reported with its place in the file. A derived component will do.
        if (std::none_of(a.target->comps.begin(), a.target->comps.end(), [&](auto& c) { return c->type->derives_from(*type); }))
            fail(w.at("target"), fmt::format("'{}' has no {}", a.target->name, a.type));
        const auto arg = j.find("arg");
        // A written null counts the same as leaving the argument out.
        const bool has_arg = arg != j.end() && !arg->is_null();
        const Where aw = w.at("arg");
        if (op->argument == ValueKind::none) {
            if (has_arg) fail(aw, fmt::format("{}.{} takes no argument", a.type, a.op));
            return a;
        }
        // An object argument may be empty, and the action then carries an empty Value. For the
        // other kinds this check is what makes reading `*arg` below valid.
        if (!has_arg && op->argument != ValueKind::object)
            fail(w, fmt::format("{}.{} needs an argument ({})", a.type, a.op, kind_name(op->argument)));
        switch (op->argument) {
            case ValueKind::integer:
                if (!fits_int(*arg)) expected(aw, "a whole number within 32 bits", *arg);
                a.argument = static_cast<std::int32_t>(arg->get<std::int64_t>());
                break;
            case ValueKind::number:
                a.argument = number_of(*arg, aw);
                break;
            case ValueKind::string:
                if (!arg->is_string()) expected(aw, "a string", *arg);
                a.argument = arg->get<std::string>();
                break;
            case ValueKind::object:
                if (has_arg) a.argument_object = resolve_or_fail(*arg, aw, ctx);
                break;
            default:
                fail(aw, fmt::format("{}.{} takes an argument that data cannot give", a.type, a.op));
        }
        return a;
    }

    void create_node(Node& n, GameObject* parent, bool defer_active) {
        GameObject& o = engine_.create_object(n.name, parent);
        n.made = &o;
        // A root made in the running game stays inactive until its fields are set.
        if (defer_active)
            o.set_active(false);
        else
            o.set_active(n.active);
        o.set_tag(n.tag);
        Transform& t = o.transform();
        // The setters take local values, so a child's numbers are relative to its parent, to which
        // create_object has already attached it.
        t.set_local_position(n.position);
        t.set_local_euler_angles(n.rotation);
        t.set_local_scale(n.scale);
        // Components are attached in list order, and that order is also the one that indexes such
        // as "Collider[1]" count in.
        for (auto& c : n.comps) c->made = &o.add_component(*c->type);
        // Children do not wait: they take their own flag at once, because deferring concerns just
        // the root.
        for (auto& ch : n.children) create_node(*ch, &o, false);
    }

    // Takes what `p` holds: each field is set once.
    static Value value_of(const FieldType& type, ValueKind kind, Prepared& p, const Where& w) {
        // Runs after create_node has filled in every `made`, and turns nodes into references to
        // the real objects. Strings and scalars are moved out of `p`, so a second call for the
        // same field would yield emptied values.
        switch (kind) {
            case ValueKind::object:
                return p.object ? Value(ref(p.object->made)) : Value();
            case ValueKind::component: {
                if (p.component) return Value(Ref<Component>(ref(p.component->made)));
                if (!p.deferred_component || !p.object) return Value();
                // The postponed choice: the first component on the object that the field accepts
                // wins, in the order of attachment. If none fits, it is an error now, although
                // objects have already been created.
                for (auto& c : p.object->comps)
                    if (type.accepts && type.accepts(*c->made)) return Value(Ref<Component>(ref(c->made)));
                fail(w, fmt::format("'{}' has no component that fits this field", p.object->name));
            }
            case ValueKind::array: {
                Value::Array a;
                a.reserve(p.items.size());
                for (std::size_t i = 0; i < p.items.size(); ++i) a.push_back(value_of(type, type.element, p.items[i], w.at(i)));
                return Value(std::move(a));
            }
            case ValueKind::actions: {
                ActionList list;
                list.reserve(p.actions.size());
                for (auto& a : p.actions)
                    list.push_back(Action{ref(a.target->made), std::move(a.type), std::move(a.op),
                                          a.argument_object ? Value(ref(a.argument_object->made)) : std::move(a.argument)});
                return Value(std::move(list));
            }
            default:
                // Scalars were converted to the exact type while being prepared, so nothing is
                // left to do but hand them over.
                return std::move(p.scalar);
        }
    }

    void set_fields(Node& n) {
        for (auto& c : n.comps)
            for (auto& f : c->fields)
                if (!f.info->set(*c->made, value_of(f.info->type, f.info->type.kind, f.prepared, f.where.where())))
                    fail(f.where, fmt::format("the value does not fit {}.{}", c->type->name, f.info->name));
        for (auto& ch : n.children) set_fields(*ch);
    }

    Engine& engine_;
    const std::filesystem::path& content_;
    const TypeInfo* audio_source_ = nullptr;
    const Doc& keep_doc(std::string file, std::shared_ptr<const Json> json) {
        // The slot is fetched before `file` is moved on the next line. A Doc sits behind a
        // pointer, so its address, which Wheres and Places use for the file name, stays the same
        // when other documents are added.
        auto& slot = docs_[file];
        slot = std::make_unique<Doc>(std::move(file), std::move(json));
        return *slot;
    }
    std::map<std::string, std::unique_ptr<Doc>> docs_;
    ParsedFiles* parsed_ = nullptr;
    std::unordered_map<std::string_view, Node*> root_index_;  // by name, once the roots are parsed
    std::deque<std::string> vias_;    // stable: Wheres point into it
    std::vector<std::string> stack_;  // prefabs being expanded, outermost first
    std::size_t objects_ = 0;         // objects parsed so far, prefabs expanded
    std::size_t object_depth_ = 0;    // objects open around the one being parsed
};

}  // namespace

bool valid_scene_name(std::string_view name) {
    // A name is joined into a path as a single step, so the names for the current and the parent
    // directory are excluded. The length 3 is given explicitly because the set contains a NUL
    // character, at which a plain literal would end.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Reads a scene's documents with `parse`, checks everything, then creates it; a load error at
// any point leaves nothing created.
namespace {
template <class Parse>
bool build_scene(Engine& engine, const std::filesystem::path& content_dir, ParsedFiles* parsed, std::string& error, Parse&& parse) {
    try {
        Build b(engine, content_dir);
        b.set_parsed_files(parsed);
        // The order matters: paths can be resolved among the roots only once parsing has produced
        // them, and creation needs every reference prepared. A mistake found by the first two
        // passes is reported before the engine has been asked for an object.
        parse(b);
        b.prepare_all();
        b.create_all(nullptr, false);
        return true;
    } catch (const LoadError& e) {
        error = e.message;
        return false;
    }
}
}  // namespace

SceneLoader::SceneLoader(std::filesystem::path content_dir) : content_dir_(std::move(content_dir)), parsed_(std::make_shared<ParsedFiles>()) {}

bool SceneLoader::build(Engine& engine, Scene& scene, std::string& error) const {
    if (!valid_scene_name(scene.name())) {
        error = fmt::format("'{}' is not a valid scene name", scene.name());
        return false;
    }
    // The scene supplies just its name here; the objects are made through the engine with no
    // parent. The document has no `from`, since nothing else refers to it.
    return build_scene(engine, content_dir_, parsed_.get(), error, [&](Build& b) { b.parse_scene(b.load_doc(content_dir_ / "scenes" / (scene.name() + ".json"), nullptr)); });
}

std::vector<std::string> SceneLoader::field_strings(Engine& engine, const std::string& scene, const std::vector<FieldName>& fields) const {
    std::vector<std::string> out;
    if (!valid_scene_name(scene)) return out;
    try {
        Build b(engine, content_dir_);
        b.set_parsed_files(parsed_.get());
        // Stops after the parse, so no objects are made, and paths and clip names in the scene are
        // not checked.
        b.parse_scene(b.load_doc(content_dir_ / "scenes" / (scene + ".json"), nullptr));
        for (const FieldName& f : fields)
            if (const TypeInfo* type = engine.registry().find(f.type)) b.collect_strings(*type, f.field, out);
    } catch (const LoadError&) {
        // An unreadable scene gives an empty list, the same as one without matching fields; the
        // reason is not passed on.
        out.clear();
    }
    return out;
}

SceneBuilder SceneLoader::builder() const {
    // The function holds its own copy of the loader, so it can outlive this one. The copy shares
    // the parsed files, and a restart through it profits from earlier loads.
    return [loader = *this](Engine& engine, Scene& scene, std::string& error) { return loader.build(engine, scene, error); };
}

bool SceneLoader::build_from_text(Engine& engine, std::string_view text, const std::string& file, std::string& error) const {
    // `file` is a label for messages and is not opened. The text itself bypasses the cache, but
    // prefabs it names are still loaded from the content directory.
    return build_scene(engine, content_dir_, parsed_.get(), error, [&](Build& b) { b.parse_scene(b.add_doc(file, text, nullptr)); });
}

GameObject* SceneLoader::instantiate(Engine& engine, std::string_view prefab, GameObject* parent, std::string_view instance_json,
                                     std::string& error) const {
    // Declared outside the try blocks because the nodes are needed after parsing, for creation,
    // clean-up and the final active flag.
    Build b(engine, content_dir_);
    b.set_parsed_files(parsed_.get());
    try {
        const std::string label = fmt::format("instance of '{}'", prefab);
        Json inst = Json::object();
        if (!instance_json.empty()) {
            std::string problem;
            if (!parse_json(instance_json, inst, problem)) throw LoadError{fmt::format("{}: {}", label, problem)};
            if (!inst.is_object()) throw LoadError{fmt::format("{}: expected an object of instance keys", label)};
            // The keys are copied over the generated document below, so a "prefab" here would
            // replace the name passed as an argument.
            if (inst.contains("prefab")) throw LoadError{fmt::format("{}: /prefab: the prefab is given by name", label)};
        }
        Json doc = Json::object();
        doc["prefab"] = std::string(prefab);
        for (auto it = inst.begin(); it != inst.end(); ++it) doc[it.key()] = *it;
        // The request is written as an ordinary instance and parsed like a file, which puts it in
        // docs_. The places and values that fields point to then last as long as the Build, and
        // messages can cite a pointer in it.
        const Doc& d = b.add_doc(label, doc.dump(), nullptr);
        // Being treated as a file's root, the new object is the context for paths in the instance
        // keys, so "." means the instance. It is also the only root of this Build: a path that
        // begins with "/" cannot reach objects already in the game.
        b.roots.push_back(b.parse_object(d.json, Where::top(&d.file, d.json), nullptr, true));
        b.prepare_all();
    } catch (const LoadError& e) {
        error = e.message;
        return nullptr;
    }
    Node& root = *b.roots.front();
    try {
        b.create_all(parent, true);
    } catch (const LoadError& e) {
        error = e.message;
        // By now part of the tree may exist, so the root is destroyed. `made` is still null if the
        // failure came before the root was created.
        if (root.made) engine.destroy(*root.made);
        return nullptr;
    }
    // The postponed step: with the fields set, the root takes the state that the prefab and the
    // instance keys gave it. If that is inactive, it stays as it is.
    root.made->set_active(root.active);
    return root.made;
}

bool read_build_list(const std::filesystem::path& content_dir, std::vector<std::string>& scenes, std::string& error) {
    const std::filesystem::path path = content_dir / "build.json";
    const std::string file = path.string();
    std::string text, problem;
    Json j;
    if (!read_file(path, text, problem) || !parse_json(text, j, problem)) {
        error = fmt::format("{}: {}", file, problem);
        return false;
    }
    // The type is tested before the key is looked up, and the key before its value is read, so any
    // other shape ends in this one message.
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        error = fmt::format("{}: /: expected {{\"scenes\": [names]}}", file);
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "scenes"sv) {
            error = fmt::format("{}: /{}: unknown key '{}'", file, it.key(), it.key());
            return false;
        }
    }
    const Json& list = j["scenes"];
    if (list.empty()) {
        error = fmt::format("{}: /scenes: the build needs at least one scene", file);
        return false;
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string() || !valid_scene_name(list[i].get_ref<const std::string&>())) {
            error = fmt::format("{}: /scenes/{}: expected a scene name", file, i);
            return false;
        }
        const std::string& name = list[i].get_ref<const std::string&>();
        // Scenes are identified by their position in this list as well as by name, so a repeated
        // name would have two positions.
        if (std::find(out.begin(), out.end(), name) != out.end()) {
            error = fmt::format("{}: /scenes/{}: '{}' is listed twice", file, i, name);
            return false;
        }
        out.push_back(name);
    }
    // The result is handed over only after the whole list has passed; on any error the caller's
    // vector keeps its old contents. The order of the file is preserved.
    scenes = std::move(out);
    return true;
}

}  // namespace kerb
