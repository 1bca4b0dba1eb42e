/*
 * Tells the component registry which names layout files may use for the screens and which member
 * each name fills. Two screens are described here directly, and the account, callback, reward,
 * more-games and settings groups are added through their own register functions. It only describes
 * types and creates no screen.
 */
#include "screens/ScreensComponents.h"

#include "engine/layout/ComponentRegistry.h"
#include "screens/account/AccountScreen.h"
#include "screens/book_display/BookDisplayScreen.h"
#include "screens/callbacks/CallbackScreens.h"
#include "screens/more_games/MoreGamesComponents.h"
#include "screens/placeholder/PlaceholderPageScreen.h"
#include "screens/rewards/RewardComponents.h"
#include "screens/settings/SettingsScreens.h"

namespace Orvanta::Screens {

using Engine::ComponentRegistry;

void RegisterScreenComponents() {
    // Each string is the name a layout refers to, paired with the member that receives the
    // reference. The two are independent: a member can be renamed freely in C++, but a changed
    // string no longer matches layouts that use the old one.
    ComponentRegistry::Define<BookDisplayScreen>("BookDisplayScreen")
        .Ref("canvasGroup", &BookDisplayScreen::canvasGroup)
        .Ref("animatingTransform", &BookDisplayScreen::animatingTransform)
        .Ref("imgCover", &BookDisplayScreen::imgCover)
        .Ref("txtTitle", &BookDisplayScreen::txtTitle)
        .Ref("txtSeason", &BookDisplayScreen::txtSeason)
        .Ref("txtChapter", &BookDisplayScreen::txtChapter)
        .Ref("txtDescription", &BookDisplayScreen::txtDescription)
        .Ref("dynamicButton", &BookDisplayScreen::dynamicButton)
        .Ref("restartPopup", &BookDisplayScreen::restartPopup)
        .Ref("btnRead", &BookDisplayScreen::btnRead)
        .Ref("txtRead", &BookDisplayScreen::txtRead)
        .Ref("btnClose", &BookDisplayScreen::btnClose)
        .Ref("btnRestart", &BookDisplayScreen::btnRestart)
        .Ref("btnRestartChapter", &BookDisplayScreen::btnRestartChapter)
        .Ref("txtRestartChapter", &BookDisplayScreen::txtRestartChapter)
        .Ref("btnRestartStory", &BookDisplayScreen::btnRestartStory)
        .Ref("txtRestartStory", &BookDisplayScreen::txtRestartStory)
        .Ref("btnRestartCancel", &BookDisplayScreen::btnRestartCancel)
        .Ref("txtRestartCancel", &BookDisplayScreen::txtRestartCancel);
    // `pageIndex` and `titleKey` go through Field rather than Ref because the layout gives their
    // value directly instead of pointing at another object.
    ComponentRegistry::Define<PlaceholderPageScreen>("PlaceholderPageScreen")
        .Ref("canvasGroup", &PlaceholderPageScreen::canvasGroup)
        .Ref("animatingTransform", &PlaceholderPageScreen::animatingTransform)
        .Field("pageIndex", &PlaceholderPageScreen::pageIndex)
        .Field("titleKey", &PlaceholderPageScreen::titleKey)
        .Ref("txtTitle", &PlaceholderPageScreen::txtTitle)
        .Ref("txtMessage", &PlaceholderPageScreen::txtMessage);
    // A new group of screens needs its register call here, otherwise its class names stay unknown
    // when a layout using them is loaded.
    RegisterAccountComponents();
    RegisterCallbackScreenComponents();
    RegisterRewardComponents();
    RegisterMoreGamesComponents();
    RegisterSettingsComponents();
}

}  // namespace Orvanta::Screens
