/*
 * Describes the garage's behaviours to the type registry, so that scene data can refer to them and
 * their members by name. Each add call opens one type with Behaviour as its base, and the calls
 * chained to it attach members: field for per-instance values, static_field for a value shared by
 * the class, op for methods. The quoted strings are the registered names, and the compiler does
 * not compare them with the members beside them. Renaming a member in C++ therefore leaves its
 * registered name as it was, while editing a string changes the name itself.
 */
#include "game/garage/garage_types.hpp"

#include "engine/engine.hpp"
#include "engine/registry.hpp"
#include "game/garage/car_info.hpp"
#include "game/garage/car_info_panel.hpp"
#include "game/garage/car_selection_script.hpp"
#include "game/garage/drag_area.hpp"
#include "game/garage/garage_dialogs.hpp"
#include "game/garage/garage_exit.hpp"
#include "game/garage/mouse_orbit_script.hpp"
#include "game/garage/rotate_object_by_touch.hpp"

namespace kerb {

void register_garage_types(TypeRegistry& r) {
    // Take registered names from here letter for letter rather than deriving them: unlockCarOnAds
    // and unlockCaronAdsText differ in the case of the "on", and vehicleIndex is bound to
    // vehicle_index.
    r.add<CarSelectionScript, Behaviour>("CarSelectionScript")
        .field("mainMenu", &CarSelectionScript::mainMenu)
        .field("vehicleSelection", &CarSelectionScript::vehicleSelection)
        .field("levelSelection", &CarSelectionScript::levelSelection)
        .field("loadingPanel", &CarSelectionScript::loadingPanel)
        .field("price", &CarSelectionScript::price)
        .field("lockedImage", &CarSelectionScript::lockedImage)
        .field("insufficientCashPanel", &CarSelectionScript::insufficientCashPanel)
        .field("unlockPanel", &CarSelectionScript::unlockPanel)
        .field("buyButton", &CarSelectionScript::buyButton)
        .field("leftArrow", &CarSelectionScript::leftArrow)
        .field("rightArrow", &CarSelectionScript::rightArrow)
        .field("unlockCarOnAds", &CarSelectionScript::unlockCarOnAds)
        .field("showAdsDialogue", &CarSelectionScript::showAdsDialogue)
        .field("Cars", &CarSelectionScript::Cars)
        .field("hiddenWhileOpen", &CarSelectionScript::hiddenWhileOpen)
        .field("loadingBar", &CarSelectionScript::loadingBar)
        .field("mainCamera", &CarSelectionScript::mainCamera)
        .field("prices", &CarSelectionScript::prices)
        .field("timeToLoad", &CarSelectionScript::timeToLoad)
        .field("loadingPercentageText", &CarSelectionScript::loadingPercentageText)
        .field("Earning", &CarSelectionScript::Earning)
        .field("Cash", &CarSelectionScript::Cash)
        .field("unlockCaronAdsText", &CarSelectionScript::unlockCaronAdsText)
        .field("cameraOffset", &CarSelectionScript::cameraOffset)
        .static_field("vehicleIndex", &CarSelectionScript::vehicle_index)
        .op("LeftButtonFun", &CarSelectionScript::LeftButtonFun)
        .op("RightButtonFun", &CarSelectionScript::RightButtonFun)
        .op("BuyButton", &CarSelectionScript::BuyButton)
        .op("Next", &CarSelectionScript::Next)
        .op("Yes", &CarSelectionScript::Yes)
        .op("NO", &CarSelectionScript::NO)
        .op("OK", &CarSelectionScript::OK)
        .op("Back", &CarSelectionScript::Back)
        .op("ShowAdsDialogueButton", &CarSelectionScript::ShowAdsDialogueButton)
        .op("ShowRewardedAd", &CarSelectionScript::ShowRewardedAd)
        .op("UnlockCaronRewardedAdComplete", &CarSelectionScript::UnlockCaronRewardedAdComplete)
        .op("CheckLocks", &CarSelectionScript::CheckLocks)
        .op("Deactivateall", &CarSelectionScript::Deactivateall)
        .op("OpenURL", &CarSelectionScript::OpenURL)
        .op("DoLoadingAnimation", &CarSelectionScript::DoLoadingAnimation);

    r.add<CarInfo, Behaviour>("CarInfo")
        .field("speed", &CarInfo::speed)
        .field("acceleration", &CarInfo::acceleration)
        .field("brakes", &CarInfo::brakes)
        .field("grip", &CarInfo::grip);

    // touchArea refers to a DragArea, a type added further down, so this list is not sorted by
    // which type refers to which.
    r.add<RotateObjectByTouch, Behaviour>("RotateObjectByTouch")
        .field("rotateSpeed", &RotateObjectByTouch::rotateSpeed)
        .field("touchArea", &RotateObjectByTouch::touchArea);

    // Several of these are working state rather than settings: start() overwrites x and y from the
    // object's pose, and update() recomputes rotation and position each frame. start() does not
    // reset isDrag, so a value of true set beforehand makes the camera follow the pointer until a
    // drag ends.
    r.add<MouseOrbitScript, Behaviour>("MouseOrbitScript")
        .field("target", &MouseOrbitScript::target)
        .field("distance", &MouseOrbitScript::distance)
        .field("lerpSpeed", &MouseOrbitScript::lerpSpeed)
        .field("xSpeed", &MouseOrbitScript::xSpeed)
        .field("ySpeed", &MouseOrbitScript::ySpeed)
        .field("yMinLimit", &MouseOrbitScript::yMinLimit)
        .field("yMaxLimit", &MouseOrbitScript::yMaxLimit)
        .field("isDrag", &MouseOrbitScript::isDrag)
        .field("rotation", &MouseOrbitScript::rotation)
        .field("position", &MouseOrbitScript::position)
        .field("x", &MouseOrbitScript::x)
        .field("y", &MouseOrbitScript::y)
        .field("cam", &MouseOrbitScript::cam)
        .field("mouseEvent", &MouseOrbitScript::mouseEvent);

    // Registered without named members: the orbit script finds it by type, and RotateObjectByTouch
    // holds it in touchArea.
    r.add<DragArea, Behaviour>("DragArea");

    // Both ops take the dialog as an argument, so one component can serve several dialogs.
    r.add<GarageDialogs, Behaviour>("GarageDialogs")
        .op("ShowDialog", &GarageDialogs::ShowDialog)
        .op("HideDialog", &GarageDialogs::HideDialog);

    r.add<CarInfoPanel, Behaviour>("CarInfoPanel")
        .field("garage", &CarInfoPanel::garage)
        .field("title", &CarInfoPanel::title)
        .field("names", &CarInfoPanel::names)
        .field("bars", &CarInfoPanel::bars);

    // No op is listed, because enabling the object is what triggers the scene load.
    r.add<GarageExit, Behaviour>("GarageExit")
        .field("sceneName", &GarageExit::sceneName)
        .field("levelKey", &GarageExit::levelKey);
}

}  // namespace kerb
