#pragma once
// Scenario scripts: one command a line, `#` starts a comment (at the start of a word), strings
// in double quotes (\" and \\ inside). The whole script is checked before the first command
// runs; object paths (see object_path.hpp) are resolved when their command runs.
//
// The commands are one table in scenario.cpp: each is a verb, its usage line, what it does, a
// function that reads its line into an argument struct and one that runs it. `kerbside
// --scenario-help` prints that table, and tests/scenarios/README.md holds the same table,
// checked against it by a test.
//
// Exit codes: 0 every command ran and every expectation held; 1 an expectation failed ("FILE:
// LINE: expected ..., found ..."); 2 a malformed line or a path, type, field or operation that
// names nothing ("FILE:LINE: reason").

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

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

    /// Caps the frames a run steps (default: no cap). Frames past the cap are skipped with a
    /// note, as after the game asks to quit; the fuzzer sets it so that `frames 100000000`
    /// stays quick.
    void set_frame_limit(std::uint64_t limit) { frame_limit_ = limit; }

    /// Frames the script has run.
    std::uint64_t frames_run() const { return frames_run_; }

    /// One command as the help lists it: the words that name it ("expect field"), its usage
    /// line ("expect field PATH TYPE.FIELD OP VALUE", also the message of a line of the wrong
    /// shape) and what it does, with `code` in backquotes.
    struct CommandHelp {
        std::string_view verb;
        std::string_view usage;
        std::string_view summary;
    };
    /// Every command a script can use, in the order of the help.
    static std::vector<CommandHelp> commands();
    /// The commands for a terminal: a usage line each, what it does indented below it, then the
    /// exit codes.
    static std::string help_text();
    /// The commands as the rows of a Markdown table with a `command` and a `what it does` column,
    /// header included, one line a row.
    static std::string help_markdown();

    /// What a command runs against: the engine, the outputs and the line it came from.
    struct Context;

private:
    void step_frames(std::uint64_t n, int line);

    Engine& engine_;
    std::ostream& out_;
    std::ostream& err_;
    std::function<void()> frame_;
    std::string name_;
    std::uint64_t frames_run_ = 0;
    std::uint64_t frame_limit_ = UINT64_MAX;
    bool limit_noted_ = false;
    std::size_t log_mark_ = 0;  // `expect log` searches from here
    bool quit_noted_ = false;
};

}  // namespace kerb
