#pragma once
// Requests the game hands to whatever runs it: the desktop player or the headless runner.

#include <functional>
#include <string>
#include <vector>

namespace kerb {

class Host {
public:
    /// The platform's "never sleep" sleep time-out.
    static constexpr int kNeverSleep = -1;
    /// The platform's default (use the system setting).
    static constexpr int kSystemSetting = -2;

    int sleep_timeout() const { return sleep_timeout_; }
    void set_sleep_timeout(int value) { sleep_timeout_ = value; }

    /// Asks the platform to open a web address. Recorded, and handed to the host's handler.
    void open_url(const std::string& url) {
        opened_urls_.push_back(url);
        if (on_open_url) on_open_url(url);
    }
    const std::vector<std::string>& opened_urls() const { return opened_urls_; }

    /// Asks the host to end the program after this frame.
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    /// Set by the host: opens an address (the desktop player hands it to the system browser).
    std::function<void(const std::string&)> on_open_url;

private:
    int sleep_timeout_ = kSystemSetting;
    std::vector<std::string> opened_urls_;
    bool quit_requested_ = false;
};

}  // namespace kerb
