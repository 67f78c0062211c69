/*
 * Keeps a bounded list of lines behind one mutex, which each method holds for its whole body.
 * Positions count every line ever written, including those no longer kept. dropped_ says how many
 * have gone from the front, and readers subtract it to find an index in lines_.
 */
#include "engine/log.hpp"

#include <algorithm>
#include <cstdio>

namespace kerb {

void Log::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (echo_) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    lines_.emplace_back(line);
    if (lines_.size() > capacity_) {
        const std::size_t drop = lines_.size() - capacity_;
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
        dropped_ += drop;
    }
}

std::size_t Log::size() const {
    std::lock_guard lock(mutex_);
    return dropped_ + lines_.size();
}

std::vector<std::string> Log::lines(std::size_t from) const {
    std::lock_guard lock(mutex_);
    // With 10 lines dropped, position 12 is index 2; position 5 is already gone, so reading starts
    // at the oldest line kept.
    const std::size_t start = from > dropped_ ? from - dropped_ : 0;
    if (start >= lines_.size()) return {};
    return {lines_.begin() + static_cast<std::ptrdiff_t>(start), lines_.end()};
}

bool Log::contains(std::string_view text, std::size_t from) const {
    std::lock_guard lock(mutex_);
    const std::size_t start = from > dropped_ ? from - dropped_ : 0;
    if (start >= lines_.size()) return false;
    return std::any_of(lines_.begin() + static_cast<std::ptrdiff_t>(start), lines_.end(),
                       [&](const std::string& l) { return l == text; });
}

void Log::set_echo(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

void Log::set_capacity(std::size_t lines) {
    std::lock_guard lock(mutex_);
    // At least 1, so the line just written is kept. A lower limit trims nothing until the next
    // write.
    capacity_ = std::max<std::size_t>(lines, 1);
}

}  // namespace kerb
