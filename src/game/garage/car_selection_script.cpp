/*
 * Runs the bus showroom from one engine-wide index and the preferences store. Enabling resets the
 * index to the first bus; the arrows move it, and buying, choosing and rewarded videos act on
 * whichever bus it points at. CheckLocks redraws the lock widgets from the index and the store.
 * Next and Back leave through the WaitForLoading coroutine, and the reward listener lives from
 * enabling until disabling or destruction.
 */
#include "game/garage/car_selection_script.hpp"

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "game/ads/ads_access.hpp"
#include "game/play/audio_script.hpp"
#include "game/play/control_options.hpp"
#include "game/shell/click_cue.hpp"
#include "game/shell/scene_loading.hpp"
#include "packages/tween/tweener.hpp"

namespace kerb {

namespace {
constexpr double kBalanceRevealSeconds = 0.4;
}  // namespace

std::string car_owned_key(int index) { return fmt::format("car{}", index); }
std::string car_ads_key(int index) { return fmt::format("car{}adsShown", index); }

CarSelectionScript::Statics& CarSelectionScript::engine_statics(Engine& engine) { return engine.statics<Statics>(); }

int CarSelectionScript::index() const { return vehicle_index(engine()); }

bool CarSelectionScript::owned(int bus) const { return engine().prefs().get_int(car_owned_key(bus)) != 0; }

void CarSelectionScript::show_bus(int bus) {
    if (bus >= 0 && bus < static_cast<int>(Cars.size())) set_shown(Cars[static_cast<std::size_t>(bus)], true);
}

void CarSelectionScript::play_settings_click() {
    if (AudioScript* cues = AudioScript::instance(engine())) cues->PlaySettingsClickSound();
}

void CarSelectionScript::awake() {
    Camera* camera = main_camera(engine());
    mainCamera = camera ? ref(camera) : Ref<Camera>();
    CheckLocks();
}

void CarSelectionScript::on_enable() {
    for (const auto& o : hiddenWhileOpen) set_shown(o, false);
    Prefs& prefs = engine().prefs();
    // SelectedVehicle counts from 1 while the display index counts from 0, so the first bus is 1
    // here and Next stores i + 1.
    prefs.set_int("SelectedVehicle", 1);
    set_shown(leftArrow, false);
    // The right arrow may have been hidden at the last bus before the garage closed; left so,
    // a garage that opens on the first bus again could not be browsed at all.
    set_shown(rightArrow, Cars.size() > 1);
    Deactivateall();
    vehicle_index(engine()) = 0;
    show_bus(0);
    // The first bus is granted on each opening. This has to be written before CheckLocks runs,
    // which would otherwise show an unowned first bus as locked.
    prefs.set_int(car_owned_key(0), 1);
    CheckLocks();

    // Dropping an earlier registration first keeps a repeated enable from leaving two listeners,
    // which could count one video twice.
    stop_listening();
    if (AdService* ads = AdsAccess::Instance(engine())) {
        // Held by reference to its component, which knows when the service is gone.
        if (auto* component = dynamic_cast<Component*>(ads)) reward_service_ = ref(component);
        // The reward comes later, from the ad service's queue: by then this garage may be gone.
        ads->add_reward_listener(this, [self = ref(this)] {
            if (CarSelectionScript* garage = self.get()) garage->UnlockCaronRewardedAdComplete();
        });
    }
}

void CarSelectionScript::stop_listening() {
    // The reference is empty when nothing was registered or the service is gone, so a repeated
    // call, as from on_disable and then on_destroy, does nothing more.
    if (Component* c = reward_service_.get())
        if (auto* ads = dynamic_cast<AdService*>(c)) ads->remove_reward_listener(this);
    reward_service_.reset();
}

void CarSelectionScript::on_disable() {
    stop_listening();
    for (const auto& o : hiddenWhileOpen) set_shown(o, true);
}

void CarSelectionScript::on_destroy() { stop_listening(); }

void CarSelectionScript::update() {
    if (Text* t = Earning.get()) t->text = fmt::format("{}$", engine().prefs().get_int("TotalEarning"));
}

void CarSelectionScript::CheckLocks() {
    const int i = index();
    set_shown(lockedImage, false);
    // Videos are offered only for the next bus in order: with buses 0 and 1 owned, bus 2 gets the
    // offer and bus 3 does not. The i > 0 test also keeps i - 1 from going below zero.
    set_shown(unlockCarOnAds, i > 0 && owned(i - 1) && !owned(i));
    if (Text* t = unlockCaronAdsText.get()) t->text = fmt::format("{} / {}", engine().prefs().get_int(car_ads_key(i)), kVideosToUnlock);
    const bool locked = !owned(i);
    set_shown(price, locked);
    set_shown(lockedImage, locked);
    set_shown(buyButton, locked);
}

void CarSelectionScript::Deactivateall() {
    for (auto& car : Cars) set_shown(car, false);
}

void CarSelectionScript::LeftButtonFun() {
    Deactivateall();
    play_settings_click();
    // Taken by reference, so the step is written straight to the shared index before CheckLocks
    // reads it.
    int& i = vehicle_index(engine());
    if (i > 0) --i;
    show_bus(i);
    CheckLocks();
    if (Text* t = Cash.get(); t && i < static_cast<int>(prices.size())) t->text = fmt::format("{}$", prices[static_cast<std::size_t>(i)]);
    set_shown(rightArrow, true);
    set_shown(leftArrow, i != 0);
}

void CarSelectionScript::RightButtonFun() {
    Deactivateall();
    play_settings_click();
    int& i = vehicle_index(engine());
    // With an empty list this is -1, so the index stays put and the right arrow is hidden.
    const int last = static_cast<int>(Cars.size()) - 1;
    if (i < last) ++i;
    show_bus(i);
    CheckLocks();
    if (Text* t = Cash.get(); t && i < static_cast<int>(prices.size())) t->text = fmt::format("{} $ ", prices[static_cast<std::size_t>(i)]);
    set_shown(rightArrow, i < last);
    set_shown(leftArrow, true);
}

void CarSelectionScript::BuyButton() {
    play_click_cue(engine());
    const int i = index();
    if (i < 0 || i >= static_cast<int>(prices.size())) {
        // A bus without a price cannot be sold; the scene is at fault, not the player.
        engine().log().write(fmt::format("CarSelectionScript: bus {} has no price; it cannot be bought", i));
        return;
    }
    Prefs& prefs = engine().prefs();
    const std::int32_t cost = prices[static_cast<std::size_t>(i)];
    const std::int32_t balance = prefs.get_int("TotalEarning");
    // An owned bus is refused the same way as a short balance, so a second press cannot charge
    // twice. A balance of exactly the price is enough: 500 against a cost of 500 leaves 0.
    if (owned(i) || balance < cost) {
        set_shown(insufficientCashPanel, true);
        return;
    }
    // Both writes go to memory in this one call; the store saves whole files between frames,
    // so every save holds both the lower balance and the bus, or neither.
    const std::int32_t left = balance - cost;
    prefs.set_int("TotalEarning", left);
    prefs.set_int(car_owned_key(i), 1);
    if (Text* t = Earning.get()) {
        t->text = fmt::format("{}$", left);
        tween_text(*t, fmt::format(" {} $ ", left), kBalanceRevealSeconds, true, *this);
    }
    set_shown(buyButton, false);
}

void CarSelectionScript::Next() {
    play_click_cue(engine());
    const int i = index();
    if (engine().prefs().get_int(car_owned_key(i)) != 1) {
        set_shown(unlockPanel, true);
        return;
    }
    engine().prefs().set_int("SelectedVehicle", i + 1);
    Deactivateall();
    set_shown(loadingPanel, true);
    start_coroutine(WaitForLoading(levelSelection.get()));
}

void CarSelectionScript::Yes() {
    // The purchase may fail and open the cash dialog; the unlock panel closes either way, and
    // CheckLocks then shows whether the bus is now owned.
    BuyButton();
    play_click_cue(engine());
    set_shown(unlockPanel, false);
    CheckLocks();
}

void CarSelectionScript::NO() {
    play_click_cue(engine());
    set_shown(unlockPanel, false);
    CheckLocks();
}

void CarSelectionScript::OK() {
    play_click_cue(engine());
    set_shown(insufficientCashPanel, false);
}

void CarSelectionScript::Back() {
    play_click_cue(engine());
    set_shown(loadingPanel, true);
    start_coroutine(WaitForLoading(mainMenu.get()));
}

void CarSelectionScript::ShowAdsDialogueButton() { set_shown(showAdsDialogue, true); }

void CarSelectionScript::ShowRewardedAd() {
    if (AdService* ads = AdsAccess::Instance(engine())) ads->ShowRewardedAd();
}

void CarSelectionScript::UnlockCaronRewardedAdComplete() {
    const int i = index();
    Prefs& prefs = engine().prefs();
    const std::int32_t count = prefs.get_int(car_ads_key(i)) + 1;
    // Count and ownership are written together, as a purchase is.
    prefs.set_int(car_ads_key(i), count);
    // The new count is compared, not the stored one: a stored 2 becomes 3 and unlocks the bus, and
    // further videos only raise the count.
    if (count >= kVideosToUnlock) prefs.set_int(car_owned_key(i), 1);
    CheckLocks();
}

void CarSelectionScript::OpenURL(std::string url) {
    play_click_cue(engine());
    engine().host().open_url(url);
}

void CarSelectionScript::DoLoadingAnimation(GameObject* panel) { start_coroutine(WaitForLoading(panel)); }

// The target is passed on as a reference because the coroutine outlives this call, and the panel
// may be gone before the bar is full.
Task CarSelectionScript::WaitForLoading(GameObject* objectToActivate) {
    // Unlike the menus' bars, the garage's starts every switch from empty.
    return wait_for_loading(*this, {loadingBar, loadingPercentageText, timeToLoad, loadingPanel, true, "the garage"}, ref(objectToActivate));
}

}  // namespace kerb
