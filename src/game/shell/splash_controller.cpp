#include "game/shell/splash_controller.hpp"

#include "engine/engine.hpp"
#include "game/ads/ads_access.hpp"
#include "game/shell/scene_loading.hpp"

namespace kerb {

int& GameConstants::enviorment_no(Engine& engine) { return engine.statics<GameConstants::Statics>().enviormentNo; }

SplashOptions& SplashOptions::of(Engine& engine) { return engine.statics<SplashOptions>(); }

namespace {

// The first three start-up steps both splashes share.
void preload_and_schedule(Behaviour& splash, float wait) {
    Engine& engine = splash.engine();
    if (AdService* ads = AdsAccess::Instance(engine)) {
        ads->RequestInterstitial();
        ads->CreateAndLoadRewardedAd();
    }
    engine.host().set_sleep_timeout(Host::kNeverSleep);
    splash.invoke("LoadSplash", SplashOptions::of(engine).skip_wait ? 0.0f : wait);
}

}  // namespace

void write_first_run_defaults(Engine& engine) {
    Prefs& prefs = engine.prefs();
    if (prefs.get_int("FirstPlay", 0) != 0) return;
    prefs.set_int("FirstPlay", 1);
    prefs.set_string("Quality", "High");
    // An int key everywhere else: integer reads of it give their default (scheme 2, the
    // buttons) until the player picks a scheme.
    prefs.set_string("Controls", "TouchScreen");
}

void SplashController::start() {
    preload_and_schedule(*this, timetoLoad);
    write_first_run_defaults(engine());
}

void SplashController::LoadSplash() { start_coroutine(LoadScene()); }

Task SplashController::LoadScene() {
    engine().clock().set_time_scale(1.0);
    return load_scene_with_bar(engine(), sceneToLoad, loadingBar, loadingPercentageText);
}

void Splash::start() { preload_and_schedule(*this, kWait); }

void Splash::LoadSplash() { engine().load_scene_async("MainMenu"); }

}  // namespace kerb
