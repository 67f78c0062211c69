// The game killed at any moment: the real program plays a level in real time while a script
// counts progress into the save, and each copy is shot with SIGKILL at its own moment, some of
// them inside a save. The save left behind always reads whole, and it is at most about a second
// behind what the game had reached.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../support/run_program.hpp"
#include "../support/temp_dir.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A step of the script sets the counter and reports it, then runs 0.1 s of the level.
constexpr int kSteps = 600;
constexpr double kStepSeconds = 0.1;

struct Copy {
    fs::path dir;
    double kill_after = 0;  // seconds after the copy's first report
    pid_t pid = -1;
    int out = -1;
    std::string pending;
    Clock::time_point first{};
    bool started = false;
    bool killed = false;
    Clock::time_point killed_at{};
    std::vector<std::pair<Clock::time_point, std::int32_t>> reports;
};

// "{"prefs":{"Counter":17}}" and the like: the counter's value, or -1.
std::int32_t counter_of(const std::string& line) {
    const auto at = line.find("\"Counter\":");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + 10));
}

}  // namespace

TEST(CrashConsistency, KilledGameLeavesAWholeSaveAtMostASecondBehind) {
    kerb::test::TempDir temp;
    const fs::path script = temp.path() / "count.kss";
    {
        std::ofstream s(script);
        for (int i = 1; i <= kSteps; ++i)
            s << "pref set int Counter " << i << "\ndump prefs\nframes " << static_cast<int>(kStepSeconds * 60) << "\n";
    }
    // Moments around the first save (about a second after the first change) and its repeats,
    // plus seeded random ones; 0 shoots before anything was saved.
    std::vector<double> moments = {0.0, 0.5, 1.0, 1.02, 1.05, 1.1, 2.03, 2.07, 3.04};
    std::mt19937 random(20261224);
    std::uniform_real_distribution<double> spread(0.2, 4.0);
    for (int i = 0; i < 3; ++i) moments.push_back(spread(random));

    std::vector<Copy> copies(moments.size());
    // A failed assertion must not leave copies playing.
    struct Reaper {
        std::vector<Copy>& copies;
        ~Reaper() {
            for (Copy& c : copies)
                if (c.pid > 0) {
                    ::kill(c.pid, SIGKILL);
                    ::waitpid(c.pid, nullptr, 0);
                }
        }
    } reaper{copies};
    // A few copies at a time: a copy starved of CPU runs its clock, and so its saves, late.
    constexpr std::size_t kAtOnce = 3;
    for (std::size_t batch = 0; batch < copies.size(); batch += kAtOnce) {
        const std::size_t batch_end = std::min(copies.size(), batch + kAtOnce);
        for (std::size_t i = batch; i < batch_end; ++i) {
            Copy& c = copies[i];
            c.dir = temp.path() / ("copy" + std::to_string(i));
            fs::create_directories(c.dir);
            c.kill_after = moments[i];
            int fds[2];
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            c.pid = kerb::test::spawn({KERB_PLAYER, "--headless", "--realtime", "--scene", "Level1", "--scenario", script.string(),
                                       "--prefs", (c.dir / "prefs.dat").string()},
                                      {}, c.dir / "stderr.txt", "/dev/null", fds[1]);
            ::close(fds[1]);
            ASSERT_GT(c.pid, 0);
            c.out = fds[0];
        }

        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            std::vector<pollfd> polls;
            std::vector<Copy*> polled;
            for (std::size_t i = batch; i < batch_end; ++i)
                if (Copy& c = copies[i]; !c.killed) {
                    polls.push_back({c.out, POLLIN, 0});
                    polled.push_back(&c);
                }
            if (polls.empty()) break;
            ASSERT_LT(Clock::now(), deadline) << "a copy never reported";
            ::poll(polls.data(), polls.size(), 5);
            const auto now = Clock::now();
            for (std::size_t i = 0; i < polls.size(); ++i) {
                Copy& c = *polled[i];
                if (polls[i].revents & (POLLIN | POLLHUP)) {
                    char buffer[4096];
                    const ssize_t n = ::read(c.out, buffer, sizeof buffer);
                    if (n > 0) c.pending.append(buffer, static_cast<std::size_t>(n));
                    for (auto eol = c.pending.find('\n'); eol != std::string::npos; eol = c.pending.find('\n')) {
                        const std::int32_t v = counter_of(c.pending.substr(0, eol));
                        c.pending.erase(0, eol + 1);
                        if (v < 0) continue;
                        if (!c.started) c.first = now, c.started = true;
                        c.reports.emplace_back(now, v);
                    }
                    ASSERT_FALSE(n == 0 && !c.started) << "copy in " << c.dir << " ended before its first report";
                }
                if (c.started && now - c.first >= std::chrono::duration<double>(c.kill_after)) {
                    ::kill(c.pid, SIGKILL);
                    c.killed_at = Clock::now();
                    c.killed = true;
                }
            }
        }
    }

    for (Copy& c : copies) {
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        c.pid = -1;
        ::close(c.out);
        SCOPED_TRACE("killed " + std::to_string(c.kill_after) + " s after its first report, in " + c.dir.string());
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy ended by itself";

        // Whole: the store opens it with no complaint and nothing was moved aside.
        kerb::Log log;
        kerb::Prefs prefs(log);
        EXPECT_EQ(prefs.open(c.dir / "prefs.dat"), kerb::Prefs::OpenResult::saving);
        EXPECT_EQ(log.size(), 0u) << log.lines().front();
        for (const auto& entry : fs::directory_iterator(c.dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find("damaged"), std::string::npos) << name;
        }

        // At most a second behind: every value reported more than a second (and a margin for a
        // loaded machine) before the kill is in the save. Never ahead of what was set.
        const std::int32_t saved = prefs.get_int("Counter", 0);
        std::int32_t owed = 0;
        const auto margin = std::chrono::duration<double>(1.0 + 0.35);
        for (const auto& [when, value] : c.reports)
            if (c.killed_at - when > margin) owed = value;
        const std::int32_t last = c.reports.empty() ? 0 : c.reports.back().second;
        EXPECT_GE(saved, owed);
        EXPECT_LE(saved, last + 1);
    }
}
