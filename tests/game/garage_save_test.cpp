// A purchase never loses cash or a bus: a game killed (SIGKILL) at any moment while it buys and
// saves leaves a save that holds both the lower balance and the bus, or neither. A child process
// buys buses in a loop, saving after every frame; the test kills it at random moments and reads
// what it left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "../support/temp_dir.hpp"
#include "engine/log.hpp"
#include "garage_fixture.hpp"

namespace kerb::test {
namespace {

constexpr std::int32_t kPrice = 7;
constexpr int kBusCount = 4;
constexpr std::int32_t kStartCash = kPrice * (kBusCount - 1);

// The child: buys every bus in turn, one a frame, then puts the store back as it started (in
// one frame too) and buys again, until it is killed. Never returns.
[[noreturn]] void buy_until_killed(const std::filesystem::path& file, int ready_fd) {
    Engine e;
    install_game(e);
    e.set_build_scenes({"Garage"});
    e.register_scene("Garage", [](Engine& engine, Scene&, std::string&) { return build_test_garage(engine, false); });
    e.prefs().open(file);
    e.prefs().set_save_delay(0);
    // What the last round's process left is read back by the test, not played on.
    e.prefs().delete_all();
    e.prefs().set_int("TotalEarning", kStartCash);
    if (!e.load_scene_now("Garage") || !e.prefs().save()) _exit(3);
    CarSelectionScript* garage = e.find_object_of_type<CarSelectionScript>();
    if (!garage) {
        e.visit_objects(true, [&](GameObject& o) {
            if (auto* g = o.get_component<CarSelectionScript>()) garage = g;
            return garage == nullptr;
        });
    }
    garage->object().set_active(true);
    garage->prices.assign(kBusCount, kPrice);
    const char ready = 'r';
    if (write(ready_fd, &ready, 1) != 1) _exit(3);
    for (;;) {
        if (CarSelectionScript::vehicle_index(e) == kBusCount - 1 && e.prefs().get_int(car_owned_key(kBusCount - 1)) == 1) {
            for (int bus = 1; bus < kBusCount; ++bus) e.prefs().delete_key(car_owned_key(bus));
            e.prefs().set_int("TotalEarning", kStartCash);
            garage->LeftButtonFun();
            garage->LeftButtonFun();
            garage->LeftButtonFun();
        } else {
            garage->RightButtonFun();
            garage->BuyButton();
        }
        e.frame(kGarageFrame);
    }
}

TEST(GaragePurchaseSave, AKillAtAnyMomentLeavesBothPriceAndBusOrNeither) {
    TempDir dir;
    const auto file = dir.path() / "prefs.dat";
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> wait_us(0, 40000);
    int purchases_seen = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_fds[0]);
            buy_until_killed(file, pipe_fds[1]);
        }
        close(pipe_fds[1]);
        char ready = 0;
        ASSERT_EQ(read(pipe_fds[0], &ready, 1), 1) << "the buying process did not start";
        close(pipe_fds[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the buying process ended by itself";

        Log log;
        Prefs saved(log);
        ASSERT_EQ(saved.open(file), Prefs::OpenResult::saving);
        EXPECT_EQ(log.size(), 0u) << "the save was damaged: " << log.lines(0).front();
        int owned = 0;
        for (int bus = 1; bus < kBusCount; ++bus) owned += saved.get_int(car_owned_key(bus)) == 1;
        purchases_seen += owned;
        EXPECT_EQ(saved.get_int("TotalEarning", -1), kStartCash - kPrice * owned) << owned << " buses owned";
    }
    // The kills landed between purchases too, not only before the first.
    EXPECT_GT(purchases_seen, 0);
}

}  // namespace
}  // namespace kerb::test
