#pragma once
// The game's log: fixed texts, safe to write from any thread, captured so tests can read it.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kerb {

/// Line log. Every line is kept in memory (tests and scenarios read it back) and, when echo is
/// on, also written to standard error. All operations are thread-safe.
class Log {
public:
    /// Appends one line. Safe from any thread.
    void write(std::string_view line);

    /// Number of lines written so far.
    std::size_t size() const;
    /// Copy of the lines from position `from` (0-based) to the end.
    std::vector<std::string> lines(std::size_t from = 0) const;
    /// True when a line equal to `text` was written at or after position `from`.
    bool contains(std::string_view text, std::size_t from = 0) const;

    /// Echo each line to standard error (default off).
    void set_echo(bool echo);
    /// Keeps at most this many lines in memory, dropping the oldest (default 100000), so a
    /// long session cannot grow without bound. Positions keep counting from the first line.
    void set_capacity(std::size_t lines);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::size_t dropped_ = 0;  // lines dropped from the front
    std::size_t capacity_ = 100000;
    bool echo_ = false;
};

}  // namespace kerb
