/*
 * Vets a string as an http or https address and passes it to a launch function, by default the one
 * that calls SDL. UrlOpener::open checks first, so its launcher receives an address only after it
 * passed; sdl_open_url does no check of its own. Failures return false with a reason in the
 * caller's string.
 */
#include "app/desktop/url_opener.hpp"

#include <algorithm>
#include <cctype>

#include <SDL.h>

namespace kerb {

bool is_web_address(std::string_view url) {
    auto starts_with_nocase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    std::size_t host_start = 0;
    if (starts_with_nocase("https://"))
        host_start = 8;
    else if (starts_with_nocase("http://"))
        host_start = 7;
    else
        return false;
    if (url.size() > 8192) return false;
    // Without the cast, bytes above 0x7f could be negative where char is signed and count as
    // control characters.
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) return false;
    const std::string_view rest = url.substr(host_start);
    const std::size_t host_end = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, host_end);
    return !host.empty() && host.front() != ':' && host.front() != '@';
}

bool sdl_open_url(const std::string& url, std::string& error) {
    // On Linux SDL starts xdg-open itself (found in PATH) with the address as its one
    // argument, no shell in between, and does not wait for the browser.
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    error = SDL_GetError();
    if (error.empty()) error = "the platform cannot open web addresses";
    return false;
}

bool UrlOpener::open(const std::string& url, std::string& error) {
    if (!is_web_address(url)) {
        error = "not an http or https address";
        return false;
    }
    // Calling an empty std::function would throw.
    if (!launch_) {
        error = "no way to open web addresses here";
        return false;
    }
    return launch_(url, error);
}

}  // namespace kerb
