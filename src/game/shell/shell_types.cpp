/*
 * Ties the shell's classes to the engine's type registry, so that code holding just a name can
 * reach their members. Each statement adds one class under a string, then chains its fields,
 * operations and class-wide values onto what add returns. Data members and methods go in as member
 * pointers, which the compiler checks; the strings beside them are plain text, so a misspelt one
 * still compiles. No statement uses the result of another, and the function keeps no state of its
 * own: everything ends up in the registry passed in.
 */
#include "game/shell/shell_types.hpp"

#include "engine/registry.hpp"
#include "game/shell/level_selection.hpp"
#include "game/shell/level_selection_script_scroll.hpp"
#include "game/shell/main_menu_animation_script.hpp"
#include "game/shell/main_menu_script.hpp"
#include "game/shell/mode_selection_script.hpp"
#include "game/shell/panel_toggles.hpp"
#include "game/shell/scroll_snap_rect.hpp"
#include "game/shell/splash_controller.hpp"

namespace kerb {

// Member pointers can be formed here because the listed members are accessible; a private one,
// such as press_position_ in ScrollSnapRect, would not compile in this list. When a member is
// renamed, the compiler finds the pointer but not the string, so search for the string's other
// uses by hand.
void register_shell_types(TypeRegistry& r) {
    // The start-up helper sees its splash as a plain Behaviour and passes invoke the string
    // "LoadSplash", so the op's name must stay equal to that string. start() reads timetoLoad
    // once: at 3 the load is due after 3 seconds, or after 0 when skip_wait is set, and a later
    // change to the field does not move it.
    r.add<SplashController, Behaviour>("SplashController")
        .field("sceneToLoad", &SplashController::sceneToLoad)
        .field("timetoLoad", &SplashController::timetoLoad)
        .field("loadingBar", &SplashController::loadingBar)
        .field("loadingPercentageText", &SplashController::loadingPercentageText)
        .op("LoadSplash", &SplashController::LoadSplash)
        .op("LoadScene", &SplashController::LoadScene);
    // Shares the helper that invokes "LoadSplash", hence the same op name as above. There are no
    // fields to list: the wait is the constant kWait and the scene name is a literal inside
    // LoadSplash.
    r.add<Splash, Behaviour>("Splash").op("LoadSplash", &Splash::LoadSplash);
    // Derives from Component directly, so no Behaviour base is named. What is registered is a
    // function that takes the engine and returns a reference into its statics, so the value
    // belongs to the engine, not to an object, and starts at 1.
    r.add<GameConstants>("GameConstants").static_field("enviormentNo", &GameConstants::enviorment_no);

    // "instance" goes in through static_instance, apart from the per-object fields, because it
    // belongs to the class.
    r.add<MainMenuScript, Behaviour>("MainMenuScript")
        .field("MainMenuPanel", &MainMenuScript::MainMenuPanel)
        .field("nextPanel", &MainMenuScript::nextPanel)
        .field("loading", &MainMenuScript::loading)
        .field("exitDialogue", &MainMenuScript::exitDialogue)
        .field("loadingbar", &MainMenuScript::loadingbar)
        .field("loadingPercentageText", &MainMenuScript::loadingPercentageText)
        .field("timeToLoad", &MainMenuScript::timeToLoad)
        .op("PlayButton", &MainMenuScript::PlayButton)
        .op("DoLoadingAnimation", &MainMenuScript::DoLoadingAnimation)
        .op("Exitbtn", &MainMenuScript::Exitbtn)
        .op("YesButton", &MainMenuScript::YesButton)
        .op("NoButton", &MainMenuScript::NoButton)
        .op("OpenPrivacyPolicy", &MainMenuScript::OpenPrivacyPolicy)
        .op("OpenURL", &MainMenuScript::OpenURL)
        .op("WaitForLoading", &MainMenuScript::WaitForLoading)
        .static_instance("instance", &MainMenuScript::instance);

    r.add<MainMenuAnimationScript, Behaviour>("MainMenuAnimationScript")
        .field("img1", &MainMenuAnimationScript::img1)
        .field("img2", &MainMenuAnimationScript::img2)
        .field("img3", &MainMenuAnimationScript::img3)
        .field("img4", &MainMenuAnimationScript::img4)
        .field("currentImg", &MainMenuAnimationScript::currentImg)
        .op("playAnimation", &MainMenuAnimationScript::playAnimation)
        .op("HideAll", &MainMenuAnimationScript::HideAll);

    r.add<ModeSelectionScript, Behaviour>("ModeSelectionScript")
        .op("FreeModeClicked", &ModeSelectionScript::FreeModeClicked)
        .op("TimeTrialModeClicked", &ModeSelectionScript::TimeTrialModeClicked)
        .op("ArcadeModeClicked", &ModeSelectionScript::ArcadeModeClicked)
        .op("backbuttonclicked", &ModeSelectionScript::backbuttonclicked);
    // "BackButtonClicked" here and "backbuttonclicked" on ModeSelectionScript differ in case; keep
    // each spelling with its own type.
    r.add<EnvironmentHandler, Behaviour>("EnvironmentHandler")
        .op("EnvironmentButtonClicked", &EnvironmentHandler::EnvironmentButtonClicked)
        .op("BackButtonClicked", &EnvironmentHandler::BackButtonClicked);

    // selectedLevel is registered as class-wide, unlike levelNum and unlockLevelNum, which each
    // object holds for itself.
    r.add<LevelSelection, Behaviour>("LevelSelection")
        .field("levelButton", &LevelSelection::levelButton)
        .field("loadingbar", &LevelSelection::loadingbar)
        .field("loadingPercentageText", &LevelSelection::loadingPercentageText)
        .field("levelNum", &LevelSelection::levelNum)
        .field("unlockLevelNum", &LevelSelection::unlockLevelNum)
        .field("lockLevelPanel", &LevelSelection::lockLevelPanel)
        .field("levelSelectionPanel", &LevelSelection::levelSelectionPanel)
        .field("previousPanel", &LevelSelection::previousPanel)
        .field("loading", &LevelSelection::loading)
        .field("timeToLoad", &LevelSelection::timeToLoad)
        .op("LoadLevel", &LevelSelection::LoadLevel)
        .op("Selectlevel", &LevelSelection::Selectlevel)
        .op("NextButtonFunction", &LevelSelection::NextButtonFunction)
        .op("OkButtonClick", &LevelSelection::OkButtonClick)
        .op("BackButton", &LevelSelection::BackButton)
        .op("DoLoadingAnimation", &LevelSelection::DoLoadingAnimation)
        .op("Unlocklevelbutton", &LevelSelection::Unlocklevelbutton)
        .op("OpenURL", &LevelSelection::OpenURL)
        .op("unlockLevels", &LevelSelection::unlockLevels)
        .op("WaitForLoading", &LevelSelection::WaitForLoading)
        .op("Wait", &LevelSelection::Wait)
        .static_field("selectedLevel", &LevelSelection::selected_level);

    r.add<LevelSelectionScriptScroll, Behaviour>("LevelSelectionScriptScroll")
        .op("LevelButtonClicked", &LevelSelectionScriptScroll::LevelButtonClicked)
        .op("BackButtonClicked", &LevelSelectionScriptScroll::BackButtonClicked);

    // Some of the internal state is listed beside the settings, under its underscored names. The
    // pointer handlers are not ops, since they override virtual methods and need no look-up by
    // name.
    r.add<ScrollSnapRect, Behaviour>("ScrollSnapRect")
        .field("startingPage", &ScrollSnapRect::startingPage)
        .field("fastSwipeThresholdTime", &ScrollSnapRect::fastSwipeThresholdTime)
        .field("fastSwipeThresholdDistance", &ScrollSnapRect::fastSwipeThresholdDistance)
        .field("decelerationRate", &ScrollSnapRect::decelerationRate)
        .field("prevButton", &ScrollSnapRect::prevButton)
        .field("nextButton", &ScrollSnapRect::nextButton)
        .field("unselectedPage", &ScrollSnapRect::unselectedPage)
        .field("selectedPage", &ScrollSnapRect::selectedPage)
        .field("pageSelectionIcons", &ScrollSnapRect::pageSelectionIcons)
        .field("_pageCount", &ScrollSnapRect::_pageCount)
        .field("_currentPage", &ScrollSnapRect::_currentPage)
        .field("_lerp", &ScrollSnapRect::_lerp)
        .field("_showPageSelection", &ScrollSnapRect::_showPageSelection)
        .op("NextScreen", &ScrollSnapRect::NextScreen)
        .op("PreviousScreen", &ScrollSnapRect::PreviousScreen)
        .op("SetPage", &ScrollSnapRect::SetPage)
        .op("LerpToPage", &ScrollSnapRect::LerpToPage);

    r.add<OnEnableDisableButton, Behaviour>("OnEnableDisableButton").field("prefVariable", &OnEnableDisableButton::prefVariable);
    r.add<OnEnableDisableDialogues, Behaviour>("OnEnableDisableDialogues").field("prefVariable", &OnEnableDisableDialogues::prefVariable);
    // counter is held per object, while dialogueShowCounter is one value for the whole class.
    r.add<OnEnableDisableEventHandler, Behaviour>("OnEnableDisableEventHandler")
        .field("haveDialogue", &OnEnableDisableEventHandler::haveDialogue)
        .field("counter", &OnEnableDisableEventHandler::counter)
        .field("dialogue", &OnEnableDisableEventHandler::dialogue)
        .field("onEnableEvent", &OnEnableDisableEventHandler::onEnableEvent)
        .field("onDisableEvent", &OnEnableDisableEventHandler::onDisableEvent)
        .op("RegisterDesignEvent", &OnEnableDisableEventHandler::RegisterDesignEvent)
        .static_field("dialogueShowCounter", &OnEnableDisableEventHandler::dialogue_show_counter);

}

}  // namespace kerb
