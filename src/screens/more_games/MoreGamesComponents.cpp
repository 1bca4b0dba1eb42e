/*
 * Registers component types under the names layout files use, together with the handle fields a
 * layout may fill in. Each entry ties a text key to a member, so renaming a key breaks the layouts
 * that use it.
 */
#include "screens/more_games/MoreGamesComponents.h"

#include "engine/layout/ComponentRegistry.h"
#include "screens/more_games/LockedScreen.h"
#include "screens/more_games/MoreGamesScreen.h"
#include "screens/more_games/PrivacyPopupCanvas.h"

namespace Orvanta::Screens {

// Has to run before any layout that names these types is loaded.
void RegisterMoreGamesComponents() {
    using Engine::ComponentRegistry;
    // The first two members are not declared in MoreGamesScreen itself; they are inherited from
    // its base.
    ComponentRegistry::Define<MoreGamesScreen>("MoreGamesScreen")
        .Ref("canvasGroup", &MoreGamesScreen::canvasGroup)
        .Ref("animatingTransform", &MoreGamesScreen::animatingTransform)
        .Ref("txtTitle", &MoreGamesScreen::txtTitle)
        .Ref("itemTemplate", &MoreGamesScreen::itemTemplate)
        .Ref("moreGamesContainer", &MoreGamesScreen::moreGamesContainer);
    ComponentRegistry::Define<MoreGamesItemView>("MoreGamesItemView")
        .Ref("txtTitle", &MoreGamesItemView::txtTitle)
        .Ref("txtDescription", &MoreGamesItemView::txtDescription)
        .Ref("txtState", &MoreGamesItemView::txtState)
        .Ref("coverImage", &MoreGamesItemView::coverImage)
        .Ref("buttonView", &MoreGamesItemView::buttonView);
    // Only the handles are listed; the queued close actions and the bound flag are run-time state
    // that no layout sets.
    ComponentRegistry::Define<PrivacyPopupCanvas>("PrivacyPopupCanvas")
        .Ref("panel", &PrivacyPopupCanvas::panel)
        .Ref("txtTitle", &PrivacyPopupCanvas::txtTitle)
        .Ref("txtMessage", &PrivacyPopupCanvas::txtMessage)
        .Ref("txtAccept", &PrivacyPopupCanvas::txtAccept)
        .Ref("txtRefuse", &PrivacyPopupCanvas::txtRefuse)
        .Ref("btnAccept", &PrivacyPopupCanvas::btnAccept)
        .Ref("btnRefuse", &PrivacyPopupCanvas::btnRefuse);
    // The same three handles appear in the class's VisitReferences, so a new one needs an entry in
    // both places.
    ComponentRegistry::Define<LockedScreen>("LockedScreen")
        .Ref("background", &LockedScreen::background)
        .Ref("headingText", &LockedScreen::headingText)
        .Ref("descriptionText", &LockedScreen::descriptionText);
}

}  // namespace Orvanta::Screens
