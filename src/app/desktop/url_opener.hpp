#pragma once
// Hands web addresses to the platform's browser through SDL's own call, which starts the
// desktop's opener directly (xdg-open on Linux, never a shell), a browser tab in a browser
// build, the system's handler elsewhere. Only http and https addresses get that far.

#include <functional>
#include <string>
#include <string_view>

namespace kerb {

/// True for an http:// or https:// address with a host and no control characters or spaces:
/// the only kind the game hands out, and nothing an opener could take for an option, a local
/// file or another program.
bool is_web_address(std::string_view url);

/// Opens an address through SDL_OpenURL. Returns false with SDL's reason when nothing could
/// be started; true means something was started to show it, not that it loaded.
bool sdl_open_url(const std::string& url, std::string& error);

class UrlOpener {
public:
    /// The platform's call that opens a checked address; fills `error` when it fails.
    using Launch = std::function<bool(const std::string& url, std::string& error)>;

    /// Opens through `launch` (default: SDL_OpenURL); tests hand in their own.
    explicit UrlOpener(Launch launch = sdl_open_url) : launch_(std::move(launch)) {}

    /// Hands a web address to the platform. Returns false with a reason when the address is
    /// refused (the platform is then never asked) or the platform cannot open it. Does not
    /// wait for the browser.
    bool open(const std::string& url, std::string& error);

private:
    Launch launch_;
};

}  // namespace kerb
