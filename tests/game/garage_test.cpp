// The garage: what opening it writes, the arrows, the lock state of the bus on display, buying,
// choosing, the unlock dialog, the rewarded-video unlock and the panel switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/temp_dir.hpp"
#include "garage_fixture.hpp"

namespace kerb::test {
namespace {

// The saved choice counts from 1 while the index on display counts from 0, so the first bus reads
// back as 1 at one check and 0 at the next. Both are set wrong beforehand, to 3 and 2, so the
// values read afterwards can only come from opening.
TEST_F(GarageTest, OpeningOwnsTheFirstBusAndResetsTheChoice) {
    prefs().set_int("SelectedVehicle", 3);
    load();
    // Set between load() and open(), so the reset is shown to belong to opening the panel and not
    // to loading the scene.
    CarSelectionScript::vehicle_index(e) = 2;
    open();
    EXPECT_EQ(prefs().get_int("SelectedVehicle"), 1);
    EXPECT_TRUE(owns(0));
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(shown_buses(), std::vector<int>{0});
    EXPECT_FALSE(o.left->active_self());
    // The first bus is owned: no price, lock or Buy button, and no video offer.
    EXPECT_FALSE(o.price->active_self());
    EXPECT_FALSE(o.locked->active_self());
    EXPECT_FALSE(o.buy->active_self());
    EXPECT_FALSE(o.ads_offer->active_self());

    // Closing and opening again starts from the first bus whatever was shown.
    o.garage->RightButtonFun();
    // Two presses put bus 2 on display. Switching the panel off and on then has to bring back bus
    // 0, both in the index and in the model shown.
    o.garage->RightButtonFun();
    o.panel->set_active(false);
    o.panel->set_active(true);
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(shown_buses(), std::vector<int>{0});
}

TEST_F(GarageTest, ArrowsWalkTheBusesAndStopAtEachEnd) {
    load();
    open();
    // Each row is the result of one press, starting from the bus the row before it ended on, so
    // the order of the rows matters. The fourth row presses right on bus 3 and stays there; the
    // last presses left on bus 0 and stays there.
    struct Step {
        bool right;
        int index;
        bool left_arrow, right_arrow;
        const char* cash;
    };
    // The two arrows label the price differently; neither wraps around.
    const Step steps[] = {
        {true, 1, true, true, "500 $ "},  {true, 2, true, true, "900 $ "},  {true, 3, true, false, "1500 $ "},
        {true, 3, true, false, "1500 $ "}, {false, 2, true, true, "900$"},  {false, 1, true, true, "500$"},
        {false, 0, false, true, "0$"},    {false, 0, false, true, "0$"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.right ? "right" : "left") << " to " << s.index);
        s.right ? o.garage->RightButtonFun() : o.garage->LeftButtonFun();
        EXPECT_EQ(index(), s.index);
        EXPECT_EQ(shown_buses(), std::vector<int>{s.index});
        EXPECT_EQ(o.left->active_self(), s.left_arrow);
        EXPECT_EQ(o.right->active_self(), s.right_arrow);
        EXPECT_EQ(o.cash->text, s.cash);
    }
}

// Reaching bus 3 hides the right arrow, and opening goes back to bus 0, where the left one is
// hidden. If opening did not show the right arrow again, the player would have neither arrow and
// be stuck on the first bus.
TEST_F(GarageTest, AGarageClosedAtTheLastBusOpensBrowsableAgain) {
    load();
    open();
    go_to(3);
    EXPECT_FALSE(o.right->active_self());
    o.panel->set_active(false);
    o.panel->set_active(true);
    EXPECT_EQ(index(), 0);
    EXPECT_TRUE(o.right->active_self());
    EXPECT_FALSE(o.left->active_self());
    o.garage->RightButtonFun();
    EXPECT_EQ(index(), 1);
}

// The balance of 5000 is well above the 1500 that bus 3 normally costs, so the refusal can only
// come from the missing price and not from a lack of cash.
TEST_F(GarageTest, ABusWithoutAPriceCannotBeBought) {
    prefs().set_int("TotalEarning", 5000);
    load();
    // Leaves prices for buses 0 and 1 only, so index 3 lies past the end of the list when
    // BuyButton looks for it.
    o.garage->prices.resize(2);
    open();
    go_to(3);
    o.garage->BuyButton();
    EXPECT_FALSE(owns(3));
    EXPECT_EQ(prefs().get_int("TotalEarning"), 5000);
    EXPECT_TRUE(e.log().contains("CarSelectionScript: bus 3 has no price; it cannot be bought"));
}

TEST_F(GarageTest, ArrowsPlayTheSettingsClick) {
    load();
    open();
    o.garage->RightButtonFun();
    o.garage->LeftButtonFun();
    int clicks = 0;
    // Counts only voices of the garage's cue source that play the settings click. The clip pointer
    // is tested before its name is read, as a voice may have none. No frame runs between the
    // presses and the count, so neither click has had time to end.
    for (const Voice& v : e.audio().voices()) clicks += v.source == o.cue_source && v.clip && v.clip->name == kSettingsClickClip;
    EXPECT_EQ(clicks, 2);
}

TEST_F(GarageTest, LockStateAndVideoOfferFollowOwnership) {
    struct Case {
        std::vector<int> owned;  // besides bus 0
        int shown;
        bool locked, offer;
    };
    // The offer is made only for a locked bus whose predecessor is owned.
    const Case cases[] = {
        {{}, 1, true, true},     {{}, 2, true, false},  {{}, 3, true, false}, {{1}, 1, false, false},
        {{1}, 2, true, true},    {{2}, 3, true, true},  {{2}, 1, true, true}, {{1, 2, 3}, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bus " << c.shown << " with " << c.owned.size() << " more owned");
        // All cases share one store, so without the wipe the buses owned in an earlier case would
        // carry over into the next.
        prefs().delete_all();
        for (int bus : c.owned) own(bus);
        // One video is already counted for the bus to be shown. The label must read "1 / 3" in
        // every case, also where the offer itself is hidden.
        prefs().set_int(car_ads_key(c.shown), 1);
        load();
        open();
        go_to(c.shown);
        EXPECT_EQ(o.price->active_self(), c.locked);
        EXPECT_EQ(o.locked->active_self(), c.locked);
        EXPECT_EQ(o.buy->active_self(), c.locked);
        EXPECT_EQ(o.ads_offer->active_self(), c.offer);
        EXPECT_EQ(o.ads_text->text, "1 / 3");
    }
}

TEST_F(GarageTest, BuyingTakesThePriceOnlyWhenTheBalanceCoversIt) {
    struct Case {
        int balance;
        bool already_owned;
        bool bought;
        int balance_after;
    };
    // Bus 1 costs 500; the check is greater-or-equal.
    const Case cases[] = {
        {500, false, true, 0}, {1234, false, true, 734}, {499, false, false, 499}, {0, false, false, 0}, {5000, true, false, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "balance " << c.balance << (c.already_owned ? ", owned" : ""));
        prefs().delete_all();
        prefs().set_int("TotalEarning", c.balance);
        if (c.already_owned) own(1);
        load();
        open();
        go_to(1);
        o.garage->BuyButton();
        EXPECT_EQ(prefs().get_int("TotalEarning"), c.balance_after);
        EXPECT_EQ(owns(1), c.bought || c.already_owned);
        // The insufficient-cash dialog answers every refused purchase, so it also appears for the
        // bus that is already owned, even with 5000 in the balance.
        EXPECT_EQ(o.insufficient->active_self(), !c.bought);
        if (c.bought) {
            // No frame has run since the purchase, so BuyButton has to write the new balance into
            // the label itself.
            EXPECT_EQ(o.earning->text, std::to_string(c.balance_after) + "$");
            EXPECT_FALSE(o.buy->active_self());
        }
        o.garage->OK();
        EXPECT_FALSE(o.insufficient->active_self());
    }
}

// BuyButton hides only the Buy button. The lock and the price are worked out again when a bus is
// put on display, so going one bus to the right and back clears them. The balance ends at 600 -
// 500 = 100.
TEST_F(GarageTest, AfterBuyingTheLockStaysUntilTheBusIsShownAgain) {
    prefs().set_int("TotalEarning", 600);
    load();
    open();
    go_to(1);
    o.garage->BuyButton();
    EXPECT_FALSE(o.buy->active_self());
    EXPECT_TRUE(o.locked->active_self());
    EXPECT_TRUE(o.price->active_self());
    o.garage->RightButtonFun();
    o.garage->LeftButtonFun();
    EXPECT_FALSE(o.locked->active_self());
    EXPECT_FALSE(o.price->active_self());
    // The balance label is rewritten every frame, during the reveal and after it.
    frames(40);
    EXPECT_EQ(o.earning->text, "100$");
}

TEST_F(GarageTest, NextOnAnOwnedBusChoosesItAndSwitchesPanelsAfterTheWait) {
    own(2);
    load();
    open();
    go_to(2);
    // A leftover value of 70 makes the restart visible; a bar that already stood at 0 would pass
    // the check below even if Next never reset it.
    o.bar->set_value(70);
    o.garage->Next();
    // Bus 2 is stored as 3, since the saved choice is the index plus one.
    EXPECT_EQ(prefs().get_int("SelectedVehicle"), 3);
    EXPECT_TRUE(shown_buses().empty());
    EXPECT_TRUE(o.loading->active_self());
    // The bar starts again from 0 and fills over the wait.
    EXPECT_EQ(o.bar->value(), 0.0f);
    frames(15);
    EXPECT_GT(o.bar->value(), 0.0f);
    EXPECT_LT(o.bar->value(), 100.0f);
    EXPECT_TRUE(o.panel->active_self());
    // With the 15 frames before, 31 frames have passed, enough for the wait to end and the panels
    // to be switched.
    frames(16);
    EXPECT_TRUE(o.level_selection->active_self());
    EXPECT_FALSE(o.panel->active_self());
    EXPECT_FALSE(o.loading->active_self());
    EXPECT_EQ(o.bar->value(), 100.0f);
    EXPECT_EQ(o.percent->text, " 100 %");
}

TEST_F(GarageTest, BackReturnsToTheMainMenuWithoutChoosing) {
    own(1);
    load();
    open();
    go_to(1);
    o.garage->Back();
    EXPECT_TRUE(o.loading->active_self());
    frames(31);
    EXPECT_TRUE(o.main_menu->active_self());
    EXPECT_FALSE(o.level_selection->active_self());
    EXPECT_FALSE(o.panel->active_self());
    // Still the 1 that opening wrote. Bus 1 is owned and on display, so choosing it would have
    // stored 2.
    EXPECT_EQ(prefs().get_int("SelectedVehicle"), 1);
}

TEST_F(GarageTest, APanelSwitchWithNowhereToGoKeepsTheGarage) {
    load();
    // Clears the target of Back before the garage opens. The loading panel still has to come down
    // after the wait, or it would cover a garage that stays open.
    o.garage->mainMenu.reset();
    open();
    o.garage->Back();
    frames(31);
    EXPECT_TRUE(o.panel->active_self());
    EXPECT_FALSE(o.loading->active_self());
    EXPECT_TRUE(e.log().contains("CarSelectionScript: the panel to switch to is missing; the garage stays"));
}

TEST_F(GarageTest, NextOnALockedBusAsksAndYesBuysWhenTheCashSuffices) {
    struct Case {
        int balance;
        bool bought;
    };
    // Bus 2 costs 900, so the first balance is exactly enough and the second is one short.
    for (const Case c : {Case{900, true}, Case{899, false}}) {
        SCOPED_TRACE(testing::Message() << "balance " << c.balance);
        prefs().delete_all();
        prefs().set_int("TotalEarning", c.balance);
        load();
        open();
        go_to(2);
        o.garage->Next();
        EXPECT_TRUE(o.unlock->active_self());
        EXPECT_FALSE(o.loading->active_self());
        // On a locked bus Next stores no choice and starts no panel switch; it only opens the
        // dialog.
        EXPECT_EQ(prefs().get_int("SelectedVehicle"), 1);
        o.garage->Yes();
        // The dialog closes whether or not the purchase goes through; a refusal is reported by the
        // insufficient-cash dialog instead.
        EXPECT_FALSE(o.unlock->active_self());
        EXPECT_EQ(owns(2), c.bought);
        EXPECT_EQ(o.insufficient->active_self(), !c.bought);
        // Yes refreshes the lock state at once.
        EXPECT_EQ(o.locked->active_self(), !c.bought);
        EXPECT_EQ(prefs().get_int("TotalEarning"), c.bought ? 0 : c.balance);
    }
}

TEST_F(GarageTest, NoClosesTheUnlockDialogAndBuysNothing) {
    // Enough cash for the 500 bus, so only the answer NO can be the reason that nothing is bought.
    prefs().set_int("TotalEarning", 5000);
    load();
    open();
    go_to(1);
    o.garage->Next();
    o.garage->NO();
    EXPECT_FALSE(o.unlock->active_self());
    EXPECT_FALSE(owns(1));
    EXPECT_EQ(prefs().get_int("TotalEarning"), 5000);
}

TEST_F(GarageTest, ThreeWatchedVideosUnlockTheBusOnDisplay) {
    load();
    open();
    go_to(1);
    o.garage->ShowAdsDialogueButton();
    EXPECT_TRUE(o.ads_dialog->active_self());
    o.garage->ShowRewardedAd();
    // One request reaches the ad service. The count depends on the rewards that arrive and not on
    // requests, so the single request here is followed by four counted videos.
    EXPECT_EQ(o.ads->shown, 1);
    o.ads->watch_to_end();
    o.ads->watch_to_end();
    EXPECT_EQ(prefs().get_int(car_ads_key(1)), 2);
    EXPECT_EQ(o.ads_text->text, "2 / 3");
    EXPECT_FALSE(owns(1));
    EXPECT_TRUE(o.ads_offer->active_self());
    o.ads->watch_to_end();
    // The third reward marks the bus as owned and refreshes the display at once, lock included,
    // unlike BuyButton, which leaves the lock until the bus is shown again.
    EXPECT_TRUE(owns(1));
    EXPECT_EQ(o.ads_text->text, "3 / 3");
    EXPECT_FALSE(o.ads_offer->active_self());
    EXPECT_FALSE(o.locked->active_self());
    EXPECT_FALSE(o.buy->active_self());
    // A further reward counts on and changes nothing else.
    o.ads->watch_to_end();
    EXPECT_EQ(prefs().get_int(car_ads_key(1)), 4);
    EXPECT_EQ(prefs().get_int(car_ads_key(2)), 0);
}

TEST_F(GarageTest, RewardsCountOnlyWhileTheGarageIsShown) {
    load();
    // Loading alone does not subscribe; the listener is added when the panel opens and removed
    // when it closes.
    EXPECT_TRUE(o.ads->listeners.empty());
    open();
    EXPECT_EQ(o.ads->listeners.size(), 1u);
    go_to(1);
    o.panel->set_active(false);
    EXPECT_TRUE(o.ads->listeners.empty());
    o.ads->watch_to_end();
    EXPECT_EQ(prefs().get_int(car_ads_key(1)), 0);
    // Opening again listens again, once: a reward counts one video.
    o.panel->set_active(true);
    o.panel->set_active(false);
    o.panel->set_active(true);
    // Opening went back to bus 0, so bus 1 has to be put on display again before the reward
    // arrives. A listener left over from an earlier opening would count this one video twice.
    go_to(1);
    o.ads->watch_to_end();
    EXPECT_EQ(prefs().get_int(car_ads_key(1)), 1);
}

TEST_F(GarageTest, ARewardGoesToTheBusShownWhenItArrives) {
    load();
    open();
    go_to(1);
    o.garage->ShowRewardedAd();
    // The video was requested on bus 1, but the player moves on before it ends. The bus is looked
    // up when the reward arrives, so bus 3 gets the count.
    go_to(3);
    o.ads->watch_to_end();
    EXPECT_EQ(prefs().get_int(car_ads_key(1)), 0);
    EXPECT_EQ(prefs().get_int(car_ads_key(3)), 1);
}

TEST_F(GarageTest, WithoutAnAdServiceTheVideoButtonsDoNothing) {
    with_ads = false;
    load();
    open();
    go_to(1);
    o.garage->ShowRewardedAd();
    // Closing is the step that takes the listener off the ad service, so it has to work without
    // one as well.
    o.panel->set_active(false);
    EXPECT_EQ(prefs().get_int(car_ads_key(1)), 0);
}

TEST_F(GarageTest, PurchasesAndVideoCountsSurviveARestart) {
    TempDir dir;
    const auto file = dir.path() / "prefs.dat";
    prefs().open(file);
    prefs().set_int("TotalEarning", 700);
    load();
    open();
    go_to(1);
    o.garage->BuyButton();
    // Moves on to bus 2, which then collects two of its three videos. The store now holds 700 -
    // 500 = 200, bus 1 as owned and a count of 2 for bus 2.
    o.garage->RightButtonFun();
    o.ads->watch_to_end();
    o.ads->watch_to_end();
    // The first engine is shut down before the second opens the same file, so everything checked
    // below has to come from disk.
    e.shutdown();

    Engine again;
    install_game(again);
    again.set_build_scenes({"Garage"});
    again.register_scene("Garage", [](Engine& engine, Scene&, std::string&) { return build_test_garage(engine, true); });
    again.prefs().open(file);
    ASSERT_TRUE(again.load_scene_now("Garage"));
    CarSelectionScript* garage = nullptr;
    // The garage is switched on only after this search, so the walk has to reach inactive objects
    // too. The callback returns false once the garage is found, which ends the walk.
    again.visit_objects(true, [&](GameObject& obj) {
        if (auto* g = obj.get_component<CarSelectionScript>()) garage = g;
        return garage == nullptr;
    });
    ASSERT_NE(garage, nullptr);
    garage->object().set_active(true);
    again.frame(kGarageFrame);
    EXPECT_EQ(garage->Earning->text, "200$");
    garage->RightButtonFun();
    EXPECT_FALSE(garage->lockedImage->active_self());
    garage->RightButtonFun();
    EXPECT_EQ(garage->unlockCaronAdsText->text, "2 / 3");
    EXPECT_TRUE(garage->lockedImage->active_self());
}

TEST_F(GarageTest, TheBalanceLabelFollowsTheStore) {
    load();
    open();
    // Written straight to the store, past the garage's own methods, so the label can only be right
    // if it is read from the store each frame.
    prefs().set_int("TotalEarning", 842);
    frames(1);
    EXPECT_EQ(o.earning->text, "842$");
}

TEST_F(GarageTest, OpenUrlClicksAndHandsTheAddressOn) {
    load();
    open();
    o.garage->OpenURL("https://example.com/more-games");
    // Must stop the test on failure, since back() on an empty list is undefined behaviour.
    ASSERT_EQ(e.host().opened_urls().size(), 1u);
    EXPECT_EQ(e.host().opened_urls().back(), "https://example.com/more-games");
}

}  // namespace
}  // namespace kerb::test
