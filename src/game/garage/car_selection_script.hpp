#pragma once
// The bus garage: one bus on display at a time, the arrows between them, buying a locked bus
// with cash or unlocking it with three rewarded videos, and choosing the bus to drive. The
// panel that carries it is shown and hidden by the menus; everything it learns is kept in the
// preferences store ("car" + i, "car" + i + "adsShown", "TotalEarning", "SelectedVehicle").

#include <cstdint>
#include <string>
#include <vector>

#include "engine/camera.hpp"
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/task.hpp"
#include "engine/ui.hpp"

namespace kerb {

class Engine;

/// Rewarded videos that unlock one bus.
inline constexpr int kVideosToUnlock = 3;

/// Preference key of bus `index`'s ownership: "car" and the index ("car0" for the first).
std::string car_owned_key(int index);
/// Preference key of the rewarded videos watched for bus `index` ("car1adsShown").
std::string car_ads_key(int index);

class CarSelectionScript : public Behaviour {
public:
    struct Statics {
        /// Index of the bus on display, shared by every garage; 0 whenever a garage is enabled.
        int vehicleIndex = 0;
    };
    static int& vehicle_index(Engine& engine) { return engine_statics(engine).vehicleIndex; }

    /// Target of Back: the main menu panel.
    Ref<GameObject> mainMenu;
    /// The garage's own panel (scene data; nothing reads it).
    Ref<GameObject> vehicleSelection;
    /// Target of Next: the level selection panel.
    Ref<GameObject> levelSelection;
    /// The loading overlay shown during the panel switch.
    Ref<GameObject> loadingPanel;
    /// Price tag, lock picture and Buy button: shown for a locked bus.
    Ref<GameObject> price;
    Ref<GameObject> lockedImage;
    /// Shown when a purchase fails; OK closes it.
    Ref<GameObject> insufficientCashPanel;
    /// Shown when Next is pressed on a locked bus: Yes buys, No closes.
    Ref<GameObject> unlockPanel;
    Ref<GameObject> buyButton;
    Ref<GameObject> leftArrow, rightArrow;
    /// The offer to unlock the bus on display with rewarded videos.
    Ref<GameObject> unlockCarOnAds;
    /// The dialog that offers a rewarded video.
    Ref<GameObject> showAdsDialogue;
    /// One display object per bus, in bus order; exactly one is shown at a time.
    std::vector<Ref<GameObject>> Cars;
    /// Objects of the scene hidden while the garage is open and shown again when it closes:
    /// a menu's screen-filling backdrop would otherwise cover the showroom (default none).
    std::vector<Ref<GameObject>> hiddenWhileOpen;
    /// Bar of the loading overlay.
    Ref<Slider> loadingBar;
    /// The scene's main camera, taken when the garage is created (nothing uses it).
    Ref<Camera> mainCamera;
    /// Price in cash of each bus, same order and length as `Cars`.
    std::vector<std::int32_t> prices;
    /// Seconds of game time the panel switch takes (default 1).
    float timeToLoad = 1.0f;
    Ref<Text> loadingPercentageText;
    /// The cash balance, rewritten every frame.
    Ref<Text> Earning;
    /// The price of the bus on display, written by the arrows.
    Ref<Text> Cash;
    /// Rewarded-video progress of the bus on display: count " / " 3.
    Ref<Text> unlockCaronAdsText;
    /// Declared camera offset, metres (nothing uses it; the scene frames the bus).
    Vec3 cameraOffset{0, 0, 0};

    /// Takes the main camera, then CheckLocks.
    void awake() override;
    /// First bus shown and owned, "SelectedVehicle" 1, locks refreshed, rewards listened to.
    void on_enable() override;
    /// Stops listening to rewards.
    void on_disable() override;
    void on_destroy() override;
    /// The cash balance label.
    void update() override;

    void LeftButtonFun();
    void RightButtonFun();
    /// Buys the bus on display when it is locked and the balance covers its price; otherwise
    /// shows the insufficient-cash dialog.
    void BuyButton();
    /// Chooses an owned bus and goes to level selection; asks to buy a locked one.
    void Next();
    void Yes();
    void NO();
    void OK();
    void Back();
    void ShowAdsDialogueButton();
    void ShowRewardedAd();
    /// One rewarded video watched with the bus on display; the third unlocks it.
    void UnlockCaronRewardedAdComplete();
    /// Lock picture, price tag, Buy button and video offer for the bus on display.
    void CheckLocks();
    /// Hides every bus.
    void Deactivateall();
    void OpenURL(std::string url);
    /// The panel switch to `panel`, without overlay or sound.
    void DoLoadingAnimation(GameObject* panel);
    /// The menus' timed panel switch (`wait_for_loading`) with the bar reset: run from 0 to full
    /// over `timeToLoad`, then `objectToActivate` shown and the garage and the overlay hidden.
    Task WaitForLoading(GameObject* objectToActivate);

private:
    static Statics& engine_statics(Engine& engine);
    int index() const;
    bool owned(int bus) const;
    void show_bus(int bus);
    void play_settings_click();
    void stop_listening();
    Ref<Component> reward_service_;  // the ad service the reward listener was added to
};

}  // namespace kerb
