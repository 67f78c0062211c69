#pragma once
// The preferences store: the game's persistent key-value store.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kerb {

class Log;

/// The checksum that ends a save file, over every byte before it (FNV-1a 64); for tools and
/// fuzzers that write valid files.
std::uint64_t prefs_checksum(std::string_view bytes);

/// Key-value store of 32-bit ints, 32-bit floats and strings. Keys are case-sensitive byte
/// strings; each key holds one value of one type.
///
/// Reads and writes touch memory only. The store saves itself: `tick` writes the file (to a
/// temporary file, flushed, then renamed over the old one) about a second after the first
/// unsaved change, and `save` writes at once (scene changes, quit). A write call never does I/O.
class Prefs {
public:
    enum class Type { none, int_value, float_value, string_value };
    using Value = std::variant<std::int32_t, float, std::string>;

    explicit Prefs(Log& log);
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    /// Int read: the stored int, or `fallback` when the key is absent or holds another type.
    std::int32_t get_int(std::string_view key, std::int32_t fallback = 0) const;
    /// Float read: the stored float, or `fallback` when the key is absent or holds another type.
    float get_float(std::string_view key, float fallback = 0.0f) const;
    /// String read: the stored string, or `fallback` when absent or of another type.
    std::string get_string(std::string_view key, std::string_view fallback = {}) const;

    void set_int(std::string_view key, std::int32_t value);
    void set_float(std::string_view key, float value);
    void set_string(std::string_view key, std::string_view value);

    bool has_key(std::string_view key) const;
    Type type_of(std::string_view key) const;
    void delete_key(std::string_view key);
    void delete_all();
    /// Every entry, sorted by key (for dumps and tests).
    std::map<std::string, Value> entries() const;

    /// Whether the store saves to its file, and if not, why (what `open` returns).
    enum class OpenResult {
        saving,      ///< the store saves to the file
        not_a_file,  ///< a directory or other non-file stands at the path; left alone
        unreadable,  ///< the file exists but may not be read (permission, I/O); left alone
        in_use,      ///< another game saved to the file first (only ever found by a save)
    };

    /// Binds the store to a save file and loads it. A missing file starts empty. A damaged
    /// file is reported once in the log, moved aside as a backup next to it and the store
    /// starts empty; the damaged file is never written over. Anything else at the path that
    /// cannot be read is left alone: reported once in the log, and the store keeps its changes
    /// in memory and never saves. The first save locks the file (a `.lock` file beside it,
    /// until the store is closed or reopened); a store that finds it locked by another game
    /// says so once and saves no more. A save that is a symbolic link is saved into the file
    /// it names.
    OpenResult open(const std::filesystem::path& file);
    /// Whether the store saves to its file, and if not, why.
    OpenResult saving() const { return saving_; }
    /// The bound save file (empty when none).
    const std::filesystem::path& file() const { return file_; }
    /// Called once a frame with the real time in seconds since start: saves when there are
    /// changes at least `save_delay` seconds old.
    void tick(double real_time);
    /// Saves now if anything changed since the last save. Returns false when the write failed
    /// (logged once per failure streak); the changes stay pending.
    bool save();
    /// True when there are changes not yet on disk.
    bool dirty() const { return dirty_; }
    /// Seconds between the first unsaved change and the save (default 1.0).
    void set_save_delay(double seconds) { save_delay_ = seconds; }
    /// Called after each save that reached the file, with the file complete under its name
    /// (not for saves that failed or had nothing to write): a host whose files are not the
    /// lasting copy (a browser's memory) copies the file on from here. Empty by default.
    void set_on_saved(std::function<void()> on_saved) { on_saved_ = std::move(on_saved); }

    /// `$XDG_DATA_HOME/kerbside/prefs.dat`, else `$HOME/.local/share/kerbside/prefs.dat`.
    static std::filesystem::path default_path();

private:
    // Transparent hashing lets string_view keys find entries without building a std::string.
    // Deliberately not noexcept: libstdc++ then keeps each node's hash, so a lookup compares
    // hashes before strings and never rehashes the keys it walks past.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    using Map = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

    void changed();
    void load();
    bool move_damaged_aside(std::filesystem::path& backup);
    bool fail_save(std::string_view reason);
    void stop_saving(OpenResult why, const std::string& reason);
    bool lock();
    void unlock();
    int create_temporary(std::filesystem::path& tmp);

    Log& log_;
    Map values_;
    std::filesystem::path file_;
    std::filesystem::path target_;  // file_, or the file it links to
    int lock_fd_ = -1;
    unsigned temporaries_ = 0;      // temporary files made, for unique names
    OpenResult saving_ = OpenResult::saving;
    bool dirty_ = false;
    double save_delay_ = 1.0;
    std::optional<double> dirty_since_;  // real time of the first tick that saw the oldest unsaved change
    bool save_failing_ = false;          // a failure was logged and no save has worked since
    bool damaged_in_place_ = false;      // a damaged file could not be moved aside: never write over it
    std::string buffer_;                 // encoding buffer, kept to save without regrowing it
    std::vector<const Map::value_type*> sorted_;
    std::function<void()> on_saved_;
};

}  // namespace kerb
