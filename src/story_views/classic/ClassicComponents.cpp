/*
 * Ties the names written in layouts to the classic view's component classes and, through each Ref,
 * to the handles a layout can set on them. Classes without a Ref get only their name here.
 */
#include "story_views/classic/ClassicComponents.h"

#include "engine/layout/ComponentRegistry.h"
#include "story_views/classic/ClassicStoryView.h"
#include "story_views/stage/StageSubViews.h"
#include "story_views/wardrobe/WardrobeViews.h"

namespace Orvanta::Story {

using Engine::ComponentRegistry;

void RegisterClassicComponents() {
    ComponentRegistry::Define<ClassicStoryView>("ClassicStoryView");
    ComponentRegistry::Define<SmsStoryView>("SmsStoryView");
    // A new handle of the top bar has to be added in three places: here, in VisitReferences and in
    // the copy constructor. That constructor lists its members one by one, so a handle left out
    // there would be empty in a copied bar.
    ComponentRegistry::Define<ClassicTopBarView>("ClassicTopBarView")
        .Ref("softCurrencyContainer", &ClassicTopBarView::softCurrencyContainer)
        .Ref("hardCurrencyContainer", &ClassicTopBarView::hardCurrencyContainer)
        .Ref("txtSoftCurrency", &ClassicTopBarView::txtSoftCurrency)
        .Ref("txtHardCurrency", &ClassicTopBarView::txtHardCurrency)
        .Ref("btnBack", &ClassicTopBarView::btnBack);

    ComponentRegistry::Define<BackgroundSubView>("BackgroundSubView");
    ComponentRegistry::Define<CallModeSubView>("CallModeSubView")
        .Ref("thumbnail", &CallModeSubView::thumbnail)
        .Ref("txtTitle", &CallModeSubView::txtTitle)
        .Ref("txtPhone", &CallModeSubView::txtPhone)
        .Ref("canvasGroup", &CallModeSubView::canvasGroup);
    ComponentRegistry::Define<ActorSubView>("ActorSubView");
    ComponentRegistry::Define<ActorView>("ActorView").Ref("spRenderer", &ActorView::spRenderer);
    ComponentRegistry::Define<CustomizableActorView>("CustomizableActorView")
        .Ref("canvasGroup", &CustomizableActorView::canvasGroup)
        .Ref("spRenderer", &CustomizableActorView::spRenderer);
}

}  // namespace Orvanta::Story
