#include "game/shell/main_menu_script.hpp"

#include "engine/engine.hpp"
#include "game/ads/ads_access.hpp"
#include "game/play/control_options.hpp"
#include "game/shell/click_cue.hpp"
#include "game/shell/scene_loading.hpp"

namespace kerb {

MainMenuScript* MainMenuScript::instance(Engine& engine) { return engine.statics<Statics>().instance.get(); }

void MainMenuScript::awake() { engine().statics<Statics>().instance = ref(this); }

void MainMenuScript::start() {
    if (AdService* ads = AdsAccess::Instance(engine())) ads->RequestBannerTopRight();
    engine().clock().set_time_scale(1.0);
}

void MainMenuScript::update() {
    // Held, not pressed: the phone's back key repeats the dialog every frame it is down.
    if (engine().input().key("escape")) Exitbtn();
}

void MainMenuScript::PlayButton() {
    show_interstitial(engine());
    play_click_cue(engine());
    WaitForLoading(nextPanel.get());
}

void MainMenuScript::DoLoadingAnimation(GameObject* panel) { WaitForLoading(panel); }

void MainMenuScript::Exitbtn() {
    play_click_cue(engine());
    set_shown(exitDialogue, true);
}

void MainMenuScript::YesButton() {
    play_click_cue(engine());
    // On disk before the host lets go: a phone may end the process as soon as it quits.
    engine().prefs().save();
    engine().host().quit();
}

void MainMenuScript::NoButton() {
    play_click_cue(engine());
    set_shown(exitDialogue, false);
}

void MainMenuScript::OpenPrivacyPolicy() {
    if (AdService* ads = AdsAccess::Instance(engine())) ads->ShowPrivacyDialog();
}

void MainMenuScript::OpenURL(std::string url) {
    play_click_cue(engine());
    engine().host().open_url(url);
}

void MainMenuScript::WaitForLoading(GameObject* objectToActivate) {
    start_coroutine(wait_for_loading(*this, {loadingbar, loadingPercentageText, timeToLoad, loading, false, "the main menu"}, ref(objectToActivate)));
}

}  // namespace kerb
