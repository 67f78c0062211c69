#include "app/desktop/url_opener.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) return false;
    const std::string_view rest = url.substr(host_start);
    const std::size_t host_end = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, host_end);
    return !host.empty() && host.front() != ':' && host.front() != '@';
}

UrlOpener::~UrlOpener() {
    // The browser outlives us; only the short-lived opener processes are collected here.
    for (pid_t pid : children_) waitpid(pid, nullptr, WNOHANG);
}

bool UrlOpener::open(const std::string& url, std::string& error) {
    if (!is_web_address(url)) {
        error = "not an http or https address";
        return false;
    }
    reap();
    std::string program = program_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        error = program_ + ": " + std::strerror(rc);
        return false;
    }
    children_.push_back(pid);
    return true;
}

void UrlOpener::reap() {
    std::erase_if(children_, [](pid_t pid) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

}  // namespace kerb
