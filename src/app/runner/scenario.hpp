#pragma once
// Scenario scripts: one command a line, `#` starts a comment (at the start of a word), strings
// in double quotes (\" and \\ inside). The whole script is checked before the first command
// runs; object paths (see object_path.hpp) are resolved when their command runs.
//
//   load NAME|INDEX                       asks for the load as the game does, then runs the
//                                         frame that makes it (fails when the scene does not load)
//   frames N | seconds S                  advances N frames, or round(S x 60) frames
//   call PATH TYPE.OPERATION [ARG]        ARG: an int, a number, a string, or a PATH (or null)
//   click PATH                            the Button's action list (an EventTrigger's press,
//                                         release and click lists); a button that cannot be
//                                         pressed (hidden, not interactable) runs nothing, noted
//   key down|up NAME                      escape, left_shift, space, up, down, left, right, a-z, 0-9
//   axis NAME VALUE                       VALUE within -1..1; 0 hands the axis back to its keys
//   accel X Y Z                           in g
//   pointer down|move|up X Y              pointer 0, canvas units
//   move PATH X Y Z [YAW]                 world position; YAW (degrees) sets a level rotation
//   place PATH at PATH2                   PATH2's x, z and rotation, PATH's own y
//   set-active PATH true|false
//   set PATH TYPE.FIELD VALUE             number, string or bool fields; PATH `-` for class-wide
//   pref set int|float|string KEY VALUE | pref delete KEY
//   expect pref KEY OP [VALUE]            OP == != < <= > >=; a quoted VALUE is a string, a
//                                         number compares with int and float values; with no
//                                         VALUE, == means absent and != present
//   expect active PATH true|false         active in the hierarchy
//   expect text PATH ==|contains TEXT     the Text or TextMesh on PATH, tags included
//   expect field PATH TYPE.FIELD OP VALUE instance fields, else class-wide (PATH may be `-`);
//                                         floats and vectors compare within 1e-4; references
//                                         compare with a PATH or null
//   expect log TEXT                       a line equal to TEXT, written after the line the
//                                         previous `expect log` matched (from the start at first)
//   expect scene NAME | expect timescale VALUE
//   dump prefs | dump log | dump scene | dump object PATH     one JSON line on the output
//
// Exit codes: 0 every command ran and every expectation held; 1 an expectation failed ("FILE:
// LINE: expected ..., found ..."); 2 a malformed line or a path, type, field or operation that
// names nothing ("FILE:LINE: reason").

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kerb {

class Engine;

class Scenario {
public:
    static constexpr int kPassed = 0;
    static constexpr int kFailed = 1;
    static constexpr int kMalformed = 2;

    /// Dumps go to `out`; failures, malformed lines and notes to `err`.
    Scenario(Engine& engine, std::ostream& out, std::ostream& err);

    /// Runs one frame of the game (default: `engine.frame(1.0 / 60.0)`); the runner adds pacing.
    void set_frame_function(std::function<void()> frame) { frame_ = std::move(frame); }

    /// Runs a script; `name` labels its messages. Returns one of the exit codes above.
    int run(std::string_view script, std::string_view name);

    /// Frames the script has run.
    std::uint64_t frames_run() const { return frames_run_; }

    /// One line of a script, checked and ready to run.
    struct Command;

private:
    void execute(const Command& c);
    void step_frames(std::uint64_t n, int line);

    Engine& engine_;
    std::ostream& out_;
    std::ostream& err_;
    std::function<void()> frame_;
    std::string name_;
    std::uint64_t frames_run_ = 0;
    std::size_t log_mark_ = 0;  // `expect log` searches from here
    bool quit_noted_ = false;
};

}  // namespace kerb
