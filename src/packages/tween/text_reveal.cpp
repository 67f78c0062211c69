/*
 * Builds a partly revealed string in two passes over the target: the first counts the characters
 * that are not tags, the second copies the revealed ones and puts a digit in place of the rest.
 * Both passes split the text with the same walk, so their counts agree.
 */
#include "packages/tween/text_reveal.hpp"

#include <algorithm>
#include <cmath>

#include "engine/random.hpp"
#include "engine/ui.hpp"

namespace kerb {

namespace {
// Bytes of the UTF-8 sequence starting at `pos`: a lead byte and the continuation bytes after it.
std::size_t char_length(std::string_view s, std::size_t pos) {
    std::size_t n = 1;
    while (pos + n < s.size() && (static_cast<unsigned char>(s[pos + n]) & 0xC0) == 0x80) ++n;
    return n;
}

template <class Fn>
void walk(std::string_view s, bool rich_text, Fn&& fn) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t tag = rich_text ? rich_text_tag_length(s, i) : 0;
        const std::size_t n = tag ? tag : char_length(s, i);
        fn(s.substr(i, n), tag != 0);
        i += n;
    }
}
}  // namespace

std::string scrambled_reveal(std::string_view target, double progress, bool rich_text, Random& random) {
    // The negated test also sends a NaN progress here, before it could reach the integer cast
    // below.
    if (!(progress < 1.0)) return std::string(target);
    std::size_t visible = 0;
    walk(target, rich_text, [&](std::string_view, bool is_tag) { visible += !is_tag; });
    const double p = std::max(progress, 0.0);
    const auto revealed = static_cast<std::size_t>(std::floor(p * static_cast<double>(visible)));

    std::string out;
    out.reserve(target.size());
    std::size_t index = 0;
    walk(target, rich_text, [&](std::string_view piece, bool is_tag) {
        // A tag short-circuits the test, so index advances on characters alone: with 8 characters
        // at progress 0.3, floor(2.4) keeps the first 2.
        if (is_tag || index++ < revealed)
            out += piece;
        else
            out += static_cast<char>('0' + random.range(0, 10));
    });
    return out;
}

}  // namespace kerb
