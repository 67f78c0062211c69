#pragma once
// The look of a label part-way through a scrambled reveal.

#include <string>
#include <string_view>

namespace kerb {

class Random;

/// `target` as it shows after `progress` (0..1, clamped) of a left-to-right reveal: the first
/// floor(progress x n) of its n characters as they are, each later one replaced by a random
/// digit '0'..'9' from `random`. With `rich_text`, rich-text tags (see rich_text_tag_length)
/// are kept whole and in place and are not counted as characters; without it they are text
/// like any other. A character is one UTF-8 sequence, so accented letters scramble to one digit.
/// At progress 1 the result is `target` exactly.
std::string scrambled_reveal(std::string_view target, double progress, bool rich_text, Random& random);

}  // namespace kerb
