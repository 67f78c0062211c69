#pragma once
// Hands web addresses to the desktop's browser through `xdg-open`, started directly (never
// through a shell) with the address as its one argument.

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kerb {

/// True for an http:// or https:// address with a host and no control characters or spaces:
/// the only kind the game hands out, and nothing `xdg-open` could take for an option or a
/// local file.
bool is_web_address(std::string_view url);

class UrlOpener {
public:
    /// `program` is looked up in PATH (default "xdg-open").
    explicit UrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
    ~UrlOpener();
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    /// Starts the program for a web address. Returns false with a reason when the address is
    /// refused or the program cannot be started; never waits for it.
    bool open(const std::string& url, std::string& error);
    /// Collects the programs that have finished (call now and then).
    void reap();
    /// Programs started and not yet collected.
    std::size_t running() const { return children_.size(); }

private:
    std::string program_;
    std::vector<pid_t> children_;
};

}  // namespace kerb
