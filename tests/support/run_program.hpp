#pragma once
// Runs a program of the build as a player's shell would, with no display in its environment.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace kerb::test {

/// Starts `args` (args[0] the program's path) without waiting for it. DISPLAY,
/// WAYLAND_DISPLAY and SDL_VIDEODRIVER are left out of the environment, as on a build machine;
/// `extra_env` ("NAME=value") replaces inherited values. Standard error goes to `err_file`;
/// standard output to `out_file`, or, when `out_fd` is 0 or more, to that descriptor (the
/// write end of a pipe, say). Returns the process id, or -1 when it could not start.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
                   const std::filesystem::path& err_file = "/dev/null", const std::filesystem::path& out_file = "/dev/null",
                   int out_fd = -1) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        const std::string key = s.substr(0, s.find('=') + 1);
        if (key == "DISPLAY=" || key == "WAYLAND_DISPLAY=" || key == "SDL_VIDEODRIVER=") continue;
        if (std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& x) { return x.rfind(key, 0) == 0; })) continue;
        env_strings.push_back(s);
    }
    for (const auto& e : extra_env) env_strings.push_back(e);
    std::vector<char*> env;
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_strings = args;
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

/// Runs `args` as `spawn` does and waits for it. Returns the exit code, or -1 when the program
/// could not start or did not exit normally.
inline int run(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
               const std::filesystem::path& err_file = "/dev/null", const std::filesystem::path& out_file = "/dev/null") {
    const pid_t pid = spawn(args, extra_env, err_file, out_file);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kerb::test
