#pragma once

namespace kerb::test {

/// One frame of the game's fixed 60 Hz clock, in seconds.
inline constexpr double kFrame = 1.0 / 60.0;

}  // namespace kerb::test
